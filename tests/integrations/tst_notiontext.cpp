/*
 * Checks the pure text helpers, with no network involved. markdownLineToBlock and
 * markdownToNotionBlocks turn markdown lines into the block objects sent to Notion.
 * NotionAPI::blockText renders fetched blocks as text, and extractTitle and formatProperties
 * render titles and row properties. The app language is set to French for the whole case and reset
 * at the end, since expected strings such as "(sans titre)", "oui" and "non" depend on it.
 */
#include "integrations/notion/NotionAPI.h"
#include "integrations/notion/NotionText.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// An empty object results when the text is invalid or not a JSON object.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Builds the shape the converter emits, with the content under a key named by the type. For
// heading_2 and "A" this gives
// {"object":"block","type":"heading_2","heading_2":{"rich_text":[{"text":{"content":"A"}}]}}.
QJsonObject textBlock(const QString &type, const QString &text)
{
    return QJsonObject{{"object", "block"},
                       {"type", type},
                       {type, QJsonObject{{"rich_text", QJsonArray{QJsonObject{{"text", QJsonObject{{"content", text}}}}}}}}};
}

// value() returns a copy, so the edited to_do content has to be inserted back into the block.
QJsonObject toDo(const QString &text, bool checked)
{
    QJsonObject block = textBlock("to_do", text);
    QJsonObject content = block.value("to_do").toObject();
    content.insert("checked", checked);
    block.insert("to_do", content);
    return block;
}

const QJsonObject divider{{"object", "block"}, {"type", "divider"}, {"divider", QJsonObject{}}};

} // namespace

class TstNotionText : public QObject
{
    Q_OBJECT

private slots:
    // Sets French so the localized expected strings match.
    void initTestCase() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }
    // nullopt restores the default language, so later test classes are not affected.
    void cleanupTestCase() { TextLanguage::setAppLanguage(std::nullopt); }

    void markdownLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QJsonObject>("block"); // empty: no block

        // Exactly three dashes or stars, with spaces or tabs around them, make a divider. Four
        // dashes stay a paragraph.
        QTest::newRow("dashes") << "---" << divider;
        QTest::newRow("stars") << "  ***\t" << divider;
        QTest::newRow("four dashes") << "----" << textBlock("paragraph", "----");
        // Surrounding whitespace is trimmed from the line.
        QTest::newRow("heading 3 trimmed") << "  ### Titre  " << textBlock("heading_3", "Titre");
        QTest::newRow("heading 2") << "## Sous-titre" << textBlock("heading_2", "Sous-titre");
        // Only the single space after the marker is removed.
        QTest::newRow("heading 2 keeps a second space") << "##  Large" << textBlock("heading_2", " Large");
        // Only ## and ### are taken as headings.
        QTest::newRow("single hash") << "# Un" << textBlock("paragraph", "# Un");
        QTest::newRow("four hashes") << "#### Quatre" << textBlock("paragraph", "#### Quatre");
        // The box must open the line; [x] and [X] both count as checked.
        QTest::newRow("checked") << "[x] fait" << toDo("fait", true);
        QTest::newRow("checked capital") << "[X] fait" << toDo("fait", true);
        QTest::newRow("unchecked") << "[ ] à faire" << toDo("à faire", false);
        // A bullet wins over a box, and the box stays in its text.
        QTest::newRow("bullet holding a box") << "- [ ] pas une tâche" << textBlock("bulleted_list_item", "[ ] pas une tâche");
        QTest::newRow("bullet after a tab") << "\t- item" << textBlock("bulleted_list_item", "item");
        // Only "-" starts a bullet.
        QTest::newRow("star is no bullet") << "* item" << textBlock("paragraph", "* item");
        // Digits need a full stop followed by whitespace; "1.Lettre" is a paragraph.
        QTest::newRow("numbered") << "12. Douze" << textBlock("numbered_list_item", "Douze");
        QTest::newRow("numbered, tab after the stop") << "3.\tTrois" << textBlock("numbered_list_item", "Trois");
        QTest::newRow("digits and a letter") << "1.Lettre" << textBlock("paragraph", "1.Lettre");
        QTest::newRow("inline marks kept") << "**gras** et `code`" << textBlock("paragraph", "**gras** et `code`");
        // The trailing carriage return is kept in the block text.
        QTest::newRow("carriage return kept") << "ligne\r" << textBlock("paragraph", "ligne\r");
        QTest::newRow("blank") << " \t " << QJsonObject();
        QTest::newRow("empty") << "" << QJsonObject();
    }

    void markdownLine()
    {
        QFETCH(QString, line);
        QFETCH(QJsonObject, block);
        const std::optional<QJsonObject> converted = markdownLineToBlock(line);
        QCOMPARE(converted.value_or(QJsonObject()), block);
        // value_or alone cannot tell nullopt from an empty object, so presence is checked
        // separately.
        QCOMPARE(converted.has_value(), !block.isEmpty());
    }

    void markdownText()
    {
        // Blank lines yield no block; the others keep their order.
        const QJsonArray blocks = markdownToNotionBlocks(QStringLiteral("## Plan\n\n- un\n- deux\n[ ] relire\n---"));
        QCOMPARE(blocks,
                 (QJsonArray{textBlock("heading_2", "Plan"), textBlock("bulleted_list_item", "un"),
                             textBlock("bulleted_list_item", "deux"), toDo("relire", false), divider}));
        QCOMPARE(markdownToNotionBlocks(QString()), QJsonArray());
        // A null or whitespace-only text gives an empty array.
        QCOMPARE(markdownToNotionBlocks(QStringLiteral("\n  \n\t\n")), QJsonArray());
    }

    void blockText_data()
    {
        QTest::addColumn<QJsonObject>("block");
        QTest::addColumn<QString>("text"); // null: no text

        // Runs without plain_text add nothing, and the remaining runs are joined without a
        // separator.
        QTest::newRow("paragraph runs joined")
            << parse(R"({"type":"paragraph","paragraph":{"rich_text":[{"plain_text":"Bon"},{"href":null},{"plain_text":"jour"}]}})")
            << "Bonjour";
        QTest::newRow("heading without prefix")
            << parse(R"({"type":"heading_1","heading_1":{"rich_text":[{"plain_text":"Titre"}]}})") << "Titre";
        QTest::newRow("to-do checked")
            << parse(R"({"type":"to_do","to_do":{"checked":true,"rich_text":[{"plain_text":"Payer"}]}})") << "[x] Payer";
        // A to-do without rich_text still gives its box.
        QTest::newRow("to-do unchecked, no text") << parse(R"({"type":"to_do","to_do":{"checked":false}})") << "[ ] ";
        // checked as the string "true" counts as unchecked.
        QTest::newRow("to-do checked as text") << parse(R"({"type":"to_do","to_do":{"checked":"true","rich_text":[]}})")
                                               << "[ ] ";
        // An empty paragraph gives no text, while an empty to-do above still gives "[ ] ".
        QTest::newRow("empty paragraph") << parse(R"({"type":"paragraph","paragraph":{"rich_text":[]}})") << QString();
        // Types shown here without rich text render as their type in brackets.
        QTest::newRow("divider") << parse(R"({"type":"divider","divider":{}})") << "[divider]";
        QTest::newRow("child page") << parse(R"({"type":"child_page","child_page":{"title":"Notes"}})") << "[child_page]";
        // Content that is not an object, or a missing type, gives no text.
        QTest::newRow("content not an object") << parse(R"({"type":"paragraph","paragraph":"texte"})") << QString();
        QTest::newRow("no type") << parse(R"({"paragraph":{"rich_text":[{"plain_text":"x"}]}})") << QString();
    }

    void blockText()
    {
        QFETCH(QJsonObject, block);
        QFETCH(QString, text);
        const std::optional<QString> found = NotionAPI::blockText(block);
        QCOMPARE(found.has_value(), !text.isNull());
        if (found)
            QCOMPARE(*found, text);
    }

    void extractTitle_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("title");

        // Only the first run of the title is used.
        QTest::newRow("page title property, first run")
            << parse(R"({"properties":{"Nom":{"type":"title","title":[{"plain_text":"Projet"},{"plain_text":" X"}]}}})")
            << "Projet";
        // The title-typed property is found under any name.
        QTest::newRow("title property among others")
            << parse(R"({"properties":{"A":{"type":"rich_text","rich_text":[{"plain_text":"non"}]},"B":{"type":"title","title":[{"plain_text":"Oui"}]}}})")
            << "Oui";
        // An empty page title becomes "(sans titre)".
        QTest::newRow("empty page title")
            << parse(R"({"properties":{"title":{"type":"title","title":[{"plain_text":""}]}}})") << "(sans titre)";
        QTest::newRow("database title") << parse(R"({"title":[{"plain_text":"Tâches"}]})") << "Tâches";
        // An empty database title stays empty, unlike a page title.
        QTest::newRow("empty database title stays empty") << parse(R"({"title":[{"plain_text":""}]})") << "";
        // An empty title list falls through to name.
        QTest::newRow("empty title list, then name") << parse(R"({"title":[],"name":"Espace"})") << "Espace";
        // An empty title property falls through to the top-level database title.
        QTest::newRow("empty page title falls to database title")
            << parse(R"({"properties":{"t":{"type":"title","title":[]}},"title":[{"plain_text":"Base"}]})") << "Base";
        QTest::newRow("nothing") << parse(R"({"id":"1"})") << "(sans titre)";
        QTest::newRow("empty name") << parse(R"({"name":""})") << "(sans titre)";
    }

    void extractTitle()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, title);
        QCOMPARE(NotionAPI::extractTitle(object), title);
    }

    void formatProperties_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("text");

        // Entries are joined by " | ", and a false checkbox reads "non". QJsonObject iterates keys
        // in sorted order, which fixes the order of the entries.
        QTest::newRow("status and checkbox")
            << parse(R"({"properties":{"Etat":{"type":"status","status":{"name":"En cours"}},"Fait":{"type":"checkbox","checkbox":false}}})")
            << "Etat: En cours | Fait: non";
        // Multi-select entries without a name are skipped and rich_text runs are joined without a
        // space. The date shows its start unchanged, and a whole number prints without decimals.
        QTest::newRow("every shown type")
            << parse(R"({"properties":{)"
                 R"("a":{"type":"rich_text","rich_text":[{"plain_text":"note"},{"plain_text":"suite"}]},)"
                 R"("b":{"type":"select","select":{"name":"Haute"}},)"
                 R"("c":{"type":"multi_select","multi_select":[{"name":"x"},{"id":"1"},{"name":"y"}]},)"
                 R"("d":{"type":"people","people":[{"name":"Ana"}]},)"
                 R"("e":{"type":"date","date":{"start":"2024-05-01T10:00:00.000+02:00","end":null}},)"
                 R"("f":{"type":"checkbox","checkbox":true},)"
                 R"("g":{"type":"number","number":42},)"
                 R"("h":{"type":"number","number":3.25},)"
                 R"("i":{"type":"url","url":"https://exemple.fr"},)"
                 R"("j":{"type":"email","email":"a@b.fr"}}})")
            << "a: note | b: Haute | c: x, y | d: Ana | e: 2024-05-01T10:00:00.000+02:00 | f: oui | g: 42 | h: 3.25 | "
               "i: https://exemple.fr | j: a@b.fr";
        // Every entry is skipped: empty or null values, a checkbox given as a string, a formula, a
        // non-object property and a status lacking its content.
        QTest::newRow("empty or missing values skipped")
            << parse(R"({"properties":{)"
                 R"("a":{"type":"rich_text","rich_text":[{"plain_text":""}]},)"
                 R"("b":{"type":"select","select":null},)"
                 R"("c":{"type":"multi_select","multi_select":[]},)"
                 R"("d":{"type":"date","date":null},)"
                 R"("e":{"type":"checkbox","checkbox":"false"},)"
                 R"("f":{"type":"number","number":null},)"
                 R"("g":{"type":"url","url":null},)"
                 R"("h":{"type":"formula","formula":{"string":"x"}},)"
                 R"("i":"not an object",)"
                 R"("j":{"type":"status"}}})")
            << "";
        // The title property is never listed among the properties.
        QTest::newRow("title only") << parse(R"({"properties":{"Nom":{"type":"title","title":[{"plain_text":"T"}]}}})") << "";
        // Missing properties, or properties that are not an object, give an empty string.
        QTest::newRow("no properties") << parse(R"({"id":"1"})") << "";
        QTest::newRow("properties not an object") << parse(R"({"properties":[]})") << "";
    }

    void formatProperties()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, text);
        QCOMPARE(NotionAPI::formatProperties(row), text);
    }
};

TARNEL_TEST(TstNotionText)
#include "tst_notiontext.moc"
