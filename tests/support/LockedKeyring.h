#pragma once

#include <QTemporaryDir>

#include <chrono>

// A keyring daemon of the session bus's own, holding items and then locked:
// asking for an item makes it put its unlock prompt on $DISPLAY (the desktop's
// own prompter, started by the bus). Its files are in a folder of its own,
// apart from the keyring of the test executables running beside it. The
// daemon outlives the bus: it is stopped with this object.
class LockedKeyring
{
public:
    static constexpr char kPassword[] = "test-password";

    LockedKeyring() = default;
    LockedKeyring(const LockedKeyring &) = delete;
    LockedKeyring &operator=(const LockedKeyring &) = delete;
    ~LockedKeyring();

    // Starts the daemon unlocked (QVERIFY inside: check QTest::currentTestFailed()).
    void start();
    // Locks the login collection of the session bus's keyring through the
    // Secret Service's own call (QVERIFY inside: check QTest::currentTestFailed()).
    static void lock();

    // How long the person takes to answer the prompt once it shows: longer
    // than any bound the machine gets.
    static constexpr std::chrono::milliseconds kAnswerTime{8000};

    // Whether the unlock prompt's window is on screen.
    static bool promptShown();
    // Waits until the prompt is on screen (a loaded machine may map it late),
    // then for the time the person takes to answer it. False when it never
    // showed.
    static bool awaitAnswerTime();
    // The user at the prompt, which holds the keyboard: types the password
    // and Enter, or presses Escape.
    static bool typePassword();
    static bool dismiss();

private:
    QTemporaryDir m_home;
};
