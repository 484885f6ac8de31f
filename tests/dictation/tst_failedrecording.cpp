#include "dictation/FailedRecording.h"
#include "FileSizeLimit.h"
#include "TestRegistry.h"
#include "dictation/WavWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <optional>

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

using Kept = FailedRecording::Kept;

// Runs `keep` to its end.
std::optional<Kept> keep(FailedRecording &kept, const QString &recording)
{
    std::optional<Kept> result;
    auto task = [&]() -> QCoro::Task<> {
        QCoro::Task<Kept> keeping = kept.keep(recording);
        result = co_await keeping;
    };
    task();
    if (!QTest::qWaitFor([&] { return result.has_value(); }))
        return std::nullopt;
    return result;
}

bool hasMemoryFileSystem()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable();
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
        QCOMPARE(keep(kept, first).value_or(Kept(-1)), Kept::InDataFolder);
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
        QCOMPARE(keep(kept, second).value_or(Kept(-1)), Kept::InDataFolder);
        QCOMPARE(readFile(kept.path()), QByteArray(300000, 'b'));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(kept.path()).fileName()});

        // A new start finds it; once discarded, nothing is left.
        FailedRecording again(folder);
        QVERIFY(again.isKept());
        again.discard();
        QVERIFY(!again.isKept());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // A recording that cannot be copied into the data folder (a full disk,
    // a data folder that is a file) stays where it was, whole, as the kept
    // one for this session; the one kept before is not touched, and nothing
    // half-written is left. One that vanished is not kept, and takes
    // nothing with it.
    void recordingThatCannotBeCopiedStays_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<Kept>("expected");
        QTest::newRow("full disk") << QStringLiteral("full disk") << Kept::ForThisSession;
        QTest::newRow("data folder is a file") << QStringLiteral("folder is a file") << Kept::ForThisSession;
        QTest::newRow("recording vanished") << QStringLiteral("vanished") << Kept::No;
    }

    void recordingThatCannotBeCopiedStays()
    {
        QFETCH(QString, obstacle);
        QFETCH(Kept, expected);
        if (!hasMemoryFileSystem())
            QSKIP("No memory file system to record in");
        QTemporaryDir data;
        QTemporaryDir temp(QStringLiteral("/dev/shm/tarnel-test-XXXXXX"));
        QVERIFY(data.isValid() && temp.isValid());
        QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QByteArray earlier(2000, 'e');
        if (obstacle == QLatin1String("folder is a file")) {
            QVERIFY(writeFile(folder, "not a folder"));
        } else {
            FailedRecording before(folder);
            const QString first = temp.filePath(QStringLiteral("first.wav"));
            QVERIFY(writeFile(first, earlier));
            QCOMPARE(keep(before, first).value_or(Kept(-1)), Kept::InDataFolder);
        }
        const QString dataFile = folder + QStringLiteral("/failed-recording.wav");
        FailedRecording kept(folder);
        const QString recording = temp.filePath(QStringLiteral("tarnel_last.wav"));
        const QByteArray speech(300000, 's');
        QVERIFY(writeFile(recording, speech));
        if (obstacle == QLatin1String("vanished"))
            QVERIFY(QFile::remove(recording));

        std::optional<Kept> outcome;
        {
            std::optional<FileSizeLimit> full;
            if (obstacle == QLatin1String("full disk"))
                full.emplace(4096);
            outcome = keep(kept, recording);
        }
        QCOMPARE(outcome.value_or(Kept(-1)), expected);
        if (expected == Kept::ForThisSession) {
            QVERIFY(kept.isKept());
            QVERIFY(kept.isKeptForThisSessionOnly());
            QCOMPARE(kept.path(), recording);
            QCOMPARE(readFile(recording), speech);
        }
        if (obstacle != QLatin1String("folder is a file")) {
            QCOMPARE(readFile(dataFile), earlier);
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("failed-recording.wav")});
        }
        if (expected == Kept::No) {
            QVERIFY(kept.isKept());
            QCOMPARE(kept.path(), dataFile);
            return;
        }

        // Sent: the recording goes; one kept before is the kept one again.
        kept.discard();
        QVERIFY(!QFile::exists(recording));
        QCOMPARE(kept.isKept(), obstacle == QLatin1String("full disk"));
        // Room again: at the quit, the next one reaches the data folder.
        const QString next = temp.filePath(QStringLiteral("tarnel_next.wav"));
        QVERIFY(writeFile(next, speech));
        if (obstacle == QLatin1String("folder is a file"))
            return;
        QCOMPARE(kept.keepNow(next), Kept::InDataFolder);
        QCOMPARE(readFile(dataFile), speech);
        QVERIFY(!QFile::exists(next));
    }

    // The newest recording an earlier run left that is long enough to be a
    // dictation is found, its header completed from its size, whatever
    // shorter one came after it; one still being written (another running
    // instance records into it) is not.
    void leftoverRecordingOfAnEarlierRun()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QCOMPARE(FailedRecording::leftoverRecording(temp.path(), 100), QString());
        // A recording whose process ended before it closed the file: its
        // header still says it is empty.
        const auto leave = [&temp](const QString &name, qsizetype dataBytes, qint64 age) {
            const QString path = temp.filePath(name);
            {
                WavWriter writer;
                QString error;
                const QVector<qint16> samples(dataBytes / 2, 100);
                if (!writer.open(path, 16000, 1, &error) || !writer.write(samples.constData(), samples.size()))
                    return false;
            }
            QFile file(path);
            const QByteArray zero(4, '\0');
            return file.open(QIODevice::ReadWrite) && file.seek(4) && file.write(zero) == 4 && file.seek(40)
                && file.write(zero) == 4 && file.flush()
                && file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
        };
        QVERIFY(leave(QStringLiteral("tarnel_OLD.wav"), 64000, 60));
        QVERIFY(leave(QStringLiteral("tarnel_NEW.wav"), 32000, 1));
        QVERIFY(!WavWriter::readableDataBytes(temp.filePath(QStringLiteral("tarnel_NEW.wav"))));
        WavWriter writing;
        QString error;
        const QVector<qint16> samples(40000, 100);
        QVERIFY(writing.open(temp.filePath(QStringLiteral("tarnel_WRITING.wav")), 16000, 1, &error));
        QVERIFY(writing.write(samples.constData(), samples.size()));

        QCOMPARE(FailedRecording::leftoverRecording(temp.path(), 70000), QString());
        QCOMPARE(FailedRecording::leftoverRecording(temp.path(), 50000), temp.filePath(QStringLiteral("tarnel_OLD.wav")));
        QCOMPARE(WavWriter::readableDataBytes(temp.filePath(QStringLiteral("tarnel_OLD.wav"))), std::optional<qint64>(64000));
        const QString found = FailedRecording::leftoverRecording(temp.path(), 20000);
        QCOMPARE(found, temp.filePath(QStringLiteral("tarnel_NEW.wav")));
        QCOMPARE(WavWriter::readableDataBytes(found), std::optional<qint64>(32000));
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
            QCoro::Task<Kept> keeping = kept->keep(recording);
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
