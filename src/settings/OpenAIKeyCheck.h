#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class KeychainHelper;
class QNetworkAccessManager;

// Testing the OpenAI key a page's field holds and keeping it in the keyring:
// the settings window's key page and the tutorial's do it the same way.
namespace OpenAIKeyCheck {

enum class Outcome {
    // A 200, and the keyring took the key.
    Stored,
    // A 401: the service refused the key. Nothing was stored.
    Invalid,
    // A 200, but the keyring refused the key: nothing was stored.
    NotSaved,
    // No answer (no connection, a time-out): the key is neither good nor
    // bad, and the stored one stays as it was.
    Unreachable,
    // Another status: the service failed, which says nothing about the
    // key. Nothing was stored.
    ServiceError,
};

struct Result
{
    Outcome outcome = Outcome::Unreachable;
    int status = 0; // the service's status, 0 without an answer
};

// Tests `key` (already trimmed) with one models request on `network` bounded
// by `timeout` and stores it in `keychain` only after a 200. It holds nothing
// of the page that started it, so a page that goes away meanwhile still gets
// a good key kept. Its log lines go to the page's category `log`.
QCoro::Task<Result> checkAndStore(QNetworkAccessManager &network, KeychainHelper &keychain, QString key,
                                  std::chrono::milliseconds timeout,
                                  const QLoggingCategory &(*log)());

// The text under the field for a test that could not judge the key
// (Unreachable, ServiceError); empty for the other outcomes, whose texts
// are each page's own.
QString failureText(const Result &result);

struct StoredKey
{
    QString key; // empty when none is stored
    // Why the keyring did not hand the key out (locked, refusing, not
    // answering in time); nothing when it answered.
    std::optional<QString> keyringFailure;
};

// The key stored in `keychain` as a page opens with it. The keyring is asked
// off the main thread: the window keeps drawing while it answers.
QCoro::Task<StoredKey> readStoredKey(KeychainHelper &keychain);

// What a key page does as it opens: reads the key stored in `keychain` and
// shows it. What
// the user did meanwhile (typed a key, tested one) comes first; a keyring
// that failed is said with setKeyState(KeyringFailed, why); a stored key
// counts as good without a test. The page's storedKeyRead() follows in every
// case, unless the page went meanwhile. `setKeyState` is the page's own
// (private) setter.
template<typename Page>
QCoro::Task<> openWithStoredKey(KeychainHelper &keychain, Page *page,
                                void (Page::*setKeyState)(typename Page::KeyState, const QString &))
{
    using KeyState = typename Page::KeyState;
    const QPointer<Page> self(page);
    QCoro::Task<StoredKey> reading = readStoredKey(keychain);
    const StoredKey stored = co_await std::move(reading);
    if (!self)
        co_return;
    if (page->keyState() == KeyState::Untested && !page->isValidating()) {
        if (stored.keyringFailure) {
            (page->*setKeyState)(KeyState::KeyringFailed, *stored.keyringFailure);
        } else if (!stored.key.isEmpty() && page->apiKey().isEmpty()) {
            page->setApiKey(stored.key);
            (page->*setKeyState)(KeyState::Valid, QString());
        }
    }
    emit page->storedKeyRead();
}

// The page's own state for an outcome: each page's KeyState has Valid,
// Invalid, NotSaved, Unreachable and ServiceError besides states of its own.
template<typename KeyState>
KeyState keyStateFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Stored:
        return KeyState::Valid;
    case Outcome::NotSaved:
        return KeyState::NotSaved;
    case Outcome::Unreachable:
        return KeyState::Unreachable;
    case Outcome::ServiceError:
        return KeyState::ServiceError;
    case Outcome::Invalid:
        break;
    }
    return KeyState::Invalid;
}

// The text under the field after NotSaved. It ends with the page's own way
// of asking to try again, `retry`: each page addresses the user in its own
// tone.
QString notSavedText(const QString &retry);

} // namespace OpenAIKeyCheck
