#include "platform/desktop/LibsecretStore.h"
#include "LockedKeyring.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs against the real keyring daemon of the test session's private D-Bus.
// The items use a service name of their own, so they never meet Tarnel's.
namespace {

const QString kService = QStringLiteral("com.merrow.tarnel.tests.platform");
const QString kAccount = QStringLiteral("platform_test_account");
const char kNoServiceChild[] = "TARNEL_SECRETS_NO_SERVICE_CHILD";
const char kLockedChild[] = "TARNEL_SECRETS_LOCKED_CHILD";

// Runs one test function of this class again in a child process with
// `environment`, through `wrapper` when given; true when it passed. A child
// that hangs (a keyring waiting for a password) is killed.
bool passesInChild(const char *function, const QProcessEnvironment &environment, QByteArray *output,
                   const QStringList &wrapper = {})
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("-class")
              << QStringLiteral("TstLibsecretStore") << QString::fromLatin1(function);
    child.start(arguments.takeFirst(), arguments);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        *output = "the child did not finish: " + child.readAll();
        return false;
    }
    *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output->contains(QByteArray("PASS   : TstLibsecretStore::") + function);
}

} // namespace

class TstLibsecretStore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        if (!qEnvironmentVariableIsSet(kNoServiceChild) && !qEnvironmentVariableIsSet(kLockedChild))
            LibsecretStore(kService).remove(kAccount);
    }

    void bytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("ascii") << QByteArray("sk-test-0123456789");
        QTest::newRow("non-ascii utf-8") << QStringLiteral("clé secrète ✓ 🔑").toUtf8();
        QTest::newRow("not utf-8, with a nul") << QByteArray("\xff\xfe\x00raw\xc3", 7);
        QTest::newRow("empty") << QByteArray();
    }

    void bytesRoundTrip()
    {
        QFETCH(QByteArray, value);
        LibsecretStore store(kService);
        QVERIFY(store.write(kAccount, value));
        QCOMPARE(store.read(kAccount), std::optional<QByteArray>(value));
    }

    void writeReplacesAndRemoveDeletes()
    {
        LibsecretStore store(kService);
        QCOMPARE(store.read(kAccount), std::nullopt);
        QCOMPARE(store.remove(kAccount), SecretStore::RemoveResult::NotFound);

        QVERIFY(store.write(kAccount, "first"));
        QVERIFY(store.write(kAccount, "second"));
        QCOMPARE(store.read(kAccount), std::optional<QByteArray>("second"));
        QCOMPARE(store.readItem(kAccount).status, SecretStore::ReadStatus::Found);

        QCOMPARE(store.remove(kAccount), SecretStore::RemoveResult::Removed);
        QCOMPARE(store.read(kAccount), std::nullopt);
        QCOMPARE(store.readItem(kAccount).status, SecretStore::ReadStatus::NotFound);
    }

    void itemsBelongToTheirService()
    {
        LibsecretStore store(kService);
        QVERIFY(store.write(kAccount, "mine"));
        LibsecretStore other(kService + QStringLiteral(".other"));
        QCOMPARE(other.read(kAccount), std::nullopt);
        QCOMPARE(other.remove(kAccount), SecretStore::RemoveResult::NotFound);
        QCOMPARE(store.read(kAccount), std::optional<QByteArray>("mine"));
    }

    // With no Secret Service on the bus nothing is kept anywhere else: reads
    // give nothing and writes fail. The D-Bus connection is made once per
    // process, so this runs in a child process whose bus address leads nowhere.
    void withoutSecretServiceNothingIsKept()
    {
        if (!qEnvironmentVariableIsSet(kNoServiceChild)) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kNoServiceChild), QStringLiteral("1"));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/tarnel-test-bus"));
            QByteArray output;
            QVERIFY2(passesInChild("withoutSecretServiceNothingIsKept", environment, &output), output.constData());
            return;
        }

        LibsecretStore store(kService);
        QVERIFY(!store.write(kAccount, "value"));
        QCOMPARE(store.read(kAccount), std::nullopt);
        QCOMPARE(store.remove(kAccount), SecretStore::RemoveResult::Failed);
        QCOMPARE(store.readItem(kAccount).status, SecretStore::ReadStatus::Unavailable);
    }

    // An item in a locked keyring is not "missing": the read says the store
    // is locked, so the user is not told to enter a key they already have.
    // The child runs on a bus and keyring of its own, locked through the
    // Secret Service's own call. Neither has a display, so the unlock request
    // fails at once instead of waiting for a password nobody types.
    void lockedKeyringReadsAsLocked()
    {
        if (!qEnvironmentVariableIsSet(kLockedChild)) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QDir(home.path()).mkdir(QStringLiteral("run"));
            QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kLockedChild), QStringLiteral("1"));
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "DBUS_SESSION_BUS_ADDRESS"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
            QByteArray output;
            QVERIFY2(passesInChild("lockedKeyringReadsAsLocked", environment, &output,
                                   {QStringLiteral("dbus-run-session"), QStringLiteral("--")}),
                     output.constData());
            return;
        }

        LockedKeyring keyring;
        keyring.start();
        if (QTest::currentTestFailed())
            return;

        LibsecretStore store(kService);
        QVERIFY(store.write(kAccount, "sk-locked"));
        QCOMPARE(store.readItem(kAccount).status, SecretStore::ReadStatus::Found);

        LockedKeyring::lock();
        if (QTest::currentTestFailed())
            return;

        const SecretStore::ReadResult result = store.readItem(kAccount);
        QCOMPARE(result.status, SecretStore::ReadStatus::Locked);
        QVERIFY(result.value.isEmpty());
        QCOMPARE(store.read(kAccount), std::nullopt);
        // An item that does not exist is still reported missing.
        QCOMPARE(store.readItem(kAccount + QStringLiteral(".other")).status, SecretStore::ReadStatus::NotFound);
    }
};

TARNEL_TEST(TstLibsecretStore)
#include "tst_libsecretstore.moc"
