#pragma once

#include "core/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class CompositorWatch;
class QQmlEngine;
class QQuickWindow;

// A short notice near the top of the main screen (what the agent just put on,
// for instance): a title, an optional subtitle, picture and icon, for a few
// seconds. It never takes the focus, lets clicks through and shows on every
// workspace. A new notice replaces the one up, which fades out on its own.
// The window is made at each show, the QML engine at the first. Main thread
// only.
class AgentToastController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize kSize{340, 72};
    // Between the top of the screen's free area and the toast.
    static constexpr int kTopOffset = 40;
    static constexpr std::chrono::milliseconds kFadeDuration{300};

    // Without an engine the controller makes one at its first show; delays
    // run on `scheduler`.
    AgentToastController(Scheduler &scheduler, CompositorWatch &compositor, QQmlEngine *engine = nullptr,
                         QObject *parent = nullptr);
    ~AgentToastController() override;

    // Shows a toast for `duration` seconds (then it fades out). The picture
    // is left out when `imageURL` is not a web address; `icon` names one of
    // iconSource()'s icons. Nothing without a main screen.
    void show(const QString &title, const QString &subtitle, const std::optional<QString> &imageURL,
              const std::optional<QString> &icon, double duration);
    // Fades out the toast now up, if any.
    void dismiss();

    // The toast now up (fading in, shown); null when none.
    QQuickWindow *window() const;

    // The toast's place in the screen's free area: centred, kTopOffset below its top.
    static QRect geometry(const QRect &area);
    // The picture of an icon name; empty for a name we have no icon for.
    static QUrl iconSource(const QString &name);

private:
    void hide(QQuickWindow *panel);

    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    Scheduler &m_scheduler;
    CompositorWatch &m_compositor;
    QPointer<QQuickWindow> m_window;
    // Every window made and not yet deleted: the one up and those fading.
    QList<QPointer<QQuickWindow>> m_panels;
};
