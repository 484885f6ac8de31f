#include "agent/AgentToastController.h"


#include "agent/AgentLog.h"
#include "platform/x11/OverlayWindow.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>

namespace {

const QUrl kWindowFile(QStringLiteral("qrc:/Tarnel/Agent/qml/AgentToastWindow.qml"));

} // namespace

AgentToastController::AgentToastController(Scheduler &scheduler, CompositorWatch &compositor, QQmlEngine *engine,
                                           QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_scheduler(scheduler)
    , m_compositor(compositor)
{
}

AgentToastController::~AgentToastController()
{
    // The windows (the one up and those still fading) before their engine.
    for (const QPointer<QQuickWindow> &panel : std::as_const(m_panels))
        delete panel.data();
}

QQuickWindow *AgentToastController::window() const
{
    return m_window;
}

QRect AgentToastController::geometry(const QRect &area)
{
    return QRect(QPoint(area.x() + area.width() / 2 - kSize.width() / 2, area.y() + kTopOffset), kSize);
}

QUrl AgentToastController::iconSource(const QString &name)
{
    if (name == QLatin1String("music.note"))
        return QUrl(QStringLiteral("qrc:/icons/music-note.svg"));
    return {};
}

void AgentToastController::show(const QString &title, const QString &subtitle,
                                const std::optional<QString> &imageURL, const std::optional<QString> &icon,
                                double duration)
{
    Q_ASSERT(QThread::currentThread() == thread());
    dismiss();
    const std::optional<QRect> area = OverlayWindow::mainScreenArea();
    if (!area)
        return;
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_engine = m_ownEngine.get();
    }

    QUrl picture;
    if (imageURL) {
        const QUrl url(*imageURL, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            picture = url;
    }
    QQmlComponent component(m_engine, kWindowFile);
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("imageUrl"), picture},
        {QStringLiteral("iconUrl"), icon ? iconSource(*icon) : QUrl()},
    });
    auto *panel = qobject_cast<QQuickWindow *>(object);
    if (!panel) {
        qCWarning(lcAgent) << "cannot make the toast:" << component.errorString();
        delete object;
        return;
    }
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    m_panels.removeAll(nullptr);
    m_panels.append(panel);
    OverlayWindow::configure(panel, OverlayWindow::Input::PassesThrough, m_compositor);
    panel->setGeometry(geometry(*area));
    m_window = panel;
    OverlayWindow::orderFront(panel);
    panel->setProperty("shown", true); // the view fades in

    const auto delay = std::chrono::milliseconds(qRound64(qMax(0.0, duration) * 1000));
    QPointer<QQuickWindow> scheduledFor = panel;
    m_scheduler.schedule(this, delay, [this, scheduledFor] {
        // A toast dismissed or replaced meanwhile is not this timer's.
        if (scheduledFor && m_window == scheduledFor)
            hide(scheduledFor);
    });
}

void AgentToastController::dismiss()
{
    if (m_window)
        hide(m_window);
}

void AgentToastController::hide(QQuickWindow *panel)
{
    if (!panel || !panel->property("shown").toBool())
        return;
    panel->setProperty("shown", false); // the view fades out
    QPointer<QQuickWindow> fading = panel;
    m_scheduler.schedule(this, kFadeDuration, [this, fading] {
        if (!fading)
            return;
        OverlayWindow::orderOut(fading);
        if (m_window == fading)
            m_window = nullptr;
        delete fading.data();
    });
}
