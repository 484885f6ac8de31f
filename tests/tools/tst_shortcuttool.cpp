/*
 * Runs the shortcut tool against real /bin/sh scripts in a temporary folder, and against a
 * recording runner that starts nothing. initTestCase writes every script once for all tests, so
 * each shortcuts row only names one. The rows expect the captured output as the answer, or a fixed
 * confirmation when there is no text output. Anything missing, non-executable, hidden, outside the
 * folder or exiting non-zero gets the same failure text. The last two tests use
 * RecordingProcessRunner to check the arguments and time-out handed over, and the error text when
 * a program cannot start.
 */
#include "platform/desktop/ProcessRunner.h"
#include "RecordingProcessRunner.h"
#include "tools/ShortcutTool.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class ShortcutToolTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // One real runner shared by every test that launches scripts.
    const std::unique_ptr<ProcessRunner> m_processes = ProcessRunner::create();

    QString folder() const { return m_root.filePath(QStringLiteral("shortcuts")); }

    // Prepends a /bin/sh shebang and gives owner-only permissions, leaving execute off when
    // executable is false, as for Plain. A failed QVERIFY here returns from this helper only.
    void writeScript(const QString &path, const QByteArray &body, bool executable = true)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        file.setPermissions(permissions);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(folder()));
        // Bonjour prints its argument count, so its expected "0" shows the input value is not
        // passed as an argument.
        writeScript(folder() + QStringLiteral("/Bonjour"), "echo \"bonjour $#\"\n");
        writeScript(folder() + QStringLiteral("/Silence"), "true\n");
        writeScript(folder() + QStringLiteral("/Échec"), "echo raté >&2\nexit 2\n");
        writeScript(folder() + QStringLiteral("/Mixed"), "echo out\necho err >&2\n");
        // The row "output that is not text" expects this output to be treated as no output at all.
        writeScript(folder() + QStringLiteral("/Binary"), "printf '\\377\\376'\n");
        // Sleeps far longer than the 200 ms time-out used below.
        writeScript(folder() + QStringLiteral("/Lent"), "sleep 60\n");
        writeScript(folder() + QStringLiteral("/Mon \"raccourci\""), "echo spaced\n");
        writeScript(folder() + QStringLiteral("/Plain"), "echo plain\n", false);
        // Executable, yet expected to be refused because its name starts with a dot.
        writeScript(folder() + QStringLiteral("/.cache"), "echo hidden\n");
        // Beside the folder: reachable only through a path.
        writeScript(m_root.filePath(QStringLiteral("outside")), "echo outside\n");
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        const QString failed = QStringLiteral("Raccourci non trouvé ou échec: ");
        QTest::newRow("output, without arguments") << "Bonjour" << "bonjour 0\n";
        QTest::newRow("no output") << "Silence" << "Raccourci exécuté: Silence";
        // Standard error is merged into the answer in write order.
        QTest::newRow("error output mixed in") << "Mixed" << "out\nerr\n";
        QTest::newRow("output that is not text") << "Binary" << "Raccourci exécuté: Binary";
        QTest::newRow("exit status") << "Échec" << failed + "Échec";
        QTest::newRow("spaces and quotes") << "Mon \"raccourci\"" << "spaced\n";
        QTest::newRow("missing") << "Absent" << failed + "Absent";
        // Lookup is case-sensitive: bonjour does not find Bonjour.
        QTest::newRow("letter case differs") << "bonjour" << failed + "bonjour";
        QTest::newRow("not executable") << "Plain" << failed + "Plain";
        // Escaping the folder by ../ or an absolute path fails, even though the target is an
        // executable script.
        QTest::newRow("../ out of the folder") << "../outside" << failed + "../outside";
        QTest::newRow("absolute path") << m_root.filePath(QStringLiteral("outside"))
                                       << failed + m_root.filePath(QStringLiteral("outside"));
        QTest::newRow("hidden file") << ".cache" << failed + ".cache";
        QTest::newRow("the folder itself") << "." << failed + ".";
        // With an empty name the answer is only the failure prefix.
        QTest::newRow("empty") << "" << failed;
    }

    void shortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(runSystemRunShortcut(QJsonObject{{QStringLiteral("name"), name},
                                                           {QStringLiteral("input"), QStringLiteral("ignored")}},
                                               *m_processes, folder())),
                 answer);
    }

    void aShortcutPastItsTimeOutIsStopped()
    {
        // A run stopped at its time-out answers with the plain failure text.
        QCOMPARE(answerOf(runSystemRunShortcut(toolArguments("{\"name\":\"Lent\"}"), *m_processes, folder(), 200ms)),
                 QStringLiteral("Raccourci non trouvé ou échec: Lent"));
    }

    void theRunnerGetsTheFileAloneWithTheMinuteTimeOut()
    {
        RecordingProcessRunner runner;
        const QString path = QDir(folder()).absoluteFilePath(QStringLiteral("Bonjour"));
        // The runner answers only for the resolved absolute path, so the tool must hand over that
        // full path, with no arguments and with kShortcutTimeout as the limit.
        runner.answer(path, RecordingProcessRunner::finished(0, "ok"));
        QCOMPARE(answerOf(runSystemRunShortcut(toolArguments("{\"name\":\"Bonjour\"}"), runner, folder())), QStringLiteral("ok"));
        QCOMPARE(runner.runs().size(), 1);
        QCOMPARE(runner.runs().first().arguments, QStringList());
        QCOMPARE(runner.runs().first().timeout, std::chrono::milliseconds(kShortcutTimeout));
    }

    void aShortcutThatCannotStartSaysWhy()
    {
        RecordingProcessRunner runner; // answers "not found" for everything
        // A start failure has its own text: an error prefix, the absolute path, then the runner's
        // message.
        QCOMPARE(answerOf(runSystemRunShortcut(toolArguments("{\"name\":\"Silence\"}"), runner, folder())),
                 QStringLiteral("Erreur : ") + QDir(folder()).absoluteFilePath(QStringLiteral("Silence"))
                     + QStringLiteral(": program not found"));
    }
};

TARNEL_TEST(ShortcutToolTest)

#include "tst_shortcuttool.moc"
