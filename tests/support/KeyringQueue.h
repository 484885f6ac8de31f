#pragma once

#include "AwaitTask.h"
#include "core/KeychainHelper.h"

// Waits until every keyring call made so far has been answered: the keyring
// answers its calls one at a time, in order, so an answer to a call made now
// comes after all of theirs.
inline void awaitEarlierKeyringCalls()
{
    awaitTask(KeychainHelper::lookupAsync(QStringLiteral("keyring-queue-probe")));
}
