/*
 * Tests SkillRouter, which picks skills for a user message: words() splits text into words,
 * scoreSkill() rates one skill against a message from its keywords, name and examples, and
 * selectSkillCandidates() ranks enabled, non-built-in skills and returns up to three lowercased
 * names. The routed helper builds each test skill from makeSkill(name) with the keywords and
 * examples set, and the last test checks that a list and a SkillManager holding the same skills
 * pick alike.
 */
#include "SkillFixtures.h"
#include "skills/SkillManager.h"
#include "agent/SkillRouter.h"
#include "TestRegistry.h"

#include <QTest>

namespace {

Skill routed(const QString &name, const QString &keywords, const QStringList &examples = {})
{
    Skill s = makeSkill(name);
    s.keywords = keywords;
    s.examples = examples;
    return s;
}

} // namespace

class TstSkillRouter : public QObject
{
    Q_OBJECT

private slots:
    void wordsSplitAtEverythingButLettersAndDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("apostrophe and hyphen") << "l'agenda de demain-matin"
                                               << QStringList{"l", "agenda", "de", "demain", "matin"};
        QTest::newRow("accents stay inside words") << "réunion à l'été" << QStringList{"réunion", "à", "l", "été"};
        // A combining accent stays inside its word rather than splitting it.
        QTest::newRow("combining accent") << QString::fromUtf8("re\u0301union") << QStringList{QString::fromUtf8("re\u0301union")};
        QTest::newRow("digits") << "notes 2, v2.1" << QStringList{"notes", "2", "v2", "1"};
        // A letter outside the BMP (a surrogate pair) is kept, while the emoji splits the text.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("𝔸bc🎵x") << QStringList{QString::fromUtf8("𝔸bc"), "x"};
        // Only separators give an empty list, with no empty strings in it.
        QTest::newRow("nothing") << " ,;- " << QStringList();
    }

    void wordsSplitAtEverythingButLettersAndDigits()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(SkillRouter::words(text), words);
    }

    void scoresBySharedWords_data()
    {
        QTest::addColumn<Skill>("skill");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("score");
        const Skill cuisine = routed("Coach Cuisine", "cuisine, recette");
        // Each keyword found in the message adds 2.
        QTest::newRow("keyword") << cuisine << "Donne-moi une recette de risotto" << 2;
        // Each whole name word found adds 1: "recette" 2 plus "coach" 1.
        QTest::newRow("keyword and name word") << cuisine << "Coach, une recette ?" << 2 + 1;
        QTest::newRow("keyword and name word via keyword") << cuisine << "ma cuisine" << 2 + 1;
        // Name words must match whole words: "coach" inside "coaching" scores nothing.
        QTest::newRow("name word only whole") << routed("Coach Cuisine", "") << "du coaching" << 0;
        // Keywords, unlike name words, match inside a word: "art" in "partir".
        QTest::newRow("keyword inside a word") << routed("Voyage", "art") << "je veux partir" << 2;
        // Keywords split at commas, each counted, so the case-insensitive duplicate gives 2 + 2.
        QTest::newRow("keyword listed twice") << routed("X", "art, Art") << "partir" << 4;
        QTest::newRow("keyword trimmed, case ignored") << routed("X", "  Recette\t,,") << "RECETTE" << 2;
        // A leading line break is not trimmed, so this keyword never matches.
        QTest::newRow("keyword keeps its line break") << routed("X", "\nrecette") << "une recette" << 0;
        // An example found whole in the message scores 3.
        QTest::newRow("example in message") << routed("X", "", {"Prépare le menu"}) << "prépare le menu du soir" << 3;
        // A message found whole in an example scores 1, though one shared word alone scores 0 in
        // the next rows.
        QTest::newRow("message in example") << routed("X", "", {"Prépare le menu"}) << "menu" << 1;
        QTest::newRow("one shared word") << routed("X", "", {"quoi manger ce soir"}) << "on sort ce week-end" << 0;
        QTest::newRow("three shared words")
            << routed("X", "", {"quoi manger ce soir"}) << "ce soir on va manger dehors" << 3;
        // Shared words count once each: "manger" and "soir" give 2.
        QTest::newRow("shared words counted once") << routed("X", "", {"soir soir manger"}) << "manger ce soir soir" << 2;
        QTest::newRow("empty example") << routed("X", "", {""}) << "bonjour" << 0;
        // "la météo" is found whole (3); "météo demain" shares two words (2); "quel temps" adds
        // nothing: 5.
        QTest::newRow("examples add up")
            << routed("X", "", {"la météo", "météo demain", "quel temps"}) << "la météo de demain" << 3 + 2;
        // The name splits at blanks only, so one word with a line break inside never matches.
        QTest::newRow("name at blanks only") << routed("Réunions\nÉquipe", "") << "réunions équipe" << 0;
        // The message splits at the apostrophe, so "équipe" matches: 1 + 1.
        QTest::newRow("accented name") << routed("Réunions Équipe", "") << "mes réunions d'équipe" << 2;
    }

    void scoresBySharedWords()
    {
        QFETCH(Skill, skill);
        QFETCH(QString, message);
        QFETCH(int, score);
        QCOMPARE(SkillRouter::scoreSkill(skill, message), score);
    }

    void picksTheBestThree_data()
    {
        QTest::addColumn<QList<Skill>>("skills");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("none scores") << QList<Skill>{routed("Cuisine", "recette")} << "quel temps fait-il"
                                     << QStringList();
        QTest::newRow("best first, names lowercased")
            << QList<Skill>{routed("Sport", "match"), routed("Coach Cuisine", "recette, dîner")}
            << "une recette pour le dîner après le match" << QStringList{"coach cuisine", "sport"};
        QTest::newRow("ties keep stored order")
            << QList<Skill>{routed("B", "film"), routed("A", "film"), routed("C", "film")} << "un film"
            << QStringList{"b", "a", "c"};
        // Scores: Four 6, Two 4, then One, Three and Five tied at 2; the tie keeps stored order,
        // so One takes the last slot.
        QTest::newRow("only three")
            << QList<Skill>{routed("One", "x"), routed("Two", "x, y"), routed("Three", "x"), routed("Four", "x, y, z"),
                            routed("Five", "x")}
            << "x y z" << QStringList{"four", "two", "one"};
        Skill disabled = routed("Off", "film, cinéma");
        disabled.isEnabled = false;
        Skill builtIn = routed("Built", "film, cinéma");
        builtIn.isBuiltIn = true;
        QTest::newRow("disabled and built-in never")
            << QList<Skill>{disabled, builtIn, routed("On", "film")} << "film au cinéma" << QStringList{"on"};
    }

    void picksTheBestThree()
    {
        QFETCH(QList<Skill>, skills);
        QFETCH(QString, message);
        QFETCH(QStringList, candidates);
        QCOMPARE(SkillRouter::selectSkillCandidates(message, skills), candidates);

        // The same skills added in the same order, so ties must break alike through the store.
        SkillManager store{QString()};
        for (const Skill &s : skills)
            store.add(s);
        QCOMPARE(SkillRouter::selectSkillCandidates(message, store), candidates);
    }
};

TARNEL_TEST(TstSkillRouter)
#include "tst_skillrouter.moc"
