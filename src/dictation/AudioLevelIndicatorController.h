#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>

class AudioLevelIndicatorState;
class OverlayPanel;
class CompositorWatch;
class QQmlEngine;
class QQuickWindow;
class Scheduler;

// The level panel: a click-through capsule near the bottom of the main
// screen with a status dot and text and the live input level while a
// recording runs, a spinner while it is processed. Main thread only: every
// operation takes effect before it returns.
class AudioLevelIndicatorController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{420, 42};
    static constexpr int kBottomOffset = 80;
    // The fade-out lasts this long; the panel leaves the screen at its end.
    static constexpr std::chrono::milliseconds kOrderOutDelay{300};

    // Makes its own state when none is given. The panel is made from `engine`
    // (its own one when null) on the first show and follows `compositor`;
    // delays run on `scheduler`.
    AudioLevelIndicatorController(Scheduler &scheduler, CompositorWatch &compositor,
                                  AudioLevelIndicatorState *state = nullptr, QQmlEngine *engine = nullptr,
                                  QObject *parent = nullptr);
    ~AudioLevelIndicatorController() override;

    void show();
    void hide();
    // Clamped to 0…1.
    void updateLevel(float level);
    void configure(const QString &status, const QColor &color, bool isProcessing);

    AudioLevelIndicatorState *state() const { return m_state; }
    // Null until the first show on a machine with a screen.
    QQuickWindow *window() const;
    bool isOrderOutPending() const;

private:
    void makeWindowIfNeeded();

    AudioLevelIndicatorState *m_state;
    OverlayPanel *m_panel;
};
