/*
 * Checks two lookups driven by process environment variables. Endpoints::url builds a service URL
 * from an override variable when that variable holds a usable URL, and from the built-in default
 * host otherwise. BuildSecrets::backendBearerToken prefers the environment to a value stored in
 * UserDefaults. Each test unsets the variables it touched before returning, so later tests start
 * with a clean environment.
 */
#include "core/BuildSecrets.h"
#include "core/Endpoints.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

class TstEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void overrides_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // An empty value makes the test unset the variable, so this row checks the built-in
        // default host.
        QTest::newRow("unset") << QString() << QStringLiteral("https://api.openai.com/v1/audio/transcriptions");
        QTest::newRow("local fake") << QStringLiteral("http://127.0.0.1:8123")
                                    << QStringLiteral("http://127.0.0.1:8123/v1/audio/transcriptions");
        // The override's path and trailing slash are discarded. Only the scheme, host and port are
        // kept before the requested path is appended.
        QTest::newRow("path dropped") << QStringLiteral("http://127.0.0.1:8123/ignored/")
                                      << QStringLiteral("http://127.0.0.1:8123/v1/audio/transcriptions");
        // A string that is not a URL is ignored, and the default host is used instead.
        QTest::newRow("not a URL") << QStringLiteral("nonsense")
                                   << QStringLiteral("https://api.openai.com/v1/audio/transcriptions");
    }

    void overrides()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QByteArray name = Endpoints::overrideVariable(Endpoints::Service::OpenAI).toLatin1();
        // Fails as soon as the variable's name changes, since every row sets the variable by this
        // exact name.
        QCOMPARE(name, QByteArray("TARNEL_OPENAI_URL"));
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value.toUtf8());
        QCOMPARE(Endpoints::url(Endpoints::Service::OpenAI, QStringLiteral("/v1/audio/transcriptions")).toString(),
                 expected);
        qunsetenv(name.constData());
    }

    void backendSecretsComeFromEnvironmentThenDefaults()
    {
        qunsetenv(BuildSecrets::backendTokenName);
        QTemporaryDir folder;
        UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
        // With neither the environment nor the settings holding a token, the result is an empty
        // string.
        QCOMPARE(BuildSecrets::backendBearerToken(settings), QString());

        settings.setValue(QString::fromLatin1(BuildSecrets::backendTokenName), QStringLiteral("from-defaults"));
        QCOMPARE(BuildSecrets::backendBearerToken(settings), QStringLiteral("from-defaults"));

        qputenv(BuildSecrets::backendTokenName, "from-env");
        // The environment value wins even though the settings still hold one.
        QCOMPARE(BuildSecrets::backendBearerToken(settings), QStringLiteral("from-env"));

        qunsetenv(BuildSecrets::backendTokenName);
    }
};

TARNEL_TEST(TstEndpoints)
#include "tst_endpoints.moc"
