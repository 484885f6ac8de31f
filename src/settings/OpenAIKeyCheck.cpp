/*
 * Turns keyring reads and key tests into the values the key pages use. readStoredKey maps a
 * lookup's status to a key or to a keyring failure text. checkAndStore tests a key and saves it
 * only after a good answer. The text helpers give the lines shown under the field.
 */
#include "settings/OpenAIKeyCheck.h"

#include "dictation/CloudTranscriptionError.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "core/OpenAIClient.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"

namespace OpenAIKeyCheck {

QCoro::Task<StoredKey> readStoredKey(KeychainHelper &keychain)
{
    QCoro::Task<KeychainHelper::Lookup> looking = OpenAIClient::lookupKey(keychain);
    const KeychainHelper::Lookup found = co_await std::move(looking);
    // Found yields the key and NotFound an empty key with no failure. The three other statuses
    // fall out of the switch to the failure text.
    switch (found.status) {
    case SecretStore::ReadStatus::Found:
        co_return StoredKey{found.value, std::nullopt};
    case SecretStore::ReadStatus::NotFound:
        co_return StoredKey{};
    case SecretStore::ReadStatus::Locked:
    case SecretStore::ReadStatus::Unavailable:
    case SecretStore::ReadStatus::Refused:
        break;
    }
    co_return StoredKey{{}, CloudTranscriptionError::keyringFailure(found.status).description()};
}

QCoro::Task<Result> checkAndStore(QNetworkAccessManager &network, KeychainHelper &keychain, QString key,
                                  std::chrono::milliseconds timeout,
                                  const QLoggingCategory &(*log)())
{
    QCoro::Task<OpenAIKeyChecker::ModelsResult> check = OpenAIKeyChecker::checkModels(network, key, timeout);
    const OpenAIKeyChecker::ModelsResult answer = co_await std::move(check);
    // Returned before any keychain call, so the stored key is untouched.
    if (answer.failedInTransport || answer.status == 0) {
        qCInfo(log) << "OpenAI key test got no answer; the stored key stays";
        co_return Result{Outcome::Unreachable, 0};
    }
    // Checked before keyIsValid, so a refusal reads as Invalid rather than ServiceError.
    if (answer.status == 401) {
        qCInfo(log) << "OpenAI refused the key";
        co_return Result{Outcome::Invalid, answer.status};
    }
    if (!answer.keyIsValid()) {
        qCInfo(log) << "OpenAI key test failed, status" << answer.status;
        co_return Result{Outcome::ServiceError, answer.status};
    }
    // Reached only when the answer says the key is valid.
    QCoro::Task<bool> saving = keychain.saveAsync(OpenAIClient::kKeyAccount, key);
    if (!co_await std::move(saving)) {
        qCWarning(log) << "OpenAI key tested good, but the keyring refused it";
        co_return Result{Outcome::NotSaved, answer.status};
    }
    qCInfo(log) << "OpenAI key tested good and stored";
    co_return Result{Outcome::Stored, answer.status};
}

QString failureText(const Result &result)
{
    switch (result.outcome) {
    case Outcome::Unreachable:
        // Worded as the diagnostics word it ("OpenAI unreachable").
        return L(QStringLiteral("openai_key_unreachable"));
    case Outcome::ServiceError:
        // The service's status picks the text.
        return OpenAIKeyChecker::serviceErrorText(result.status);
    case Outcome::Stored:
    case Outcome::Invalid:
    case Outcome::NotSaved:
        break;
    }
    return {};
}

QString notSavedText(const QString &retry)
{
    return L(QStringLiteral("openai_key_not_saved")).arg(retry);
}

} // namespace OpenAIKeyCheck
