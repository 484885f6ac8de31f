#include "app/FloatingButtonBinding.h"

#include "agent/AgentModeController.h"
#include "dictation/DictationController.h"
#include "dictation/FABController.h"
#include "dictation/FABState.h"

#include <QPointer>

FloatingButtonBinding::FloatingButtonBinding(FABController *button, DictationController *dictation,
                                             AgentModeController *agentMode, QObject *parent)
    : QObject(parent)
    , m_button(button)
{
    // A dictation press outside agent mode shows the dictation look from
    // then on, kept across restarts.
    connect(dictation, &DictationController::toggled, this, [this] {
        FABState *state = m_button->fabState();
        state->setAgentMode(false);
        state->updateImage();
    });
    connect(dictation, &DictationController::stateChanged, this, [this](DictationController::State state) {
        switch (state) {
        case DictationController::State::Idle:
            m_button->setRecording(false);
            m_button->setProcessing(false);
            break;
        case DictationController::State::Recording:
            m_button->setRecording(true);
            break;
        case DictationController::State::Processing:
            m_button->setRecording(false);
            m_button->setProcessing(true);
            break;
        }
    });
    m_button->setRetryAvailable(dictation->hasFailedRecording());
    connect(dictation, &DictationController::failedRecordingChanged, this,
            [this](bool kept) { m_button->setRetryAvailable(kept); });
    m_button->onRetryTap = [self = QPointer(this)] {
        if (self)
            emit self->retryRequested();
    };
    connect(dictation, &DictationController::pasted, this,
            [this] { m_button->showSuccess(DictationController::kSuccessDisplaySeconds); });

    connect(agentMode, &AgentModeController::stateChanged, this, [this](AgentModeController::State state) {
        switch (state) {
        case AgentModeController::State::Off: {
            FABState *fabState = m_button->fabState();
            fabState->setAgentMode(false);
            fabState->setAgentState(AgentFABState::Idle);
            m_button->setAgentRunning(false);
            m_button->setRecording(false);
            m_button->setProcessing(false);
            fabState->updateImage();
            break;
        }
        case AgentModeController::State::Waiting:
            m_button->setAgentRunning(true);
            m_button->setRecording(false);
            m_button->setProcessing(false);
            break;
        case AgentModeController::State::Listening:
            m_button->setRecording(true);
            break;
        case AgentModeController::State::InTurn:
            m_button->setRecording(false);
            break;
        }
    });
    connect(agentMode, &AgentModeController::buttonStateChanged, this, [this](AgentFABState state) {
        FABState *fabState = m_button->fabState();
        fabState->setAgentState(state);
        fabState->updateImage();
    });
}
