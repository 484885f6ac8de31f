/*
 * Tests the mail tools against Maildir folders. runMailList, runMailSearch and runMailRead take
 * JSON arguments, a mail folder and the shared thread pool, and their French answers are compared
 * whole. Expected answers are rebuilt from the kInbox table of the fixture inbox through lines and
 * readAnswer, or from messages that deliver writes into temporary folders. Other cases check
 * Maildir::htmlToText, the mailto URLs from MailComposer::draftUrl, the draft tool opening through
 * a RecordingLauncher, and the four tool records. init sets French before every test, since the
 * answer texts depend on it.
 */
#include "AsNobody.h"
#include "platform/personal/MailComposer.h"
#include "platform/personal/Maildir.h"
#include "tools/NotesMailTools.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

namespace {

QString fixtureMail(const QString &name)
{
    // The fixture root comes from the TARNEL_TEST_FIXTURES environment variable, so the tests run
    // from any working directory.
    return qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/mail/") + name;
}

QString inbox()
{
    return fixtureMail(QStringLiteral("Maildir"));
}

QDateTime utc(const char *text)
{
    // ISO text ending in "Z" parses as a UTC time, which mailDateText then formats the same way
    // the tools do.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The fixture inbox, newest first: sender, subject, date.
struct Listed
{
    const char *from;
    const char *subject;
    const char *date;
};
// The order must match the tools' newest-first order, because lines and readAnswer pick messages
// by their position here and kBodies is indexed the same way.
const Listed kInbox[] = {
    {"Jérôme <jerome@example.org>", "Café demain ?", "2025-03-05T09:15:00Z"},
    {"François Dupré <francois@example.fr>", "Résumé de la réunion", "2025-03-04T18:30:00Z"},
    {"Alice Martin <alice@example.org>", "Facture & devis \"mars\"", "2025-03-03T09:00:00Z"},
    {"news@example.com", "Lettre d'information", "2025-03-02T08:00:00Z"},
    {"Bob <bob@example.org>", "Pièce jointe", "2025-03-01T07:00:00Z"},
};

// Listing lines for the fixture messages at `positions` (0 the newest).
QString lines(std::initializer_list<int> positions)
{
    QString text;
    int number = 0;
    for (int position : positions) {
        const Listed &message = kInbox[position];
        text += QString::number(++number) + QStringLiteral(". ") + QString::fromUtf8(message.from)
            + QStringLiteral(" — ") + QString::fromUtf8(message.subject) + QStringLiteral(" (")
            + mailDateText(utc(message.date)) + QStringLiteral(")\n");
    }
    return text;
}

QString readAnswer(int position, const QString &text)
{
    const Listed &message = kInbox[position];
    // A read answer is the From, Subject and Date headers, a blank line, then the body text
    // exactly as passed.
    return QStringLiteral("De: ") + QString::fromUtf8(message.from) + QStringLiteral("\nObjet: ")
        + QString::fromUtf8(message.subject) + QStringLiteral("\nDate: ") + mailDateText(utc(message.date))
        + QStringLiteral("\n\n") + text;
}

// Writes a plain message into `maildir`'s cur folder.
void deliver(const QString &maildir, const QString &fileName, const QByteArray &subject, const QByteArray &date,
             const QByteArray &body)
{
    // Both cur and new are created although only cur gets the file, so the folder has the layout
    // of a full maildir.
    QDir().mkpath(maildir + QStringLiteral("/cur"));
    QDir().mkpath(maildir + QStringLiteral("/new"));
    QFile file(maildir + QStringLiteral("/cur/") + fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("From: test@example.org\nSubject: " + subject + "\nDate: " + date
               + "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + body);
}

// Each entry is the text expected when reading the fixture message at the same kInbox position.
// The fourth is what the HTML-only message becomes as text.
const QString kBodies[] = {
    QStringLiteral("Bonjour,\n\nOn se retrouve au café à 10 h ?\n\nJérôme\n"),
    QStringLiteral("Voilà le résumé : décision prise.\n"),
    QStringLiteral("Voici la facture de mars.\nMontant : 120 €\n"),
    QStringLiteral("Bonjour & bienvenue !\n\nLigne\nsuivante été <b>"),
    QStringLiteral("Le vrai message."),
};

} // namespace

class MailTest : public QObject
{
    Q_OBJECT

    // What the records are made over; they are only read here.
    QTemporaryDir m_settingsDir;
    UserDefaults m_settings{m_settingsDir.filePath(QStringLiteral("Tarnel.conf"))};
    RecordingLauncher m_launcher;
    // Where the mail is read; waited for when the test goes.
    QThreadPool m_workers;

    // Each pair is a mail folder to pass and the folder the error must name. All three readers are
    // run, and search uses its own error prefix.
    void checkUnreadableInboxes(const QList<std::pair<QString, QString>> &inboxes)
    {
        for (const auto &[maildir, folder] : inboxes) {
            const QString cause = QStringLiteral(": le dossier du courrier ne peut pas être lu : ") + folder;
            QCOMPARE(answerOf(runMailList(toolArguments("{}"), maildir, m_workers)),
                     QStringLiteral("Erreur Mail") + cause);
            QCOMPARE(answerOf(runMailRead(toolArguments("{}"), maildir, m_workers)),
                     QStringLiteral("Erreur Mail") + cause);
            QCOMPARE(answerOf(runMailSearch(toolArguments("{\"query\":\"x\"}"), maildir, m_workers)),
                     QStringLiteral("Erreur recherche email") + cause);
        }
    }

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // a test before left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }

    void dateText()
    {
        // Local time is used so the expected text does not depend on the machine's time zone.
        const QDateTime date = QDateTime(QDate(2025, 3, 5), QTime(10, 15), Qt::LocalTime);
        QCOMPARE(mailDateText(date), QStringLiteral("mercredi 5 mars 2025 10:15"));
    }

    void list_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        // With no count, five messages are listed; the fixture holds exactly five.
        QTest::newRow("five by default, newest first, headers decoded") << QByteArray("{}")
                                                                       << lines({0, 1, 2, 3, 4});
        QTest::newRow("count") << QByteArray("{\"count\":2}") << lines({0, 1});
        // A count of 9 is cut to the five messages that exist, with no error.
        QTest::newRow("count past the inbox lists it whole") << QByteArray("{\"count\":9}") << lines({0, 1, 2, 3, 4});
        QTest::newRow("count 0") << QByteArray("{\"count\":0}") << "Aucun email";
        // Zero and negative counts both give the empty answer instead of falling back to the
        // default.
        QTest::newRow("negative count") << QByteArray("{\"count\":-3}") << "Aucun email";
        // A count given as a JSON string is ignored, so the default of five applies.
        QTest::newRow("count as text is the default") << QByteArray("{\"count\":\"1\"}") << lines({0, 1, 2, 3, 4});
        // The list tool ignores search arguments; query and max_results change nothing.
        QTest::newRow("search words are not its business")
            << QByteArray("{\"query\":\"alice\",\"max_results\":1}") << lines({0, 1, 2, 3, 4});
    }

    void list()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(runMailList(toolArguments(arguments), inbox(), m_workers)), answer);
    }

    void listAtMostTen()
    {
        QTemporaryDir dir;
        // Twelve messages, m1 to m12, dated 1 to 12 January, so day order is date order.
        for (int day = 1; day <= 12; ++day) {
            deliver(dir.path(), QStringLiteral("m%1").arg(day), "Jour " + QByteArray::number(day),
                    "Mon, " + QByteArray::number(day) + " Jan 2024 12:00:00 +0000", "x");
        }
        const QStringList listed =
            answerOf(runMailList(toolArguments("{\"count\":25}"), dir.path(), m_workers))
                .split('\n', Qt::SkipEmptyParts);
        // Asking for 25 gives 10. Newest first, the lines run from Jour 12 down to Jour 3: twelve
        // minus ten dropped days 1 and 2.
        QCOMPARE(listed.size(), 10);
        QVERIFY2(listed.first().startsWith(QStringLiteral("1. test@example.org — Jour 12 (")), qPrintable(listed.first()));
        QVERIFY2(listed.last().startsWith(QStringLiteral("10. test@example.org — Jour 3 (")), qPrintable(listed.last()));
    }

    // A synchronised account keeps its inbox in INBOX; a missing folder is
    // an empty inbox.
    void inboxFolders()
    {
        // The Synced fixture keeps its one message under INBOX, and it is still found.
        QCOMPARE(answerOf(runMailList(toolArguments("{}"), fixtureMail(QStringLiteral("Synced")), m_workers)),
                 QStringLiteral("1. Claire <claire@example.net> — Dossier synchronisé (")
                     + mailDateText(utc("2025-03-03T11:00:00Z")) + QStringLiteral(")\n"));
        QTemporaryDir dir;
        QCOMPARE(answerOf(runMailList(toolArguments("{}"), dir.filePath(QStringLiteral("missing")), m_workers)),
                 QStringLiteral("Aucun email"));
        // Search over a missing folder gives its own no-match answer, echoing the query.
        QCOMPARE(answerOf(runMailSearch(toolArguments("{\"query\":\"x\"}"), dir.filePath(QStringLiteral("missing")),
                                        m_workers)),
                 QStringLiteral("Aucun email trouve pour : x"));
    }

    // An inbox that could not be read is said so by each reader, naming the
    // folder at fault; one that was read and is empty has no email.
    void inboxThatCannotBeRead()
    {
        QList<std::pair<QString, QString>> unreadable; // mail folder, folder named
        // The child branch runs as the other account and only checks folders the parent branch
        // built. Their names match the ones created there, beside the home folder passed to
        // AsNobody::run.
        if (AsNobody::isChild()) {
            // Made by root, out of this user's reach.
            const QString base = qEnvironmentVariable("HOME") + QStringLiteral("/..");
            unreadable = {{base + "/locked-cur", base + "/locked-cur/cur"},
                          {base + "/locked-root", base + "/locked-root"},
                          {base + "/locked-inbox", base + "/locked-inbox/INBOX"}};
            QCOMPARE(answerOf(runMailList(toolArguments("{}"), base + "/empty", m_workers)),
                     QStringLiteral("Aucun email"));
            QCOMPARE(answerOf(runMailRead(toolArguments("{}"), base + "/empty", m_workers)),
                     QStringLiteral("Aucun email"));
        } else {
            // A file where a folder should be needs no permission to show.
            QTemporaryDir dir;
            // Here cur exists but new is an empty file, so the error must name the new path.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("new-is-a-file/cur")));
            // The temporary QFile creates the empty file on open and closes it when destroyed.
            QFile(dir.filePath(QStringLiteral("new-is-a-file/new"))).open(QIODevice::WriteOnly);
            // A plain file given as the mail folder itself is named as the folder at fault.
            QFile(dir.filePath(QStringLiteral("a-file"))).open(QIODevice::WriteOnly);
            unreadable = {{dir.filePath("new-is-a-file"), dir.filePath("new-is-a-file/new")},
                          {dir.filePath("a-file"), dir.filePath("a-file")}};
            checkUnreadableInboxes(unreadable);
            // The permission part is skipped once the file-based checks have already failed.
            if (QTest::currentTestFailed())
                return;

            // The skip comes only after the file-based checks, so those checks still count on
            // machines without this setup.
            if (!AsNobody::available())
                QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make folders another "
                      "user cannot read");
            QVERIFY(AsNobody::letIn(dir.path()));
            const QString home = dir.filePath(QStringLiteral("home"));
            QVERIFY(QDir().mkpath(home));
            QVERIFY(AsNobody::giveAway(home));
            // The helper delivers one message, then changes the permissions of the given folder.
            // For locked-inbox the message and the lock are both on INBOX, the folder the child
            // expects to be named.
            const auto maildir = [&](const QString &path, const QString &locked) {
                deliver(path, QStringLiteral("m1"), "Bonjour", "Mon, 1 Jan 2024 12:00:00 +0000", "x");
                QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x7700)));
            };
            maildir(dir.filePath("locked-cur"), dir.filePath("locked-cur/cur"));
            maildir(dir.filePath("locked-root"), dir.filePath("locked-root"));
            maildir(dir.filePath("locked-inbox/INBOX"), dir.filePath("locked-inbox/INBOX"));
            // A maildir with cur and new but no messages, which must read as empty rather than
            // unreadable.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty/cur")));
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty/new")));
            QByteArray output;
            // This same test is run again as the child, and its output is shown if it fails. The
            // parent then returns, because the unreadable cases were checked by the child.
            QVERIFY2(AsNobody::run("MailTest", "inboxThatCannotBeRead", home, &output), output.constData());
            return;
        }
        // Only the child branch reaches this line.
        checkUnreadableInboxes(unreadable);
    }

    void search_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("sender") << QByteArray("{\"query\":\"alice\"}") << lines({2});
        // "CAFÉ" matches the subject "Café" because matching ignores case, accented letters
        // included, after the header is decoded.
        QTest::newRow("decoded subject, any case") << QByteArray("{\"query\":\"CAFÉ\"}") << lines({0});
        QTest::newRow("decoded Latin-1 sender") << QByteArray("{\"query\":\"françois\"}") << lines({1});
        QTest::newRow("8-bit Latin-1 subject") << QByteArray("{\"query\":\"résumé\"}") << lines({1});
        // After JSON unescaping, the query is & devis "mars", which is matched literally.
        QTest::newRow("quote and ampersand") << QByteArray("{\"query\":\"& devis \\\"mars\\\"\"}") << lines({2});
        // Only positions 0, 2 and 4 have an example.org address. The example.fr and example.com
        // senders do not match, and the hits stay newest first.
        QTest::newRow("address, newest first") << QByteArray("{\"query\":\"example.org\"}") << lines({0, 2, 4});
        // max_results keeps the first two of those three hits.
        QTest::newRow("max results") << QByteArray("{\"query\":\"example.org\",\"max_results\":2}") << lines({0, 2});
        // An empty query matches every message.
        QTest::newRow("empty query lists the inbox") << QByteArray("{\"query\":\"\"}") << lines({0, 1, 2, 3, 4});
        // A zero max_results gives the no-match answer instead of a default limit.
        QTest::newRow("max results 0") << QByteArray("{\"query\":\"alice\",\"max_results\":0}")
                                       << "Aucun email trouve pour : alice";
        // In the C++ literal the JSON reads \\o/, so the query is \o/ and the answer echoes it
        // with a single backslash.
        QTest::newRow("nothing matches") << QByteArray("{\"query\":\"vacances \\\\o/\"}")
                                         << "Aucun email trouve pour : vacances \\o/";
        // "vrai message" occurs only in the body of the message at position 4, and search looks
        // only at sender and subject.
        QTest::newRow("the body is not searched") << QByteArray("{\"query\":\"vrai message\"}")
                                                  << "Aucun email trouve pour : vrai message";
        QTest::newRow("messages being delivered are not in the inbox")
            << QByteArray("{\"query\":\"livraison\"}") << "Aucun email trouve pour : livraison";
    }

    void search()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(runMailSearch(toolArguments(arguments), inbox(), m_workers)), answer);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        // Indexes start at 1, and the default of 1 is the newest message.
        QTest::newRow("newest by default, quoted-printable UTF-8") << QByteArray("{}") << readAnswer(0, kBodies[0]);
        QTest::newRow("Latin-1 body") << QByteArray("{\"index\":2}") << readAnswer(1, kBodies[1]);
        QTest::newRow("plain part of an alternative, base64")
            << QByteArray("{\"index\":3}") << readAnswer(2, kBodies[2]);
        QTest::newRow("HTML only, as text") << QByteArray("{\"index\":4}") << readAnswer(3, kBodies[3]);
        QTest::newRow("the attachment is not the text") << QByteArray("{\"index\":5}") << readAnswer(4, kBodies[4]);
        // Negative indexes count from the oldest: -1 is position 4 and -5 is position 0.
        QTest::newRow("-1 is the oldest") << QByteArray("{\"index\":-1}") << readAnswer(4, kBodies[4]);
        QTest::newRow("-5 is the newest") << QByteArray("{\"index\":-5}") << readAnswer(0, kBodies[0]);
        // Index 0 and indexes past either end (6, -6) give the empty answer.
        QTest::newRow("0") << QByteArray("{\"index\":0}") << "Aucun email";
        QTest::newRow("past the end") << QByteArray("{\"index\":6}") << "Aucun email";
        QTest::newRow("past the start") << QByteArray("{\"index\":-6}") << "Aucun email";
        // An index given as a JSON string is ignored, so the default (the newest) is read.
        QTest::newRow("index as text is the default") << QByteArray("{\"index\":\"3\"}") << readAnswer(0, kBodies[0]);
    }

    void read()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QCOMPARE(answerOf(runMailRead(toolArguments(arguments), inbox(), m_workers)), answer);
    }

    // 500 characters are read whole; past that the text is cut to 500, an
    // accent with its letter.
    void readCutsLongMessages_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("read");
        // Two QChars, so 501 repeats are 1002 code units. The cut keeps 500 letter-and-accent
        // pairs, 1000 code units, instead of 500 code units, which would be only 250 pairs.
        const QString e = QStringLiteral("e\u0301"); // e and a combining accent: one character
        // With exactly 500 characters nothing is cut; at 501 the last one goes.
        QTest::newRow("500") << QString(500, QChar(0x00E9)) << QString(500, QChar(0x00E9));
        QTest::newRow("501") << QString(501, QChar(0x00E9)) << QString(500, QChar(0x00E9));
        QTest::newRow("combining accents") << e.repeated(501) << e.repeated(500);
        // An empty body reads as the header block followed by nothing.
        QTest::newRow("empty") << QString() << QString();
    }

    void readCutsLongMessages()
    {
        QFETCH(QString, body);
        QFETCH(QString, read);
        QTemporaryDir dir;
        // The body is written as UTF-8, matching the charset that deliver declares.
        deliver(dir.path(), QStringLiteral("long"), "Long", "Mon, 1 Jan 2024 12:00:00 +0000", body.toUtf8());
        const QString answer = answerOf(runMailRead(toolArguments("{}"), dir.path(), m_workers));
        const QString head = QStringLiteral("De: test@example.org\nObjet: Long\nDate: ")
            + mailDateText(utc("2024-01-01T12:00:00Z")) + QStringLiteral("\n\n");
        // Only the first 200 characters are printed on failure, to keep the message short.
        QVERIFY2(answer.startsWith(head), qPrintable(answer.left(200)));
        QCOMPARE(answer.mid(head.size()), read);
    }

    // A message without a readable date sorts by the time it arrived.
    void messageWithoutDate()
    {
        QTemporaryDir dir;
        deliver(dir.path(), QStringLiteral("dated"), "Daté", "Mon, 1 Jan 2024 12:00:00 +0000", "x");
        // An unparsable Date header makes the file's modification time the date used.
        deliver(dir.path(), QStringLiteral("undated"), "Sans date", "n'importe quoi", "y");
        QFile undated(dir.filePath(QStringLiteral("cur/undated")));
        QVERIFY(undated.open(QIODevice::ReadWrite));
        // The undated file is set to June 2023, before the dated message, so it lists second and
        // shows that date.
        QVERIFY(undated.setFileTime(utc("2023-06-01T12:00:00Z"), QFileDevice::FileModificationTime));
        undated.close();
        const QString answer = answerOf(runMailList(toolArguments("{}"), dir.path(), m_workers));
        QCOMPARE(answer, QStringLiteral("1. test@example.org — Daté (") + mailDateText(utc("2024-01-01T12:00:00Z"))
                             + QStringLiteral(")\n2. test@example.org — Sans date (")
                             + mailDateText(utc("2023-06-01T12:00:00Z")) + QStringLiteral(")\n"));
    }

    // Files that are not messages, newer than the only real one, are not
    // listed: the first message read is the newest real one.
    void filesThatAreNotMessages_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text without headers") << QByteArray("Liste de courses\npain\n\nlait\n");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
        QTest::newRow("a blank line, then text") << QByteArray("\nBonjour\n");
        QTest::newRow("lines with colons that are no mail headers") << QByteArray("titre: x\nnote: y\n\nz\n");
    }

    void filesThatAreNotMessages()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        deliver(dir.path(), QStringLiteral("real"), "Le vrai", "Mon, 1 Jan 2024 12:00:00 +0000", "Le texte.");
        // The junk goes into both cur and new and is written after the real message, so its file
        // time is the newer one.
        for (const char *folder : {"cur", "new"}) {
            QFile junk(dir.filePath(QStringLiteral("%1/junk").arg(QLatin1String(folder))));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(content);
        }
        const QString date = mailDateText(utc("2024-01-01T12:00:00Z"));
        QCOMPARE(answerOf(runMailList(toolArguments("{}"), dir.path(), m_workers)),
                 QStringLiteral("1. test@example.org — Le vrai (") + date + QStringLiteral(")\n"));
        // Index 1, the newest, must land on the real message and skip the junk.
        QCOMPARE(answerOf(runMailRead(toolArguments("{\"index\":1}"), dir.path(), m_workers)),
                 QStringLiteral("De: test@example.org\nObjet: Le vrai\nDate: ") + date + QStringLiteral("\n\nLe texte."));
        // An empty query lists everything, and still only the real message appears.
        QCOMPARE(answerOf(runMailSearch(toolArguments("{\"query\":\"\"}"), dir.path(), m_workers)),
                 QStringLiteral("1. test@example.org — Le vrai (") + date + QStringLiteral(")\n"));
    }

    void htmlToText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs and breaks") << "<p>Un</p>\n<p>Deux<br/>trois</p>" << "Un\n\nDeux\ntrois";
        // Line breaks and runs of spaces in the source collapse into single spaces.
        QTest::newRow("source line breaks are blanks") << "<div>un\ndeux   trois</div>" << "un deux trois";
        // Tag names match in any case. The script body is dropped even though it holds "<b", and
        // so are the head, style and comment.
        QTest::newRow("hidden parts dropped")
            << "<HEAD><TITLE>t</TITLE></HEAD><Script type=x>a<b</script><style>p{}</style><!-- c -->Texte" << "Texte";
        // References are decoded once, so &amp;lt; becomes &lt; and not <. Hex and decimal forms
        // both decode, an unknown name is kept as written, and &#0; becomes U+FFFD.
        QTest::newRow("references") << "&amp;lt; &#x41;&#66; &eacute; &unknown; &#0;" << "&lt; AB é &unknown; \uFFFD";
        QTest::newRow("list items") << "<ul><li>un</li><li>deux</li></ul>" << "un\ndeux";
    }

    void htmlToText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(Maildir::htmlToText(html), text);
    }

    void draftUrl_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("url");
        // The recipient goes in the URL path; cc, subject and body follow in that order, and empty
        // ones are left out.
        QTest::newRow("plain") << "zoe@example.org" << "" << "Bonjour" << "Salut"
                               << QByteArray("mailto:zoe@example.org?subject=Bonjour&body=Salut");
        QTest::newRow("cc") << "zoe@example.org" << "paul@example.org" << "Objet" << "Texte"
                            << QByteArray("mailto:zoe@example.org?cc=paul@example.org&subject=Objet&body=Texte");
        // Each of these characters is percent-encoded, so the body "a&body=b" stays a single body
        // value.
        QTest::newRow("ampersand, question mark, plus, equals, percent, hash")
            << "zoe@example.org" << "" << "Q&A? 1+1=2 100% #1" << "a&body=b"
            << QByteArray("mailto:zoe@example.org?subject=Q%26A%3F%201%2B1%3D2%20100%25%20%231&body=a%26body%3Db");
        // A bare "\n" and an existing "\r\n" both become exactly one %0D%0A.
        QTest::newRow("line breaks as CR LF") << "zoe@example.org" << "" << "S" << "un\ndeux\n\ntrois\r\nquatre"
                                              << QByteArray("mailto:zoe@example.org?subject=S&body="
                                                            "un%0D%0Adeux%0D%0A%0D%0Atrois%0D%0Aquatre");
        // Non-ASCII text is percent-encoded as UTF-8, in the address too.
        QTest::newRow("accents") << "zoé@exemple.fr" << "" << "Café été" << "À bientôt"
                                 << QByteArray("mailto:zo%C3%A9@exemple.fr?subject=Caf%C3%A9%20%C3%A9t%C3%A9"
                                               "&body=%C3%80%20bient%C3%B4t");
        // The "?", "&" and "=" in the address are encoded, so no bcc field and no second body
        // appear.
        QTest::newRow("an address cannot add fields")
            << "zoe@example.org?bcc=spy@example.org&body=x" << "" << "S" << ""
            << QByteArray("mailto:zoe@example.org%3Fbcc%3Dspy@example.org%26body%3Dx?subject=S");
        // With every field empty the URL is just "mailto:" with no query.
        QTest::newRow("empty fields left out") << "" << "" << "" << "" << QByteArray("mailto:");
    }

    void draftUrl()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QByteArray, url);
        const QUrl draft = MailComposer::draftUrl(to, cc, subject, body);
        QCOMPARE(draft.toEncoded(), url);
        // What a composer reads back.
        const QUrlQuery query(draft);
        // Decoding the URL must give back each value as passed.
        QCOMPARE(draft.path(QUrl::FullyDecoded), to);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItemValue(QStringLiteral("cc"), QUrl::FullyDecoded), cc);
        // Line breaks come back as CR LF, so both sides are compared with LF.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).replace("\r\n", "\n"),
                 QString(body).replace("\r\n", "\n"));
        QVERIFY(!query.hasQueryItem(QStringLiteral("bcc")));
    }

    // A line break in a recipient or the subject would let a composer that
    // honours it read a header of its own (a Bcc); they are removed there,
    // and only there.
    void draftHeadersOnOneLine_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("subject") << "zoe@example.org" << "" << "Salut\r\nBcc: spy@example.org"
                                 << QByteArray("mailto:zoe@example.org?subject=SalutBcc%3A%20spy@example.org&body=B%0D%0AB");
        QTest::newRow("recipient") << "zoe@example.org\nBcc: spy@example.org" << "" << "S"
                                   << QByteArray("mailto:zoe@example.orgBcc%3A%20spy@example.org?subject=S&body=B%0D%0AB");
        QTest::newRow("copy") << "zoe@example.org" << "paul@example.org\rBcc: spy@example.org" << "S"
                              << QByteArray("mailto:zoe@example.org?cc=paul@example.orgBcc%3A%20spy@example.org"
                                            "&subject=S&body=B%0D%0AB");
        // Recipient, copy and subject reduce to empty and are left out, leaving only the body.
        QTest::newRow("nothing but line breaks") << "\r\n" << "\n" << "\r"
                                                 << QByteArray("mailto:?body=B%0D%0AB");
    }

    void draftHeadersOnOneLine()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        QFETCH(QByteArray, url);
        QCOMPARE(MailComposer::draftUrl(to, cc, subject, QStringLiteral("B\nB")).toEncoded(), url);
    }

    // The draft opens in the mail composer and the answer says so; nothing
    // is sent.
    void draft()
    {
        // A local launcher is used, so its urls hold only this test's launches.
        RecordingLauncher launcher;
        QCOMPARE(answerOf(runMailDraft(
                     toolArguments("{\"to\":\"zoe@example.org\",\"subject\":\"Dîner\",\"body\":\"À 20 h ?\","
                                   "\"cc\":\"\"}"),
                     launcher)),
                 QStringLiteral("Brouillon ouvert dans l'application de messagerie — à relire et envoyer"));
        // A JSON "cc":"" gives the same URL as no copy at all.
        QCOMPARE(launcher.urls(),
                 QList<QUrl>{MailComposer::draftUrl(QStringLiteral("zoe@example.org"), QString(),
                                                    QStringLiteral("Dîner"), QStringLiteral("À 20 h ?"))});
        launcher.setSucceeds(false);
        // With a launcher that fails, the answer reports that the draft could not be opened.
        QCOMPARE(answerOf(runMailDraft(toolArguments("{}"), launcher)),
                 QStringLiteral("Impossible d'ouvrir le brouillon dans l'application de messagerie"));
    }

    void records_data()
    {
        QTest::addColumn<AgentTool>("tool");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QVariant>("required"); // invalid: no "required" key
        // Each tool is built from the shared settings and pool, or from the launcher for the
        // draft.
        QTest::newRow("list") << makeMailListTool(m_settings, m_workers) << "apple_mail_list"
                              << "List recent Apple Mail emails"
                              << QStringList{"count"} << QVariant();
        QTest::newRow("read") << makeMailReadTool(m_settings, m_workers) << "apple_mail_read"
                              << "Read Apple Mail by index" << QStringList{"index"} << QVariant();
        QTest::newRow("search") << makeMailSearchTool(m_settings, m_workers) << "apple_mail_search"
                                << "Search Apple Mail by keyword in subject or sender"
                                << QStringList{"max_results", "query"} << QVariant(QStringList{"query"});
        QTest::newRow("draft") << makeMailDraftTool(m_launcher) << "apple_mail_draft"
                               << "Create Apple Mail draft" << QStringList{"body", "cc", "subject", "to"}
                               << QVariant(QStringList{"to", "subject", "body"});
    }

    void records()
    {
        QFETCH(AgentTool, tool);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QStringList, parameters);
        QFETCH(QVariant, required);
        // The id and the display name are the same string.
        QCOMPARE(tool.id, name);
        QCOMPARE(tool.name, name);
        QCOMPARE(tool.category, QStringLiteral("email"));
        QCOMPARE(tool.description, description);
        // The execute callable must be set.
        QVERIFY(tool.execute);
        // Property names come back sorted, as QJsonObject keys do, so the expected lists are
        // alphabetical.
        QCOMPARE(tool.parametersSchema.value(QStringLiteral("properties")).toObject().keys(), parameters);
        // A "required" key must be present exactly when the row gives a valid QVariant.
        QCOMPARE(tool.parametersSchema.contains(QStringLiteral("required")), required.isValid());
        // For rows without the key, both sides convert to an empty list.
        QCOMPARE(tool.parametersSchema.value(QStringLiteral("required")).toVariant().toStringList(),
                 required.toStringList());
    }
};

// Lets AgentTool be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(AgentTool)

TARNEL_TEST(MailTest)
#include "tst_mail.moc"
