/*
 * Tests ProcessRunner by writing small shell scripts into a temporary directory and running them
 * through runOf, which blocks on the runner's coroutine until it yields a ProcessResult. The cases
 * check that arguments arrive without shell interpretation, that stdout and stderr merge into one
 * output beside the exit code, that unstartable programs report FailedToStart with an error text,
 * that bare names resolve on PATH, and that a time-out kills what the process started. isGone
 * reads /proc, so the last case relies on Linux.
 */
#include "platform/desktop/ProcessRunner.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Writes a /bin/sh script with the given body and makes it readable, writable and executable by
// the owner; returns an empty path if the file cannot be opened.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Creates a fresh runner for each call and waits on run() with QCoro::waitFor, so tests stay
// synchronous; the default time-out is 10 seconds.
ProcessResult runOf(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout = 10s)
{
    const std::unique_ptr<ProcessRunner> runner = ProcessRunner::create();
    return QCoro::waitFor(runner->run(program, arguments, timeout));
}

// Gone, or dead and waiting for its parent to collect it.
bool isGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the last ")" and one space; the last one is searched because the
    // name inside the parentheses may itself hold ")". A stat file that cannot be opened means the
    // process is gone.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

class ProcessRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void argumentsReachTheProgramUnread()
    {
        QTemporaryDir dir;
        const QString script = writeScript(dir, QStringLiteral("args"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        // What a shell would expand, split or run stays one literal argument.
        const ProcessResult result =
            runOf(script, {QStringLiteral("a b"), QStringLiteral("$(touch pwned)"), QStringLiteral("\"q\";ls"), QString()});
        QCOMPARE(result.outcome, ProcessResult::Outcome::Finished);
        QCOMPARE(result.exitCode, 0);
        // The empty QString still arrives as its own argument, printing "[]", and no file named
        // pwned appears in the working directory.
        QCOMPARE(result.output, QByteArray("[a b]\n[$(touch pwned)]\n[\"q\";ls]\n[]\n"));
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    }

    void outputAndErrorComeInOneStreamWithTheExitCode()
    {
        QTemporaryDir dir;
        const QString script = writeScript(dir, QStringLiteral("both"), "echo out; echo err >&2; echo out2; exit 3\n");
        const ProcessResult result = runOf(script, {});
        QCOMPARE(result.outcome, ProcessResult::Outcome::Finished);
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.succeeded());
        // Lines written to stderr appear between the stdout lines in the order they were written.
        QCOMPARE(result.output, QByteArray("out\nerr\nout2\n"));
    }

    void programsThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing absolute path") << QStringLiteral("/nonexistent/tarnel-program");
        QTest::newRow("not on PATH") << QStringLiteral("tarnel-no-such-program");
        // The test expects "bin/sh" to fail to start as given, even though /bin/sh exists.
        QTest::newRow("relative path") << QStringLiteral("bin/sh");
        QTest::newRow("empty") << QString();
    }

    void programsThatCannotStart()
    {
        QFETCH(QString, program);
        const ProcessResult result = runOf(program, {});
        QCOMPARE(result.outcome, ProcessResult::Outcome::FailedToStart);
        QVERIFY(!result.errorText.isEmpty());
    }

    void aBareNameIsLookedUpOnPathAtTheCall()
    {
        QTemporaryDir dir;
        writeScript(dir, QStringLiteral("tarnel-probe"), "echo found\n");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + oldPath);
        const ProcessResult result = runOf(QStringLiteral("tarnel-probe"), {});
        // PATH is restored before the comparison, so a failing check does not leave it changed for
        // later tests.
        qputenv("PATH", oldPath);
        QCOMPARE(result.output, QByteArray("found\n"));
    }

    void aRunPastItsTimeOutIsKilledWithWhatItStarted()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
        const QString script = writeScript(dir, QStringLiteral("slow"),
                                           "echo started\nsleep 60 &\necho $! > \"$1\"\nwait\necho late\n");
        // The script prints "started", backgrounds a 60 s sleep, writes that sleep's pid to the
        // file given as $1 and waits; 300 ms ends the run before "late" is printed.
        const ProcessResult result = runOf(script, {pidFile}, 300ms);
        QCOMPARE(result.outcome, ProcessResult::Outcome::TimedOut);
        QCOMPARE(result.output, QByteArray("started\n"));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pid of the background sleep, which must die together with the script.
        const qint64 child = file.readAll().trimmed().toLongLong();
        QVERIFY(child > 0);
        // The group was killed at once; its orphan is collected soon after.
        QTRY_VERIFY(isGone(child));
    }
};

TARNEL_TEST(ProcessRunnerTest)

#include "tst_processrunner.moc"
