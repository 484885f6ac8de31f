#include "AudioLevelIndicatorController.h"

#include "AudioLevelIndicatorState.h"
#include "OverlayPanel.h"

#include <QMetaObject>
#include <QQuickWindow>

#include <algorithm>

AudioLevelIndicatorController::AudioLevelIndicatorController(AudioLevelIndicatorState *state, QQmlEngine *engine,
                                                             Scheduler *scheduler, QObject *parent)
    : QObject(parent)
    , m_state(state ? state : new AudioLevelIndicatorState(this))
{
    m_panel = new OverlayPanel({QStringLiteral("AudioLevelIndicatorWindow.qml"), kPanelSize, kBottomOffset},
                               {{QStringLiteral("levelState"), QVariant::fromValue(m_state)}}, engine,
                               scheduler ? *scheduler : Scheduler::system(), this);
}

AudioLevelIndicatorController::~AudioLevelIndicatorController() = default;

// Each operation is posted to this object, so it runs on the main thread in
// call order and is dropped with the controller.

void AudioLevelIndicatorController::show()
{
    QMetaObject::invokeMethod(this, [this] {
        m_state->setVisible(true);
        makeWindowIfNeeded();
        m_panel->orderFront();
    }, Qt::QueuedConnection);
}

void AudioLevelIndicatorController::hide()
{
    QMetaObject::invokeMethod(this, [this] {
        m_state->setVisible(false);
        m_panel->orderOutAfter(kOrderOutDelay);
    }, Qt::QueuedConnection);
}

void AudioLevelIndicatorController::updateLevel(float level)
{
    QMetaObject::invokeMethod(this, [this, level] {
        // Also turns NaN into 0.
        m_state->setAudioLevel(level > 0 ? std::min(level, 1.0f) : 0.0f);
    }, Qt::QueuedConnection);
}

void AudioLevelIndicatorController::configure(const QString &status, const QColor &color, bool isProcessing)
{
    QMetaObject::invokeMethod(this, [this, status, color, isProcessing] {
        m_state->setStatus(status);
        m_state->setStatusColor(color);
        m_state->setProcessing(isProcessing);
    }, Qt::QueuedConnection);
}

QQuickWindow *AudioLevelIndicatorController::window() const
{
    return m_panel->window();
}

bool AudioLevelIndicatorController::isOrderOutPending() const
{
    return m_panel->isOrderOutPending();
}

void AudioLevelIndicatorController::makeWindowIfNeeded()
{
    m_panel->makeWindowIfNeeded();
}
