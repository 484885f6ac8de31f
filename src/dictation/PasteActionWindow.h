#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

class CompositorWatch;

// The floating panel of both paste choosers: in the middle of the main
// screen, above the other windows and on every workspace. It takes clicks
// and hovering but never the keyboard focus, so the window the user was
// typing in stays active while the panel is up and gets the paste after.
class PasteActionWindow
{
public:
    // Makes the window of `qmlFile` (a window file of this area's QML
    // module) with `properties`, `size` large (taller when the window's
    // "neededHeight" asks for more) and centred in the main screen's free
    // area, not yet shown, following `compositor`. The caller owns it. Null
    // when there is no main screen or the file makes no window.
    static QQuickWindow *create(QQmlEngine &engine, CompositorWatch &compositor, const QString &qmlFile, QSize size,
                                const QVariantMap &properties);

    // `size` centred in `area`.
    static QRect geometry(const QRect &area, QSize size);
};
