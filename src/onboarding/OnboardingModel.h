#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AuthManager;
class DatabaseManager;
class UserDefaults;

// The four first-launch pages: welcome, name and spoken language, why
// Tarnel, and a few optional questions about the user. The name and the
// language become settings and the local account's display name; every
// answer also becomes a memory of the agent (a short French sentence with a
// category), so that the agent knows the user from the first conversation.
// The pages only go forward; the last one ends with dismissed(). Nothing of
// the progress is stored: a new model starts again at the first page.
class OnboardingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // 0 welcome, 1 name and language, 2 why, 3 about you.
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString spokenLanguage READ spokenLanguage WRITE setSpokenLanguage NOTIFY spokenLanguageChanged)
    Q_PROPERTY(QString job READ job WRITE setJob NOTIFY jobChanged)
    Q_PROPERTY(QString musicGenre READ musicGenre WRITE setMusicGenre NOTIFY musicGenreChanged)
    Q_PROPERTY(QString relaxWay READ relaxWay WRITE setRelaxWay NOTIFY relaxWayChanged)
    Q_PROPERTY(QString objective READ objective WRITE setObjective NOTIFY objectiveChanged)
    // The picker's items: the spoken-language list, shown and stored as is.
    // A stored name that is none of them stays the selection until the user
    // picks one.
    Q_PROPERTY(QStringList languages READ languages CONSTANT)
    // The row of spokenLanguage in languages; -1 when it is none of them.
    Q_PROPERTY(int spokenLanguageIndex READ spokenLanguageIndex NOTIFY spokenLanguageChanged)
    // The name page's button: both names hold more than blanks.
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY canSaveNameChanged)

public:
    static constexpr int kPageCount = 4;
    static inline const QString kSpokenLanguageKey = QStringLiteral("spoken_language");
    static inline const QString kDisplayNameKey = QStringLiteral("auth_display_name");
    // The picker's first choice while none is stored: the language of
    // Tarnel's texts, French or English.
    static inline const QString kFrenchName = QStringLiteral("Francais");
    static inline const QString kEnglishName = QStringLiteral("English");

    // `memories` may be null: no store, the answers are not remembered.
    OnboardingModel(UserDefaults &defaults, AuthManager &auth, DatabaseManager *memories,
                    QObject *parent = nullptr);
    // `preferredLanguages` stands for the system's, first the most wanted.
    OnboardingModel(UserDefaults &defaults, AuthManager &auth, DatabaseManager *memories,
                    const QStringList &preferredLanguages, QObject *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    static int pageCount() { return kPageCount; }
    QString firstName() const { return m_firstName; }
    QString lastName() const { return m_lastName; }
    QString spokenLanguage() const { return m_spokenLanguage; }
    QString job() const { return m_job; }
    QString musicGenre() const { return m_musicGenre; }
    QString relaxWay() const { return m_relaxWay; }
    QString objective() const { return m_objective; }
    QStringList languages() const { return m_languages; }
    int spokenLanguageIndex() const { return int(m_languages.indexOf(m_spokenLanguage)); }
    bool canSaveName() const;

    void setFirstName(const QString &name);
    void setLastName(const QString &name);
    void setSpokenLanguage(const QString &language);
    void setJob(const QString &text);
    void setMusicGenre(const QString &text);
    void setRelaxWay(const QString &text);
    void setObjective(const QString &text);

    // Shows another page; the view animates the change.
    Q_INVOKABLE void goToPage(int page);
    // The welcome page's button.
    Q_INVOKABLE void start();
    // The name page's button: stores the display name and the language,
    // remembers them, then shows the why page. Does nothing while a name is
    // missing.
    Q_INVOKABLE void saveNameAndLanguage();
    // The why page's button.
    Q_INVOKABLE void showAboutYou();
    // Remembers each answer of the last page that holds more than blanks.
    Q_INVOKABLE void saveAboutYou();
    // The last page's button: saveAboutYou(), then dismissed(), once.
    Q_INVOKABLE void finish();

    // Spaces, tabs and the other horizontal blanks of Unicode gone from both
    // ends; line breaks stay.
    static QString trimBlanks(const QString &text);

signals:
    void currentPageChanged();
    void firstNameChanged();
    void lastNameChanged();
    void spokenLanguageChanged();
    void jobChanged();
    void musicGenreChanged();
    void relaxWayChanged();
    void objectiveChanged();
    void canSaveNameChanged();
    // The onboarding is over; the host closes it.
    void dismissed();

private:
    void remember(const QString &content, const QString &category);
    void setText(QString &field, const QString &text, void (OnboardingModel::*changed)());

    UserDefaults &m_defaults;
    AuthManager &m_auth;
    DatabaseManager *m_memories;
    int m_currentPage = 0;
    QString m_firstName;
    QString m_lastName;
    QString m_spokenLanguage;
    QString m_job;
    QString m_musicGenre;
    QString m_relaxWay;
    QString m_objective;
    QStringList m_languages;
    bool m_finished = false;
};
