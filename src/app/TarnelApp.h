#pragma once

// The application: a tray app with no window of its own. Its entry point
// keeps one Tarnel per session, makes the AppDelegate, launches it and runs
// the event loop.
class TarnelApp
{
public:
    // Returns the process's exit code.
    static int main(int argc, char *argv[]);
};
