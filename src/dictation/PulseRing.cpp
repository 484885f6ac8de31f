#include "dictation/PulseRing.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

// The phase at which the eased growth reaches `progress`.
double phaseOf(double progress)
{
    return progress < 0.5 ? std::sqrt(progress / 2) : 1 - std::sqrt((1 - progress) / 2);
}

} // namespace

PulseRing::PulseRing(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Each frame sets the time of the next one; an early wake-up would only
    // find the same step and sleep again.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PulseRing::showFrame);
    setVisible(false);
}

double PulseRing::eased(double phase)
{
    return phase < 0.5 ? 2 * phase * phase : 1 - std::pow(-2 * phase + 2, 2) / 2;
}

int PulseRing::stepsFor(double diameter)
{
    const double edgeTravel = (kEndScale - 1) * diameter / 2;
    return std::max(kMinSteps, static_cast<int>(std::ceil(edgeTravel / kMaxStepPixels)));
}

PulseRing::Frame PulseRing::frameAt(double phase, int steps)
{
    steps = std::max(1, steps);
    // The small margin keeps a frame that wakes exactly on a step's phase
    // (computed back through a square root) on that step.
    const int step = std::clamp(static_cast<int>(std::floor(eased(phase) * steps + 1e-9)), 0, steps - 1);
    const double progress = double(step) / steps;
    const double next = step + 1 < steps ? phaseOf(double(step + 1) / steps) : 1.0;
    return {1 + (kEndScale - 1) * progress, kStartOpacity * (1 - progress), next};
}

void PulseRing::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (shown && m_stage == Stage::NotStarted) {
        m_stage = Stage::Pulsing;
        m_clock.start();
    } else if (!shown && m_stage == Stage::Pulsing) {
        park();
    }
    setVisible(shown);
    updateRunning();
    emit shownChanged();
}

void PulseRing::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        disconnect(m_windowVisibility);
        if (data.window)
            m_windowVisibility = connect(data.window, &QWindow::visibleChanged, this, &PulseRing::updateRunning);
        updateRunning();
    } else if (change == ItemVisibleHasChanged) {
        updateRunning();
    }
}

void PulseRing::showFrame()
{
    const double phase = double(m_clock.elapsed() % kPeriodMs) / kPeriodMs;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const Frame frame = frameAt(phase, stepsFor(std::min(width(), height()) * ratio));
    setScale(frame.scale);
    setOpacity(frame.opacity);
    m_timer.start(std::max(1, static_cast<int>(std::ceil((frame.nextPhase - phase) * kPeriodMs))));
}

void PulseRing::updateRunning()
{
    // No frames for a window nobody sees; the pulse keeps its pace meanwhile.
    const bool run = m_stage == Stage::Pulsing && isVisible() && window() && window()->isVisible();
    if (run == m_timer.isActive())
        return;
    if (run)
        showFrame();
    else
        m_timer.stop();
    emit pulsingChanged();
}

void PulseRing::park()
{
    m_stage = Stage::Parked;
    setScale(kEndScale);
    setOpacity(0);
}
