#pragma once

#include "agent/AgentModeController.h"
#include "agent/AgentSession.h"
#include "app/AppContext.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "dictation/DictationController.h"
#include "DictationSupport.h"
#include "dictation/FABController.h"
#include "dictation/FABState.h"
#include "FakeAudioInput.h"
#include "FakeSpeechManager.h"
#include "ManualScheduler.h"
#include "platform/desktop/Notifier.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteActionState.h"
#include "dictation/PasteHintState.h"
#include "dictation/PasteModeChoiceController.h"
#include "dictation/ProcessingOverlayController.h"
#include "app/Roads.h"
#include "dictation/SpeechManager.h"
#include "platform/desktop/StatusItem.h"
#include "app/TrayController.h"

#include <tarnel/BuildConfig.h>

#include <QFile>
#include <QQmlEngine>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using Posted = QList<QPair<QString, QString>>;

// The two roads built as the app builds them, from real panels, floating
// button and tray item, without the app around them: the dictation's
// settings and services (an OpenAI key in memory, transcription and
// notifications on fakes), a microphone fed by the test with a clock that
// moves only when it speaks, a front window the test chooses, the direct
// paste's delay on a clock the test moves, and agent
// sessions made by `makeSession` (the app's own when empty).
struct RoadsRig
{
    explicit RoadsRig(std::function<std::shared_ptr<AgentSession>()> makeSession = {})
    {
        useDictationSettings(appContext.settings());
        // As at launch: nothing left by an earlier rig counts; nor does a
        // failed dictation's recording kept by one.
        Paths::emptyRecordingsDir();
        QFile::remove(keptRecordingPath());
        speech.reset(fakeSpeechManagerFactory(input, [this] { return now; }, diskRoom, &appContext.settings())(nullptr));
        Scheduler &scheduler = appContext.scheduler();
        CompositorWatch &compositor = appContext.compositor();
        levelPanel = std::make_unique<AudioLevelIndicatorController>(scheduler, compositor, nullptr, &engine);
        pasteHint = std::make_unique<ProcessingOverlayController>(scheduler, compositor, nullptr, &engine);
        targetChooser = std::make_unique<PasteActionController>(scheduler, appContext.launcher(), compositor, &engine);
        modeChooser = std::make_unique<PasteModeChoiceController>(appContext.settings(), compositor, &engine);
        fab = std::make_unique<FABController>(
            FABController::Services{appContext.settings(), appContext.notifications(), scheduler, compositor}, &engine);
        statusItem = std::make_unique<StatusItem>();
        tray = std::make_unique<TrayController>(appContext.settings(), appContext.notifications(), statusItem.get(), nullptr);

        Roads::Parts parts;
        parts.speechManager = speech.get();
        parts.levelPanel = levelPanel.get();
        parts.pasteHint = [this] { return pasteHint.get(); };
        parts.pasteTargetChooser = [this] { return targetChooser.get(); };
        parts.pasteModeChooser = [this] { return modeChooser.get(); };
        parts.floatingButton = fab.get();
        parts.tray = tray.get();
        parts.notifier = &notifier;
        parts.makeSession = makeSession ? std::move(makeSession)
                                        : std::function<std::shared_ptr<AgentSession>()>(
                                              [this] { return appContext.makeAgentSession(); });
        // Answered at once, so that each step's outcome shows as it ends.
        parts.hasKey = [secrets = services.secrets] {
            return secrets->read(QStringLiteral("openai_api_key")).has_value();
        };
        parts.frontWindow = [this] { return frontWindow; };
        parts.scheduler = &pasteDelay;
        parts.settings = &appContext.settings();
        parts.network = [this]() -> NetworkAccess & { return appContext.networkAccess(); };
        parts.prompts = [this]() -> const CustomPromptStore & { return appContext.prompts(); };
        parts.userData = [this]() -> const UserDataStore & { return appContext.userData(); };
        parts.keychain = &appContext.keychain();
        roads = std::make_unique<Roads>(parts);
        roadsParts = parts;
        // A notification the rig before this one sent (a dictation put on
        // the clipboard, say) may still be on its way over the bus, to the
        // server now answering: it is not this rig's.
        if (services.notifications.ready())
            posted();
    }

    DictationController *dictation() const { return roads->dictation(); }

    // Where a failed dictation's recording is kept.
    static QString keptRecordingPath() { return Paths::dataDirPath() + QStringLiteral("/failed-recording.wav"); }
    AgentModeController *agentMode() const { return roads->agentMode(); }

    // `seconds` of a tone reach the recording, and the recorded time follows.
    void speak(double seconds)
    {
        input->feedTone(seconds);
        now += seconds;
        QVERIFY(QMetaObject::invokeMethod(speech.get(), "onDurationTick"));
    }

    void answerUploads(const FakeHttpServer::Response &answer)
    {
        services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path), answer);
    }

    AudioLevelIndicatorState *levelState() const { return levelPanel->state(); }
    FABState *button() const { return fab->fabState(); }
    bool hintShown() const { return pasteHint->pasteHintState()->isVisible(); }
    bool modeChooserShown() const { return modeChooser->window() && modeChooser->window()->isVisible(); }
    bool targetChooserShown() const { return targetChooser->state()->isVisible(); }
    QColor statusIconColor() const
    {
        const QImage image =
            statusItem->icon().pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
        return QColor(image.pixel(24, 12));
    }
    // Nothing is left of a dictation or an utterance: no recording, no file,
    // panels back at rest.
    bool settled() const
    {
        return dictation()->isIdle() && agentMode()->state() != AgentModeController::State::Listening
            && agentMode()->state() != AgentModeController::State::InTurn && !input->running
            && recordingsLeft().isEmpty() && !button()->isRecording() && !button()->isProcessing()
            && !levelState()->isVisible();
    }

    // Every notification posted so far: a marker posted last comes back
    // after all of them.
    Posted posted()
    {
        notifier.post(QStringLiteral("marker"), QString());
        QList<FakeNotificationServer::Notification> &received = services.notifications.notifications;
        const bool arrived = QTest::qWaitFor([&received] {
            return !received.isEmpty() && received.constLast().summary == QLatin1String("marker");
        });
        Posted list = services.posted();
        received.clear();
        if (!arrived)
            return {{QStringLiteral("marker lost"), QString()}};
        list.removeLast();
        return list;
    }

    DictationServices services;
    std::shared_ptr<FakeAudioInput::Control> input = std::make_shared<FakeAudioInput::Control>();
    double now = 1000.0;
    // Bytes of samples the disk still takes; no limit while negative.
    std::shared_ptr<qint64> diskRoom = std::make_shared<qint64>(-1);
    // What the roads were made of, for roads made anew as at a restart.
    Roads::Parts roadsParts;
    std::optional<ActiveWindow> frontWindow;
    // The direct paste's delay runs when the test advances it.
    ManualScheduler pasteDelay;
    Notifier notifier{QStringLiteral("Tarnel"), QString::fromLatin1(BuildConfig::appId),
                      QString::fromLatin1(BuildConfig::appId)};
    // Declared in the order of their making: the roads go first, the
    // engine of the panels last.
    // The services of the app's own sessions; they outlive the roads.
    AppContext appContext{services.secrets};
    QQmlEngine engine;
    std::unique_ptr<SpeechManager> speech;
    std::unique_ptr<AudioLevelIndicatorController> levelPanel;
    std::unique_ptr<ProcessingOverlayController> pasteHint;
    std::unique_ptr<PasteActionController> targetChooser;
    std::unique_ptr<PasteModeChoiceController> modeChooser;
    std::unique_ptr<FABController> fab;
    std::unique_ptr<StatusItem> statusItem;
    std::unique_ptr<TrayController> tray;
    std::unique_ptr<Roads> roads;
};
