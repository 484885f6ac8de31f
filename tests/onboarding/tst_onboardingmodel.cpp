#include "core/AuthManager.h"
#include "core/DatabaseManager.h"
#include "onboarding/OnboardingModel.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Memory = QPair<QString, QString>; // content, category

namespace {

// A system whose first language is French, where Tarnel speaks French
// until told otherwise.
const QStringList kFrenchSystem{QStringLiteral("fr-FR"), QStringLiteral("en-US")};

QList<Memory> allMemories(const DatabaseManager &store)
{
    QList<Memory> memories;
    for (const DatabaseManager::ActiveMemory &memory : store.activeMemories(100))
        memories << Memory{memory.content, memory.category};
    std::sort(memories.begin(), memories.end());
    return memories;
}

} // namespace

// The onboarding's answers against a real settings file, account and SQLite
// memories store: what is stored, what is remembered, and what is skipped.
class TstOnboardingModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("Tarnel.conf")));
        m_auth = std::make_unique<AuthManager>(*m_defaults);
        m_store = std::make_unique<DatabaseManager>(m_dir->filePath(QStringLiteral("data")));
        QVERIFY(m_store->isOpen());
    }

    void cleanup()
    {
        m_store.reset();
        m_auth.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void nameAndLanguage_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QVariant>("storedLanguage");
        QTest::addColumn<QString>("chosenLanguage"); // empty: the picker is left alone
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("language");
        QTest::newRow("spaces around, Deutsch chosen")
            << "  Zoé " << " Martin" << QVariant() << "Deutsch" << "Zoé Martin" << "Deutsch";
        QTest::newRow("tabs and Unicode blanks")
            << QStringLiteral("\tAnna\u00a0") << QStringLiteral("Lee\u2003") << QVariant() << QString() << "Anna Lee"
            << "Francais";
        // Only horizontal blanks go: a line break is part of the name.
        QTest::newRow("line break kept") << "Anna\n " << "Lee" << QVariant() << QString() << "Anna\n Lee"
                                         << "Francais";
        QTest::newRow("stored language") << "Ana" << "Ruiz" << QVariant("Espanol") << QString() << "Ana Ruiz"
                                         << "Espanol";
        // A stored name that is none of the list stays, and is written back.
        QTest::newRow("stored unknown language")
            << "Ana" << "Ruiz" << QVariant("Klingon") << QString() << "Ana Ruiz" << "Klingon";
    }

    void nameAndLanguage()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QVariant, storedLanguage);
        QFETCH(QString, chosenLanguage);
        QFETCH(QString, displayName);
        QFETCH(QString, language);
        if (storedLanguage.isValid())
            m_defaults->setValue(QStringLiteral("spoken_language"), storedLanguage);

        OnboardingModel model(*m_defaults, *m_auth, m_store.get(), kFrenchSystem);
        QCOMPARE(model.languages().size(), 25);
        QCOMPARE(model.languages().first(), QStringLiteral("Francais"));
        model.start();
        QCOMPARE(model.currentPage(), 1);
        model.setFirstName(first);
        model.setLastName(last);
        if (!chosenLanguage.isEmpty())
            model.setSpokenLanguage(chosenLanguage);
        QSignalSpy shownName(m_auth.get(), &AuthManager::displayNameChanged);
        model.saveNameAndLanguage();

        QCOMPARE(model.currentPage(), 2);
        QCOMPARE(shownName.count(), 1);
        QCOMPARE(m_auth->displayName(), std::optional<QString>(displayName));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("auth_display_name")), std::optional<QString>(displayName));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("spoken_language")), std::optional<QString>(language));
        // The picker shows the language's row, and none for a name off the list.
        if (model.languages().contains(language))
            QCOMPARE(model.languages().at(model.spokenLanguageIndex()), language);
        else
            QCOMPARE(model.spokenLanguageIndex(), -1);
        const QString firstTrimmed = displayName.section(QLatin1Char(' '), 0, -2);
        const QString lastTrimmed = displayName.section(QLatin1Char(' '), -1);
        QCOMPARE(allMemories(*m_store),
                 (QList<Memory>{{QStringLiteral("prenom: ") + firstTrimmed + QStringLiteral(", nom: ") + lastTrimmed
                                     + QStringLiteral(", langue: ") + language,
                                 QStringLiteral("info_perso")}}));
    }

    // The picker starts on the language the pages are shown in, unless a
    // spoken language is stored; nothing is stored before the name page's
    // button.
    void preselectsTheLanguageShown_data()
    {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QVariant>("appLanguage"); // invalid: nothing stored
        QTest::addColumn<QVariant>("spokenLanguage");
        QTest::addColumn<QString>("preselected");
        const QVariant none;
        const QStringList english{QStringLiteral("en-GB"), QStringLiteral("fr-FR")};
        QTest::newRow("English system") << english << none << none << "English";
        QTest::newRow("French system") << kFrenchSystem << none << none << "Francais";
        QTest::newRow("German system, English texts") << QStringList{QStringLiteral("de-DE")} << none << none
                                                      << "English";
        QTest::newRow("no system language") << QStringList() << none << none << "English";
        QTest::newRow("French chosen on an English system") << english << QVariant("fr") << none << "Francais";
        QTest::newRow("English chosen on a French system") << kFrenchSystem << QVariant("en") << none << "English";
        QTest::newRow("code without texts") << kFrenchSystem << QVariant("de") << none << "English";
        QTest::newRow("spoken language stored") << english << none << QVariant("Deutsch") << "Deutsch";
    }

    void preselectsTheLanguageShown()
    {
        QFETCH(QStringList, system);
        QFETCH(QVariant, appLanguage);
        QFETCH(QVariant, spokenLanguage);
        QFETCH(QString, preselected);
        m_defaults->setValue(QStringLiteral("app_language"), appLanguage);
        m_defaults->setValue(QStringLiteral("spoken_language"), spokenLanguage);

        QSignalSpy writes(m_defaults.get(), &UserDefaults::valueChanged);
        OnboardingModel model(*m_defaults, *m_auth, m_store.get(), system);
        QCOMPARE(model.spokenLanguage(), preselected);
        QCOMPARE(writes.count(), 0);

        model.start();
        model.setFirstName(QStringLiteral("Zoé"));
        model.setLastName(QStringLiteral("Martin"));
        model.saveNameAndLanguage();
        QCOMPARE(m_defaults->stringValue(QStringLiteral("spoken_language")), std::optional<QString>(preselected));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("app_language")),
                 appLanguage.isValid() ? std::optional<QString>(appLanguage.toString()) : std::nullopt);
    }

    // Without a last name (or with blanks only) the name page cannot be
    // left, and nothing is stored.
    void missingLastName()
    {
        OnboardingModel model(*m_defaults, *m_auth, m_store.get());
        model.start();
        QSignalSpy canSave(&model, &OnboardingModel::canSaveNameChanged);
        model.setFirstName(QStringLiteral("Zoé"));
        model.setLastName(QStringLiteral(" \t "));
        QVERIFY(!model.canSaveName());
        model.saveNameAndLanguage();
        QCOMPARE(model.currentPage(), 1);
        QVERIFY(!m_defaults->contains(QStringLiteral("auth_display_name")));
        QVERIFY(!m_defaults->contains(QStringLiteral("spoken_language")));
        QVERIFY(allMemories(*m_store).isEmpty());
        QCOMPARE(canSave.count(), 0);

        model.setLastName(QStringLiteral(" \t M"));
        QVERIFY(model.canSaveName());
        QCOMPARE(canSave.count(), 1);
    }

    void aboutYou_data()
    {
        QTest::addColumn<QStringList>("answers"); // job, music, relax, goal
        QTest::addColumn<QList<Memory>>("memories");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QList<Memory>{};
        QTest::newRow("blanks only") << QStringList{"  ", "\t", QStringLiteral("\u00a0"), " "} << QList<Memory>{};
        QTest::newRow("music only") << QStringList{"", "  Jazz ", "", ""}
                                    << QList<Memory>{{QStringLiteral("écoute Jazz"), "preference"}};
        QTest::newRow("all four") << QStringList{" Product Manager", "Rock", " la course ", "lancer un projet "}
                                  << QList<Memory>{{"objectif actuel: lancer un projet", "general"},
                                                   {QStringLiteral("se détend avec la course"), "preference"},
                                                   {"travaille comme Product Manager", "work"},
                                                   {QStringLiteral("écoute Rock"), "preference"}};
    }

    // Each answer that holds more than blanks becomes one French memory; the
    // last button then ends the onboarding, once.
    void aboutYou()
    {
        QFETCH(QStringList, answers);
        QFETCH(QList<Memory>, memories);
        OnboardingModel model(*m_defaults, *m_auth, m_store.get());
        model.goToPage(3);
        model.setJob(answers.at(0));
        model.setMusicGenre(answers.at(1));
        model.setRelaxWay(answers.at(2));
        model.setObjective(answers.at(3));
        QSignalSpy dismissed(&model, &OnboardingModel::dismissed);
        model.finish();
        model.finish();
        QCOMPARE(dismissed.count(), 1);
        std::sort(memories.begin(), memories.end());
        QCOMPARE(allMemories(*m_store), memories);
    }

    void withoutStore_data()
    {
        QTest::addColumn<bool>("storeMade");
        QTest::newRow("no store") << false;
        QTest::newRow("store could not open") << true;
    }

    // Without a memories store the settings are still written and the pages
    // go on to the end.
    void withoutStore()
    {
        QFETCH(bool, storeMade);
        std::unique_ptr<DatabaseManager> closed;
        if (storeMade) {
            // A file where its folder should be: the store cannot open.
            const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            closed = std::make_unique<DatabaseManager>(blocked);
            QVERIFY(!closed->isOpen());
        }
        OnboardingModel model(*m_defaults, *m_auth, closed.get(), kFrenchSystem);
        model.start();
        model.setFirstName(QStringLiteral("Zoé"));
        model.setLastName(QStringLiteral("Martin"));
        model.saveNameAndLanguage();
        QCOMPARE(model.currentPage(), 2);
        QCOMPARE(m_defaults->stringValue(QStringLiteral("auth_display_name")), QStringLiteral("Zoé Martin"));
        QCOMPARE(m_defaults->stringValue(QStringLiteral("spoken_language")), QStringLiteral("Francais"));
        model.showAboutYou();
        model.setJob(QStringLiteral("pilote"));
        QSignalSpy dismissed(&model, &OnboardingModel::dismissed);
        model.finish();
        QCOMPARE(dismissed.count(), 1);
    }

    // The pages only go forward, one step at a time, each button from its
    // own page.
    void pagesOnlyGoForward()
    {
        OnboardingModel model(*m_defaults, *m_auth, m_store.get());
        QSignalSpy dismissed(&model, &OnboardingModel::dismissed);
        model.showAboutYou();
        model.finish();
        QCOMPARE(model.currentPage(), 0);
        QCOMPARE(dismissed.count(), 0);
        model.start();
        model.start();
        QCOMPARE(model.currentPage(), 1);
        model.goToPage(4);
        model.goToPage(-1);
        QCOMPARE(model.currentPage(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AuthManager> m_auth;
    std::unique_ptr<DatabaseManager> m_store;
};

TARNEL_TEST(TstOnboardingModel)
#include "tst_onboardingmodel.moc"
