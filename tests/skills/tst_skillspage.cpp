/*
 * Tests the skills settings view-model over a store backed by a JSON file in a fresh temporary
 * folder for each test. open() writes the starting skills to that file first, then builds the
 * store and the page, handing the page a generator factory that keeps the page's done handler and
 * gives each generator a fixed key. Calling that kept handler with a skill acts as a finished
 * generation, so most tests need no network; the last one answers a real request from a fake HTTP
 * server. reloaded() reads the file again to check what reached the disk.
 */
#include "core/KeychainHelper.h"
#include "FakeHttpServer.h"
#include "MemorySecretStore.h"
#include "skills/SkillCoding.h"
#include "skills/SkillManager.h"
#include "skills/SkillsSettingsViewModel.h"
#include "TestRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Fixed timestamps let a test compare createdAt exactly after an update.
Skill makeSkill(const QString &name)
{
    Skill skill = Skill::makeNew();
    skill.name = name;
    skill.icon = QStringLiteral("🏃");
    skill.prompt = QStringLiteral("Instructions for ") + name;
    skill.createdAt = 100.5;
    skill.updatedAt = 100.5;
    return skill;
}

// The page's methods and its rows take ids in this form, without braces.
QString idText(const Skill &skill)
{
    return skill.id.toString(QUuid::WithoutBraces);
}

QStringList names(const QList<Skill> &skills)
{
    QStringList list;
    for (const Skill &skill : skills)
        list.append(skill.name);
    return list;
}

// What the user types into the editor before saving.
void fillIn(SkillEditorViewModel *editor, const QString &name)
{
    // A null editor fails the test here through QVERIFY.
    QVERIFY(editor);
    editor->setName(name);
    editor->setPrompt(QStringLiteral("Be brief."));
}

} // namespace

class TstSkillsPage : public QObject
{
    Q_OBJECT

private:
    // Not asked: the generators are handed their key.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};
    // Made anew by init() for each test; replacing it removes the previous folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QNetworkAccessManager m_network;
    // The store and page live in pointers so open() can rebuild them; cleanup() drops the page
    // first because the page was built over a reference to the store.
    std::unique_ptr<SkillManager> m_store;
    std::unique_ptr<SkillsSettingsViewModel> m_page;
    // The page's handler of the generator made last.
    AISkillCreatorViewModel::OnDone m_generatorDone;

    QString path() const { return m_dir->filePath(QStringLiteral("skills.json")); }

    // A page over a store that an earlier run left holding `skills`.
    void open(const QList<Skill> &skills)
    {
        // Written before the store is constructed, so the store starts from this file as if an
        // earlier run had saved it.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*SkillCoding::encode(skills));
        file.close();
        m_store = std::make_unique<SkillManager>(path());
        // onDone is copied into m_generatorDone before it is moved into the creator; in the other
        // order the kept handler would be a moved-from, empty function. The key callback returns a
        // fixed key, so the memory keychain is never asked.
        m_page = std::make_unique<SkillsSettingsViewModel>(*m_store, m_network, m_keychain, [this](AISkillCreatorViewModel::OnDone onDone) {
            m_generatorDone = onDone;
            return new AISkillCreatorViewModel(m_network, m_keychain, std::move(onDone),
                                               [] { return std::optional<QString>(QStringLiteral("sk-test")); });
        });
    }

    // A second store over the same path reads what is on disk, not the page's in-memory list.
    QList<Skill> reloaded() const { return SkillManager(path()).skills(); }

    // The state of the page when only the list shows: no editor, no skill being edited, no
    // generated skill, no creation under way.
    void verifyListShows() const
    {
        QVERIFY(!m_page->editor());
        QVERIFY(!m_page->editingSkill());
        QVERIFY(!m_page->isNewFromAI());
        QVERIFY(!m_page->isCreating());
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        // Page before store, since the page refers to the store.
        m_page.reset();
        m_store.reset();
        m_generatorDone = nullptr;
    }

    void emptyPage()
    {
        open({});
        QVERIFY(m_page->isEmpty());
        QVERIFY(m_page->canCreate());
        QVERIFY(m_page->skillRows().isEmpty());
        verifyListShows();
    }

    void rowsFollowTheStore()
    {
        Skill blankIcon = makeSkill(QStringLiteral("Plain"));
        blankIcon.icon = QString();
        blankIcon.isEnabled = false;
        open({makeSkill(QStringLiteral("Run")), blankIcon});
        const QVariantList rows = m_page->skillRows();
        QCOMPARE(rows.size(), 2);
        const QVariantMap plain = rows.at(1).toMap();
        QCOMPARE(plain.value(QStringLiteral("id")).toString(), idText(blankIcon));
        QCOMPARE(plain.value(QStringLiteral("name")).toString(), QStringLiteral("Plain"));
        // A skill with an empty icon shows the star in its row; rows keep the store's order, so
        // index 1 is the second skill opened.
        QCOMPARE(plain.value(QStringLiteral("icon")).toString(), QStringLiteral("⭐"));
        QCOMPARE(plain.value(QStringLiteral("isEnabled")).toBool(), false);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("icon")).toString(), QStringLiteral("🏃"));
    }

    // Both create buttons work below the store's limit and do nothing at it.
    void createButtonsStopAtTheLimit()
    {
        QList<Skill> skills;
        // 49 skills leave room for one more; after that save there are 50 and canCreate() turns
        // false.
        for (int i = 0; i < 49; ++i)
            skills.append(makeSkill(QStringLiteral("Skill %1").arg(i)));
        open(skills);
        QVERIFY(m_page->canCreate());

        m_page->createManually();
        fillIn(m_page->editor(), QStringLiteral("Fiftieth"));
        m_page->editor()->save();
        QCOMPARE(m_store->skills().size(), 50);
        QVERIFY(!m_page->canCreate());

        // At 50, both create calls leave the list showing and the generator sheet closed.
        m_page->createManually();
        m_page->createWithAI();
        verifyListShows();
        QVERIFY(!m_page->showAICreator());

        // Removing one skill brings the count back to 49, and the AI button opens the sheet again.
        m_page->remove(idText(m_store->skills().first()));
        QVERIFY(m_page->canCreate());
        m_page->createWithAI();
        QVERIFY(m_page->showAICreator());
    }

    // How each way into the editor ends, saved or abandoned.
    void editorOutcomes_data()
    {
        // opening picks how the editor is reached, save whether it ends with Save or Back, and
        // expected is the store's names in order afterwards.
        QTest::addColumn<QString>("opening"); // existing, blank or generated
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("existing, back") << "existing" << false << QStringList{"A", "B"};
        QTest::newRow("existing, save") << "existing" << true << QStringList{"Edited", "B"};
        QTest::newRow("blank, back") << "blank" << false << QStringList{"A", "B"};
        QTest::newRow("blank, save") << "blank" << true << QStringList{"A", "B", "Edited"};
        QTest::newRow("generated, back") << "generated" << false << QStringList{"A", "B"};
        QTest::newRow("generated, save") << "generated" << true << QStringList{"A", "B", "Edited"};
    }

    void editorOutcomes()
    {
        QFETCH(QString, opening);
        QFETCH(bool, save);
        QFETCH(QStringList, expected);
        const Skill first = makeSkill(QStringLiteral("A"));
        open({first, makeSkill(QStringLiteral("B"))});
        Skill generated = makeSkill(QStringLiteral("Generated"));
        generated.examples = {QStringLiteral("an example")};

        if (opening == QLatin1String("existing")) {
            m_page->edit(idText(first));
        } else if (opening == QLatin1String("blank")) {
            m_page->createManually();
        } else {
            m_page->createWithAI();
            // The page's handler receives the generated skill; it closes the sheet and opens the
            // editor on that skill as new.
            m_generatorDone(generated);
            QVERIFY(!m_page->showAICreator());
        }
        SkillEditorViewModel *editor = m_page->editor();
        QVERIFY(editor);
        // Blank and generated skills are new until saved; an existing one is not.
        QCOMPARE(editor->isNew(), opening != QLatin1String("existing"));
        QCOMPARE(m_store->skills().size(), 2); // nothing stored before Save

        // Taken before the save, so updatedAt at or after it shows the save stamped a fresh time
        // while createdAt stays 100.5.
        const double before = Skill::now();
        if (save) {
            fillIn(editor, QStringLiteral("Edited"));
            editor->save();
        } else {
            editor->back();
        }
        verifyListShows();
        QCOMPARE(names(m_store->skills()), expected);
        // The same names must be in memory and on disk, so every outcome writes the file or leaves
        // it as it was.
        QCOMPARE(names(reloaded()), expected);

        if (save && opening == QLatin1String("existing")) {
            const Skill updated = m_store->skills().first();
            QCOMPARE(updated.id, first.id);
            QCOMPARE(updated.createdAt, first.createdAt);
            QVERIFY(updated.updatedAt >= before);
        } else if (save) {
            const Skill added = m_store->skills().last();
            if (opening == QLatin1String("blank")) {
                // A blank skill saved with only a name and prompt gets the star icon and is
                // enabled.
                QCOMPARE(added.icon, QStringLiteral("⭐"));
                QVERIFY(added.isEnabled);
            } else {
                // The generated skill keeps its id and examples although the editor changed only
                // its name and prompt.
                QCOMPARE(added.id, generated.id);
                QCOMPARE(added.examples, generated.examples);
            }
        }

        // Whatever happened, the next edit of an existing skill is an update.
        m_page->edit(idText(m_store->skills().at(1)));
        QVERIFY(!m_page->editor()->isNew());
        fillIn(m_page->editor(), QStringLiteral("Again"));
        m_page->editor()->save();
        QCOMPARE(m_store->skills().size(), expected.size());
        QCOMPARE(m_store->skills().at(1).name, QStringLiteral("Again"));
    }

    void switchAndTrashRewriteTheFile()
    {
        const Skill a = makeSkill(QStringLiteral("A"));
        const Skill b = makeSkill(QStringLiteral("B"));
        open({a, b});

        // A starts enabled; one toggle shows it disabled both in the row and in the file.
        m_page->toggle(idText(a));
        QCOMPARE(m_page->skillRows().at(0).toMap().value(QStringLiteral("isEnabled")).toBool(), false);
        QCOMPARE(reloaded().at(0).isEnabled, false);

        m_page->remove(idText(a));
        QCOMPARE(names(m_store->skills()), QStringList{"B"});
        QCOMPARE(names(reloaded()), QStringList{"B"});
    }

    // A skill saved into a folder that takes no file stays on the page for
    // this run, and the page says it was not kept instead of looking saved.
    void failedSaveShowsOnThePage()
    {
        // A plain file named "blocked" sits where the store's folder should be, so
        // blocked/skills.json cannot be written.
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_store = std::make_unique<SkillManager>(blocked + QStringLiteral("/skills.json"));
        m_page = std::make_unique<SkillsSettingsViewModel>(*m_store, m_network, m_keychain);
        QSignalSpy errorChanged(m_page.get(), &SkillsSettingsViewModel::saveErrorChanged);
        QVERIFY(m_page->saveError().isEmpty());

        m_page->createManually();
        fillIn(m_page->editor(), QStringLiteral("Coach"));
        m_page->editor()->save();
        verifyListShows();
        // The unsaved skill still has its row, the error signal fired exactly once, and the
        // message names the blocked path.
        QCOMPARE(m_page->skillRows().size(), 1);
        QCOMPARE(errorChanged.count(), 1);
        QVERIFY2(m_page->saveError().contains(blocked), qPrintable(m_page->saveError()));
    }

    void closingTheGeneratorAddsNothing_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("close button") << true;
        QTest::newRow("dismissed") << false;
    }

    void closingTheGeneratorAddsNothing()
    {
        QFETCH(bool, closeButton);
        open({makeSkill(QStringLiteral("A"))});
        m_page->createWithAI();
        QVERIFY(m_page->aiCreator());
        // The sheet can close from the generator's own close button or by the page dismissing it;
        // both must end with no generator and nothing stored.
        if (closeButton)
            m_page->aiCreator()->close();
        else
            m_page->dismissAICreator();
        QVERIFY(!m_page->showAICreator());
        QVERIFY(!m_page->aiCreator());
        verifyListShows();
        QCOMPARE(m_store->skills().size(), 1);

        // Each opening starts a new generator with an empty description.
        m_page->createWithAI();
        QVERIFY(m_page->aiCreator()->description().isEmpty());
    }

    // A generation still running when its sheet closes opens the editor on
    // its skill, as new, once the answer comes.
    void lateGenerationOpensTheEditor()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // The skill is JSON encoded as a string inside choices[0].message.content of the fake
        // server's reply.
        const QJsonObject answer{
            {QStringLiteral("name"), QStringLiteral("Coach Cuisine")},
            {QStringLiteral("prompt"), QString(240, QLatin1Char('p'))},
            {QStringLiteral("examples"), QJsonArray{QStringLiteral("une recette")}},
        };
        const QJsonObject message{{QStringLiteral("content"),
                                   QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}};
        server.on(QStringLiteral("POST"), QStringLiteral("/v1/chat/completions"),
                  FakeHttpServer::Response::json(QJsonObject{
                      {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}}));

        open({makeSkill(QStringLiteral("A"))});
        m_page->createWithAI();
        m_page->aiCreator()->setDescription(QStringLiteral("un coach cuisine"));
        // The request is sent and the sheet is closed before the reply can arrive, so the list
        // shows while the generation runs.
        m_page->aiCreator()->generateClicked();
        m_page->aiCreator()->close();
        QVERIFY(!m_page->showAICreator());
        verifyListShows();

        // Waits up to ten seconds for the reply to come back and open the editor.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->editor(), 10000);
        QVERIFY(m_page->isNewFromAI());
        QVERIFY(m_page->editor()->isNew());
        QCOMPARE(m_page->editor()->name(), QStringLiteral("Coach Cuisine"));
        // The generated skill is only stored once the editor saves it.
        QCOMPARE(m_store->skills().size(), 1);

        m_page->editor()->save();
        QCOMPARE(names(m_store->skills()), (QStringList{"A", "Coach Cuisine"}));
        QCOMPARE(m_store->skills().last().examples, QStringList{"une recette"});
    }
};

TARNEL_TEST(TstSkillsPage)
#include "tst_skillspage.moc"
