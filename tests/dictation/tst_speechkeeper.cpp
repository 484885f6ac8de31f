#include "dictation/SpeechKeeper.h"
#include "AwaitTask.h"
#include "FileSizeLimit.h"
#include "TestRegistry.h"
#include "core/Paths.h"
#include "dictation/WavWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using Kept = SpeechKeeper::Kept;

// A closed recording of `samples` samples at `path`.
bool record(const QString &path, qsizetype samples)
{
    WavWriter writer;
    QString error;
    const QVector<qint16> tone(samples, 100);
    return writer.open(path, 16000, 1, &error) && writer.write(tone.constData(), tone.size()) && writer.close();
}

Kept failed(SpeechKeeper &keeper, quint64 dictation)
{
    return awaitTask(keeper.failed(dictation)).value.value_or(Kept(-1));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A keeper whose recording of dictation 1 is kept for this session only
// (the data folder could not take it), the data folder writable again.
struct KeptForThisSession
{
    QTemporaryDir data;
    QTemporaryDir temp;
    QString folder = data.filePath(QStringLiteral("Tarnel"));
    QString dataFile = folder + QStringLiteral("/failed-recording.wav");
    QString older = temp.filePath(QStringLiteral("tarnel_older.wav"));
    std::unique_ptr<SpeechKeeper> keeper;

    bool ready()
    {
        if (!data.isValid() || !temp.isValid() || !record(older, 24000)
            || !writeFile(folder, "a file where the folder goes"))
            return false;
        keeper = std::make_unique<SpeechKeeper>(folder);
        keeper->hold(1, older, ActiveWindow(0x1111111));
        return failed(*keeper, 1) == Kept::ForThisSession && QFile::remove(folder);
    }
};

} // namespace

class TstSpeechKeeper : public QObject
{
    Q_OBJECT

private slots:
    // The rule: a dictation's speech is deleted once its text is delivered,
    // and only then; a failure or the quit keeps it for a retry, a retry's
    // included.
    void speechGoesOnlyOnceDelivered_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("retrying");
        QTest::addColumn<bool>("kept");
        QTest::newRow("text delivered") << QStringLiteral("delivered") << false << false;
        QTest::newRow("failed") << QStringLiteral("failed") << false << true;
        QTest::newRow("quit before the text") << QStringLiteral("quit") << false << true;
        QTest::newRow("retry delivered") << QStringLiteral("delivered") << true << false;
        QTest::newRow("retry failed") << QStringLiteral("failed") << true << true;
        QTest::newRow("quit before the retry's text") << QStringLiteral("quit") << true << true;
    }

    void speechGoesOnlyOnceDelivered()
    {
        QFETCH(QString, ending);
        QFETCH(bool, retrying);
        QFETCH(bool, kept);
        QTemporaryDir data;
        QTemporaryDir temp;
        QVERIFY(data.isValid() && temp.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QString speech = temp.filePath(QStringLiteral("tarnel_1.wav"));
        QVERIFY(record(speech, 24000));
        auto keeper = std::make_unique<SpeechKeeper>(folder);
        const ActiveWindow window(0x1234567);
        quint64 dictation = 1;
        keeper->hold(dictation, speech, window);
        if (retrying) {
            QCOMPARE(failed(*keeper, dictation), Kept::InDataFolder);
            QCOMPARE(keeper->recordingToRetry(), keeper->keptPath());
            keeper->holdForRetry(++dictation);
        }
        QVERIFY(keeper->holds(dictation));

        if (ending == QLatin1String("delivered"))
            keeper->delivered(dictation);
        else if (ending == QLatin1String("failed"))
            QCOMPARE(failed(*keeper, dictation), Kept::InDataFolder);
        else
            keeper.reset();

        if (keeper) {
            QVERIFY(!keeper->holds(dictation));
            QCOMPARE(keeper->hasKept(), kept);
            QCOMPARE(keeper->keptWindow(), kept ? std::optional<ActiveWindow>(window) : std::nullopt);
        }
        QVERIFY(!QFile::exists(speech));
        SpeechKeeper next(folder);
        QCOMPARE(next.hasKept(), kept);
        if (kept)
            QCOMPARE(WavWriter::readableDataBytes(next.keptPath()), std::optional<qint64>(48000));
    }

    // The newest speech wins: a quit while a failure's recording is copied
    // into the data folder never puts the one kept for this session only
    // over it; and once the newer one is delivered, the older one is kept
    // again with its own window.
    void newestSpeechIsNeverReplaced()
    {
        KeptForThisSession rig;
        QVERIFY(rig.ready());
        const QString newer = rig.temp.filePath(QStringLiteral("tarnel_newer.wav"));
        QVERIFY(record(newer, 32000));

        rig.keeper->hold(2, newer, ActiveWindow(0x2222222));
        QCoro::Task<Kept> copying = rig.keeper->failed(2);
        rig.keeper.reset(); // the quit, the copy under way

        QCOMPARE(WavWriter::readableDataBytes(rig.dataFile), std::optional<qint64>(64000));
        // Nothing older is left for the next launch to take for the newest.
        QVERIFY(!QFile::exists(rig.older));
    }

    void keptRecordingKeepsItsWindow()
    {
        // Recorded on another file system than the data folder's: the copy
        // there is what a full disk makes fail.
        QTemporaryDir data;
        QTemporaryDir temp(QStringLiteral("/dev/shm/tarnel-test-XXXXXX"));
        if (!temp.isValid())
            QSKIP("No memory file system to record in");
        QVERIFY(data.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QString older = temp.filePath(QStringLiteral("tarnel_older.wav"));
        const QString newer = temp.filePath(QStringLiteral("tarnel_newer.wav"));
        QVERIFY(record(older, 24000));
        QVERIFY(record(newer, 32000));
        SpeechKeeper keeper(folder);
        const ActiveWindow first(0x1111111);
        const ActiveWindow second(0x2222222);
        keeper.hold(1, older, first);
        QCOMPARE(failed(keeper, 1), Kept::InDataFolder);
        keeper.hold(2, newer, second);
        {
            FileSizeLimit full(4096);
            QCOMPARE(failed(keeper, 2), Kept::ForThisSession);
        }
        QCOMPARE(keeper.keptWindow(), std::optional<ActiveWindow>(second));

        QCOMPARE(keeper.recordingToRetry(), newer);
        keeper.holdForRetry(3);
        keeper.delivered(3);
        QVERIFY(!QFile::exists(newer));
        QVERIFY(keeper.hasKept());
        QCOMPARE(keeper.keptWindow(), std::optional<ActiveWindow>(first));
    }

    // An agent's utterance carries a name of its own and is never kept: it
    // goes when its turn is done with it, or at the quit, and the kept
    // dictation stays as it was.
    void utterancesAreNeverKept()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QString dictation = SpeechKeeper::newRecordingPath(SpeechKeeper::Road::Dictation);
        const QString served = SpeechKeeper::newRecordingPath(SpeechKeeper::Road::Agent);
        const QString waiting = SpeechKeeper::newRecordingPath(SpeechKeeper::Road::Agent);
        QVERIFY(QFileInfo(dictation).fileName().startsWith(QLatin1String("tarnel_")));
        QVERIFY(!QFileInfo(waiting).fileName().startsWith(QLatin1String("tarnel_")));
        QVERIFY(record(dictation, 24000) && record(served, 32000) && record(waiting, 32000));
        auto keeper = std::make_unique<SpeechKeeper>(folder);
        keeper->hold(1, dictation, std::nullopt);
        QCOMPARE(failed(*keeper, 1), Kept::InDataFolder);
        keeper->holdUtterance(served);
        keeper->holdUtterance(waiting);
        keeper->drop(served);
        QVERIFY(!QFile::exists(served));

        keeper.reset(); // the quit, an utterance still waiting for its text

        QVERIFY(!QFile::exists(waiting));
        QCOMPARE(SpeechKeeper::leftoverRecording(Paths::recordingsDir()), QString());
        SpeechKeeper next(folder);
        QCOMPARE(WavWriter::readableDataBytes(next.keptPath()), std::optional<qint64>(48000));
    }

    // A quit whose dictation heard nothing (its input never opened) still
    // carries the recording kept for this session only into the data folder.
    void quitWithoutSpeechCarriesTheSessionRecording()
    {
        KeptForThisSession rig;
        QVERIFY(rig.ready());
        rig.keeper->hold(2, QString(), ActiveWindow(0x2222222));
        rig.keeper.reset();
        QCOMPARE(WavWriter::readableDataBytes(rig.dataFile), std::optional<qint64>(48000));
    }

    // Another instance's launch leaves locked recordings alone: a recording
    // is locked while it waits for its text, and while it is kept for this
    // session in the temporary folder, and no longer once it has served.
    void recordingsCountedOnAreLocked()
    {
        QTemporaryDir data;
        QTemporaryDir temp;
        QVERIFY(data.isValid() && temp.isValid());
        const QString folder = data.filePath(QStringLiteral("Tarnel"));
        const QString first = temp.filePath(QStringLiteral("tarnel_1.wav"));
        const QString second = temp.filePath(QStringLiteral("tarnel_2.wav"));
        QVERIFY(record(first, 24000) && record(second, 24000));
        SpeechKeeper keeper(folder);

        keeper.hold(1, first, std::nullopt);
        QVERIFY(Paths::isLockedByWriter(first));
        keeper.delivered(1);
        QVERIFY(!QFile::exists(first));

        // Kept for this session: the data folder cannot take it.
        QVERIFY(writeFile(folder, "a file where the folder goes"));
        keeper.hold(2, second, std::nullopt);
        QCOMPARE(failed(keeper, 2), Kept::ForThisSession);
        QVERIFY(Paths::isLockedByWriter(second));
        QCOMPARE(keeper.recordingToRetry(), second);
        keeper.holdForRetry(3);
        QVERIFY(Paths::isLockedByWriter(second));
        QCOMPARE(failed(keeper, 3), Kept::ForThisSession);
        QVERIFY(Paths::isLockedByWriter(second));

        QVERIFY(QFile::remove(folder));
        keeper.holdForRetry(4);
        keeper.delivered(4);
        QVERIFY(!QFile::exists(second));
        QVERIFY(!keeper.hasKept());
    }
};

TARNEL_TEST(TstSpeechKeeper)
#include "tst_speechkeeper.moc"
