#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppNotifications;
class CompositorWatch;
class FABState;
class UserDefaults;
class QMenu;
#include "dictation/FABViewState.h"
class ImageCache;
class QQmlEngine;
#include <QQuickWindow>
class Scheduler;

// The floating button: a round button above every window on every
// workspace that shows the state of dictation and agent mode, starts and
// stops recordings with a click and can be dragged anywhere. It follows the
// settings "fab_size", "fab_position", "fab_custom_x"/"fab_custom_y" and
// "fab_hidden", and the app's notifications that two of them changed.
//
// Main thread only. The four state operations take effect before they
// return, and not at all while the controller has no window.
class FABController : public QObject
{
    Q_OBJECT
public:
    // What the button works with, all outliving it: the settings holding its
    // size, place and look, the notices of their changes, the timers of its
    // delays, and whether its window may be see-through.
    struct Services
    {
        UserDefaults &settings;
        AppNotifications &notifications;
        Scheduler &scheduler;
        CompositorWatch &compositor;
    };

    // Pictures come from `images` (the shared cache when null), windows from
    // `engine` (its own one when null). The first window is made hidden.
    explicit FABController(Services services, QQmlEngine *engine = nullptr, ImageCache *images = nullptr,
                           QObject *parent = nullptr);
    ~FABController() override;

    // Null while there has never been a main screen to lay it out on.
    QQuickWindow *window() const { return m_window; }
    FABState *fabState() const { return m_fabState; }
    // The view state of the current window (hovering, dragging, texts).
    FABViewState *viewState() const { return m_viewState; }

    // Set by the app: a click on the button or on the stop capsule, the
    // agent action, a click on the gear. Read when the click happens.
    std::function<void()> onTap;
    std::function<void()> onAgentTap;
    std::function<void()> onSettingsTap;
    // The retry entry of the button's menu.
    std::function<void()> onRetryTap;

    // The button's menu (a right click) holds the retry of a failed
    // dictation, and is offered only while there is one to retry.
    void setRetryAvailable(bool available);
    bool isRetryAvailable() const { return m_retryAvailable; }
    void showMenu();
    // The menu while it is open; null otherwise.
    QMenu *menu() const;

    // Shows or hides the window as "fab_hidden" says.
    void updateFABVisibility();
    // Builds the window anew for the current size and place.
    void updateFABSize();
    void layoutWindow();

    void setRecording(bool recording);
    void setProcessing(bool processing);
    // Shows the success look for `seconds`.
    void showSuccess(double seconds);
    // Off also brings the agent's shown state back to idle.
    void setAgentRunning(bool running);

private:
    void whenLaidOut(std::function<void()> change);

    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QQmlEngine> m_engine;
    Services m_services;
    Scheduler &m_scheduler;
    FABState *m_fabState;
    QPointer<QQuickWindow> m_window;
    QPointer<FABViewState> m_viewState;
    bool m_retryAvailable = false;
    std::unique_ptr<QMenu> m_menu;
};
