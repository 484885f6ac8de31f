/*
 * Checks the web fetch tool against a local FakeHttpServer. The cases cover turning HTML into
 * text, cutting long text, answers for statuses and encodings, redirects, refused addresses, body
 * size caps on plain, chunked and gzip bodies, and a limit on the whole read. The fetch helper
 * allows the server's own origin through WebFetchOptions, while the tests that call
 * runSystemWebFetch directly use default options, under which local addresses are refused. init
 * and cleanup set and then reset the interface language so transport errors come out in French.
 * isPublicAddress is tested on its own against address ranges.
 */
#include "FakeHttpServer.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"
#include "core/TextLanguage.h"
#include "tools/WebFetchTool.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

namespace {

using Response = FakeHttpServer::Response;
using SseEvent = FakeHttpServer::SseEvent;

// The path is built from the TARNEL_TEST_FIXTURES variable. A missing or unreadable file gives an
// empty array, which the caller checks for.
QByteArray webFixture(const QString &name)
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A chain of `hops` redirects, each answered after `delayMs`, ending on a page.
void slowRedirects(FakeHttpServer &server, int hops, int delayMs)
{
    // Hop n redirects to hop n+1, and the path after the last hop serves a page. With 8 hops at
    // 100 ms each, there are 9 delayed responses, at least 900 ms in all.
    for (int hop = 0; hop < hops; ++hop) {
        server.on(QStringLiteral("GET"), QStringLiteral("/hop%1").arg(hop),
                  Response::reply(302).withHeader("Location", "/hop" + QByteArray::number(hop + 1)).withDelay(delayMs));
    }
    server.on(QStringLiteral("GET"), QStringLiteral("/hop%1").arg(hops),
              Response::reply(200, "<p>fin</p>", "text/html").withDelay(delayMs));
}

} // namespace

class WebFetchTest : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

    // The fake server is local: only it may be read, through the test switch.
    QString fetch(FakeHttpServer &server, const QString &url, qint64 maxBodyBytes = WebFetchOptions::kMaxBodyBytes,
                  std::chrono::milliseconds timeout = WebFetchOptions::kTimeout)
    {
        // Options not set here keep their defaults.
        WebFetchOptions options;
        options.allowedLocalOrigins = {server.baseUrl()};
        options.maxBodyBytes = maxBodyBytes;
        options.timeout = timeout;
        return answerOf(runSystemWebFetch(QJsonObject{{QStringLiteral("url"), url}}, m_network, options));
    }

private slots:
    // The transport errors are said in the interface language.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    // Resetting to nullopt after each test keeps the French setting from reaching other test
    // classes.
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    void pageText_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("text");
        // Each tag becomes a blank and runs of blanks shrink to one, so the heading, the newlines
        // and the double space all end as single spaces.
        QTest::newRow("tags become blanks, blanks collapse")
            << QByteArray("<html><body><h1>Titre</h1>\n\n  <p>Un  <b>mot</b></p></body></html>") << "Titre Un mot";
        // Removed, not made blanks as other tags are.
        QTest::newRow("scripts and styles go with their text")
            << QByteArray("<script type=\"x\">var a = 1;</script>A<style>p{}</style>B<script>\nmore\n</script>")
            << "AB";
        // Only lowercase script tags take their text with them. In capitals the tag is stripped
        // like any other tag and becomes a blank, so its text stays: "alert(1) fin".
        QTest::newRow("tags in capitals are only tags")
            << QByteArray("<SCRIPT>alert(1)</SCRIPT>fin") << "alert(1) fin";
        // HTML entities are left as written, not decoded.
        QTest::newRow("entities stay") << QByteArray("<p>A &amp; B</p>") << "A &amp; B";
        // The non-breaking space, bytes C2 A0 in UTF-8, comes out as an ordinary space, and the
        // accented letters are kept.
        QTest::newRow("accents and non-breaking spaces")
            << QByteArray("<p>Été\xc2\xa0\xc3\xa0 Paris</p>") << QString::fromUtf8("Été à Paris");
    }

    void pageText()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, text);
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/page"), Response::reply(200, html, "text/html"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/page")).toString()), text);
        // The page must be requested with GET.
        QCOMPARE(server.lastRequest().method, QStringLiteral("GET"));
    }

    void longTextIsCutAtCharactersAsTheUserSeesThem()
    {
        // "é" written as e + a combining accent is one character of two code points.
        const QString accented = QStringLiteral("e\u0301");
        // 2999 letters of two code points each, plus "xyz", make 3002 characters as the user sees
        // them. The answer keeps the first 3000, ending on "x", so the cut never separates a
        // letter from its accent.
        const QString word = accented.repeated(2999) + QStringLiteral("xyz");
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/long"), Response::reply(200, word.toUtf8(), "text/html"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/long")).toString()), accented.repeated(2999) + QLatin1Char('x'));
    }

    void answers_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("answer");
        // Every non-200 status, 204 included, gives the same answer. A Latin-1 body is refused
        // even though its header declares that charset. A body with no text left after stripping,
        // or with no body at all, counts as empty.
        QTest::newRow("404") << Response::reply(404, "<p>absent</p>") << "Page inaccessible";
        QTest::newRow("500") << Response::reply(500) << "Page inaccessible";
        QTest::newRow("204") << Response::reply(204) << "Page inaccessible";
        QTest::newRow("Latin-1 with accents") << Response::reply(200, "<p>\xe9t\xe9</p>", "text/html; charset=iso-8859-1")
                                              << "Contenu illisible";
        QTest::newRow("only markup") << Response::reply(200, "<html><script>x</script></html>", "text/html")
                                     << "Page vide";
        QTest::newRow("empty body") << Response::reply(200, "") << "Page vide";
    }

    void answers()
    {
        QFETCH(Response, response);
        QFETCH(QString, answer);
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/p"), response);
        QCOMPARE(fetch(server, server.url(QStringLiteral("/p")).toString()), answer);
    }

    // A 301 to a page is followed to its text. A 302 that leads to a 204 ends as inaccessible, so
    // the last response decides the answer.
    void redirectsAreFollowed()
    {
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/old"),
                  Response::reply(301).withHeader("Location", "/new"));
        server.on(QStringLiteral("GET"), QStringLiteral("/new"), Response::reply(200, "<p>ici</p>", "text/html"));
        server.on(QStringLiteral("GET"), QStringLiteral("/gone"),
                  Response::reply(302).withHeader("Location", "/empty"));
        server.on(QStringLiteral("GET"), QStringLiteral("/empty"), Response::reply(204));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/old")).toString()), QStringLiteral("ici"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/gone")).toString()), QStringLiteral("Page inaccessible"));
    }

    // Each row is a redirect target, with %1 replaced in the test by the fake server's own port.
    void redirectsToThisMachineOrAnotherSchemeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("location");
        // localhost is a name: it is refused once resolved to loopback.
        QTest::newRow("localhost by name") << QByteArray("http://localhost:%1/secret");
        QTest::newRow("another loopback port") << QByteArray("http://127.0.0.1:1/secret");
        QTest::newRow("IPv6 loopback") << QByteArray("http://[::1]:%1/secret");
        QTest::newRow("private network") << QByteArray("http://192.168.1.1/admin");
        QTest::newRow("link-local metadata") << QByteArray("http://169.254.169.254/latest/meta-data");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
    }

    void redirectsToThisMachineOrAnotherSchemeAreRefused()
    {
        QFETCH(QByteArray, location);
        FakeHttpServer server;
        location.replace("%1", QByteArray::number(server.port()));
        server.on(QStringLiteral("GET"), QStringLiteral("/jump"), Response::reply(302).withHeader("Location", location));
        server.on(QStringLiteral("GET"), QStringLiteral("/secret"), Response::reply(200, "secret"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/jump")).toString()), QStringLiteral("Page inaccessible"));
        // A single request means the redirect was refused before its target was asked for, even
        // where the target is the same fake server reached by another name or on a different port.
        QCOMPARE(server.requestCount(), 1);
    }

    void localAddressesAreRefusedWithoutTheSwitch()
    {
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/p"), Response::reply(200, "secret"));
        // With default options, both the server's own URL and localhost on its port are refused.
        for (const QString &url : {server.url(QStringLiteral("/p")).toString(),
                                   QStringLiteral("http://localhost:%1/p").arg(server.port())}) {
            QCOMPARE(answerOf(runSystemWebFetch(QJsonObject{{QStringLiteral("url"), url}}, m_network)),
                     QStringLiteral("Page inaccessible"));
        }
        // No connection reaches the server, so the refusal happens before any request.
        QCOMPARE(server.requestCount(), 0);
    }

    void bodiesPastTheCapAreNotRead_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("announced length") << true;
        QTest::newRow("chunked, no length") << false;
    }

    void bodiesPastTheCapAreNotRead()
    {
        QFETCH(bool, withLength);
        // 64 KB against a 1024-byte cap is refused whether the length is announced or not. The
        // same 64 KB under a cap equal to its size is read, and its text is cut to 3000
        // characters.
        const QByteArray big(64 * 1024, 'a');
        FakeHttpServer server;
        // Without a length the body arrives in chunks and is cut off as it comes.
        const Response response = withLength
            ? Response::reply(200, big, "text/html")
            : Response::eventStream({FakeHttpServer::SseEvent::raw(big), FakeHttpServer::SseEvent::raw(big)})
                  .withHeader("Content-Type", "text/html");
        server.on(QStringLiteral("GET"), QStringLiteral("/big"), response);
        server.on(QStringLiteral("GET"), QStringLiteral("/fits"), Response::reply(200, big, "text/html"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/big")).toString(), 1024), QStringLiteral("Page trop volumineuse"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/fits")).toString(), big.size()).size(), 3000);
    }

    // A body is capped as it unfolds, not as it travels: a few compressed
    // bytes may stand for megabytes of page.
    void compressedBodiesPastTheCap_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("maxBodyBytes");
        // The bomb fixture is refused under the default cap. The words fixture is refused under a
        // 4 KB cap but reads normally under the default cap.
        QTest::newRow("16 MB of one letter, refused while it unfolds")
            << QStringLiteral("bomb.html.gz") << WebFetchOptions::kMaxBodyBytes;
        QTest::newRow("64 KB of words in 110 bytes, cap of 4 KB") << QStringLiteral("words.html.gz") << qint64(4096);
    }

    void compressedBodiesPastTheCap()
    {
        QFETCH(QString, fixture);
        QFETCH(qint64, maxBodyBytes);
        const QByteArray compressed = webFixture(fixture);
        // An empty array means the fixture could not be read; the test fails here rather than
        // serve an empty body.
        QVERIFY(!compressed.isEmpty());
        FakeHttpServer server;
        server.on(QStringLiteral("GET"), QStringLiteral("/z"),
                  Response::reply(200, compressed, "text/html").withHeader("Content-Encoding", "gzip"));
        QCOMPARE(fetch(server, server.url(QStringLiteral("/z")).toString(), maxBodyBytes),
                 QStringLiteral("Page trop volumineuse"));
        // Under the cap, the same body reads as a page.
        if (fixture == QLatin1String("words.html.gz"))
            QVERIFY(fetch(server, server.url(QStringLiteral("/z")).toString()).startsWith(QLatin1String("mot mot ")));
    }

    // The limit holds for the whole read, not for each silence: neither a
    // page trickling a byte at a time nor a chain of slow redirects
    // outlasts it.
    void slowPagesEndAtTheLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a byte every 50 ms for 2 s") << QStringLiteral("/trickle");
        QTest::newRow("eight redirects, 100 ms each") << QStringLiteral("/hop0");
    }

    void slowPagesEndAtTheLimit()
    {
        QFETCH(QString, path);
        FakeHttpServer server;
        QList<SseEvent> bytes;
        // 40 single bytes at 50 ms each take about 2 s, and the redirect chain takes at least 900
        // ms, so both outlast the 300 ms limit set below.
        for (int i = 0; i < 40; ++i)
            bytes << SseEvent::raw("x", 50);
        server.on(QStringLiteral("GET"), QStringLiteral("/trickle"),
                  Response::eventStream(bytes).withHeader("Content-Type", "text/html"));
        slowRedirects(server, 8, 100);
        // The timeout comes back as the transport error, in French.
        QCOMPARE(fetch(server, server.url(path).toString(), WebFetchOptions::kMaxBodyBytes, std::chrono::milliseconds(300)),
                 QStringLiteral("Erreur: La requête a expiré."));
    }

    void addressesThatAreNotRead_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("answer");
        // "current" in any case, or an empty url, asks for the active tab, which this tool answers
        // it cannot read. Other schemes, and addresses without a scheme, are invalid.
        QTest::newRow("current") << "current" << "Impossible de lire l'onglet Safari actif";
        QTest::newRow("CURRENT") << "CURRENT" << "Impossible de lire l'onglet Safari actif";
        QTest::newRow("empty") << "" << "Impossible de lire l'onglet Safari actif";
        QTest::newRow("ftp") << "ftp://example.org/f" << "URL invalide";
        QTest::newRow("no scheme") << "example.org" << "URL invalide";
        QTest::newRow("data") << "data:text/html,<p>x</p>" << "URL invalide";
    }

    void addressesThatAreNotRead()
    {
        QFETCH(QString, url);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(runSystemWebFetch(QJsonObject{{QStringLiteral("url"), url}}, m_network)), answer);
    }

    void noUrlReadsTheCurrentTab()
    {
        // An object with no url key answers the same as an empty url.
        QCOMPARE(answerOf(runSystemWebFetch(QJsonObject{}, m_network)),
                 QStringLiteral("Impossible de lire l'onglet Safari actif"));
    }

    void unknownHostIsATransportError()
    {
        // The .invalid top-level domain is reserved and never resolves, so this case gives a
        // lookup failure whatever network is present.
        const QString answer =
            answerOf(runSystemWebFetch(QJsonObject{{QStringLiteral("url"), QStringLiteral("http://tarnel-test.invalid/")}},
                                       m_network));
        // Only the prefix and a non-empty message after it are checked.
        QVERIFY2(answer.startsWith(QLatin1String("Erreur: ")) && answer.size() > 8, qPrintable(answer));
    }

    void publicAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("public v4") << "93.184.216.34" << true;
        QTest::newRow("public v6") << "2606:2800:220:1:248:1893:25c8:1946" << true;
        QTest::newRow("172.32 is public") << "172.32.0.1" << true;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("loopback range") << "127.8.9.10" << false;
        QTest::newRow("v6 loopback") << "::1" << false;
        // An IPv4-mapped IPv6 address is judged by the IPv4 address it carries.
        QTest::newRow("v4-mapped loopback") << "::ffff:127.0.0.1" << false;
        QTest::newRow("v4-mapped private") << "::ffff:10.1.2.3" << false;
        QTest::newRow("10/8") << "10.0.0.1" << false;
        QTest::newRow("172.16/12") << "172.31.255.255" << false;
        QTest::newRow("192.168/16") << "192.168.0.10" << false;
        QTest::newRow("carrier-grade NAT") << "100.64.0.1" << false;
        QTest::newRow("link-local v4") << "169.254.169.254" << false;
        QTest::newRow("link-local v6") << "fe80::1" << false;
        QTest::newRow("unique local v6") << "fd00::1" << false;
        QTest::newRow("unspecified") << "0.0.0.0" << false;
        // All of 0/8 is refused, not only 0.0.0.0.
        QTest::newRow("this network") << "0.1.2.3" << false;
        QTest::newRow("v6 unspecified") << "::" << false;
        QTest::newRow("multicast") << "224.0.0.1" << false;
        // Multicast and broadcast are refused as well as private ranges.
        QTest::newRow("broadcast") << "255.255.255.255" << false;
    }

    void publicAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        QCOMPARE(isPublicAddress(QHostAddress(address)), isPublic);
    }
};

TARNEL_TEST(WebFetchTest)

#include "tst_webfetch.moc"
