/*
 * Tests the GoogleAPI client's Gmail, Drive and Docs calls, and the GoogleTools runners that
 * format their answers, against GoogleFixture's fake server. Local helpers build Gmail message
 * JSON with headers and decode the base64url draft Gmail would receive. They also split the
 * draft's header block into lines and turn encoded-word subjects back into text. Each test
 * registers answers per path, awaits one call, and checks both the text returned and the exact
 * requests sent: paths, query values, headers and counts. The cases cover message listing with
 * per-message header fetches, encoding of search words, draft composition, Drive file-type
 * filters, recent files, and document reading through Docs with a Drive download fallback.
 */
#include "AwaitTask.h"
#include "GoogleFixture.h"
#include "integrations/google/GoogleTools.h"
#include "TestRegistry.h"

#include <QTest>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

const QString kMessages = QStringLiteral("/gmail/v1/users/me/messages");
const QString kFiles = QStringLiteral("/drive/v3/files");

// Builds {"payload":{"headers":[{name,value}...]}}, in the given order and duplicates included; a
// null snippet leaves the key out, while an empty one would insert it.
QJsonObject message(const QList<QPair<QString, QString>> &headers, const QString &snippet = QString())
{
    QJsonArray list;
    for (const auto &header : headers)
        list.append(QJsonObject{{"name", header.first}, {"value", header.second}});
    QJsonObject object{{"payload", QJsonObject{{"headers", list}}}};
    if (!snippet.isNull())
        object.insert("snippet", snippet);
    return object;
}

// The draft message as Gmail would read it back.
QByteArray decodedRaw(const FakeHttpServer::Request &request)
{
    // The draft travels as message.raw inside the posted JSON body.
    const QString raw = request.json().object().value("message").toObject().value("raw").toString();
    // Uses the URL-safe alphabet, matching the draft test's check that raw holds no '+', '/' or
    // '='.
    return QByteArray::fromBase64(raw.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
}

QList<QByteArray> headerLines(const QByteArray &message)
{
    // Cuts just after the '\r' of the blank separator, so each split line keeps its '\r'; for
    // example "To: x\r\nSubject: y\r\n\r\nb" gives "To: x\r" and "Subject: y\r". With no
    // separator, indexOf gives -1 and the result is one empty line, which fails the '\r' check.
    return message.left(message.indexOf("\r\n\r\n") + 1).split('\n');
}

// Decodes "=?UTF-8?B?...?=" words (folded or not) back to text.
QString decodeWords(QByteArray value)
{
    // Unfolding turns each CRLF-plus-space into one space, so folded words end up separated by
    // spaces.
    value.replace("\r\n ", " ");
    // An ASCII subject is sent as plain text and returned unchanged.
    if (!value.startsWith("=?UTF-8?B?"))
        return QString::fromUtf8(value);
    QByteArray bytes;
    for (const QByteArray &word : value.split(' ')) {
        // Each word must be a complete encoded word of at most 75 characters; otherwise a marker
        // text is returned so the comparison fails visibly.
        if (!word.startsWith("=?UTF-8?B?") || !word.endsWith("?=") || word.size() > 75)
            return QStringLiteral("<bad word: %1>").arg(QString::fromLatin1(word));
        // mid(10, size - 12) drops the 10-character prefix and the 2-character "?=". The bytes are
        // joined before UTF-8 decoding, so a character split across two words still decodes.
        bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

} // namespace

class TstGoogleWorkspace : public QObject
{
    Q_OBJECT

    std::optional<ParisTime> m_paris;

private slots:
    // Runs once before all slots, and the reset runs once after them all.
    void initTestCase() { m_paris.emplace(); }
    void cleanupTestCase() { m_paris.reset(); }

    // Each listed message is fetched for its headers, in order; entries
    // without an id are skipped but keep their numbers.
    void listMessages()
    {
        // Four entries come back but maxResults is 3, so m4 is never fetched. The id-less second
        // entry is skipped but keeps number 2, which is why m3 is listed as 3, for three requests
        // in all.
        GoogleFixture fixture;
        fixture.server.on("GET", kMessages, Response::json(QJsonObject{
            {"messages", QJsonArray{QJsonObject{{"id", "m1"}}, QJsonObject{{"threadId", "t"}}, QJsonObject{{"id", "m3"}},
                                    QJsonObject{{"id", "m4"}}}}}));
        // Subject appears twice; the output shows the first one.
        fixture.server.on("GET", kMessages + "/m1",
                          Response::json(message({{"Date", "Mon, 13 Jan 2025"}, {"From", "Ada <ada@example.org>"},
                                                  {"Subject", "Compte rendu"}, {"Subject", "second"}})));
        // A lowercase "from" is not matched, so m3 shows "(sans objet)", "?" as sender and an
        // empty date.
        fixture.server.on("GET", kMessages + "/m3", Response::json(message({{"from", "lower@example.org"}})));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api().listMessages(QStringLiteral("from:ada is:unread"), 2 + 1));
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, QStringLiteral("1. Compte rendu — Ada <ada@example.org> [Mon, 13 Jan 2025] [id:m1]\n"
                                                "3. (sans objet) — ? [] [id:m3]"));
        const QList<FakeHttpServer::Request> requests = fixture.server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).query().queryItemValue("maxResults"), QStringLiteral("3"));
        QCOMPARE(requests.at(0).query().queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("from:ada is:unread"));
        // The header fetch asks for metadata only, naming From, Subject and Date in that order.
        QCOMPARE(requests.at(1).path, kMessages + QStringLiteral("/m1?format=metadata&metadataHeaders=From"
                                                                 "&metadataHeaders=Subject&metadataHeaders=Date"));
        // pathOnly drops the query, so this checks only that m3 was fetched.
        QCOMPARE(requests.at(2).pathOnly(), kMessages + QStringLiteral("/m3"));
    }

    void listMessagesEdges_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("maxResults");
        QTest::addColumn<QString>("expected");
        // A missing messages member and an empty array both say "Aucun email". Asking for 0, or
        // getting only a non-string id, yields an empty text. None of these fetch any message.
        QTest::newRow("no messages member") << QJsonObject{{"resultSizeEstimate", 0}} << 5 << QStringLiteral("Aucun email");
        QTest::newRow("empty") << QJsonObject{{"messages", QJsonArray()}} << 5 << QStringLiteral("Aucun email");
        QTest::newRow("none asked") << QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", "m1"}}}}} << 0 << QString("");
        QTest::newRow("all without id") << QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", 1}}}}} << 5 << QString("");
    }

    void listMessagesEdges()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, maxResults);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        fixture.server.on("GET", kMessages, Response::json(answer));
        const TaskOutcome<QString> outcome = awaitTask(fixture.api().listMessages(QString(), maxResults));
        QCOMPARE(*outcome.value, expected);
        QCOMPARE(fixture.server.requestCount(), 1);
    }

    // A failing header fetch ends the whole list with its error.
    void listMessagesFailure()
    {
        // m2 answers 500, so m3 is never fetched: three requests for the list, m1 and m2.
        GoogleFixture fixture;
        fixture.server.on("GET", kMessages,
                          Response::json(QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", "m1"}}, QJsonObject{{"id", "m2"}},
                                                                             QJsonObject{{"id", "m3"}}}}}));
        fixture.server.on("GET", kMessages + "/m1", Response::json(message({{"Subject", "ok"}})));
        fixture.server.on("GET", kMessages + "/m2", Response::reply(500, "backend error"));
        const TaskOutcome<QString> outcome = awaitTask(fixture.api().listMessages(QString(), 5));
        // The error carries the failing fetch's status and body, and the headers already fetched
        // are dropped.
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Google erreur 500: backend error"));
        QCOMPARE(fixture.server.requestCount(), 3);
    }

    // Search words are one query value, whatever they hold.
    void queryValuesEncoded_data()
    {
        // Each row holds characters that could split or end a query if sent raw: &, =, #, +, % and
        // quotes.
        QTest::addColumn<QString>("words");
        QTest::newRow("parameters") << QStringLiteral("a&maxResults=500&q=x");
        QTest::newRow("fragment and plus") << QStringLiteral("c++ #tag 50%");
        QTest::newRow("accents and quotes") << QStringLiteral("l'été \"réunion\"");
    }

    void queryValuesEncoded()
    {
        QFETCH(QString, words);
        GoogleFixture fixture;
        fixture.server.on("GET", kMessages, Response::json(QJsonObject()));
        fixture.server.on("GET", kFiles, Response::json(QJsonObject()));
        awaitTask(fixture.api().listMessages(words, 5));
        awaitTask(fixture.api().searchFiles(words, std::nullopt, 10));

        const FakeHttpServer::Request gmail = fixture.server.requests().at(0);
        // Exactly two items, so the "&maxResults=500" inside the words did not become a parameter,
        // and maxResults stays 5.
        QCOMPARE(gmail.query().queryItems().size(), 2);
        QCOMPARE(gmail.query().queryItemValue("maxResults"), QStringLiteral("5"));
        QCOMPARE(gmail.query().queryItemValue("q", QUrl::FullyDecoded), words);
        const FakeHttpServer::Request drive = fixture.server.requests().at(1);
        // Drive sends q, pageSize, fields and orderBy; the words must only appear inside q.
        QCOMPARE(drive.query().queryItems().size(), 4);
        QCOMPARE(drive.query().queryItemValue("pageSize"), QStringLiteral("10"));
        // The expected value reuses driveQueryValue; searchTypes pins its output for a quote and a
        // backslash.
        QCOMPARE(drive.query().queryItemValue("q", QUrl::FullyDecoded),
                 QStringLiteral("name contains '") + GoogleAPI::driveQueryValue(words) + QStringLiteral("' and trashed=false"));
    }

    void readMessage_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << message({{"Subject", "Facture"}, {"From", "Compta <c@example.org>"}}, "Voici la facture")
                              << QStringLiteral("De: Compta <c@example.org>\nObjet: Facture\n\nVoici la facture");
        // An empty answer still renders the layout, with "?" as the sender and an empty subject
        // and body.
        QTest::newRow("empty") << QJsonObject() << QStringLiteral("De: ?\nObjet: \n\n");
    }

    void readMessage()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        fixture.server.on("GET", kMessages + "/abc", Response::json(answer));
        const TaskOutcome<QString> outcome =
            awaitTask(GoogleTools::runGmailReadMessage(QJsonObject{{"message_id", "abc"}}, fixture.api()));
        QCOMPARE(*outcome.value, expected);
        // A single read asks for format=full, unlike the metadata fetch used when listing.
        QCOMPARE(fixture.server.lastRequest().path, kMessages + QStringLiteral("/abc?format=full"));
    }

    // The raw message Gmail receives, decoded: one line per header, the
    // subject in encoded words when it is not ASCII, nothing a value could
    // add.
    void draft_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("body");

        // Ends in '\r' because headerLines keeps each line's carriage return.
        const QByteArray type = "Content-Type: text/plain; charset=utf-8\r";
        QTest::newRow("plain, no cc")
            << QJsonObject{{"to", "bob@example.org"}, {"subject", "Hello"}, {"body", "Hi Bob,\nsee you."}}
            << QList<QByteArray>{"To: bob@example.org\r", "Subject: Hello\r", type} << QStringLiteral("Hello")
            << QByteArray("Hi Bob,\nsee you.");
        // A cc key that is present but empty still produces a "Cc: " header.
        QTest::newRow("empty cc is a header")
            << QJsonObject{{"to", "bob@example.org"}, {"subject", "x"}, {"body", "é"}, {"cc", ""}}
            << QList<QByteArray>{"To: bob@example.org\r", "Cc: \r", "Subject: x\r", type} << QStringLiteral("x")
            << QByteArray("é");
        // A non-ASCII subject becomes one encoded word; an empty body leaves nothing after the
        // separator.
        QTest::newRow("accented subject")
            << QJsonObject{{"to", "bob@example.org"}, {"subject", "Réunion de l'équipe"}, {"body", ""}}
            << QList<QByteArray>{"To: bob@example.org\r", "Subject: =?UTF-8?B?UsOpdW5pb24gZGUgbCfDqXF1aXBl?=\r", type}
            << QStringLiteral("Réunion de l'équipe") << QByteArray();
        const QString longSubject = QStringLiteral("Compte rendu détaillé de la réunion trimestrielle 🎉 avec toutes les équipes");
        // No exact lines are given: the subject is long enough to fold, and only its unfolded
        // decoding is compared.
        QTest::newRow("long subject folds")
            << QJsonObject{{"to", "bob@example.org"}, {"subject", longSubject}, {"body", "ok"}} << QList<QByteArray>()
            << longSubject << QByteArray("ok");
        // CR and LF are removed from to, cc and subject, so each value stays on its own header
        // line; the body is after the separator and keeps its text.
        QTest::newRow("line breaks cannot add headers")
            << QJsonObject{{"to", "bob@example.org\r\nBcc: eve@example.org"}, {"subject", "Hi\nBcc: eve@example.org"},
                           {"cc", "carol@example.org\rX-Evil: 1"}, {"body", "Bcc: in the body stays"}}
            << QList<QByteArray>{"To: bob@example.orgBcc: eve@example.org\r", "Cc: carol@example.orgX-Evil: 1\r",
                                 "Subject: HiBcc: eve@example.org\r", type}
            << QStringLiteral("HiBcc: eve@example.org") << QByteArray("Bcc: in the body stays");
    }

    void draft()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QString, subject);
        QFETCH(QByteArray, body);
        GoogleFixture fixture;
        fixture.server.on("POST", "/gmail/v1/users/me/drafts", Response::json(QJsonObject{{"id", "d1"}}));

        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runGmailDraft(args, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        // The confirmation echoes the "to" argument as given, line breaks included, while the
        // header has them removed.
        QCOMPARE(*outcome.value, QStringLiteral("Brouillon cree pour ") + args.value("to").toString()
                                     + QStringLiteral(" — ouvre Gmail pour l'envoyer"));

        const QString raw = fixture.server.lastRequest().json().object().value("message").toObject().value("raw").toString();
        // The raw payload uses base64url without padding.
        QVERIFY(!raw.contains('=') && !raw.contains('+') && !raw.contains('/'));
        const QByteArray sent = decodedRaw(fixture.server.lastRequest());
        QVERIFY(sent.contains("\r\n\r\n"));
        // The body is everything after the first blank line, byte for byte.
        QCOMPARE(sent.mid(sent.indexOf("\r\n\r\n") + 4), body);

        // Every header line is a header of ours or a folded continuation.
        QByteArray subjectValue;
        // Tracks whether the last header was Subject, so a line starting with a space is joined to
        // its value.
        bool inSubject = false;
        const QList<QByteArray> lines = headerLines(sent);
        for (const QByteArray &line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            if (line.startsWith(' ') && inSubject) {
                // The continuation is joined back with CRLF, so decodeWords unfolds it just as it
                // unfolds a header.
                subjectValue += "\r\n" + line.chopped(1);
                continue;
            }
            inSubject = line.startsWith("Subject: ");
            if (inSubject)
                subjectValue = line.mid(9).chopped(1);
            // Any other header line fails the test and is named in the message.
            QVERIFY2(line.startsWith("To: ") || line.startsWith("Cc: ") || inSubject || line.startsWith("Content-Type: "),
                     line.constData());
        }
        QCOMPARE(decodeWords(subjectValue), subject);
        // Exact header lines are compared only when the row supplies them.
        if (!headers.isEmpty())
            QCOMPARE(lines, headers);
    }

    void searchTypes_data()
    {
        // Five lowercase words map to MIME types; matching is case-sensitive, and unknown words,
        // absence or a number add no restriction.
        QTest::addColumn<QJsonValue>("fileType");
        QTest::addColumn<QString>("restriction");
        QTest::newRow("document") << QJsonValue("document") << " and mimeType='application/vnd.google-apps.document'";
        QTest::newRow("spreadsheet") << QJsonValue("spreadsheet") << " and mimeType='application/vnd.google-apps.spreadsheet'";
        QTest::newRow("presentation") << QJsonValue("presentation") << " and mimeType='application/vnd.google-apps.presentation'";
        QTest::newRow("pdf") << QJsonValue("pdf") << " and mimeType='application/pdf'";
        QTest::newRow("folder") << QJsonValue("folder") << " and mimeType='application/vnd.google-apps.folder'";
        QTest::newRow("capital letter") << QJsonValue("Document") << "";
        QTest::newRow("unknown word") << QJsonValue("image") << "";
        QTest::newRow("absent") << QJsonValue() << "";
        QTest::newRow("not a text") << QJsonValue(3) << "";
    }

    void searchTypes()
    {
        QFETCH(QJsonValue, fileType);
        QFETCH(QString, restriction);
        GoogleFixture fixture;
        // Native Google types show as a short word, for example "spreadsheet". Other types show
        // their full MIME type, a missing id shows as empty, and a missing name shows as "?".
        fixture.server.on("GET", kFiles, Response::json(QJsonObject{{"files", QJsonArray{
            QJsonObject{{"id", "f1"}, {"name", "Budget"}, {"mimeType", "application/vnd.google-apps.spreadsheet"}},
            QJsonObject{{"id", "f2"}, {"name", "Scan.pdf"}, {"mimeType", "application/pdf"}},
            QJsonObject{{"name", "Odd"}, {"mimeType", "..."}},
            QJsonObject{}}}}));
        QJsonObject args{{"query", "Bud'get\\2025"}};
        if (!fileType.isUndefined())
            args.insert("file_type", fileType);

        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runDriveSearch(args, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, QStringLiteral("1. Budget (spreadsheet) [id:f1]\n2. Scan.pdf (application/pdf) [id:f2]\n"
                                                "3. Odd (...) [id:]\n4. ? () [id:]"));
        const FakeHttpServer::Request request = fixture.server.lastRequest();
        QCOMPARE(request.query().queryItemValue("q", QUrl::FullyDecoded),
                 QStringLiteral("name contains 'Bud\\'get\\\\2025' and trashed=false") + restriction);
        QCOMPARE(request.query().queryItemValue("fields", QUrl::FullyDecoded),
                 QStringLiteral("files(id,name,mimeType,modifiedTime,webViewLink)"));
        // A search orders by modification time, newest first, with a page size of 10.
        QCOMPARE(request.query().queryItemValue("orderBy", QUrl::FullyDecoded), QStringLiteral("modifiedTime desc"));
        QCOMPARE(request.query().queryItemValue("pageSize"), QStringLiteral("10"));
    }

    void searchNothing()
    {
        GoogleFixture fixture;
        fixture.server.on("GET", kFiles, Response::json(QJsonObject{{"files", QJsonArray()}}));
        // An empty files array in a search says "Aucun fichier", unlike the recent list.
        QCOMPARE(*awaitTask(fixture.api().searchFiles(QStringLiteral("x"), std::nullopt, 10)).value, QStringLiteral("Aucun fichier"));
    }

    void recentFiles_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        // A missing files member says "Aucun fichier", while an empty array says "Aucun fichier
        // récent".
        QTest::newRow("no files member") << QJsonObject() << QStringLiteral("Aucun fichier");
        QTest::newRow("empty") << QJsonObject{{"files", QJsonArray()}} << QStringLiteral("Aucun fichier récent");
        QTest::newRow("files") << QJsonObject{{"files", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Notes"}}, QJsonObject{}}}}
                               << QStringLiteral("1. Notes [id:f1]\n2. ? [id:]");
    }

    void recentFiles()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        fixture.server.on("GET", kFiles, Response::json(answer));
        const TaskOutcome<QString> outcome = awaitTask(GoogleTools::runDriveListRecent(QJsonObject(), fixture.api()));
        QCOMPARE(*outcome.value, expected);
        const FakeHttpServer::Request request = fixture.server.lastRequest();
        // Recent files are ordered by the user's last view time, not by modification time.
        QCOMPARE(request.query().queryItemValue("orderBy", QUrl::FullyDecoded), QStringLiteral("viewedByMeTime desc"));
        QCOMPARE(request.query().queryItemValue("pageSize"), QStringLiteral("10"));
    }

    void documentThroughDocs()
    {
        GoogleFixture fixture;
        // Only textRun content inside paragraphs is collected. Section breaks, tables, inline
        // objects and text runs without content are skipped, and trailing newlines are trimmed, so
        // "Second.\n\n" ends as "Second.".
        auto paragraph = [](const QJsonArray &runs) { return QJsonObject{{"paragraph", QJsonObject{{"elements", runs}}}}; };
        const QJsonArray content{
            QJsonObject{{"sectionBreak", QJsonObject()}},
            paragraph({QJsonObject{{"textRun", QJsonObject{{"content", "Premier "}}}},
                       QJsonObject{{"textRun", QJsonObject{{"content", "paragraphe.\n"}}}}}),
            QJsonObject{{"table", QJsonObject{{"rows", 2}}}},
            paragraph({QJsonObject{{"inlineObjectElement", QJsonObject()}}, QJsonObject{{"textRun", QJsonObject()}},
                       QJsonObject{{"textRun", QJsonObject{{"content", "Second.\n\n"}}}}}),
        };
        fixture.server.on("GET", "/v1/documents/doc1", Response::json(QJsonObject{{"title", "Plan"}, {"body", QJsonObject{{"content", content}}}}));
        fixture.server.on("GET", "/v1/documents/doc2", Response::json(QJsonObject{{"body", QJsonObject{{"content", content}}}}));

        // A title is put first, followed by a blank line; without one, the text starts directly.
        QCOMPARE(*awaitTask(fixture.api().readDocument(QStringLiteral("doc1"))).value,
                 QStringLiteral("Plan\n\nPremier paragraphe.\nSecond."));
        QCOMPARE(*awaitTask(fixture.api().readDocument(QStringLiteral("doc2"))).value,
                 QStringLiteral("Premier paragraphe.\nSecond."));
        // Both reads succeed through Docs, so Drive is never asked.
        QCOMPARE(fixture.server.requestCount(), 2);
    }

    // A file that Docs does not know is downloaded from Drive instead.
    void documentThroughDrive_data()
    {
        // Text passes as is, and non-text content gets a notice naming its type. The type's
        // parameters are dropped, and without a type the notice omits the parentheses.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");

        QTest::newRow("text") << QByteArray("Liste de courses :\n- pain\n- café\n") << QByteArray("text/plain")
                              << QStringLiteral("Liste de courses :\n- pain\n- café\n");
        QTest::newRow("binary") << QByteArray("%PDF-1.7\n\xe2\xe3\xcf\xd3\n", 14) << QByteArray("application/pdf")
                                << QStringLiteral("Ce fichier (application/pdf) n'est pas du texte : son contenu ne peut pas être lu ici.");
        QTest::newRow("NUL bytes") << QByteArray("ab\0cd", 5) << QByteArray("application/octet-stream; x=1")
                                   << QStringLiteral("Ce fichier (application/octet-stream) n'est pas du texte : son contenu ne peut pas être lu ici.");
        QTest::newRow("binary without type") << QByteArray("\xff\xfe", 2) << QByteArray()
                                             << QStringLiteral("Ce fichier n'est pas du texte : son contenu ne peut pas être lu ici.");
        // 8191 ASCII bytes and a two-byte letter across the limit.
        const QByteArray longText = QByteArray(8191, 'a') + "é" + QByteArray(100, 'b');
        // The 8192-byte limit falls inside the two-byte letter, so the cut keeps the 8191 whole
        // ASCII letters and adds the truncation notice.
        QTest::newRow("too long") << longText << QByteArray("text/markdown")
                                  << QString(8191, QLatin1Char('a'))
                                         + QStringLiteral("\n\n[Texte coupé : seuls les 8 premiers Ko du fichier sont lus.]");
        // Content of exactly 8192 bytes is kept whole, with no notice.
        QTest::newRow("exactly the limit") << QByteArray(8192, 'a') << QByteArray("text/plain") << QString(8192, QLatin1Char('a'));
    }

    void documentThroughDrive()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        GoogleFixture fixture;
        // Docs answers 400, which sends the read to Drive's download instead.
        fixture.server.on("GET", "/v1/documents/file1", Response::reply(400, "not a document", "application/json"));
        Response download = Response::reply(200, content, contentType);
        fixture.server.on("GET", kFiles + "/file1", download);

        const TaskOutcome<QString> outcome =
            awaitTask(GoogleTools::runDriveReadDocument(QJsonObject{{"file_id", "file1"}}, fixture.api()));
        QCOMPARE(thrownText(outcome.error), QString());
        QCOMPARE(*outcome.value, expected);
        // The download asks for alt=media with the same token, so no renewal happens on the way.
        QCOMPARE(fixture.server.lastRequest().path, kFiles + QStringLiteral("/file1?alt=media"));
        QCOMPARE(fixture.server.lastRequest().header("Authorization"), QByteArray("Bearer at-1"));
    }

    // What Docs refuses decides the way on: an expired token goes back to
    // the caller, which renews it (Drive would refuse it as well), anything
    // else is read through Drive, and the refusal is written down.
    void documentRefusedByDocs_data()
    {
        // The docs column holds the Docs answer; the 401 row must make no Drive request.
        QTest::addColumn<Response>("docs");
        QTest::addColumn<QString>("result"); // or the error's text
        QTest::addColumn<int>("driveRequests");
        QTest::addColumn<QString>("logged"); // null: nothing expected
        QTest::newRow("expired token") << Response::reply(401, "{}", "application/json")
                                       << QStringLiteral("Token Google expire.") << 0 << QString();
        QTest::newRow("not a document") << Response::reply(400, "not a document", "application/json")
                                        << QStringLiteral("from Drive") << 1
                                        << QStringLiteral("Docs did not give the document; reading it through Drive: "
                                                          "Google erreur 400: not a document");
    }

    void documentRefusedByDocs()
    {
        QFETCH(Response, docs);
        QFETCH(QString, result);
        QFETCH(int, driveRequests);
        QFETCH(QString, logged);
        GoogleFixture fixture;
        fixture.server.on("GET", "/v1/documents/f1", docs);
        fixture.server.on("GET", kFiles + "/f1", Response::reply(200, "from Drive", "text/plain"));
        // ignoreMessage makes the expected info line part of the check, and keeps it out of the
        // test output.
        if (!logged.isNull())
            QTest::ignoreMessage(QtInfoMsg, qPrintable(logged));

        const TaskOutcome<QString> outcome = awaitTask(fixture.api().readDocument(QStringLiteral("f1")));
        // The result column holds the value on success, or the error's text on failure.
        QCOMPARE(outcome.error ? thrownText(outcome.error) : *outcome.value, result);
        QCOMPARE(fixture.requestsTo(kFiles + "/f1").size(), driveRequests);
    }

    void documentNowhere()
    {
        GoogleFixture fixture;
        fixture.server.on("GET", "/v1/documents/gone", Response::reply(404, "no doc"));
        fixture.server.on("GET", kFiles + "/gone", Response::reply(404, "no file"));
        const TaskOutcome<QString> outcome = awaitTask(fixture.api().readDocument(QStringLiteral("gone")));
        // When both fail, the error reported is Drive's answer, not Docs' refusal.
        QCOMPARE(thrownText(outcome.error), QStringLiteral("Google erreur 404: no file"));
    }
};

TARNEL_TEST(TstGoogleWorkspace)
#include "tst_googleworkspace.moc"
