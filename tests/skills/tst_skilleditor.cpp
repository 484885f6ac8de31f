/*
 * Tests SkillEditorViewModel, which edits a copy of a Skill and reports the outcome through a
 * callback given at construction: the edited Skill on save, or std::nullopt on back, and only once
 * either way. makeEditor sends each callback result into m_done, which is cleared before every
 * test, so the number and content of its entries show how many times the editor finished and with
 * what. The case runs in English because the counter, model names and title are translated.
 */
#include "core/TextLanguage.h"
#include "skills/SkillEditorViewModel.h"
#include "TestRegistry.h"

#include <QTest>

namespace {

// A saved skill whose fields have no editor control (timestamps, category, examples, preferences)
// are set, so that a save can show they pass through untouched.
Skill storedSkill()
{
    Skill skill = Skill::makeNew();
    skill.name = QStringLiteral("Coach");
    skill.icon = QStringLiteral("🍳");
    skill.prompt = QStringLiteral("Propose des recettes.");
    skill.createdAt = 10.25;
    skill.updatedAt = 20.5;
    skill.category = QStringLiteral("cooking");
    skill.examples = {QStringLiteral("une recette"), QStringLiteral("a recipe")};
    skill.preferences.insert(QStringLiteral("diet"), QStringLiteral("vegetarian"));
    return skill;
}

// Builds exactly count words separated by single spaces; for example words(3) gives "w0 w1 w2".
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    return list.join(QLatin1Char(' '));
}

// Finds the position of the row with the given id in toolGroupRows, or -1 when no row has it.
int rowIndex(const QVariantList &rows, const QString &id)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).toMap().value(QStringLiteral("id")) == id)
            return i;
    }
    return -1;
}

} // namespace

class TstSkillEditor : public QObject
{
    Q_OBJECT

private:
    // One entry per callback call; an entry without a value means the editor was left with back.
    QList<std::optional<Skill>> m_done;

    // The editor is not new, and the word limit defaults to 500. The callback captures this, so
    // the editor must not outlive the test object; each test holds it in a local unique_ptr.
    std::unique_ptr<SkillEditorViewModel> makeEditor(const Skill &skill = storedSkill(), qint64 limit = 500)
    {
        return std::make_unique<SkillEditorViewModel>(
            skill, false, [this](const std::optional<Skill> &result) { m_done.append(result); }, limit);
    }

private slots:
    void initTestCase() { TextLanguage::setAppLanguage(QStringLiteral("en")); }
    void cleanupTestCase() { TextLanguage::setAppLanguage(std::nullopt); }
    // Clears the results of the previous test function or data row before the next one starts.
    void init() { m_done.clear(); }

    // Only spaces and tabs make a field blank; a line break is content.
    void canSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("both filled") << "Coach" << "Do it." << true;
        QTest::newRow("name of spaces and tabs") << " \t  " << "Do it." << false;
        // A no-break space and an em space also count as blank, while a single line feed does not.
        QTest::newRow("name of no-break spaces") << "\u00a0\u2003" << "Do it." << false;
        QTest::newRow("name of one line feed") << "\n" << "Do it." << true;
        QTest::newRow("instructions of spaces and tabs") << "Coach" << "\t \t" << false;
        QTest::newRow("instructions of one line feed") << "Coach" << "\n" << true;
        QTest::newRow("empty name") << "" << "Do it." << false;
    }

    void canSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        QFETCH(bool, canSave);
        const auto editor = makeEditor();
        editor->setName(name);
        editor->setPrompt(prompt);
        // Below the word limit, canSave and saveAllowed agree, and save calls the callback only
        // when they are true.
        QCOMPARE(editor->canSave(), canSave);
        QCOMPARE(editor->saveAllowed(), canSave);
        editor->save();
        QCOMPARE(m_done.size(), canSave ? 1 : 0);
    }

    void wordCounter_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("overLimit");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<bool>("saveAllowed");
        // The counter reads "words/limit". The placeholder shows only for an empty prompt, and
        // saving needs a non-blank prompt of at most the limit.
        QTest::newRow("empty") << QString() << "0/500 words" << false << true << false;
        // A single space hides the placeholder but counts zero words and is blank, so saving is
        // refused.
        QTest::newRow("one space") << " " << "0/500 words" << false << false << false;
        // Runs of spaces and line breaks separate words without adding to the count: "a  b\n\nc"
        // counts 3.
        QTest::newRow("runs of blanks") << "a  b\n\nc" << "3/500 words" << false << false << true;
        QTest::newRow("twelve") << words(12) << "12/500 words" << false << false << true;
        QTest::newRow("at the limit") << words(500) << "500/500 words" << false << false << true;
        // 501 of 500 is over the limit and blocks saving; exactly 500 is still allowed.
        QTest::newRow("one over") << words(501) << "501/500 words" << true << false << false;
    }

    void wordCounter()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, counter);
        QFETCH(bool, overLimit);
        QFETCH(bool, placeholder);
        QFETCH(bool, saveAllowed);
        const auto editor = makeEditor();
        editor->setPrompt(prompt);
        QCOMPARE(editor->counterText(), counter);
        QCOMPARE(editor->isOverLimit(), overLimit);
        QCOMPARE(editor->showsPlaceholder(), placeholder);
        QCOMPARE(editor->saveAllowed(), saveAllowed);
        // The button's colour follows canSave alone: over the limit it stays
        // on the accent colour while refusing clicks.
        if (overLimit)
            QVERIFY(editor->canSave());
    }

    void counterFollowsTheLanguage()
    {
        const auto editor = makeEditor();
        editor->setPrompt(QStringLiteral("un deux"));
        // The counter text is read again after the language changes, without setting the prompt
        // again, so it is built on each read. English is set back because cleanupTestCase only
        // runs after the last test.
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
        const QString french = editor->counterText();
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        QCOMPARE(french, QStringLiteral("2/500 mots"));
    }

    void toolGroupSwitches_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("switches"); // "+id" on, "-id" off, in order
        QTest::addColumn<QStringList>("expected");
        // Switching a group on appends it at the end, and switching it on when present adds no
        // second copy. Switching it off removes every copy, and ids outside the catalogue are
        // kept.
        QTest::newRow("on off on") << QStringList{"web", "notes"} << QStringList{"+maps", "-maps", "+maps"}
                                   << QStringList{"web", "notes", "maps"};
        QTest::newRow("on again keeps one") << QStringList{"web"} << QStringList{"+web"} << QStringList{"web"};
        QTest::newRow("off removes duplicates") << QStringList{"web", "email", "web", "notes"}
                                                << QStringList{"-web"} << QStringList{"email", "notes"};
        QTest::newRow("unknown ids stay") << QStringList{"custom", "email"} << QStringList{"-email"}
                                                  << QStringList{"custom"};
    }

    void toolGroupSwitches()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, switches);
        QFETCH(QStringList, expected);
        Skill skill = storedSkill();
        skill.toolGroups = stored;
        const auto editor = makeEditor(skill);
        for (const QString &change : switches)
            editor->setToolGroupEnabled(change.mid(1), change.startsWith(QLatin1Char('+')));
        QCOMPARE(editor->skill().toolGroups, expected);

        // There is always one row per catalogue group, seven in all, and each row is on exactly
        // when its id is in the edited list. The id "custom" gets no row.
        const QVariantList rows = editor->toolGroupRows();
        QCOMPARE(rows.size(), 7);
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            QCOMPARE(map.value(QStringLiteral("isOn")).toBool(), expected.contains(map.value(QStringLiteral("id")).toString()));
        }
    }

    void toolGroupRowsShowTheCatalogue()
    {
        Skill skill = storedSkill();
        // A duplicated id still gives a single row, which is on.
        skill.toolGroups = {QStringLiteral("email"), QStringLiteral("email")};
        const QVariantList rows = makeEditor(skill)->toolGroupRows();
        const QVariantMap email = rows.at(rowIndex(rows, QStringLiteral("email"))).toMap();
        QVERIFY(email.value(QStringLiteral("isOn")).toBool());
        QCOMPARE(email.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Maildir"));
        QCOMPARE(email.value(QStringLiteral("icon")).toString(), QStringLiteral("envelope"));
        // Every row but the last is followed by a divider.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).toMap().value(QStringLiteral("showsDivider")).toBool(), i < rows.size() - 1);
    }

    // Index 0 is the Default entry, meaning no model. A stored model that is not in the list shows
    // as -1 and is kept until the user picks an entry.
    void modelPicker_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<int>("pick");
        QTest::addColumn<std::optional<QString>>("result");
        using Model = std::optional<QString>;
        QTest::newRow("none shows the default") << Model() << 0 << -1 << Model();
        QTest::newRow("pick nano") << Model() << 0 << 1 << Model("gpt-5.4-nano");
        // Picking index 0 clears the model to nullopt instead of storing the name of the default.
        QTest::newRow("pick the default") << Model("gpt-5.4") << 3 << 0 << Model();
        QTest::newRow("unknown model stays") << Model("gpt-4o") << -1 << -1 << Model("gpt-4o");
        QTest::newRow("unknown model replaced") << Model("gpt-4o") << -1 << 2 << Model("gpt-5.4-mini");
    }

    void modelPicker()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, shownIndex);
        QFETCH(int, pick);
        QFETCH(std::optional<QString>, result);
        Skill skill = storedSkill();
        skill.model = stored;
        const auto editor = makeEditor(skill);
        QCOMPARE(editor->modelIndex(), shownIndex);
        // A pick of -1 in the data means no pick is made.
        if (pick >= 0)
            editor->setModelIndex(pick);
        QCOMPARE(editor->skill().model, result);
        // Four names, with Default first; the rows above pick from this list by index.
        QCOMPARE(editor->modelNames(),
                 QStringList({"Default", "GPT-5.4 Nano", "GPT-5.4 Mini", "GPT-5.4"}));
    }

    void backHandsBackNothing()
    {
        const auto editor = makeEditor();
        editor->setName(QStringLiteral("Changed"));
        editor->setToolGroupEnabled(QStringLiteral("web"), true);
        // Leaving twice still calls the callback once, with no value, so the edits made above are
        // discarded.
        editor->back();
        editor->back();
        QCOMPARE(m_done.size(), 1);
        QVERIFY(!m_done.first().has_value());
    }

    // Save hands back the copy as edited: nothing trimmed, dates and the
    // fields without a control untouched, and only once.
    void saveHandsBackTheEditedCopy()
    {
        const Skill original = storedSkill();
        const auto editor = makeEditor(original);
        editor->setName(QStringLiteral("  Coach Pro \t"));
        editor->setPrompt(QStringLiteral(" Sois bref. "));
        // An empty icon is accepted and saved as it is.
        editor->setIcon(QString());
        editor->setKeywords(QStringLiteral("sport,  diet"));
        editor->setModelIndex(1);
        editor->setToolGroupEnabled(QStringLiteral("calendar"), true);
        editor->save();
        // The second save is ignored: m_done must hold a single entry.
        editor->save();

        QCOMPARE(m_done.size(), 1);
        // Starting from the original and changing only the edited fields shows that timestamps,
        // category, examples and preferences pass through unchanged.
        Skill expected = original;
        expected.name = QStringLiteral("  Coach Pro \t");
        expected.prompt = QStringLiteral(" Sois bref. ");
        expected.icon = QString();
        expected.keywords = QStringLiteral("sport,  diet");
        expected.model = QStringLiteral("gpt-5.4-nano");
        expected.toolGroups = {QStringLiteral("calendar")};
        QVERIFY(m_done.first() == expected);
    }

    void titleFollowsIsNew()
    {
        // An empty callback is enough here, because the test only reads the title and never saves
        // or goes back.
        SkillEditorViewModel created(storedSkill(), true, {}, 500);
        SkillEditorViewModel edited(storedSkill(), false, {}, 500);
        QCOMPARE(created.title(), QStringLiteral("New skill"));
        QCOMPARE(edited.title(), QStringLiteral("Edit skill"));
    }
};

TARNEL_TEST(TstSkillEditor)
#include "tst_skilleditor.moc"
