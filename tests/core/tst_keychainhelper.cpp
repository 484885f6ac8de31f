/*
 * Exercises KeychainHelper over an in-memory MemorySecretStore whose mode can make it refuse
 * writes, lock, refuse reads or become unreachable. The tests cover UTF-8 decoding on read and
 * encoding on save, the reporting of store failures, lookup() statuses, moving a legacy key out of
 * UserDefaults, and destroying the helper while a worker-thread call is blocked. One test also
 * makes a round trip through the desktop keyring via LibsecretStore. init() gives each test
 * function a fresh store, a fresh helper and no settings file. Tests write raw bytes straight into
 * the store's items map to plant values the helper never encoded.
 */
#include "core/KeychainHelper.h"
#include "platform/desktop/LibsecretStore.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using MaybeText = std::optional<QString>;
using StoreMode = MemorySecretStore::Mode;
using ReadStatus = SecretStore::ReadStatus;
// Registered so that QTest data columns can carry these types and QCOMPARE can print them.
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(StoreMode)
Q_DECLARE_METATYPE(ReadStatus)

namespace {

const QString kApiKey = QStringLiteral("openai_api_key");
// Settings flag marking the migration as finished. migration() sets it to simulate an earlier run
// and reads it back afterwards.
const QString kMigrationDone = QStringLiteral("keychain_migration_done");

// A store whose reads wait, on the keychain's thread, until the test opens
// the gate; `entered` says a read has reached it.
class GatedStore : public MemorySecretStore
{
public:
    QSemaphore entered;
    QSemaphore gate;

    // Releases entered before blocking on gate, so the test knows a read is inside the store on
    // the keychain's thread before it starts tearing down. Each read uses up one gate permit.
    ReadResult readItem(const QString &account) override
    {
        entered.release();
        gate.acquire();
        return MemorySecretStore::readItem(account);
    }
};

} // namespace

class TstKeychainHelper : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Held as a shared pointer so the test keeps its own handle to the store it gives the helper,
    // and can change the store's mode or items afterwards.
    std::shared_ptr<MemorySecretStore> m_store;
    std::unique_ptr<KeychainHelper> m_keychain;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Tarnel.conf")); }

private slots:
    void init()
    {
        // m_dir lives for the whole test object, so a settings file left by the previous test
        // function is removed here.
        QFile::remove(settingsPath());
        m_store = std::make_shared<MemorySecretStore>();
        m_keychain = std::make_unique<KeychainHelper>(m_store);
    }

    void cleanup()
    {
        m_keychain.reset();
    }

    void readDecodesUtf8_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<MaybeText>("expected");
        QTest::newRow("ascii") << QByteArray("sk-abc") << MaybeText(QStringLiteral("sk-abc"));
        QTest::newRow("non-ascii") << QStringLiteral("clé ✓ 🔑").toUtf8() << MaybeText(QStringLiteral("clé ✓ 🔑"));
        // Empty bytes decode to an empty string that is present, not to an absent value.
        QTest::newRow("empty") << QByteArray() << MaybeText(QString());
        // An embedded NUL is valid UTF-8 and must survive decoding. The explicit length keeps
        // QByteArray from stopping at the NUL.
        QTest::newRow("nul inside") << QByteArray("a\0b", 3) << MaybeText(QString::fromUtf8("a\0b", 3));
        // This row and the rows below hold bytes that are not valid UTF-8. For each of them the
        // helper must report no value rather than a partly decoded string.
        QTest::newRow("stray continuation byte") << QByteArray("ab\x80") << MaybeText();
        QTest::newRow("sequence cut short") << QByteArray("ab\xc3") << MaybeText();
        QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << MaybeText();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << MaybeText();
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << MaybeText();
        // Text in a single-byte encoding is rejected in the same way.
        QTest::newRow("latin-1 text") << QByteArray("cl\xe9") << MaybeText();
    }

    void readDecodesUtf8()
    {
        QFETCH(QByteArray, stored);
        QFETCH(MaybeText, expected);
        m_store->items.insert(QStringLiteral("account"), stored);
        QCOMPARE(m_keychain->read(QStringLiteral("account")), expected);
    }

    void saveStoresUtf8()
    {
        QVERIFY(m_keychain->save(QStringLiteral("account"), QStringLiteral("Élise ✓")));
        // The raw stored bytes are compared, which confirms that the store receives UTF-8.
        QCOMPARE(m_store->items.value(QStringLiteral("account")), QStringLiteral("Élise ✓").toUtf8());

        // A lone surrogate has no UTF-8 form: refused, the stored value stays.
        QVERIFY(!m_keychain->save(QStringLiteral("account"), QStringLiteral("x") + QChar(0xD800)));
        QCOMPARE(m_keychain->read(QStringLiteral("account")), MaybeText(QStringLiteral("Élise ✓")));
    }

    // A refused save must not cost the value already stored, and a store that
    // cannot be reached reads as nothing and saves nothing.
    void storeFailures_data()
    {
        QTest::addColumn<StoreMode>("mode");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<MaybeText>("readAfterSave");
        QTest::addColumn<bool>("removed");
        QTest::newRow("working") << StoreMode::Working << true << MaybeText(QStringLiteral("new")) << true;
        QTest::newRow("refuses writes") << StoreMode::RefusesWrites << false << MaybeText(QStringLiteral("old")) << true;
        QTest::newRow("unreachable") << StoreMode::Unreachable << false << MaybeText() << false;
    }

    void storeFailures()
    {
        QFETCH(StoreMode, mode);
        QFETCH(bool, saved);
        QFETCH(MaybeText, readAfterSave);
        QFETCH(bool, removed);

        const QString account = QStringLiteral("notion_access_token");
        // Saved while the store still works, so each row starts with "old" in place before the
        // mode changes.
        QVERIFY(m_keychain->save(account, QStringLiteral("old")));
        m_store->mode = mode;
        QCOMPARE(m_keychain->save(account, QStringLiteral("new")), saved);
        // A refused write leaves "old" readable. An unreachable store reads as nothing even though
        // the item is still in its map.
        QCOMPARE(m_keychain->read(account), readAfterSave);
        QCOMPARE(m_keychain->remove(account), removed);
        // Removing an account that was never stored reports the same result as removing a real
        // one. The rows expect success whenever the store can be reached, even in the mode that
        // refuses writes.
        QCOMPARE(m_keychain->remove(QStringLiteral("never_stored")), removed);
    }

    // Callers tell the user different things for a missing key and for a
    // keyring that would not hand it out, so lookup() keeps them apart.
    void lookupSaysWhy_data()
    {
        QTest::addColumn<StoreMode>("mode");
        QTest::addColumn<QByteArray>("stored"); // empty: no item
        QTest::addColumn<ReadStatus>("status");
        QTest::newRow("found") << StoreMode::Working << QByteArray("sk-1") << ReadStatus::Found;
        QTest::newRow("absent") << StoreMode::Working << QByteArray() << ReadStatus::NotFound;
        // Bytes that cannot be decoded count as an absent item, not as a keyring failure.
        QTest::newRow("not utf-8") << StoreMode::Working << QByteArray("\xff") << ReadStatus::NotFound;
        QTest::newRow("locked") << StoreMode::Locked << QByteArray("sk-1") << ReadStatus::Locked;
        // A locked keyring with no matching item reports NotFound, not Locked.
        QTest::newRow("locked, absent") << StoreMode::Locked << QByteArray() << ReadStatus::NotFound;
        QTest::newRow("refused") << StoreMode::Refuses << QByteArray("sk-1") << ReadStatus::Refused;
        QTest::newRow("unreachable") << StoreMode::Unreachable << QByteArray("sk-1") << ReadStatus::Unavailable;
    }

    void lookupSaysWhy()
    {
        QFETCH(StoreMode, mode);
        QFETCH(QByteArray, stored);
        QFETCH(ReadStatus, status);
        if (!stored.isEmpty())
            m_store->items.insert(kApiKey, stored);
        m_store->mode = mode;
        const KeychainHelper::Lookup found = m_keychain->lookup(kApiKey);
        QCOMPARE(found.status, status);
        // The value is filled only for Found. Every other status in these rows carries an empty
        // string.
        QCOMPARE(found.value, status == ReadStatus::Found ? QString::fromUtf8(stored) : QString());
        // read() agrees with lookup(): each status other than Found becomes no value.
        QCOMPARE(m_keychain->read(kApiKey).has_value(), status == ReadStatus::Found);
    }

    void migration_data()
    {
        QTest::addColumn<bool>("alreadyDone");
        QTest::addColumn<QVariant>("legacy");
        QTest::addColumn<StoreMode>("mode");
        QTest::addColumn<MaybeText>("storedKey");
        QTest::addColumn<bool>("legacyRemains");
        QTest::addColumn<bool>("doneAfter");

        const QVariant key(QStringLiteral("sk-legacy-é"));
        QTest::newRow("legacy key moved") << false << key << StoreMode::Working
                                          << MaybeText(QStringLiteral("sk-legacy-é")) << false << true;
        // An empty legacy string is not moved and stays in the settings, yet the migration still
        // counts as done.
        QTest::newRow("empty legacy value") << false << QVariant(QString()) << StoreMode::Working
                                            << MaybeText() << true << true;
        // With no legacy entry there is nothing to move, and the flag is still set.
        QTest::newRow("no legacy value") << false << QVariant() << StoreMode::Working
                                         << MaybeText() << false << true;
        // The key stays in the settings and the flag stays unset, so the next
        // launch tries again instead of leaving the key there for good.
        QTest::newRow("save refused") << false << key << StoreMode::RefusesWrites
                                      << MaybeText() << true << false;
        QTest::newRow("store unreachable") << false << key << StoreMode::Unreachable
                                           << MaybeText() << true << false;
        // Once the flag is set, the legacy key is left in the settings and nothing is written to
        // the store.
        QTest::newRow("already done") << true << key << StoreMode::Working
                                      << MaybeText() << true << true;
    }

    void migration()
    {
        QFETCH(bool, alreadyDone);
        QFETCH(QVariant, legacy);
        QFETCH(StoreMode, mode);
        QFETCH(MaybeText, storedKey);
        QFETCH(bool, legacyRemains);
        QFETCH(bool, doneAfter);

        UserDefaults defaults(settingsPath());
        if (alreadyDone)
            defaults.setValue(kMigrationDone, true);
        defaults.setValue(kApiKey, legacy);
        m_store->mode = mode;

        // Blocks until the migration coroutine finishes, so its results can be checked
        // synchronously below.
        QCoro::waitFor(m_keychain->migrateFromUserDefaults(defaults));

        // The store is switched back to working so that the read below shows what was stored, not
        // the failure mode used during migration.
        m_store->mode = StoreMode::Working;
        QCOMPARE(m_keychain->read(kApiKey), storedKey);
        QCOMPARE(defaults.contains(kApiKey), legacyRemains);
        QCOMPARE(defaults.boolValue(kMigrationDone), doneAfter);
    }

    // A keychain that goes while its thread is inside the store (a quit
    // during a keyring call) first lets that call and the ones queued behind
    // it reach the store: each is answered, and none runs once it is gone.
    void destroyedWhileACallRuns()
    {
        auto store = std::make_shared<GatedStore>();
        store->items.insert(kApiKey, "sk-1");
        auto keychain = std::make_unique<KeychainHelper>(store);
        // The read blocks inside GatedStore, and the save is queued behind it before any teardown
        // starts.
        QCoro::Task<std::optional<QString>> reading = keychain->readAsync(kApiKey);
        QCoro::Task<bool> saving = keychain->saveAsync(kApiKey, QStringLiteral("sk-2"));
        // Waits until the read is inside the store, so that the keychain is destroyed in the
        // middle of that call.
        store->entered.acquire();

        // The gate is opened from another thread because the reset below runs on this one while
        // the read is still held at the gate.
        std::thread opener([&store] { store->gate.release(); });
        keychain.reset();
        opener.join();

        // The queued save reached the store before teardown finished.
        QCOMPARE(store->items.value(kApiKey), QByteArray("sk-2"));
        // The read returns the value from before the save, so the two calls ran in the order they
        // were queued.
        QCOMPARE(QCoro::waitFor(std::move(reading)), MaybeText(QStringLiteral("sk-1")));
        QVERIFY(QCoro::waitFor(std::move(saving)));
    }

    // The desktop's keyring on the test session's bus, under this build's
    // service name, through the same calls the app makes.
    void realKeyringRoundTrip()
    {
        KeychainHelper desktop(std::make_shared<LibsecretStore>(QString::fromUtf8(BuildConfig::keychainService)));
        const QString account = QStringLiteral("tst_core_keychain_round_trip");

        // Removing first clears any entry left by an earlier run. Removing an absent item must
        // still succeed.
        QVERIFY(desktop.remove(account));
        QCOMPARE(desktop.read(account), MaybeText());
        QVERIFY(desktop.save(account, QStringLiteral("sk-première")));
        QCOMPARE(desktop.read(account), MaybeText(QStringLiteral("sk-première")));
        // A second save replaces the first value.
        QVERIFY(desktop.save(account, QStringLiteral("sk-2 ✓")));
        QCOMPARE(desktop.read(account), MaybeText(QStringLiteral("sk-2 ✓")));

        // Bytes another program left that are not UTF-8 read as nothing.
        LibsecretStore raw(QString::fromUtf8(BuildConfig::keychainService));
        // Written straight through the store, bypassing the helper's UTF-8 encoding.
        QVERIFY(raw.write(account, QByteArray("\xff\xfe")));
        QCOMPARE(desktop.read(account), MaybeText());

        QVERIFY(desktop.remove(account));
        QCOMPARE(desktop.read(account), MaybeText());
        // Removing an item that is already gone still reports success.
        QVERIFY(desktop.remove(account));
    }
};

TARNEL_TEST(TstKeychainHelper)
#include "tst_keychainhelper.moc"
