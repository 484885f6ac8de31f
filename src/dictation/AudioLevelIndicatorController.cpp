#include "dictation/AudioLevelIndicatorController.h"

#include "dictation/AudioLevelIndicatorState.h"
#include "core/MainThread.h"
#include "dictation/OverlayPanel.h"

#include <QQuickWindow>

#include <algorithm>

AudioLevelIndicatorController::AudioLevelIndicatorController(Scheduler &scheduler, CompositorWatch &compositor,
                                                             AudioLevelIndicatorState *state, QQmlEngine *engine,
                                                             QObject *parent)
    : QObject(parent)
    , m_state(state ? state : new AudioLevelIndicatorState(this))
{
    m_panel = new OverlayPanel({QStringLiteral("AudioLevelIndicatorWindow.qml"), kPanelSize, kBottomOffset},
                               {{QStringLiteral("levelState"), QVariant::fromValue(m_state)}}, engine,
                               scheduler, compositor, this);
}

AudioLevelIndicatorController::~AudioLevelIndicatorController() = default;

void AudioLevelIndicatorController::show()
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_state->setVisible(true);
    makeWindowIfNeeded();
    m_panel->orderFront();
}

void AudioLevelIndicatorController::hide()
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_state->setVisible(false);
    m_panel->orderOutAfter(kOrderOutDelay);
}

void AudioLevelIndicatorController::updateLevel(float level)
{
    TARNEL_ASSERT_MAIN_THREAD();
    // Also turns NaN into 0.
    m_state->setAudioLevel(level > 0 ? std::min(level, 1.0f) : 0.0f);
}

void AudioLevelIndicatorController::configure(const QString &status, const QColor &color, bool isProcessing)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_state->setStatus(status);
    m_state->setStatusColor(color);
    m_state->setProcessing(isProcessing);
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
