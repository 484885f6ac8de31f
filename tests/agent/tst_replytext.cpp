/*
 * Tests the text path a reply takes before it is spoken: ReplyTextCleaner strips links,
 * references, source notes, attributions, bold marks and emoji; ReplyBuffer cleans the growing
 * reply, cuts whole sentences from it and pushes them into a SentenceQueue; the queue is then
 * drained through QCoro. The feed helper drives that whole chain the way a streamed reply would,
 * and each data table pairs an input with the exact text expected out.
 */
#include "agent/ReplyBuffer.h"
#include "agent/ReplyTextCleaner.h"
#include "agent/SentenceQueue.h"
#include "TestRegistry.h"

#include <QTest>

namespace {

// Feeds `pieces` to a batch's buffer, closes the batch and gives every text
// queued, in order, with whether each call queued the batch's first sentence.
struct Batch
{
    // Texts in the order next() gave them, the tail queued by finish() included.
    QStringList queued;
    // One entry per addDelta call, so its length always equals the number of pieces.
    QList<bool> firstSentenceReports;
};

// finish() must come before close(): queueCloseAndStop shows that text enqueued after close() is
// dropped, so the uncut tail would be lost.
Batch feed(const QStringList &pieces)
{
    SentenceQueue queue;
    ReplyBuffer buffer(queue);
    Batch batch;
    for (const QString &piece : pieces)
        batch.firstSentenceReports.append(buffer.addDelta(piece));
    buffer.finish();
    queue.close();
    // Ends on the empty optional that a closed, emptied queue gives; waitFor blocks on each
    // awaited next().
    while (std::optional<QString> text = QCoro::waitFor(queue.next()))
        batch.queued.append(*text);
    return batch;
}

} // namespace

class TstReplyText : public QObject
{
    Q_OBJECT

private slots:
    void cleaning_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("heard");
        QTest::newRow("link in parentheses") << "Voir ([le site](https://a.fr/x)) ici" << "Voir le site ici";
        QTest::newRow("link keeps its label") << "Lis [cet article](https://b.com/y?z=1)." << "Lis cet article.";
        QTest::newRow("address in parentheses") << "Le site (https://a.fr/page) est ouvert" << "Le site est ouvert";
        // Only the address goes, so the space before it stays in front of the comma.
        QTest::newRow("bare address") << "Va sur https://a.fr/page, puis reviens" << "Va sur , puis reviens";
        QTest::newRow("citation mark") << "Il pleut【4:0†source】 ce matin" << "Il pleut ce matin";
        // A bracketed number is removed but not the blank before it, which leaves a space before
        // the period.
        QTest::newRow("numeric reference") << "Le prix est de 3 euros [1]." << "Le prix est de 3 euros .";
        QTest::newRow("several references") << "Oui [1, 2,3] vraiment" << "Oui vraiment";
        // Only bracketed numbers count as references; bracketed words are kept.
        QTest::newRow("words in brackets stay") << "Le mot [clé] reste" << "Le mot [clé] reste";
        QTest::newRow("source note mid text") << "Il fait beau. Source : Météo France. Bonne journée"
                                              << "Il fait beau. Bonne journée";
        // The note is dropped up to the end of the text, leaving the trailing space of the
        // previous sentence.
        QTest::newRow("source note at the end, any case") << "Il fait beau. SOURCE: le journal"
                                                           << "Il fait beau. ";
        QTest::newRow("attribution with accent") << "D'après le journal, il pleut." << "il pleut.";
        QTest::newRow("attribution without accent") << "d'apres Le Monde, oui." << "oui.";
        QTest::newRow("attribution in English") << "According to the BBC, it rains." << "it rains.";
        // The attribution goes up to and including its comma and the following blank, wherever it
        // starts.
        QTest::newRow("attribution later on") << "Bon, selon moi, c'est ça." << "Bon, c'est ça.";
        QTest::newRow("bold marks") << "C'est **très** important" << "C'est très important";
        QTest::newRow("emptied parentheses") << "Vu (【1】) hier" << "Vu hier";
        // Runs of any Unicode white space, line breaks and no-break spaces included, collapse to a
        // single space.
        QTest::newRow("white space runs, Unicode too") << "Un  deux\n\ntrois\u00A0\u00A0quatre" << "Un deux trois quatre";
        QTest::newRow("nothing to clean") << "Bonjour, comment vas-tu ?" << "Bonjour, comment vas-tu ?";
    }

    void cleaning()
    {
        QFETCH(QString, reply);
        QFETCH(QString, heard);
        QCOMPARE(ReplyTextCleaner::cleanReplyText(reply), heard);
    }

    void emoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("withoutEmoji");
        QTest::newRow("after a word") << "Bravo 🎉" << "Bravo ";
        QTest::newRow("only emoji") << "🎉👍🏽" << "";
        // The presentation selector goes with the heart, leaving nothing.
        QTest::newRow("with presentation selector") << "❤️" << "";
        // The joined sequence goes whole, zero-width joiners included.
        QTest::newRow("joined family") << "👨‍👩‍👧 ok" << " ok";
        QTest::newRow("digits, number sign and asterisk stay") << "#1 * 2" << "#1 * 2";
        // The selector and keycap mark go, but the digit they sit on stays.
        QTest::newRow("keycap keeps its digit") << "3️⃣" << "3";
        QTest::newRow("copyright sign is an emoji") << "© 2024" << " 2024";
        QTest::newRow("accents stay") << "Très été" << "Très été";
    }

    void emoji()
    {
        QFETCH(QString, text);
        QFETCH(QString, withoutEmoji);
        QCOMPARE(ReplyTextCleaner::removeEmoji(text), withoutEmoji);
    }

    void sentenceCutting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QString>("rest");
        // "Oui," is too short to stand alone, so it joins the next sentence; the uncut " Et" stays
        // after position.
        QTest::newRow("short opening joins the next") << "Oui, bien sûr. Et" << QStringList{"Oui, bien sûr."} << " Et";
        // Comma, newline, "!" and "?" all end a sentence; the newline itself is not kept in either
        // piece.
        QTest::newRow("every terminator") << "Première phrase! Deuxième phrase? Troisième\nQuatrième, cinq"
                                          << QStringList{"Première phrase!", "Deuxième phrase?", "Troisième", "Quatrième,"}
                                          << " cinq";
        QTest::newRow("no terminator") << "Une réponse sans fin" << QStringList{} << "Une réponse sans fin";
        // Eight characters, the period included, is the shortest sentence that gets cut.
        QTest::newRow("eight characters is enough") << "Abcdefg. Reste" << QStringList{"Abcdefg."} << " Reste";
        QTest::newRow("seven is not") << "Abcdef. Reste" << QStringList{} << "Abcdef. Reste";
        // Seven user-perceived characters (the é with a combining accent counts once) but eight
        // code units: still too short.
        QTest::newRow("characters, not code units") << "Éé\u0301éééé. x" << QStringList{} << "Éé\u0301éééé. x";
    }

    void sentenceCutting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sentences);
        QFETCH(QString, rest);
        // In-out: starts at 0 and comes back just past the last cut sentence, so
        // text.mid(position) is what remains uncut.
        qsizetype position = 0;
        QCOMPARE(ReplyBuffer::cutSentences(text, position), sentences);
        QCOMPARE(text.mid(position), rest);
    }

    // The pieces as they arrive, what is queued for speaking and which call
    // reported the first sentence.
    void batches_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QList<bool>>("reports");
        // Only the third call queues a sentence, so it alone reports true.
        QTest::newRow("tag arriving in small pieces goes")
            << QStringList{"[f", "r] ", "Bonjour, ", "comment vas-tu ?"} << QStringList{"Bonjour,", "comment vas-tu ?"}
            << QList<bool>{false, false, true, false};
        QTest::newRow("tag in one long piece stays")
            << QStringList{"[fr] Bonjour, comment vas-tu ?"} << QStringList{"[fr] Bonjour,", "comment vas-tu ?"}
            << QList<bool>{true};
        // finish() queues the uncut rest, but no addDelta call queued anything, so every report is
        // false.
        QTest::newRow("reply without terminator spoken whole at the end")
            << QStringList{"Voilà ", "ta réponse"} << QStringList{"Voilà ta réponse"} << QList<bool>{false, false};
        QTest::newRow("sentences queued as they complete")
            << QStringList{"Il fait beau aujourd'hui. Dem", "ain il pleuvra. Fin"}
            << QStringList{"Il fait beau aujourd'hui.", "Demain il pleuvra.", "Fin"} << QList<bool>{true, false};
        QTest::newRow("link cleaned before cutting")
            << QStringList{"Lis [cet article](https://exemple.fr/un.article), ", "il est bien."}
            << QStringList{"Lis cet article,", "il est bien."} << QList<bool>{true, false};
        // The reference arrives before the sentence is cut, so cleaning the unqueued text joins
        // "euros" and "et" with one space; the third call queues the first sentence.
        QTest::newRow("cleaning shortens what was not queued yet")
            << QStringList{"Le prix est de trois euros", " [1]", "   et pas plus."}
            << QStringList{"Le prix est de trois euros et pas plus."} << QList<bool>{false, false, true};
        // The blank tail that remains at finish() is not queued.
        QTest::newRow("white space only at the end is not queued")
            << QStringList{"Bonne journée à toi.", "  "} << QStringList{"Bonne journée à toi."} << QList<bool>{true, false};
    }

    void batches()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, queued);
        QFETCH(QList<bool>, reports);
        const Batch batch = feed(pieces);
        QCOMPARE(batch.queued, queued);
        QCOMPARE(batch.firstSentenceReports, reports);
    }

    // A stopped queue gives nothing more, even what it held; a closed one
    // gives what it holds and then ends.
    void queueCloseAndStop()
    {
        SentenceQueue queue;
        queue.enqueue(QStringLiteral("un"));
        queue.enqueue(QStringLiteral("deux"));
        queue.close();
        // Ignored: the queue is already closed.
        queue.enqueue(QStringLiteral("trop tard"));
        QCOMPARE(QCoro::waitFor(queue.takeAll()), (QStringList{"un", "deux"}));

        SentenceQueue stopped;
        stopped.enqueue(QStringLiteral("un"));
        // Stopping throws away "un" even though it was never taken.
        stopped.stop();
        QVERIFY(!QCoro::waitFor(stopped.next()));
        QCOMPARE(QCoro::waitFor(stopped.takeAll()), QStringList());
    }
};

TARNEL_TEST(TstReplyText)
#include "tst_replytext.moc"
