#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "settings/ShortcutSettings.h"

class MicrophoneManager;
class UserDefaults;

// The general page's pickers: the microphone, the language of Tarnel's texts
// and the language the agent is told the user speaks. Each choice is stored
// at once; the microphone list follows devices being plugged in and out.
class GeneralSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // "Default" (id "") first, then one row per input device: id, name.
    Q_PROPERTY(QVariantList microphoneOptions READ microphoneOptions NOTIFY microphoneOptionsChanged)
    // The row of the chosen device; 0 ("Default") when none is chosen.
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY microphoneIndexChanged)
    // "fr" or "en": the language Tarnel's texts are in, chosen or, while
    // nothing is stored, the system's.
    Q_PROPERTY(QString appLanguage READ appLanguage NOTIFY appLanguageChanged)
    Q_PROPERTY(QStringList spokenLanguages READ spokenLanguages CONSTANT)
    Q_PROPERTY(QString spokenLanguage READ spokenLanguage WRITE setSpokenLanguage NOTIFY spokenLanguageChanged)
    // The row of spokenLanguage in spokenLanguages; -1 when it is none of them.
    Q_PROPERTY(int spokenLanguageIndex READ spokenLanguageIndex NOTIFY spokenLanguageChanged)
    // Where the page's shortcut recorders read and store their chords.
    Q_PROPERTY(ShortcutSettings *shortcuts READ shortcuts CONSTANT)

public:
    static inline const QString kAppLanguageKey = QStringLiteral("app_language");
    static inline const QString kSpokenLanguageKey = QStringLiteral("spoken_language");
    // The option standing for the system's default input; a fixed text.
    static inline const QString kDefaultMicrophoneName = QStringLiteral("Default");

    GeneralSettingsViewModel(MicrophoneManager &microphones, UserDefaults &defaults, QObject *parent = nullptr);
    // `preferredLanguages` stands for the system's, first the most wanted.
    GeneralSettingsViewModel(MicrophoneManager &microphones, UserDefaults &defaults,
                             const QStringList &preferredLanguages, QObject *parent = nullptr);

    // The 25 names the agent knows, shown and stored exactly as written.
    static QStringList spokenLanguages();

    QVariantList microphoneOptions() const;
    int microphoneIndex() const;
    // Row 0 chooses the system's default input; an index out of range does nothing.
    Q_INVOKABLE void selectMicrophone(int index);

    QString appLanguage() const;
    // Only "fr" and "en" are taken, and stored only when they differ from
    // the language shown: until the user changes it, the texts keep
    // following the system.
    Q_INVOKABLE void setAppLanguage(const QString &code);

    ShortcutSettings *shortcuts() const { return m_shortcuts; }

    QString spokenLanguage() const { return m_spokenLanguage; }
    int spokenLanguageIndex() const { return int(spokenLanguages().indexOf(m_spokenLanguage)); }
    // Stored only when it differs from the name shown; a name not in the
    // list is refused.
    void setSpokenLanguage(const QString &name);

signals:
    void microphoneOptionsChanged();
    void microphoneIndexChanged();
    void appLanguageChanged();
    void spokenLanguageChanged();

private:
    MicrophoneManager &m_microphones;
    UserDefaults &m_defaults;
    QStringList m_preferredLanguages;
    QString m_spokenLanguage;
    ShortcutSettings *m_shortcuts;
};
