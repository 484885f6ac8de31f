#include "app/Roads.h"

#include "agent/AgentModeController.h"
#include "app/AppLog.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/DictationController.h"
#include "app/FloatingButtonBinding.h"
#include "core/MainThread.h"
#include "dictation/SpeechKeeper.h"
#include "dictation/SpeechManager.h"
#include "app/TrayController.h"

#include <QPointer>

namespace {

DictationController::Parts dictationParts(const Roads::Parts &parts, SpeechKeeper *keeper)
{
    DictationController::Parts dictation;
    dictation.speechManager = parts.speechManager;
    dictation.levelPanel = parts.levelPanel;
    dictation.pasteHint = parts.pasteHint;
    dictation.pasteTargetChooser = parts.pasteTargetChooser;
    dictation.pasteModeChooser = parts.pasteModeChooser;
    dictation.notifier = parts.notifier;
    dictation.frontWindow = parts.frontWindow;
    dictation.scheduler = parts.scheduler;
    dictation.settings = parts.settings;
    dictation.network = parts.network;
    dictation.prompts = parts.prompts;
    dictation.userData = parts.userData;
    dictation.keychain = parts.keychain;
    dictation.keeper = keeper;
    return dictation;
}

AgentModeController::Parts agentParts(const Roads::Parts &parts, SpeechKeeper *keeper)
{
    AgentModeController::Parts agent;
    agent.speechManager = parts.speechManager;
    agent.keeper = keeper;
    agent.levelPanel = parts.levelPanel;
    agent.notifier = parts.notifier;
    agent.makeSession = parts.makeSession;
    agent.hasKey = parts.hasKey;
    agent.userData = parts.userData;
    agent.settings = parts.settings;
    agent.network = parts.network;
    agent.keychain = parts.keychain;
    return agent;
}

} // namespace

Roads::Roads(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_keeper(parts.keeper ? parts.keeper : new SpeechKeeper(parts.failedRecordingFolder, this))
    , m_dictation(new DictationController(dictationParts(parts, m_keeper), this))
    , m_agentMode(new AgentModeController(agentParts(parts, m_keeper), this))
{
    // An utterance, like a dictation, begins by clearing what the last
    // dictation left on screen, its pending paste included.
    connect(m_agentMode, &AgentModeController::aboutToListen, m_dictation, &DictationController::closeLeftovers);

    if (parts.floatingButton)
        m_floatingButton = new FloatingButtonBinding(parts.floatingButton, m_dictation, m_agentMode, this);
    if (parts.tray) {
        parts.tray->follow(m_dictation, m_agentMode);
        connect(parts.tray, &TrayController::retryRequested, this, &Roads::retryFailedDictation);
    }
    if (parts.floatingButton)
        connect(m_floatingButton, &FloatingButtonBinding::retryRequested, this, &Roads::retryFailedDictation);
    connect(m_dictation, &DictationController::retryRequested, this, &Roads::retryFailedDictation);

    // The speech manager calls on the main thread: its capture thread's
    // results have crossed there, once.
    if (SpeechManager *speech = parts.speechManager) {
        const QPointer<AudioLevelIndicatorController> levelPanel(parts.levelPanel);
        speech->onLevelUpdate = [levelPanel](float level) {
            if (levelPanel)
                levelPanel->updateLevel(level);
        };
        speech->onMaxDurationReached = [self = QPointer(this)] {
            if (self)
                self->maximumDurationReached();
        };
        speech->onRecordingFailed = [self = QPointer(this)](const QString &description) {
            if (self)
                self->recordingFailed(description);
        };
        speech->onStartFailed = [self = QPointer(this)](const QString &description) {
            if (self)
                self->startFailed(description);
        };
    }
}

Roads::~Roads()
{
    // The roads' running tasks find their controller gone and change nothing.
    // The controllers tell the keeper what becomes of their recordings as
    // they go; a keeper of the roads' own goes after them.
    delete m_floatingButton;
    delete m_agentMode;
    delete m_dictation;
}

void Roads::toggleRecording()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_agentMode->isStarting()) {
        // A dictation now would be in agent mode's way once it starts.
        qCInfo(lcApp) << "Dictation key ignored: agent mode is starting";
        return;
    }
    if (m_agentMode->isOn())
        m_agentMode->toggleListening();
    else
        m_dictation->toggle();
}

void Roads::toggleAgentMode()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!m_dictation->isIdle()) {
        // Agent mode would take the dictation's recording, or the dictation
        // would paste into the conversation: the dictation finishes first.
        qCInfo(lcApp) << "Agent key ignored: a dictation is" << m_dictation->state();
        return;
    }
    m_agentMode->toggle();
}

void Roads::endAgentMode()
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_agentMode->stop();
}

void Roads::maximumDurationReached()
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_agentMode->state() == AgentModeController::State::Listening)
        m_agentMode->maximumDurationReached();
    else
        m_dictation->maximumDurationReached();
}

void Roads::startFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_agentMode->state() == AgentModeController::State::Listening)
        m_agentMode->startFailed(description);
    else
        m_dictation->startFailed(description);
}

void Roads::recordingFailed(const QString &description)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (m_agentMode->state() == AgentModeController::State::Listening)
        m_agentMode->recordingFailed(description);
    else
        m_dictation->recordingFailed(description);
}

void Roads::retryFailedDictation()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // The text would be pasted into the conversation, or the kept recording
    // would wait behind the one being made.
    if (m_agentMode->isOn()) {
        qCInfo(lcApp) << "Retry ignored: agent mode is on";
        return;
    }
    m_dictation->retry();
}
