#include "core/KeychainHelper.h"

#include "platform/desktop/LibsecretStore.h"
#include "core/OpenAIClient.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QStringConverter>
#include <QThreadPool>

#include <memory>

namespace {

const QString kMigrationDoneKey = QStringLiteral("keychain_migration_done");

QMutex g_storeMutex;
std::shared_ptr<SecretStore> g_store;

std::shared_ptr<SecretStore> store()
{
    QMutexLocker lock(&g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<LibsecretStore>(QString::fromUtf8(BuildConfig::keychainService));
    return g_store;
}

// The keyring's own thread: a keyring that hangs holds it for a few seconds
// at most, never a thread shared with other work. One thread, so that the
// calls reach the keyring in the order they were made: a key read after a
// save sees the saved key, a sign-in after a sign-out keeps its tokens.
QThreadPool &keyringThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        threads->setExpiryTimeout(30000);
        return threads;
    }();
    return *pool;
}

template<typename T, typename Work>
QFuture<T> onKeyringThread(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    keyringThreads().start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<KeychainHelper::Lookup> KeychainHelper::lookupAsync(QString key)
{
    QFuture<Lookup> looking = onKeyringThread<Lookup>([key] { return lookup(key); });
    co_return co_await looking;
}

QCoro::Task<std::optional<QString>> KeychainHelper::readAsync(QString key)
{
    QFuture<std::optional<QString>> reading = onKeyringThread<std::optional<QString>>([key] { return read(key); });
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
    QFuture<bool> saving = onKeyringThread<bool>([key, value] { return save(key, value); });
    co_return co_await saving;
}

QCoro::Task<bool> KeychainHelper::removeAsync(QString key)
{
    QFuture<bool> removing = onKeyringThread<bool>([key] { return remove(key); });
    co_return co_await removing;
}

std::optional<QString> KeychainHelper::read(const QString &key)
{
    Lookup found = lookup(key);
    if (found.status != SecretStore::ReadStatus::Found)
        return std::nullopt;
    return std::move(found.value);
}

KeychainHelper::Lookup KeychainHelper::lookup(const QString &key)
{
    const SecretStore::ReadResult item = store()->readItem(key);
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

bool KeychainHelper::save(const QString &key, const QString &value)
{
    // A text holding a lone surrogate has no exact UTF-8 form; storing a
    // replacement character instead would silently change the secret.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(value);
    if (encoder.hasError())
        return false;
    return store()->write(key, bytes);
}

bool KeychainHelper::remove(const QString &key)
{
    return store()->remove(key) != SecretStore::RemoveResult::Failed;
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

void KeychainHelper::setStore(std::shared_ptr<SecretStore> replacement)
{
    // The calls made before go to the store they were made for.
    keyringThreads().waitForDone();
    QMutexLocker lock(&g_storeMutex);
    g_store = std::move(replacement);
}
