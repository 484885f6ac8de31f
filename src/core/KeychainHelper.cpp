#include "core/KeychainHelper.h"

#include "core/OpenAIClient.h"
#include "core/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringConverter>

#include <memory>

namespace {

const QString kMigrationDoneKey = QStringLiteral("keychain_migration_done");

} // namespace

KeychainHelper::KeychainHelper(std::shared_ptr<SecretStore> store)
    : m_store(std::move(store))
{
    m_thread.setMaxThreadCount(1);
    m_thread.setExpiryTimeout(30000);
}

KeychainHelper::~KeychainHelper()
{
    // The calls under way and those queued behind them still reach the
    // store and are answered, but none waits for a person any more: an
    // unlock prompt on screen would otherwise hold the quit for minutes.
    m_store->endPrompts();
    m_thread.waitForDone();
}

template<typename T, typename Work>
QFuture<T> KeychainHelper::onKeyringThread(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    m_thread.start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QCoro::Task<KeychainHelper::Lookup> KeychainHelper::lookupAsync(QString key)
{
    QFuture<Lookup> looking = onKeyringThread<Lookup>([this, key] { return lookup(key); });
    co_return co_await looking;
}

QCoro::Task<std::optional<QString>> KeychainHelper::readAsync(QString key)
{
    QFuture<std::optional<QString>> reading =
        onKeyringThread<std::optional<QString>>([this, key] { return read(key); });
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> KeychainHelper::readVia(std::function<std::optional<QString>()> provider,
                                                            QString key)
{
    if (provider)
        co_return provider();
    QCoro::Task<std::optional<QString>> reading = readAsync(std::move(key));
    co_return co_await std::move(reading);
}

QCoro::Task<bool> KeychainHelper::saveAsync(QString key, QString value)
{
    QFuture<bool> saving = onKeyringThread<bool>([this, key, value] { return save(key, value); });
    co_return co_await saving;
}

QCoro::Task<bool> KeychainHelper::removeAsync(QString key)
{
    QFuture<bool> removing = onKeyringThread<bool>([this, key] { return remove(key); });
    co_return co_await removing;
}

std::optional<QString> KeychainHelper::read(const QString &key) const
{
    Lookup found = lookup(key);
    if (found.status != SecretStore::ReadStatus::Found)
        return std::nullopt;
    return std::move(found.value);
}

KeychainHelper::Lookup KeychainHelper::lookup(const QString &key) const
{
    const SecretStore::ReadResult item = m_store->readItem(key);
    if (item.status != SecretStore::ReadStatus::Found)
        return {item.status, {}};
    // Stateless so that a sequence cut short at the end counts as an error;
    // a leading byte-order mark is part of the stored text.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(item.value);
    if (decoder.hasError())
        return {SecretStore::ReadStatus::NotFound, {}};
    return {SecretStore::ReadStatus::Found, std::move(text)};
}

bool KeychainHelper::save(const QString &key, const QString &value) const
{
    // A text holding a lone surrogate has no exact UTF-8 form; storing a
    // replacement character instead would silently change the secret.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(value);
    if (encoder.hasError())
        return false;
    return m_store->write(key, bytes);
}

bool KeychainHelper::remove(const QString &key) const
{
    return m_store->remove(key) != SecretStore::RemoveResult::Failed;
}

QCoro::Task<> KeychainHelper::migrateFromUserDefaults(UserDefaults &defaults)
{
    if (defaults.boolValue(kMigrationDoneKey))
        co_return;
    const std::optional<QString> legacyKey = defaults.stringValue(OpenAIClient::kKeyAccount);
    if (legacyKey && !legacyKey->isEmpty()) {
        QCoro::Task<bool> saving = saveAsync(OpenAIClient::kKeyAccount, *legacyKey);
        if (!co_await std::move(saving))
            co_return; // keep the flag unset: try again at the next launch
        defaults.remove(OpenAIClient::kKeyAccount);
    }
    defaults.setValue(kMigrationDoneKey, true);
}
