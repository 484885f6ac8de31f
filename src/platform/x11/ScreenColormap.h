#pragma once

#include <QObject>

// Tarnel's windows draw with the screen's default colormap whenever they use
// the screen's default visual. Qt gives each of its windows a colormap of
// its own, even for that visual; the screen shows them alike, but tools that
// read the screen window by window through each window's colormap (xwd and
// the screenshot tools built like it) then take a Tarnel window lying wholly
// inside another Tarnel window for a part of the lower one, and return the
// upper one black. A window with another visual (one with an alpha channel)
// keeps the colormap it needs. Nothing happens off X11.
class ScreenColormap : public QObject
{
    Q_OBJECT
public:
    // Every window the application makes from now on, and those it shows
    // already. Once per application; later calls do nothing.
    static void applyToEveryWindow();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScreenColormap(QObject *parent);
};
