#include "AwaitTask.h"
#include "core/DatabaseManager.h"
#include "agent/MemoryTool.h"
#include "TestRegistry.h"
#include "TimedRelease.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

// A store in `folder` whose clock holds a save until `goOn` is released,
// and a save of `content` under way on its worker, held there.
struct HeldSave
{
    HeldSave(const QString &folder, const QString &content)
        : store(std::make_unique<DatabaseManager>(folder, [this] {
            inside.release();
            goOn.acquire();
            return start;
        }))
    {
        [](QCoro::Task<QString> task, std::shared_ptr<std::optional<QString>> result) -> QCoro::Task<void> {
            *result = co_await std::move(task);
        }(MemoryTool::run({{"action", "save"}, {"content", content}}, *store), answer);
        inside.acquire();
    }

    QSemaphore inside;
    QSemaphore goOn;
    std::shared_ptr<std::optional<QString>> answer = std::make_shared<std::optional<QString>>();
    std::unique_ptr<DatabaseManager> store;
};

} // namespace

class TstMemoryTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QDateTime m_now;
    std::unique_ptr<DatabaseManager> m_database;

    // Through the tool's body, on its worker thread, as the registry runs it.
    QString call(const QJsonObject &arguments)
    {
        return awaitTask(MemoryTool::run(arguments, *m_database)).value.value_or(QStringLiteral("<threw>"));
    }

    void saveAt(const QDateTime &when, const QString &content, const QString &category)
    {
        m_now = when;
        QCOMPARE(call({{"action", "save"}, {"content", content}, {"category", category}}), QStringLiteral("OK"));
    }

private slots:
    void init()
    {
        m_now = start;
        const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag());
        m_database = std::make_unique<DatabaseManager>(m_dir.filePath(name), [this] { return m_now; });
        QVERIFY(m_database->isOpen());
    }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("answer");
        const QString unknown = QStringLiteral("Action inconnue. Utilise save, search ou list.");
        QTest::newRow("no action") << QJsonObject{} << unknown;
        QTest::newRow("action not a string") << QJsonObject{{"action", 1}} << unknown;
        QTest::newRow("other action") << QJsonObject{{"action", "delete"}} << unknown;
        QTest::newRow("save without content") << QJsonObject{{"action", "SAVE"}} << "Contenu manquant";
        QTest::newRow("save empty content") << QJsonObject{{"action", "save"}, {"content", ""}} << "Contenu manquant";
        QTest::newRow("save content not a string") << QJsonObject{{"action", "save"}, {"content", 3}} << "Contenu manquant";
        QTest::newRow("search without query") << QJsonObject{{"action", "Search"}} << "Query manquante";
        QTest::newRow("search empty query") << QJsonObject{{"action", "search"}, {"query", ""}} << "Query manquante";
        QTest::newRow("search finds nothing") << QJsonObject{{"action", "search"}, {"query", "Zoé"}}
                                              << "Aucune memoire trouvee pour: Zoé";
        QTest::newRow("list of an empty category") << QJsonObject{{"action", "LIST"}, {"category", "work"}}
                                                   << "Aucune memoire dans la categorie work";
        QTest::newRow("list without category") << QJsonObject{{"action", "list"}}
                                               << "Aucune memoire dans la categorie general";
    }
    void answers()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, answer);
        QCOMPARE(call(arguments), answer);
        QVERIFY(m_database->searchMemories(QStringLiteral("%"), 100).isEmpty());
    }

    // Saving a text again keeps one row with its first category, moves it to
    // the top of searches and lists; search lines name the category.
    void saveSearchAndList()
    {
        saveAt(start, QStringLiteral("Aime le thé vert"), QStringLiteral("preference"));
        saveAt(start.addSecs(60), QStringLiteral("Travaille chez Merrow"), QStringLiteral("work"));
        saveAt(start.addSecs(120), QStringLiteral("Boit du thé le matin"), QStringLiteral("preference"));
        QCOMPARE(call({{"action", "search"}, {"query", "thé"}}),
                 QStringLiteral("1. [preference] Boit du thé le matin\n2. [preference] Aime le thé vert"));

        saveAt(start.addSecs(180), QStringLiteral("Aime le thé vert"), QStringLiteral("health"));
        QCOMPARE(call({{"action", "search"}, {"query", "thé"}}),
                 QStringLiteral("1. [preference] Aime le thé vert\n2. [preference] Boit du thé le matin"));
        QCOMPARE(m_database->memories(QStringLiteral("health"), 10).size(), 0);

        // Spaces only are saved as they are; "%" matches everything.
        saveAt(start.addSecs(240), QStringLiteral("   "), QStringLiteral("general"));
        QCOMPARE(call({{"action", "search"}, {"query", "%"}}).count(u'\n'), 3);
        QVERIFY(call({{"action", "list"}}).startsWith(QStringLiteral("1.     (")));
    }

    // At most ten lines, newest save first, each with the date of its first
    // save in the locale's short style.
    void listIsCappedAndDated()
    {
        for (int i = 0; i < 12; ++i)
            saveAt(start.addDays(i), QStringLiteral("fait %1").arg(i), QStringLiteral("event"));
        const QString answer = call({{"action", "list"}, {"category", "event"}});
        const QStringList lines = answer.split(u'\n');
        QCOMPARE(lines.size(), 10);
        QVERIFY2(lines.first().startsWith(QStringLiteral("1. fait 11 (")), qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QStringLiteral("10. fait 2 (")), qPrintable(lines.last()));
        QCOMPARE(call({{"action", "search"}, {"query", "fait"}}).split(u'\n').size(), 10);

        m_now = start;
        const QJsonObject list{{"action", "list"}, {"category", "one"}};
        QCOMPARE(call({{"action", "save"}, {"content", "x"}, {"category", "one"}}), QStringLiteral("OK"));
        QCOMPARE(MemoryTool::answer(list, *m_database, QLocale(QLocale::French, QLocale::France)),
                 QStringLiteral("1. x (01/03/2025)"));
        QCOMPARE(MemoryTool::answer(list, *m_database, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("1. x (3/1/25)"));
    }

    void expiryDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: saved without expiry
        QTest::newRow("Z") << "2025-04-01T10:00:00Z" << QDateTime(QDate(2025, 4, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("fraction") << "2025-04-01T10:00:00.250Z"
                                  << QDateTime(QDate(2025, 4, 1), QTime(10, 0, 0, 250), Qt::UTC);
        QTest::newRow("offset") << "2025-04-01T12:00:00+02:00" << QDateTime(QDate(2025, 4, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("date alone") << "2025-04-01" << QDateTime();
        QTest::newRow("no zone") << "2025-04-01T10:00:00" << QDateTime();
        QTest::newRow("words") << "next tuesday" << QDateTime();
    }
    void expiryDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = MemoryTool::expiryDate(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed.toUTC(), expected);

        // Whatever the date, the save goes through; an expired memory still
        // shows in searches (only the store's purge removes it).
        m_now = start.addYears(1);
        QCOMPARE(call({{"action", "save"}, {"content", text}, {"expires_at", text}}), QStringLiteral("OK"));
        QCOMPARE(call({{"action", "search"}, {"query", text}}), QStringLiteral("1. [general] ") + text);
        QCOMPARE(m_database->activeMemories(10).isEmpty(), expected.isValid());
    }

    // A store that goes while a call still works on it (the application's
    // store goes at the end of the process, whenever a call runs) waits for
    // that work: the memory is saved whole before the store is closed.
    void storeWaitsForItsWork()
    {
        const QString folder = m_dir.filePath(QStringLiteral("going"));
        HeldSave save(folder, QStringLiteral("Aime la pluie"));
        save.goOn.release();
        save.store.reset();

        DatabaseManager reopened(folder);
        QCOMPARE(reopened.searchMemories(QStringLiteral("pluie"), 10).size(), 1);
        QTRY_COMPARE(save.answer->value_or(QString()), QStringLiteral("OK"));
    }

    // A store whose work is held (a disk that does not answer) goes all the
    // same, after a moment: the quit is not held by it. The work is left to
    // end by itself, and once it can, it still saves the memory and answers:
    // the database it was handed outlives the store it came from.
    void storeLeavesHeldWorkBehind()
    {
        const QString folder = m_dir.filePath(QStringLiteral("held"));
        HeldSave save(folder, QStringLiteral("Aime la neige"));

        // A store that waited for the held work would go only once this
        // frees it, long after the check below.
        TimedRelease release(std::chrono::seconds(20), [&save] { save.goOn.release(); });
        QElapsedTimer ending;
        ending.start();
        save.store.reset();
        const qint64 took = ending.elapsed();
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("the store's end took %1 ms").arg(took)));
        DatabaseManager reopened(folder);
        QVERIFY(reopened.searchMemories(QStringLiteral("neige"), 10).isEmpty());

        release.now();
        QTRY_COMPARE(save.answer->value_or(QString()), QStringLiteral("OK"));
        QCOMPARE(reopened.searchMemories(QStringLiteral("neige"), 10).size(), 1);
    }

    // A store that could not be opened: each action its own failure text.
    void closedStore()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseManager closed(blocker.fileName() + QStringLiteral("/db"));
        QVERIFY(!closed.isOpen());
        QCOMPARE(MemoryTool::answer({{"action", "save"}, {"content", "x"}}, closed), QStringLiteral("Erreur sauvegarde"));
        QCOMPARE(MemoryTool::answer({{"action", "search"}, {"query", "x"}}, closed), QStringLiteral("Erreur recherche"));
        QCOMPARE(MemoryTool::answer({{"action", "list"}}, closed), QStringLiteral("Erreur listing"));
    }
};

TARNEL_TEST(TstMemoryTool)
#include "tst_memorytool.moc"
