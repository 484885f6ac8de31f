#pragma once

#include <QTest>
#include <QtGlobal>

// Skips a test that needs a service of the test desktop (the audio server,
// speech-dispatcher, the session bus) when it runs without it, as a test
// started by hand may. In CI (CI=true), where scripts/install-deps installs
// every one and scripts/test starts them, a missing service is a broken
// environment: the test fails instead of passing quietly.
#define SKIP_WITHOUT_SERVICE(message)                                                                                  \
    do {                                                                                                               \
        if (qgetenv("CI") == "true")                                                                                   \
            QFAIL(message " (CI provides it: the test environment is broken)");                                        \
        QSKIP(message);                                                                                                \
    } while (false)
