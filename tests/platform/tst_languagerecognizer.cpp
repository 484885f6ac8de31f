/*
 * Checks LanguageRecognizer::dominantLanguage against one sentence per language. Each data row
 * pairs a text with the language code expected back, or with no value when nothing should be
 * recognized. QTest runs the test function once per row and compares the result with that row.
 */
#include "platform/desktop/LanguageRecognizer.h"
#include "TestRegistry.h"

#include <QTest>

class TstLanguageRecognizer : public QObject
{
    Q_OBJECT

private slots:
    void findsTheDominantLanguage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        // Wraps a Latin-1 code in an engaged optional, so is("fr") gives an optional holding "fr",
        // the same column type as the rows that expect nothing.
        const auto is = [](const char *code) { return std::optional<QString>(QString::fromLatin1(code)); };
        QTest::newRow("French") << QStringLiteral("euh donc je voulais dire que la réunion est demain matin") << is("fr");
        QTest::newRow("English") << QStringLiteral("so I wanted to say that the meeting is tomorrow morning") << is("en");
        QTest::newRow("German") << QStringLiteral("also ich wollte sagen, dass die Besprechung morgen früh ist") << is("de");
        QTest::newRow("Spanish") << QStringLiteral("bueno quería decir que la reunión es mañana por la mañana") << is("es");
        QTest::newRow("Italian") << QStringLiteral("allora volevo dire che la riunione è domani mattina") << is("it");
        QTest::newRow("Portuguese") << QStringLiteral("então eu queria dizer que a reunião é amanhã de manhã") << is("pt");
        QTest::newRow("Dutch") << QStringLiteral("dus ik wilde zeggen dat de vergadering morgenochtend is") << is("nl");
        QTest::newRow("Japanese") << QStringLiteral("会議は明日の朝です。よろしくお願いします。") << is("ja");
        QTest::newRow("Korean") << QStringLiteral("회의는 내일 아침입니다. 잘 부탁드립니다.") << is("ko");
        // Chinese is expected as script-tagged codes, so the simplified and traditional forms of
        // one sentence must give different answers.
        QTest::newRow("Simplified Chinese") << QStringLiteral("会议在明天早上，我们到时候见。") << is("zh-Hans");
        QTest::newRow("Traditional Chinese") << QStringLiteral("會議在明天早上，我們到時候見。") << is("zh-Hant");
        // Empty text, digits alone and letters that form no words each expect an empty optional
        // rather than a guessed language.
        QTest::newRow("empty") << QString() << std::optional<QString>();
        QTest::newRow("digits") << QStringLiteral("12345 678") << std::optional<QString>();
        QTest::newRow("no words") << QStringLiteral("asdf qwer zxcv") << std::optional<QString>();
    }

    void findsTheDominantLanguage()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(LanguageRecognizer::dominantLanguage(text), expected);
    }
};

TARNEL_TEST(TstLanguageRecognizer)
#include "tst_languagerecognizer.moc"
