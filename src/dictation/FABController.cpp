#include "dictation/FABController.h"

#include "core/AppNotifications.h"
#include "dictation/FABLayout.h"
#include "dictation/FABState.h"
#include "dictation/FABViewState.h"
#include "core/Localization.h"
#include "core/MainThread.h"
#include "dictation/OverlayView.h"
#include "platform/x11/OverlayWindow.h"
#include "core/Scheduler.h"
#include "core/UserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <chrono>
#include <cmath>

FABController::FABController(Services services, QQmlEngine *engine, ImageCache *images, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_services(services)
    , m_scheduler(services.scheduler)
    , m_fabState(new FABState(services.settings, images, this))
{
    layoutWindow();
    connect(&m_services.notifications, &AppNotifications::fabSizeChanged, this, &FABController::updateFABSize);
    connect(&m_services.notifications, &AppNotifications::fabVisibilityChanged, this,
            &FABController::updateFABVisibility);
}

FABController::~FABController()
{
    // The window before the engine that made it.
    delete m_window.data();
}

void FABController::updateFABVisibility()
{
    if (!m_window)
        return;
    if (m_services.settings.boolValue(QStringLiteral("fab_hidden")))
        OverlayWindow::orderOut(m_window);
    else
        OverlayWindow::orderFront(m_window);
}

void FABController::updateFABSize()
{
    layoutWindow();
}

void FABController::layoutWindow()
{
    const FABLayout::Settings settings = FABLayout::stored(m_services.settings);
    const QSize size = FABLayout::windowSize(settings.buttonSize);
    const std::optional<QRect> area = OverlayWindow::mainScreenArea();
    if (!area)
        return;
    QRect geometry(FABLayout::origin(settings.position, *area, size, settings.custom), size);
    if (settings.position == FABLayout::kCustom) {
        // A custom place left behind by a screen that is gone comes back
        // onto the main screen.
        QList<QRect> screens;
        for (QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        geometry = FABLayout::onScreen(geometry, screens, *area);
    }

    const bool wasVisible = m_window && m_window->isVisible();
    delete m_window.data();
    delete m_viewState.data();

    // The actions read the controller's handlers when a click happens, so
    // handlers set or changed later need no new layout.
    QPointer<FABController> self(this);
    FABViewState::Actions actions{
        [self] {
            if (self && self->onTap)
                self->onTap();
        },
        [self] {
            if (self && self->onSettingsTap)
                self->onSettingsTap();
        },
        [self] {
            if (self)
                self->showMenu();
        },
    };
    auto *viewState = new FABViewState(m_services.settings, settings.buttonSize, std::move(actions), this);

    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }
    QQuickWindow *window = OverlayView::createWindow(
        *m_engine, QStringLiteral("FloatingWindow.qml"),
        {{QStringLiteral("fabState"), QVariant::fromValue(m_fabState)},
         {QStringLiteral("viewState"), QVariant::fromValue(viewState)}});
    if (!window) {
        delete viewState;
        return;
    }
    OverlayWindow::configure(window, OverlayWindow::Input::Accepted, m_services.compositor);
    window->setGeometry(geometry);
    viewState->setWindow(window);
    m_window = window;
    m_viewState = viewState;
    if (wasVisible)
        OverlayWindow::orderFront(window);
}

void FABController::whenLaidOut(std::function<void()> change)
{
    TARNEL_ASSERT_MAIN_THREAD();
    if (!m_window)
        return;
    change();
    m_fabState->updateImage();
}

void FABController::setRecording(bool recording)
{
    whenLaidOut([this, recording] { m_fabState->setRecording(recording); });
}

void FABController::setProcessing(bool processing)
{
    whenLaidOut([this, processing] { m_fabState->setProcessing(processing); });
}

void FABController::setAgentRunning(bool running)
{
    whenLaidOut([this, running] {
        m_fabState->setAgentRunning(running);
        if (!running)
            m_fabState->setAgentState(AgentFABState::Idle);
    });
}

void FABController::showSuccess(double seconds)
{
    whenLaidOut([this, seconds] {
        m_fabState->setShowSuccess(true);
        // Never cancelled: a second success before this one ends ends with it.
        const auto duration = std::chrono::milliseconds(std::isfinite(seconds) && seconds > 0
                                                             ? qRound64(seconds * 1000)
                                                             : 0);
        m_scheduler.schedule(this, duration, [this] {
            m_fabState->setShowSuccess(false);
            m_fabState->updateImage();
        });
    });
}

void FABController::setRetryAvailable(bool available)
{
    TARNEL_ASSERT_MAIN_THREAD();
    m_retryAvailable = available;
    if (!available && m_menu)
        m_menu->hide();
}

void FABController::showMenu()
{
    TARNEL_ASSERT_MAIN_THREAD();
    // The menu is a widget: an application without widgets shows none.
    if (!m_retryAvailable || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    m_menu = std::make_unique<QMenu>();
    QAction *retry = m_menu->addAction(L(QStringLiteral("menu_retry_dictation")));
    // Read when chosen: the menu outlives no change of the handler.
    connect(retry, &QAction::triggered, this, [this] {
        if (onRetryTap)
            onRetryTap();
    });
    m_menu->popup(QCursor::pos());
}

QMenu *FABController::menu() const
{
    return m_menu && m_menu->isVisible() ? m_menu.get() : nullptr;
}
