/*
 * Drives handleCallback on the shared Notion, Spotify and Google OAuth states with the code
 * exchange replaced by a recorder. init() puts each shared state back to a pending authorisation
 * with no error, and installs a lambda that logs "service:code". Each row then checks only which
 * code the query yields, what error is set, and that the exchange runs after the callback returns.
 * The states are process-wide singletons, so without that reset one row's flags would carry into
 * the next.
 */
#include "GoogleOAuth.h"
#include "NotionOAuth.h"
#include "SpotifyOAuth.h"
#include "TestRegistry.h"

#include <QTest>

namespace {

// Maps a service name to its shared state. Any name other than notion or spotify falls through to
// Google.
OAuthState &state(const QString &service)
{
    if (service == QLatin1String("notion"))
        return NotionOAuth::shared();
    if (service == QLatin1String("spotify"))
        return SpotifyOAuth::shared();
    return GoogleOAuth::shared();
}

// Routes the URL to the matching shared state's handleCallback, using the same fallback to Google
// as state().
void handleCallback(const QString &service, const QUrl &url)
{
    if (service == QLatin1String("notion"))
        NotionOAuth::shared().handleCallback(url);
    else if (service == QLatin1String("spotify"))
        SpotifyOAuth::shared().handleCallback(url);
    else
        GoogleOAuth::shared().handleCallback(url);
}

// The error each service sets when the query holds no usable code.
const QString kMissing = QStringLiteral("Code d'autorisation manquant");

} // namespace

class TstOAuthCallbacks : public QObject
{
    Q_OBJECT

    QStringList m_exchanged; // "service:code" for every exchange started

private slots:
    // Each test starts from a pending authorisation with no error.
    void init()
    {
        m_exchanged.clear();
        for (const QString &service : {QStringLiteral("notion"), QStringLiteral("spotify"), QStringLiteral("google")}) {
            OAuthState &s = state(service);
            s.setConnected(false);
            s.setAuthorizing(true);
            s.setError(QString());
            // The recorder replaces the real exchange and never touches the state. That is why
            // callbackQuery still sees isAuthorizing() true after a code was taken.
            s.setCodeExchange([this, service](const QString &code, const QUrl &) {
                m_exchanged << service + QLatin1Char(':') + code;
            });
        }
    }

    // A null expected column means "none", which keeps a missing exchange apart from the empty
    // code that row "empty code is a code" expects. "+" is kept literally rather than read as a
    // space. Only the first code item counts, so "?code&code=abc" is missing even though a later
    // item has a value.
    void callbackQuery_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("exchangedCode"); // null: no exchange
        QTest::addColumn<QString>("error"); // null: no error

        const QString none;
        for (const QString &service : {QStringLiteral("notion"), QStringLiteral("spotify"), QStringLiteral("google")}) {
            const QString base = QStringLiteral("tarnel://") + service;
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(service + QLatin1String(": ") + QLatin1String(name))) << service;
            };
            row("code") << base + QStringLiteral("?code=abc") << QStringLiteral("abc") << none;
            row("percent-encoded code") << base + QStringLiteral("?code=a%2Fb%3D%20c") << QStringLiteral("a/b= c") << none;
            row("plus is kept") << base + QStringLiteral("?code=a+b") << QStringLiteral("a+b") << none;
            row("first code wins") << base + QStringLiteral("?state=s&code=one&code=two") << QStringLiteral("one") << none;
            row("empty code is a code") << base + QStringLiteral("?code=") << QStringLiteral("") << none;
            row("no query") << base << none << kMissing;
            row("error only") << base + QStringLiteral("?error=access_denied") << none << kMissing;
            row("code without value") << base + QStringLiteral("?code") << none << kMissing;
            row("first code item has no value") << base + QStringLiteral("?code&code=abc") << none << kMissing;
        }
        // Notion reports a refusal even when a code came with it; the others
        // do not read the error item.
        QTest::newRow("notion: code and error") << QStringLiteral("notion")
            << QStringLiteral("tarnel://notion?code=abc&error=access_denied") << QString()
            << QStringLiteral("Notion: access_denied");
        QTest::newRow("notion: error before code") << QStringLiteral("notion")
            << QStringLiteral("tarnel://notion?error=x%20y&code=abc") << QString() << QStringLiteral("Notion: x y");
        QTest::newRow("notion: empty error value") << QStringLiteral("notion")
            << QStringLiteral("tarnel://notion?code=abc&error=") << QString() << QStringLiteral("Notion: ");
        QTest::newRow("spotify: code and error") << QStringLiteral("spotify")
            << QStringLiteral("tarnel://spotify?code=abc&error=access_denied") << QStringLiteral("abc") << QString();
        QTest::newRow("google: code and error") << QStringLiteral("google")
            << QStringLiteral("tarnel://google?code=abc&error=access_denied") << QStringLiteral("abc") << QString();
    }

    void callbackQuery()
    {
        QFETCH(QString, service);
        QFETCH(QString, url);
        QFETCH(QString, exchangedCode);
        QFETCH(QString, error);

        // URL-encoded escapes such as %2F arrive in the QUrl and are decoded by the handler, as
        // the percent-encoded row expects.
        handleCallback(service, QUrl(url));
        // The exchange runs later: the callback returns first.
        QVERIFY(m_exchanged.isEmpty());
        // The exchange is queued; processing events lets it run before the checks.
        QCoreApplication::processEvents();

        // isNull() rather than isEmpty(), so a row that expects an empty code still takes the
        // exchange branch.
        if (exchangedCode.isNull()) {
            QVERIFY(m_exchanged.isEmpty());
            QCOMPARE(state(service).error(), error);
            QVERIFY(!state(service).isAuthorizing());
        } else {
            QCOMPARE(m_exchanged, QStringList{service + QLatin1Char(':') + exchangedCode});
            // The exchange settles the state; the callback leaves it alone.
            QVERIFY(state(service).error().isNull());
            QVERIFY(state(service).isAuthorizing());
        }
    }

    void connectedServiceIgnoresCallbacks_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("url");
        QTest::newRow("notion, fresh code") << QStringLiteral("notion") << QStringLiteral("tarnel://notion?code=new");
        QTest::newRow("notion, refusal") << QStringLiteral("notion") << QStringLiteral("tarnel://notion?code=x&error=y");
        QTest::newRow("spotify, fresh code") << QStringLiteral("spotify") << QStringLiteral("tarnel://spotify?code=new");
        QTest::newRow("google, no code") << QStringLiteral("google") << QStringLiteral("tarnel://google");
    }

    void connectedServiceIgnoresCallbacks()
    {
        QFETCH(QString, service);
        QFETCH(QString, url);
        OAuthState &s = state(service);
        // A connected service with an old error: the callback must leave the error, the connected
        // flag and the authorising flag from init() unchanged.
        s.setConnected(true);
        s.setError(QStringLiteral("earlier"));

        handleCallback(service, QUrl(url));
        QCoreApplication::processEvents();

        QVERIFY(m_exchanged.isEmpty());
        QCOMPARE(s.error(), QStringLiteral("earlier"));
        QVERIFY(s.isAuthorizing());
        QVERIFY(s.isConnected());
    }
};

TARNEL_TEST(TstOAuthCallbacks)
#include "tst_oauthcallbacks.moc"
