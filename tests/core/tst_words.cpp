/*
 * Table-driven test of the free function splitIntoWords. It splits only on Unicode white space,
 * ignores blanks at either end and runs of blanks, produces no empty words, and keeps punctuation
 * and invisible characters that are not white space inside words.
 */
#include "TestRegistry.h"
#include "core/Words.h"

#include <QTest>

class WordsTest : public QObject
{
    Q_OBJECT

private slots:
    void splitIntoWords_data();
    void splitIntoWords();
};

void WordsTest::splitIntoWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << QString() << QStringList();
    // Only white space, including no-break, next-line, line and paragraph separators and the
    // ideographic space, so no words at all.
    QTest::newRow("all blank")
        << QStringLiteral(" \t\n\r\v\f\u00A0\u0085\u2028\u2029\u3000") << QStringList();
    QTest::newRow("one word") << QStringLiteral("bonjour") << QStringList{"bonjour"};
    QTest::newRow("leading and trailing blanks")
        << QStringLiteral("  \n hello world\t \n") << QStringList{"hello", "world"};
    // Narrow no-break and em spaces also split, and a run such as "\r\n" counts as one break.
    QTest::newRow("runs of mixed white space")
        << QStringLiteral("un\u00A0deux\u2028trois\u0085quatre\u2029cinq\r\nsix\u202Fsept\u2003huit")
        << QStringList{"un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit"};
    QTest::newRow("tab, vertical tab, form feed")
        << QStringLiteral("a\tb\vc\fd") << QStringList{"a", "b", "c", "d"};
    // Invisible characters that are not white space stay inside their word.
    QTest::newRow("zero-width and joiners kept")
        << QStringLiteral("a\u200Bb c\u2060d e\uFEFFf g\u180Eh")
        << QStringList{QStringLiteral("a\u200Bb"), QStringLiteral("c\u2060d"),
                       QStringLiteral("e\uFEFFf"), QStringLiteral("g\u180Eh")};
    QTest::newRow("punctuation belongs to the word")
        << QStringLiteral("Bonjour, ça va ? Oui.") << QStringList{"Bonjour,", "ça", "va", "?", "Oui."};
    // An emoji with a skin-tone modifier, written as surrogate pairs, stays one word.
    QTest::newRow("characters outside the BMP")
        << QStringLiteral("hi 👋🏽 there") << QStringList{"hi", QStringLiteral("👋🏽"), "there"};
}

void WordsTest::splitIntoWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);

    // The leading :: reaches the free function, because the slot has the same name.
    QCOMPARE(::splitIntoWords(text), words);
}

TARNEL_TEST(WordsTest)

#include "tst_words.moc"
