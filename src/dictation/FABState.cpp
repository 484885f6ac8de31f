#include "dictation/FABState.h"

#include "dictation/ImageCache.h"
#include "core/UserDefaults.h"

namespace {

const QString kAgentModeKey = QStringLiteral("fab_agent_mode");

} // namespace

FABState::FABState(UserDefaults &settings, ImageCache *images, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_ownImages(images ? nullptr : std::make_unique<ImageCache>(ImageCache::kApplicationFolder))
    , m_images(images ? *images : *m_ownImages)
    , m_isAgentMode(m_settings.boolValue(kAgentModeKey))
{
    updateImage();
}

FABState::~FABState() = default;

void FABState::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

void FABState::setProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void FABState::setShowSuccess(bool success)
{
    if (m_showSuccess == success)
        return;
    m_showSuccess = success;
    emit showSuccessChanged();
}

void FABState::setAgentMode(bool agentMode)
{
    // Every dictation press lands here: the settings file is rewritten (and
    // synced to disk) only when the stored look changes, not on the road
    // from the stop press to the text.
    if (m_settings.value(kAgentModeKey) != QVariant(agentMode))
        m_settings.setValue(kAgentModeKey, agentMode);
    if (m_isAgentMode == agentMode)
        return;
    m_isAgentMode = agentMode;
    emit isAgentModeChanged();
}

void FABState::setAgentRunning(bool running)
{
    if (m_isAgentRunning == running)
        return;
    m_isAgentRunning = running;
    emit isAgentRunningChanged();
}

void FABState::setAgentState(AgentFABState state)
{
    if (m_agentState == state)
        return;
    m_agentState = state;
    emit agentStateChanged();
}

QString FABState::imageName() const
{
    if (m_isAgentRunning) {
        switch (m_agentState) {
        case AgentFABState::Idle:
            return QStringLiteral("agent_sleeping");
        case AgentFABState::Listening:
            return QStringLiteral("agent_listening");
        case AgentFABState::Processing:
            return QStringLiteral("agent_processing");
        case AgentFABState::Speaking:
            return QStringLiteral("agent_speaking");
        }
    }
    if (m_isAgentMode)
        return QStringLiteral("agent_sleeping");
    // Success shows the processing picture; only the pulse ring differs.
    if (m_isProcessing || m_showSuccess)
        return QStringLiteral("dictee_working");
    if (m_isRecording)
        return QStringLiteral("dictee_listening");
    return QStringLiteral("dictee_sleeping");
}

void FABState::updateImage()
{
    m_currentImage = m_images.image(imageName());
    emit currentImageChanged();
}
