#include "LibsecretStore.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// Runs against the real keyring daemon of the test session's private D-Bus.
// The items use a service name of their own, so they never meet Tarnel's.
namespace {

const QString kService = QStringLiteral("com.merrow.tarnel.tests.platform");
const QString kAccount = QStringLiteral("platform_test_account");
const char kNoServiceChild[] = "TARNEL_SECRETS_NO_SERVICE_CHILD";

} // namespace

class TstLibsecretStore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        if (!qEnvironmentVariableIsSet(kNoServiceChild))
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

        QCOMPARE(store.remove(kAccount), SecretStore::RemoveResult::Removed);
        QCOMPARE(store.read(kAccount), std::nullopt);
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
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kNoServiceChild), QStringLiteral("1"));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/tarnel-test-bus"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("-class"), QStringLiteral("TstLibsecretStore"),
                         QStringLiteral("withoutSecretServiceNothingIsKept")});
            QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : TstLibsecretStore::withoutSecretServiceNothingIsKept"),
                     output.constData());
            return;
        }

        LibsecretStore store(kService);
        QVERIFY(!store.write(kAccount, "value"));
        QCOMPARE(store.read(kAccount), std::nullopt);
        QCOMPARE(store.remove(kAccount), SecretStore::RemoveResult::Failed);
    }
};

TARNEL_TEST(TstLibsecretStore)
#include "tst_libsecretstore.moc"
