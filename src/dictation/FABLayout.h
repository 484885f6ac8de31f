#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Where the floating button's window goes and how big it is, from the
// settings "fab_size", "fab_position", "fab_custom_x" and "fab_custom_y".
// Positions are Qt's screen coordinates: the window's top-left corner.
class UserDefaults;

namespace FABLayout {

constexpr double kDefaultButtonSize = 100;
// The sizes the appearance page offers; a size edited by hand into the
// settings file is brought into this range.
constexpr double kMinimumButtonSize = 40;
constexpr double kMaximumButtonSize = 100;
constexpr int kMinimumWidth = 200;
constexpr double kWidthAroundButton = 6;
constexpr double kHeightAroundButton = 66;
constexpr int kMargin = 20;

inline const QString kCustom = QStringLiteral("custom");

// The button's diameter: the default for 0 (nothing stored) or a value that
// is not a number, otherwise the stored size within the page's range.
double buttonSize(double storedSize);
// The window: at least 200 wide and the button plus 6; the button plus 66 high.
QSize windowSize(double buttonSize);

// The window's top-left corner in `area` (the main screen's free area) for
// a value of "fab_position"; unknown values mean "bottom-right". `custom`
// is the stored corner, used as is.
QPoint origin(const QString &position, const QRect &area, QSize window, QPoint custom);

// `window` itself when its centre lies on one of `screens`; otherwise the
// nearest place for it inside `fallback`.
QRect onScreen(const QRect &window, const QList<QRect> &screens, const QRect &fallback);

// What `settings` hold now.
struct Settings
{
    double buttonSize;
    QString position;
    QPoint custom;
};
Settings stored(const UserDefaults &settings);

} // namespace FABLayout
