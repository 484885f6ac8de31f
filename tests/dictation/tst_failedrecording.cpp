#include "dictation/FailedRecording.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `keep` to its end.
bool keep(FailedRecording &kept, const QString &recording)
{
    std::optional<bool> result;
    auto task = [&]() -> QCoro::Task<> { result = co_await kept.keep(recording); };
    task();
    const bool ended = QTest::qWaitFor([&] { return result.has_value(); });
    return ended && *result;
}

} // namespace

class TstFailedRecording : public QObject
{
    Q_OBJECT

private slots:
    // The recording moves into the kept place, private to its owner, in
    // place of the one kept before, from the same file system (a rename)
    // or from another (a copy, as from a runtime folder in memory).
    void keepsOneRecording_data()
    {
        QTest::addColumn<QString>("sourceBase");
        QTest::newRow("same file system") << QString();
        QTest::newRow("another file system") << QStringLiteral("/dev/shm");
    }

    void keepsOneRecording()
    {
        QFETCH(QString, sourceBase);
        if (!sourceBase.isEmpty() && !QFileInfo(sourceBase).isWritable())
            QSKIP("No memory file system to record in");
        QTemporaryDir data;
        QTemporaryDir temp(sourceBase.isEmpty() ? QDir::tempPath() + QStringLiteral("/rec-XXXXXX")
                                                : sourceBase + QStringLiteral("/tarnel-test-XXXXXX"));
        QVERIFY(data.isValid() && temp.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        FailedRecording kept(folder);
        QVERIFY(!kept.isKept());
        QSignalSpy changed(&kept, &FailedRecording::keptChanged);

        const QString first = temp.filePath(QStringLiteral("first.wav"));
        QVERIFY(writeFile(first, QByteArray(5000, 'a')));
        QVERIFY(keep(kept, first));
        QVERIFY(kept.isKept());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!QFile::exists(first));
        QCOMPARE(readFile(kept.path()), QByteArray(5000, 'a'));
        QCOMPARE(QFileInfo(kept.path()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(QFileInfo(folder).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser | QFileDevice::ExeUser);

        const QString second = temp.filePath(QStringLiteral("second.wav"));
        QVERIFY(writeFile(second, QByteArray(300000, 'b')));
        QVERIFY(keep(kept, second));
        QCOMPARE(readFile(kept.path()), QByteArray(300000, 'b'));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(kept.path()).fileName()});

        // A new start finds it; once discarded, nothing is left.
        FailedRecording again(folder);
        QVERIFY(again.isKept());
        again.discard();
        QVERIFY(!again.isKept());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // A recording that cannot be kept (here: it vanished before the move)
    // takes the one kept before with it: a retry must not send an older
    // dictation in place of the last.
    void unkeptRecordingLeavesNothing()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        FailedRecording kept(folder);
        const QString first = data.filePath(QStringLiteral("first.wav"));
        QVERIFY(writeFile(first, "earlier"));
        QVERIFY(keep(kept, first));
        QVERIFY(kept.isKept());

        QVERIFY(!keep(kept, data.filePath(QStringLiteral("gone.wav"))));
        QVERIFY(!kept.isKept());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // The owner going (the app quitting) while a long recording is copied
    // in from another file system: the whole recording is in place once the
    // owner is gone, and nothing half-written is left beside it.
    void ownerGoingMidMoveLeavesTheRecordingWhole()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("No memory file system to record in");
        QTemporaryDir data;
        QTemporaryDir temp(QStringLiteral("/dev/shm/tarnel-test-XXXXXX"));
        QVERIFY(data.isValid() && temp.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QString recording = temp.filePath(QStringLiteral("long.wav"));
        const QByteArray bytes(64 << 20, 'r');
        QVERIFY(writeFile(recording, bytes));

        auto *kept = new FailedRecording(folder);
        const QString target = kept->path();
        {
            QCoro::Task<bool> keeping = kept->keep(recording);
            delete kept;
        }

        QCOMPARE(QFileInfo(target).size(), qint64(bytes.size()));
        QVERIFY(!QFile::exists(recording));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("failed-recording.wav")});
        QCoreApplication::processEvents(); // the unfinished keep resumes and finds its owner gone
    }
};

TARNEL_TEST(TstFailedRecording)
#include "tst_failedrecording.moc"
