/*
 * Checks the user context built from stored memories, the relative dates it shows, the choice of
 * reply language and the instructions file. Each test gets its own settings file and memory
 * database inside one shared temporary directory, named after the test function and data row. The
 * database reads the time from m_now through a clock given at construction. This lets remember()
 * back-date a save; the test then resets m_now to start before building the context. AgentProxy
 * receives pointers to the fixture's members and holds the built context for the tests to read.
 */
#include "agent/AgentProxy.h"
#include "core/DatabaseManager.h"
#include "agent/InstructionsFile.h"
#include "agent/ResponseLanguage.h"
#include "skills/SkillManager.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"
#include "core/KeychainHelper.h"
#include "agent/UserContext.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed reference instant in UTC, used as the database clock and as the "now" passed to the
// builder, so relative dates come out exact.
const QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

} // namespace

class TstUserContext : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SkillManager m_skills{QString()};
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};
    QNetworkAccessManager m_network;
    std::unique_ptr<UserDefaults> m_defaults;
    // Value returned by the database's clock; changing it changes the time the next save records.
    QDateTime m_now;
    std::unique_ptr<DatabaseManager> m_database;

    // The proxy gets raw pointers to these members, so it must not outlive the fixture.
    std::unique_ptr<AgentProxy> proxy()
    {
        AgentProxy::Services services;
        services.keychain = &m_keychain;
        services.skills = &m_skills;
        services.defaults = m_defaults.get();
        services.network = &m_network;
        return std::make_unique<AgentProxy>(services);
    }

    // Saves a memory as if it were made `ago` before the context is built.
    void remember(const QString &content, const QString &category, qint64 secondsAgo,
                  const QDateTime &expiresAt = QDateTime())
    {
        // m_now is left at the back-dated time, so callers set it back to start before anything
        // that should see the present.
        m_now = start.addSecs(-secondsAgo);
        m_database->saveMemory(content, category, expiresAt);
    }

private slots:
    void init()
    {
        // The data tag is part of the name because m_dir is shared by the whole class; each row
        // must open its own files.
        const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(name + QStringLiteral(".conf")));
        m_now = start;
        m_database = std::make_unique<DatabaseManager>(m_dir.filePath(name), [this] { return m_now; });
        QVERIFY(m_database->isOpen());
    }

    void buildsTheContextFromActiveMemories()
    {
        auto client = proxy();
        remember(QStringLiteral("Aime le jazz"), QStringLiteral("preference"), 3 * 86400);
        remember(QStringLiteral("Rendez-vous dentiste"), QStringLiteral("event"), 7200, start.addSecs(-60));
        remember(QStringLiteral("Habite à Lyon"), QStringLiteral("fact"), 7200);
        remember(QStringLiteral("Prépare un voyage"), QStringLiteral("context"), 90, start.addDays(1));
        m_now = start;

        UserContext::buildUserContext(*client, *m_database, start, QLocale(QStringLiteral("en_US")));

        // Newest first; 90 s shows as 1 min. because the largest whole unit is used, and 7200 s as
        // 2 hr. The dentist memory expired a minute before start and is left out.
        QCOMPARE(client->userContext(),
                 std::optional<QString>(QStringLiteral("[Contexte utilisateur]\n"
                                                       "[context] Prépare un voyage (1 min. ago)\n"
                                                       "[fact] Habite à Lyon (2 hr. ago)\n"
                                                       "[preference] Aime le jazz (3 days ago)")));
        // The expired memory is gone from the store, not only left out.
        QVERIFY(m_database->searchMemories(QStringLiteral("dentiste"), 5).isEmpty());
    }

    void keepsTheTwentyMostRecentlyUpdated()
    {
        auto client = proxy();
        // m0 to m24 are saved from 6000 s down to 4560 s before start, so higher indices are more
        // recent.
        for (int i = 0; i < 25; ++i)
            remember(QStringLiteral("m%1").arg(i), QStringLiteral("fact"), 60 * (100 - i));
        // From here, order follows the update time, putting m0 first, while the shown age stays
        // its creation time: 6000 s is 1 hr.
        remember(QStringLiteral("m0"), QStringLiteral("fact"), 0); // saved again: updated now, made earlier
        m_now = start;

        UserContext::buildUserContext(*client, *m_database, start, QLocale(QStringLiteral("en_US")));

        QStringList lines = client->userContext()->split(QLatin1Char('\n'));
        QCOMPARE(lines.takeFirst(), QStringLiteral("[Contexte utilisateur]"));
        // m0 plus m24 down to m6 make the twenty lines; m1 to m5 fall off, and m24 at 4560 s also
        // shows 1 hr.
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.first(), QStringLiteral("[fact] m0 (1 hr. ago)"));
        QCOMPARE(lines.at(1), QStringLiteral("[fact] m24 (1 hr. ago)"));
        QCOMPARE(lines.last(), QStringLiteral("[fact] m6 (1 hr. ago)"));
    }

    void noMemoryClearsAnEarlierContext()
    {
        auto client = proxy();
        client->setUserContext(QStringLiteral("[Contexte utilisateur]\n[fact] old"));
        remember(QStringLiteral("Expiré"), QStringLiteral("fact"), 100, start.addSecs(-1));
        m_now = start;
        UserContext::buildUserContext(*client, *m_database, start);
        // With only expired memories, the earlier context is cleared to no value, not to a bare
        // header.
        QCOMPARE(client->userContext(), std::nullopt);
    }

    void aClosedStoreLeavesTheContext()
    {
        auto client = proxy();
        client->setUserContext(QStringLiteral("[Contexte utilisateur]\n[fact] kept"));
        // A plain file is made and the database is placed below it as if it were a directory, so
        // it cannot open; the earlier context must stay untouched.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseManager closed(blocker.fileName() + QStringLiteral("/db"));
        UserContext::buildUserContext(*client, closed, start);
        QCOMPARE(client->userContext(), std::optional<QString>(QStringLiteral("[Contexte utilisateur]\n[fact] kept")));
    }

    void relativeDatesUseTheLargestUnit_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seconds") << start.addSecs(-30) << "en_US" << "30 sec. ago";
        QTest::newRow("now") << start << "en_US" << "0 sec. ago";
        // Units truncate: 59 min 59 s is still 59 min.
        QTest::newRow("59 minutes") << start.addSecs(-59 * 60 - 59) << "en_US" << "59 min. ago";
        QTest::newRow("hours") << start.addSecs(-5 * 3600) << "en_US" << "5 hr. ago";
        QTest::newRow("a day") << start.addDays(-1) << "en_US" << "1 day ago";
        // 13 days holds only one whole week.
        QTest::newRow("13 days") << start.addDays(-13) << "en_US" << "1 wk. ago";
        QTest::newRow("a month") << start.addMonths(-1) << "en_US" << "1 mo. ago";
        // The month before start has 28 days, so one second less is under four weeks and shows as
        // 3 wk.
        QTest::newRow("just under a month (February)") << start.addMonths(-1).addSecs(1) << "en_US" << "3 wk. ago";
        QTest::newRow("years") << start.addYears(-2).addDays(-3) << "en_US" << "2 yr. ago";
        QTest::newRow("ahead") << start.addSecs(300) << "en_US" << "in 5 min.";
        // French output puts a no-break space between the number and the unit.
        QTest::newRow("French") << start.addSecs(-2 * 3600) << "fr_FR" << "il y a 2\u00A0h";
        QTest::newRow("French days") << start.addDays(-3) << "fr_FR" << "il y a 3\u00A0j";
    }

    void relativeDatesUseTheLargestUnit()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(UserContext::relativeDate(date, start, QLocale(locale)), expected);
    }

    void replyLanguage_data()
    {
        QTest::addColumn<QString>("appLanguage"); // "-" when none is stored
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<QString>("expected");
        // Utterances under 15 characters take the app language, which defaults to French when none
        // is stored; the 14- and 15-character rows mark the threshold.
        QTest::newRow("short, nothing stored") << "-" << "What time is i" << "fr";
        QTest::newRow("14 characters") << "en" << "Bonjour à tous" << "en";
        QTest::newRow("15 characters") << "en" << "Bonjour à tous!" << "fr";
        QTest::newRow("French") << "en" << "Quel temps fera-t-il demain à Paris ?" << "fr";
        QTest::newRow("English") << "-" << "What is the weather like tomorrow in London?" << "en";
        QTest::newRow("Spanish") << "en" << "¿Qué tiempo hará mañana en Madrid?" << "es";
        QTest::newRow("German") << "fr" << "Wie wird das Wetter morgen in Berlin?" << "de";
        // Only some languages are detected; Catalan, Romanian and text without letters fall back
        // to the app language.
        QTest::newRow("Catalan gives the app's") << "en" << "Quin temps farà demà a Barcelona?" << "en";
        QTest::newRow("Romanian gives the app's") << "-" << "Vreau să știu cum va fi vremea mâine" << "fr";
        QTest::newRow("nothing to tell") << "en" << "12345 67890 12345 !!" << "en";
    }

    void replyLanguage()
    {
        QFETCH(QString, appLanguage);
        QFETCH(QString, utterance);
        QFETCH(QString, expected);
        if (appLanguage != QLatin1String("-"))
            m_defaults->setValue(QStringLiteral("app_language"), appLanguage);
        QCOMPARE(ResponseLanguage::detectResponseLanguage(utterance, *m_defaults), expected);
    }

    void instructionsFile()
    {
        QVERIFY(InstructionsFile::path().endsWith(QStringLiteral("/Tarnel/tarnel.md")));

        const QString path = m_dir.filePath(QStringLiteral("tarnel.md"));
        // A missing file reads as no value, while an existing empty file reads as an empty string.
        QCOMPARE(InstructionsFile::read(path), std::nullopt);
        InstructionsFile::ensure(path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile(path).size(), 0);
        QCOMPARE(InstructionsFile::read(path), std::optional<QString>(QString()));
        // ensure creates the file without read permission for group and others.
        QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

        const auto write = [&path](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        // Outer whitespace is trimmed; inner spaces, newlines and tabs are kept.
        write("  Léa  aime\n\tle thé\n\n");
        InstructionsFile::ensure(path); // an existing file is left alone
        QCOMPARE(InstructionsFile::read(path), std::optional<QString>(QStringLiteral("Léa  aime\n\tle thé")));
        // Content made only of whitespace, including the Unicode line separator, trims to empty.
        write("\n \n\u2028\n");
        QCOMPARE(InstructionsFile::read(path), std::optional<QString>(QString()));
        // Bytes that are not valid UTF-8 make read return no value.
        write("caf\xe9");
        QCOMPARE(InstructionsFile::read(path), std::nullopt);
    }
};

TARNEL_TEST(TstUserContext)
#include "tst_usercontext.moc"
