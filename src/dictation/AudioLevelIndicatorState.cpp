/*
 * Holds the level panel's displayed values. Each setter stores a new value and emits its change
 * signal only when the value differs, so bound views update only on real changes. The three bar
 * colours are not stored but worked out from the level on each read.
 */
#include "dictation/AudioLevelIndicatorState.h"

#include "core/Localization.h"
#include "core/StandardColors.h"

// Starts with the localised "status_ready" text and a gray dot; no change signal is emitted for
// these first values.
AudioLevelIndicatorState::AudioLevelIndicatorState(QObject *parent)
    : QObject(parent)
    , m_status(L(QStringLiteral("status_ready")))
    , m_statusColor(StandardColors::gray)
{
}

void AudioLevelIndicatorState::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
}

void AudioLevelIndicatorState::setAudioLevel(float level)
{
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    emit audioLevelChanged();
}

void AudioLevelIndicatorState::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void AudioLevelIndicatorState::setStatusColor(const QColor &color)
{
    if (m_statusColor == color)
        return;
    m_statusColor = color;
    emit statusColorChanged();
}

void AudioLevelIndicatorState::setProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

QColor AudioLevelIndicatorState::barStartColor() const
{
    return StandardColors::green;
}

QColor AudioLevelIndicatorState::barMiddleColor() const
{
    // The bar colours are re-read on audioLevelChanged. A level of 0.8 gives green, orange, green;
    // 0.95 gives green, orange, red; exactly 0.7 stays all green, as each test is strict.
    return m_audioLevel > kOrangeLevel ? StandardColors::orange : StandardColors::green;
}

QColor AudioLevelIndicatorState::barEndColor() const
{
    return m_audioLevel > kRedLevel ? StandardColors::red : StandardColors::green;
}
