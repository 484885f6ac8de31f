#pragma once

#include "dictation/AgentFABState.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ImageCache;
class UserDefaults;

// What the floating button shows: the states of dictation and agent mode,
// and the picture chosen from them. Main thread only.
class FABState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the floating button's controller")
    Q_PROPERTY(bool isRecording READ isRecording WRITE setRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing WRITE setProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool showSuccess READ showSuccess WRITE setShowSuccess NOTIFY showSuccessChanged)
    Q_PROPERTY(bool isAgentMode READ isAgentMode WRITE setAgentMode NOTIFY isAgentModeChanged)
    Q_PROPERTY(bool isAgentRunning READ isAgentRunning WRITE setAgentRunning NOTIFY isAgentRunningChanged)
    // Empty when the chosen picture is missing: the view draws a grey disc.
    Q_PROPERTY(QUrl currentImage READ currentImage NOTIFY currentImageChanged)
public:
    // The agent-mode look is kept in `settings`. The pictures come from
    // `images`, which outlives the state (the application's own pictures,
    // looked up by the state, when null).
    explicit FABState(UserDefaults &settings, ImageCache *images = nullptr, QObject *parent = nullptr);
    ~FABState() override;

    bool isRecording() const { return m_isRecording; }
    void setRecording(bool recording);
    bool isProcessing() const { return m_isProcessing; }
    void setProcessing(bool processing);
    bool showSuccess() const { return m_showSuccess; }
    void setShowSuccess(bool success);
    // The agent-mode look while the agent is not running. Survives restarts:
    // every assignment is stored under "fab_agent_mode".
    bool isAgentMode() const { return m_isAgentMode; }
    void setAgentMode(bool agentMode);
    bool isAgentRunning() const { return m_isAgentRunning; }
    void setAgentRunning(bool running);
    AgentFABState agentState() const { return m_agentState; }
    void setAgentState(AgentFABState state);
    QUrl currentImage() const { return m_currentImage; }

    // The name of the picture the states call for.
    QString imageName() const;
    // Sets currentImage from the states; always announces it.
    void updateImage();

signals:
    void isRecordingChanged();
    void isProcessingChanged();
    void showSuccessChanged();
    void isAgentModeChanged();
    void isAgentRunningChanged();
    void agentStateChanged();
    void currentImageChanged();

private:
    UserDefaults &m_settings;
    std::unique_ptr<ImageCache> m_ownImages;
    ImageCache &m_images;
    bool m_isRecording = false;
    bool m_isProcessing = false;
    bool m_showSuccess = false;
    bool m_isAgentMode = false;
    bool m_isAgentRunning = false;
    AgentFABState m_agentState = AgentFABState::Idle;
    QUrl m_currentImage;
};
