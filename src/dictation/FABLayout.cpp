#include "dictation/FABLayout.h"

#include "core/UserDefaults.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace FABLayout {

double buttonSize(double storedSize)
{
    if (storedSize == 0 || !std::isfinite(storedSize))
        return kDefaultButtonSize;
    // A hand-edited -5 would hide the button, 100000 would ask the window
    // system for a window it cannot make.
    return std::clamp(storedSize, kMinimumButtonSize, kMaximumButtonSize);
}

QSize windowSize(double buttonSize)
{
    const double width = std::max<double>(kMinimumWidth, buttonSize + kWidthAroundButton);
    return QSize(qRound(width), qRound(buttonSize + kHeightAroundButton));
}

QPoint origin(const QString &position, const QRect &area, QSize window, QPoint custom)
{
    const int left = area.x() + kMargin;
    const int right = area.x() + area.width() - window.width() - kMargin;
    const int top = area.y() + kMargin;
    const int bottom = area.y() + area.height() - window.height() - kMargin;
    const int centreX = area.x() + (area.width() - window.width()) / 2;
    const int centreY = area.y() + (area.height() - window.height()) / 2;

    if (position == QLatin1String("top-left"))
        return {left, top};
    if (position == QLatin1String("top-right"))
        return {right, top};
    if (position == QLatin1String("bottom-left"))
        return {left, bottom};
    if (position == QLatin1String("center"))
        return {centreX, centreY};
    if (position == QLatin1String("center-left"))
        return {left, centreY};
    if (position == QLatin1String("center-right"))
        return {right, centreY};
    if (position == kCustom)
        return custom;
    return {right, bottom};
}

QRect onScreen(const QRect &window, const QList<QRect> &screens, const QRect &fallback)
{
    const QPoint centre = window.center();
    for (const QRect &screen : screens) {
        if (screen.contains(centre))
            return window;
    }
    QRect placed = window;
    placed.moveLeft(std::clamp(window.x(), fallback.x(), std::max(fallback.x(), fallback.right() + 1 - window.width())));
    placed.moveTop(std::clamp(window.y(), fallback.y(), std::max(fallback.y(), fallback.bottom() + 1 - window.height())));
    return placed;
}

Settings stored(const UserDefaults &defaults)
{
    const auto coordinate = [&defaults](const QString &key) {
        // Far past any screen, but still a window position.
        constexpr double kLimit = 1e6;
        const double value = defaults.doubleValue(key);
        return std::isfinite(value) ? qRound(std::clamp(value, -kLimit, kLimit)) : 0;
    };
    return {buttonSize(defaults.doubleValue(QStringLiteral("fab_size"))),
            defaults.stringValue(QStringLiteral("fab_position")).value_or(QStringLiteral("bottom-right")),
            QPoint(coordinate(QStringLiteral("fab_custom_x")), coordinate(QStringLiteral("fab_custom_y")))};
}

} // namespace FABLayout
