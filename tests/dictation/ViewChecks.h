#pragma once

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// Helpers for the tests that look at the panels and the floating button on
// screen. Screenshots are written to $TARNEL_SCREENSHOTS when it is set, to
// be looked at by eye; the tests only check that something was drawn.
namespace ViewChecks {

inline QQuickItem *item(QQuickWindow *window, const char *objectName)
{
    return window ? window->findChild<QQuickItem *>(QLatin1String(objectName)) : nullptr;
}

// Whether what `measure` reads grows while the pointer is at `over` and
// falls back once it has moved on to `away`. The display's pointer is shared
// with the programs running beside the test, and a real move of it across
// the window outweighs the test's own moves: each call sends both moves again
// and reads right after each, so that a QTRY_VERIFY gets past such a move.
inline bool followsThePointer(QQuickWindow *window, QPoint over, QPoint away, const std::function<int()> &measure)
{
    QTest::mouseMove(window, over);
    const int hovered = measure();
    QTest::mouseMove(window, away);
    return hovered > measure();
}

// An item is on screen when it and its parents are visible and opaque.
inline bool isShown(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (!it->isVisible() || it->opacity() <= 0)
            return false;
    }
    return item != nullptr;
}

inline int visiblePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(line[x]) > 0 ? 1 : 0;
    }
    return count;
}

inline void keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARNEL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The window as drawn once its content has finished fading in. Tests wait
// for the other animations they care about themselves.
inline QImage rendered(QQuickWindow *window)
{
    if (!window || !QTest::qWaitForWindowExposed(window))
        return {};
    QQuickItem *view = window->contentItem()->childItems().value(0);
    if (!view || !QTest::qWaitFor([view] { return view->opacity() == 1.0; }))
        return {};
    return window->grabWindow();
}

} // namespace ViewChecks
