/*
 * Builds a centred panel that takes clicks. It returns null when there is no main screen or the
 * file yields no window. Otherwise it configures the window with input accepted and sizes it to
 * the larger of the given height and the window's neededHeight.
 */
#include "dictation/PasteActionWindow.h"

#include "dictation/OverlayView.h"
#include "platform/x11/OverlayWindow.h"

#include <QQuickWindow>

QQuickWindow *PasteActionWindow::create(QQmlEngine &engine, CompositorWatch &compositor, const QString &qmlFile,
                                        QSize size, const QVariantMap &properties)
{
    const std::optional<QRect> area = OverlayWindow::mainScreenArea();
    if (!area)
        return nullptr;
    QQuickWindow *window = OverlayView::createWindow(engine, qmlFile, properties);
    if (!window)
        return nullptr;
    OverlayWindow::configure(window, OverlayWindow::Input::Accepted, compositor);
    // A panel whose content may outgrow its usual height says so.
    const int neededHeight = window->property("neededHeight").toInt();
    if (neededHeight > size.height())
        size.setHeight(neededHeight);
    window->setGeometry(geometry(*area, size));
    return window;
}

QRect PasteActionWindow::geometry(const QRect &area, QSize size)
{
    const int centreX = area.x() + area.width() / 2;
    const int centreY = area.y() + area.height() / 2;
    // Example: an area of (0,0,1920,1080) and a size of 320x300 give a panel at (800,390).
    return QRect(QPoint(centreX - size.width() / 2, centreY - size.height() / 2), size);
}
