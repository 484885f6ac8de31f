#pragma once

#include "AwaitTask.h"
#include "core/KeychainHelper.h"

// Waits until every call made so far to `keychain` has been answered: it
// answers its calls one at a time, in order, so an answer to a call made now
// comes after all of theirs.
inline void awaitEarlierKeyringCalls(KeychainHelper &keychain)
{
    awaitTask(keychain.lookupAsync(QStringLiteral("keyring-queue-probe")));
}
