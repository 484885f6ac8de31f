#include "platform/x11/Clipboard.h"
#include "core/TextLanguage.h"
#include "core/Localization.h"
#include "FileSizeLimit.h"
#include "platform/network/LocalLanguageModel.h"
#include "RoadsRig.h"
#include "ScopedEnvironment.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "dictation/WavWriter.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using Response = FakeHttpServer::Response;
using State = DictationController::State;

namespace {

const QString kBefore = QStringLiteral("what the clipboard held before");
const QString kRetryKey = QStringLiteral("retry");

// The roads with the clipboard holding something of the user's, English
// texts and a notification server that shows buttons.
struct Rig : RoadsRig
{
    Rig()
    {
        Clipboard::setText(kBefore);
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        services.notifications.capabilities << QStringLiteral("actions");
    }
    ~Rig() { TextLanguage::setAppLanguage(std::nullopt); }

    // A dictation of `seconds`, stopped by the key.
    void dictate(double seconds)
    {
        roads->toggleRecording();
        speak(seconds);
        roads->toggleRecording();
    }

    // The roads made anew, keeping a failed dictation's recording in `folder`.
    void keepFailuresIn(const QString &folder)
    {
        roads.reset();
        roadsParts.failedRecordingFolder = folder;
        roads = std::make_unique<Roads>(roadsParts);
    }

    bool retryOffered() const { return tray->retryMenuItem()->isVisible() && fab->isRetryAvailable(); }

    // Bytes of samples in the kept recording; -1 when there is none.
    static qint64 keptSampleBytes()
    {
        QFile file(keptRecordingPath());
        return file.exists() ? file.size() - 44 : -1;
    }
};

// A WAV header as the writer makes it, its sizes saying `dataBytes`.
QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray head = QByteArray::fromHex("52494646000000005741564566"
                                          "6d74201000000001000100803e0000007d0000020010006461746100000000");
    qToLittleEndian(dataBytes + 36, head.data() + 4);
    qToLittleEndian(dataBytes, head.data() + 40);
    return head;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Response chat(const QString &content)
{
    return Response::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}});
}

qint64 sampleBytes(double seconds)
{
    // The fake microphone speaks in whole buffers.
    const qint64 buffers = qint64(std::ceil(seconds * AudioInput::kSampleRate / AudioInput::kFramesPerBuffer));
    return buffers * AudioInput::kFramesPerBuffer * 2;
}

} // namespace

class TstDictationRetry : public QObject
{
    Q_OBJECT

private slots:
    // A dictation whose transcription fails keeps its recording, private to
    // the user, outside the temporary folder; once the cause is mended the
    // retry (from the notification, the tray menu or the button's menu)
    // sends the same recording, pastes as a dictation does and lets it go.
    void failedDictationIsRetried_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("from");
        // The failure's buttons: keys and labels.
        QTest::addColumn<QStringList>("buttons");
        const QStringList retry{kRetryKey, QStringLiteral("Retry")};
        // With no key, the notification also leads to the settings.
        const QStringList settingsAndRetry = QStringList{QStringLiteral("default"), QStringLiteral("Open Settings"),
                                                         QStringLiteral("open-settings"), QStringLiteral("Open Settings")}
            + retry;
        QTest::newRow("server error, retried from the notification") << "500" << "notification" << retry;
        QTest::newRow("key refused, retried from the tray menu") << "401" << "tray" << retry;
        QTest::newRow("no key, retried from the button's menu") << "no key" << "button" << settingsAndRetry;
        QTest::newRow("no key, retried from the notification") << "no key" << "notification" << settingsAndRetry;
        QTest::newRow("connection lost, retried from the notification") << "drop" << "notification" << retry;
    }

    void failedDictationIsRetried()
    {
        QFETCH(QString, cause);
        QFETCH(QString, from);
        QFETCH(QStringList, buttons);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        if (cause == QLatin1String("no key"))
            rig.services.secrets->items.remove(QStringLiteral("openai_api_key"));
        else if (cause == QLatin1String("drop"))
            rig.answerUploads(Response::drop());
        else
            rig.answerUploads(Response::reply(cause.toInt()));
        QVERIFY(!rig.retryOffered());

        rig.dictate(2.0);

        QTRY_VERIFY(rig.settled());
        QCOMPARE(Clipboard::text(), kBefore);
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));
        QCOMPARE(QFileInfo(Rig::keptRecordingPath()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(rig.retryOffered());
        QTRY_COMPARE(rig.services.notifications.notifications.size(), 1);
        const FakeNotificationServer::Notification failure = rig.services.notifications.notifications.first();
        QCOMPARE(failure.summary, L("notif_error"));
        QCOMPARE(failure.actions, buttons);
        rig.services.notifications.notifications.clear();
        const int uploads = rig.services.server.requestCount();
        const QByteArray firstUpload = uploads ? rig.services.server.lastRequest().body : QByteArray();

        // The cause is mended.
        rig.services.secrets->items.insert(QStringLiteral("openai_api_key"), QByteArrayLiteral("sk-test"));
        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        if (from == QLatin1String("notification")) {
            rig.services.notifications.invokeAction(failure.id, kRetryKey);
        } else if (from == QLatin1String("tray")) {
            rig.tray->retryMenuItem()->trigger();
        } else {
            rig.fab->showMenu();
            QVERIFY(rig.fab->menu());
            QCOMPARE(rig.fab->menu()->actions().size(), 1);
            rig.fab->menu()->actions().first()->trigger();
        }

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.services.server.requestCount(), uploads + 1);
        if (uploads)
            QCOMPARE(rig.services.server.lastRequest().body.size(), firstUpload.size());
        QVERIFY(rig.button()->showSuccess());
        // No window was in front when the recording started: the hint.
        QVERIFY(rig.hintShown());
        QVERIFY(!QFile::exists(Rig::keptRecordingPath()));
        QVERIFY(!rig.retryOffered());
        QCOMPARE(rig.posted(), Posted{});
        // Its retry has served: the notification that offered it goes.
        QTRY_COMPARE(rig.services.notifications.closeRequests, QList<uint>{failure.id});
    }

    // One recording is kept: a retry that fails again keeps it, a new failed
    // dictation replaces it, and a successful dictation leaves it alone.
    void theLastFailureIsKept()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.answerUploads(Response::reply(503));
        rig.dictate(2.0);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));

        rig.roads->retryFailedDictation();
        QCOMPARE(rig.dictation()->state(), State::Processing);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));
        QVERIFY(rig.retryOffered());

        rig.dictate(3.0);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(3.0));
        QCOMPARE(QDir(Paths::dataDirPath()).entryList(QDir::Files).filter(QStringLiteral(".wav")).size(), 1);

        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Another text"));
        rig.dictate(2.0);
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Another text"));
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(3.0));
        QVERIFY(rig.retryOffered());
    }

    // The kept recording outlives the app: after a restart the menus offer
    // it, and its retry puts the text on the clipboard with the paste hint,
    // the window it was meant for being unknown.
    void keptAcrossARestart()
    {
        std::optional<Rig> before(std::in_place);
        QVERIFY(before->services.notifications.ready());
        before->frontWindow = ActiveWindow(0x1234567);
        before->answerUploads(Response::reply(500));
        before->dictate(2.0);
        QTRY_VERIFY(before->settled());
        QVERIFY(QFile::exists(RoadsRig::keptRecordingPath()));
        const QString kept = RoadsRig::keptRecordingPath() + QStringLiteral(".saved");
        QFile::remove(kept);
        QVERIFY(QFile::copy(RoadsRig::keptRecordingPath(), kept));
        before.reset();

        // A new start of the roads, in front of another window.
        Rig after; // it clears what an earlier rig kept: put it back
        QVERIFY(QFile::rename(kept, RoadsRig::keptRecordingPath()));
        after.roads.reset();
        after.frontWindow = ActiveWindow(0x7654321);
        after.roads = std::make_unique<Roads>(after.roadsParts);
        QVERIFY(after.retryOffered());
        after.services.transcribeAs(QStringLiteral("Hello wurld"));

        after.tray->retryMenuItem()->trigger();

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QVERIFY(after.hintShown());
        QCOMPARE(after.pasteDelay.pendingCount(), 0);
        QVERIFY(!QFile::exists(RoadsRig::keptRecordingPath()));
    }

    // A retry waits for the road to be free: never during a recording; and
    // the button's menu holds no retry when nothing is kept.
    void retryOnlyWhenIdle()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.roads->retryFailedDictation();
        QVERIFY(rig.dictation()->isIdle());
        rig.fab->showMenu();
        QVERIFY(!rig.fab->menu());

        rig.answerUploads(Response::reply(500));
        rig.dictate(2.0);
        QTRY_VERIFY(rig.settled());
        QVERIFY(rig.retryOffered());
        rig.posted();
        rig.roads->toggleRecording();
        rig.roads->retryFailedDictation();
        QCOMPARE(rig.dictation()->state(), State::Recording);
        QCOMPARE(rig.services.server.requestCount(), 1);
        // The user learns why nothing happens.
        QCOMPARE(rig.posted(), (Posted{{QStringLiteral("Tarnel"), L("retry_busy")}}));
        rig.speak(2.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.services.server.requestCount(), 2);
    }

    // The app quitting (a logout, SIGTERM) before a dictation's text is
    // delivered loses no speech: while it records, waits for its text or
    // is rewritten by a slow local model (a retry too), the recording,
    // closed whole, is kept, and the next start offers its retry, which
    // pastes the text.
    void quitKeepsTheSpeech_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("while recording") << QStringLiteral("recording");
        QTest::newRow("while transcribing") << QStringLiteral("transcribing");
        QTest::newRow("while rewriting") << QStringLiteral("rewriting");
        QTest::newRow("while rewriting a retry") << QStringLiteral("rewriting a retry");
    }

    void quitKeepsTheSpeech()
    {
        QFETCH(QString, step);
        const QString rewriting = QStringLiteral("/v1/chat/completions");
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.appContext.settings().setValue(QStringLiteral("post_processing_provider"), QStringLiteral("appleIntelligence"));
        ScopedEnvironment model(LocalLanguageModel::urlVariable, rig.services.server.url(rewriting).toString().toUtf8());
        const bool retry = step == QLatin1String("rewriting a retry");
        if (retry) {
            rig.answerUploads(Response::reply(500));
            rig.dictate(2.0);
            QTRY_VERIFY(rig.settled());
            QVERIFY(rig.retryOffered());
        }
        rig.services.server.clearScript();
        rig.services.server.on(QStringLiteral("POST"), rewriting, Response::held());
        if (step == QLatin1String("transcribing"))
            rig.answerUploads(Response::held());
        else
            rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        if (retry) {
            rig.roads->retryFailedDictation();
        } else {
            rig.roads->toggleRecording();
            rig.speak(2.0);
            QVERIFY(!rig.retryOffered());
            if (step != QLatin1String("recording"))
                rig.roads->toggleRecording();
        }
        if (step != QLatin1String("recording"))
            QTRY_COMPARE(rig.services.server.heldCount(), 1);

        rig.roads.reset(); // the quit

        QCOMPARE(WavWriter::readableDataBytes(Rig::keptRecordingPath()), std::optional<qint64>(sampleBytes(2.0)));
        QVERIFY(recordingsLeft().isEmpty());
        // The next start.
        Paths::emptyRecordingsDir();
        rig.roads = std::make_unique<Roads>(rig.roadsParts);
        QVERIFY(rig.retryOffered());
        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        rig.services.server.on(QStringLiteral("POST"), rewriting, chat(QStringLiteral("Hello, world!")));
        rig.tray->retryMenuItem()->trigger();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello, world!"));
        QTRY_VERIFY(rig.settled());
        QVERIFY(!QFile::exists(Rig::keptRecordingPath()));
    }

    // A failure's recording copied into the data folder while an older one
    // is kept for this session only, the quit coming during the copy or
    // after it: the newer speech stays kept, never the older one put over
    // it, and nothing older is left for the next launch to take for it.
    void newerFailureKeepsTheNewest_data()
    {
        QTest::addColumn<bool>("quitDuringTheCopy");
        QTest::newRow("quit after the copy") << false;
        QTest::newRow("quit during the copy") << true;
    }

    void newerFailureKeepsTheNewest()
    {
        QFETCH(bool, quitDuringTheCopy);
        QTemporaryDir blocked;
        QVERIFY(blocked.isValid());
        const QString folder = blocked.filePath(QStringLiteral("Tarnel"));
        QVERIFY(writeFile(folder, "a file where the folder goes"));
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.keepFailuresIn(folder);
        rig.answerUploads(Response::reply(500));
        rig.dictate(2.0);
        QTRY_VERIFY(rig.dictation()->isIdle());
        QTRY_VERIFY(rig.retryOffered());
        QCOMPARE(recordingsLeft().size(), 1);
        QVERIFY(QFile::remove(folder)); // the folder can be made now

        rig.roads->toggleRecording();
        rig.speak(3.0);
        rig.dictation()->recordingFailed(QStringLiteral("Cannot write audio file")); // its copy starts
        if (!quitDuringTheCopy)
            QTRY_VERIFY(rig.dictation()->isIdle());
        rig.roads.reset(); // the quit

        QCOMPARE(WavWriter::readableDataBytes(folder + QStringLiteral("/failed-recording.wav")),
                 std::optional<qint64>(sampleBytes(3.0)));
        QVERIFY(recordingsLeft().isEmpty());
    }

    // Each kept recording goes with the window its dictation was meant for:
    // once the newer one, kept for this session only, has been sent, the
    // older one is the last dictation again, and its retry pastes into its
    // own window.
    void retryPastesIntoItsOwnWindow()
    {
        QTemporaryDir memory(QStringLiteral("/dev/shm/tarnel-test-XXXXXX"));
        if (!memory.isValid())
            QSKIP("No memory file system to record in");
        // Recordings made on another file system than the data folder's
        // are copied there, which a full disk makes fail.
        ScopedEnvironment state("XDG_STATE_HOME", QFile::encodeName(memory.path()));
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        const ActiveWindow older(0x1234567);
        const ActiveWindow newer(0x7654321);
        rig.answerUploads(Response::reply(500));
        rig.frontWindow = older;
        rig.dictate(2.0);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));

        // A newer one fails while the disk is full: kept for this session only.
        rig.services.server.clearScript();
        rig.answerUploads(Response::held());
        rig.frontWindow = newer;
        rig.dictate(3.0);
        QTRY_COMPARE(rig.services.server.heldCount(), 1);
        {
            FileSizeLimit full(4096);
            QVERIFY(rig.services.server.release(Response::reply(500)));
            QTRY_VERIFY(rig.dictation()->isIdle());
        }
        QCOMPARE(recordingsLeft().size(), 1);
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));
        rig.frontWindow.reset();

        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        for (const ActiveWindow &window : {newer, older}) {
            Clipboard::setText(kBefore);
            rig.roads->retryFailedDictation();
            QCOMPARE(rig.dictation()->previousApp(), std::optional<ActiveWindow>(window));
            QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
            QTRY_VERIFY(rig.settled());
        }
        QVERIFY(!rig.retryOffered());
    }

    // A failed dictation whose recording cannot be copied to the data
    // folder keeps it where it is for this session, says so, and its retry
    // works; once sent, the notification that offered it goes.
    void keptForThisSessionWhenTheDataFolderCannotTakeIt()
    {
        QTemporaryDir blocked;
        QVERIFY(blocked.isValid());
        const QString notAFolder = blocked.filePath(QStringLiteral("Tarnel"));
        QVERIFY(writeFile(notAFolder, "a file"));
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.keepFailuresIn(notAFolder);
        rig.answerUploads(Response::reply(500));

        rig.dictate(2.0);

        QTRY_COMPARE(rig.services.notifications.notifications.size(), 1);
        const FakeNotificationServer::Notification failure = rig.services.notifications.notifications.first();
        QVERIFY2(failure.body.endsWith(QLatin1Char('\n') + L("recording_kept_session")), qPrintable(failure.body));
        QCOMPARE(failure.actions, (QStringList{kRetryKey, L("action_retry")}));
        QTRY_VERIFY(rig.retryOffered());
        const QStringList kept = recordingsLeft();
        QCOMPARE(kept.size(), 1);

        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        rig.fab->showMenu();
        QVERIFY(rig.fab->menu());
        rig.fab->menu()->actions().first()->trigger();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QTRY_COMPARE(rig.services.notifications.closeRequests, QList<uint>{failure.id});
        QTRY_VERIFY(rig.settled());
        QVERIFY(!rig.retryOffered());
    }

    // A kept file whose header is stale (a crash, a write error) is
    // completed and sent; one that holds no audio is never uploaded: the
    // user is told, and nothing is offered any more.
    void keptFileIsMendedOrRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sent");
        const QByteArray samples(64000, '\x10');
        QTest::newRow("not a recording") << QByteArray(5000, 'x') << false;
        QTest::newRow("a header without audio") << wavHeader(0) << false;
        QTest::newRow("header left empty by a crash") << wavHeader(0) + samples << true;
        QTest::newRow("header counting more than was written") << wavHeader(96000) + samples << true;
    }

    void keptFileIsMendedOrRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sent);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.roads.reset();
        QVERIFY(Paths::ensurePrivateDir(Paths::dataDirPath()));
        QVERIFY(writeFile(Rig::keptRecordingPath(), content));
        rig.roads = std::make_unique<Roads>(rig.roadsParts);
        QVERIFY(rig.retryOffered());
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));

        rig.tray->retryMenuItem()->trigger();

        if (sent) {
            QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
            QCOMPARE(rig.services.server.requestCount(), 1);
            // Its header now says what it holds.
            QVERIFY(rig.services.server.lastRequest().body.contains(wavHeader(64000) + QByteArray(64000, '\x10')));
        } else {
            QCOMPARE(rig.posted(), (Posted{{L("notif_error"), L("retry_unreadable")}}));
            QCOMPARE(rig.services.server.requestCount(), 0);
        }
        QTRY_VERIFY(rig.settled());
        QVERIFY(!rig.retryOffered());
        QVERIFY(!QFile::exists(Rig::keptRecordingPath()));
    }

    // A retry asked for while launch still moves the recording an earlier
    // run left into the data folder waits for it: it sends that newer
    // recording, never the one kept before, and only then lets go of what
    // is kept.
    void retryWaitsForTheLaunchsCopy()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.answerUploads(Response::reply(500));
        rig.dictate(2.0);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(Rig::keptSampleBytes(), sampleBytes(2.0));
        // The newer speech of a run that was killed while it waited for its text.
        const QString leftover = SpeechKeeper::newRecordingPath(SpeechKeeper::Road::Dictation);
        QVERIFY(writeFile(leftover, wavHeader(96000) + QByteArray(96000, '\x20')));
        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));

        rig.roads->keeper()->takeOverLeftovers();
        rig.roads->retryFailedDictation();

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QCOMPARE(rig.services.server.requestCount(), 2);
        QVERIFY(rig.services.server.lastRequest().body.contains(wavHeader(96000) + QByteArray(96000, '\x20')));
        QTRY_VERIFY(rig.settled());
        QVERIFY(!QFile::exists(Rig::keptRecordingPath()));
    }

    // The speech goes only once its text is on the clipboard: a fault in
    // between would otherwise lose both.
    void speechStaysUntilTheTextIsOnTheClipboard_data()
    {
        QTest::addColumn<bool>("retrying");
        QTest::newRow("dictation") << false;
        QTest::newRow("retry") << true;
    }

    void speechStaysUntilTheTextIsOnTheClipboard()
    {
        QFETCH(bool, retrying);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        if (retrying) {
            rig.answerUploads(Response::reply(500));
            rig.dictate(2.0);
            QTRY_VERIFY(rig.settled());
            rig.services.server.clearScript();
        }
        rig.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path), Response::held());
        if (retrying)
            rig.roads->retryFailedDictation();
        else
            rig.dictate(2.0);
        QTRY_COMPARE(rig.services.server.heldCount(), 1);
        const QString speech = retrying ? Rig::keptRecordingPath()
                                        : Paths::recordingsDir() + QLatin1Char('/') + recordingsLeft().value(0);
        QVERIFY(QFileInfo(speech).isFile());
        std::optional<bool> speechAtDelivery;
        QObject watching;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &watching, [&] {
            if (Clipboard::text() == QLatin1String("Hello world"))
                speechAtDelivery = QFileInfo(speech).isFile();
        });

        QVERIFY(rig.services.server.release(Response::json(QJsonObject{{"text", "Hello wurld"}})));

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QCOMPARE(speechAtDelivery, std::optional<bool>(true));
        QTRY_VERIFY(rig.settled());
        QVERIFY(!QFileInfo(speech).exists());
    }

    // Through the button's real view: a right click opens its menu, which
    // holds the retry while there is one; it is never a tap or a drag.
    void rightClickOnTheButtonOffersTheRetry()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.appContext.settings().setValue(QStringLiteral("fab_hidden"), false);
        rig.fab->updateFABVisibility();
        QQuickWindow *window = rig.fab->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *item = window->findChild<QQuickItem *>(QStringLiteral("button"));
        QVERIFY(item);
        const QPoint button = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        const QPoint start = window->position();
        int taps = 0;
        rig.fab->onTap = [&] { ++taps; };

        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, button);
        QVERIFY(!rig.fab->menu());

        rig.answerUploads(Response::reply(500));
        rig.dictate(2.0);
        QTRY_VERIFY(rig.settled());
        QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, button);
        QTest::mouseMove(window, button + QPoint(20, 0));
        QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, button + QPoint(20, 0));
        QVERIFY(rig.fab->menu());
        QCOMPARE(rig.fab->menu()->actions().size(), 1);
        QCOMPARE(rig.fab->menu()->actions().first()->text(), QStringLiteral("Retry the last dictation"));
        QCOMPARE(taps, 0);
        QCOMPARE(window->position(), start);

        // Once the retry is over the entry goes, open menu included.
        rig.services.server.clearScript();
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        rig.fab->menu()->actions().first()->trigger();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QVERIFY(!rig.fab->menu());
        QCOMPARE(taps, 0);
        QTRY_VERIFY(rig.settled());
    }

    // A full disk ends the dictation at once with the reason, sends nothing,
    // and keeps what was written for a retry.
    void fullDiskEndsTheDictation()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        const qint64 room = sampleBytes(1.0);
        *rig.diskRoom = room;

        rig.roads->toggleRecording();
        rig.speak(2.0);

        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.services.server.requestCount(), 0);
        QCOMPARE(rig.posted(), (Posted{{L("notif_error"), QStringLiteral("Audio error: Cannot write audio file: No space left on device")}}));
        QCOMPARE(Rig::keptSampleBytes(), room);
        QVERIFY(rig.retryOffered());

        *rig.diskRoom = -1;
        rig.roads->retryFailedDictation();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.services.server.requestCount(), 1);
    }
};

TARNEL_TEST_IN_GROUP(TstDictationRetry, kPrivateBusGroup)
#include "tst_dictationretry.moc"
