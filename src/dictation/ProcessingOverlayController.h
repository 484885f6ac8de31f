#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>

class OverlayPanel;
class PasteHintState;
class CompositorWatch;
class QQmlEngine;
class QQuickWindow;

// The paste hint: a click-through pill near the bottom of the main screen
// telling the user that the text is on the clipboard and which keys paste
// it, for three seconds after the last show. Main thread only: both
// operations take effect before they return.
class ProcessingOverlayController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{420, 60};
    static constexpr int kBottomOffset = 80;
    // The hint hides itself this long after the last show.
    static constexpr std::chrono::milliseconds kAutoHideDelay{3000};
    // The fade-out lasts this long; the panel leaves the screen at its end.
    static constexpr std::chrono::milliseconds kOrderOutDelay{300};
    // The keys that paste here, as the hint shows them.
    static inline const QString kPasteKeys = QStringLiteral("Ctrl+V");

    // Makes its own state when none is given. The panel is made from `engine`
    // (its own one when null) on the first show and follows `compositor`;
    // delays run on `scheduler`.
    ProcessingOverlayController(Scheduler &scheduler, CompositorWatch &compositor, PasteHintState *state = nullptr,
                                QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~ProcessingOverlayController() override;

    void showPasteHint();
    void hide();

    PasteHintState *pasteHintState() const { return m_state; }
    // Null until the first show on a machine with a screen.
    QQuickWindow *pasteHintWindow() const;
    bool isAutoHidePending() const { return m_pasteHintWorkItem != 0; }
    bool isOrderOutPending() const;

private:
    void makeWindowIfNeeded();
    void doShow();
    void doHide();
    void cancelAutoHide();

    PasteHintState *m_state;
    Scheduler &m_scheduler;
    OverlayPanel *m_panel;
    Scheduler::Handle m_pasteHintWorkItem = 0;
};
