#pragma once

#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// What a start of an application tells about the windows it will open: the
// process started, and the WM_CLASS names its windows are expected to carry.
// The process may hand over to another one (launchers fork, a running
// instance takes the request), so both are worth asking.
struct LaunchedApplication
{
    qint64 processId = 0;
    // The entry's StartupWMClass, its program's file name and its desktop id
    // without ".desktop", each once; compared without regard to case.
    QStringList windowClasses;

    // Whether a window of process `processId` (0 when it does not say) with
    // WM_CLASS names `windowClass` is one of this start's: the same process,
    // or one of the expected classes, letter case aside.
    bool ownsWindow(qint64 processId, const QStringList &windowClass) const;
};

// Opens web pages and starts installed applications for the user.
class Launcher
{
public:
    virtual ~Launcher() = default;

    // Hands `url` to the desktop, which opens a web page in the default
    // browser. False when the desktop refuses at once; whether the page then
    // loads is not known here.
    virtual bool openUrl(const QUrl &url) = 0;

    // Starts the application of the first of `desktopIds`
    // ("org.example.App.desktop") that is installed, with the arguments of
    // its desktop entry and no shell in between. An application that runs
    // already decides itself whether a second start opens a window or comes
    // to the front. None when none is installed or the program could not be
    // started.
    virtual std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) = 0;
};

class DesktopEntry;

// The desktop's own: QDesktopServices for links, desktop entries found in
// XDG_DATA_HOME and XDG_DATA_DIRS for applications.
class DesktopLauncher final : public Launcher
{
public:
    bool openUrl(const QUrl &url) override;
    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override;

private:
    static QStringList windowClasses(const DesktopEntry &entry, const QString &desktopId);
};
