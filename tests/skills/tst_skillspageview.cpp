/*
 * Drives the QML skills page as a user would, over a fresh temporary store and view-model set up
 * by init() for each test. Items are found by objectName among visible items of the visual tree,
 * clicked at their centre, and typed into one key press per character. The checks read the store
 * or the view-model to see that clicks and keys reached them: create, edit, disable and delete; a
 * save that fails showing an error row; and the generator's sheet opening and closing in step with
 * showAICreator().
 */
#include "skills/SkillManager.h"
#include "skills/SkillsSettingsViewModel.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"

#include <QQuickItem>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Searches the visual tree: a Repeater's rows are not QObject children.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // Only visible items match, so a field of a hidden panel is not found; the search is
    // depth-first and the first match wins.
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The skills page driven through its QML as a user would: the bindings
// between the controls and the view-models, and the generator's sheet.
class TstSkillsPageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QNetworkAccessManager m_network;
    // Never asked: no generation is started here.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};
    std::unique_ptr<SkillManager> m_store;
    std::unique_ptr<SkillsSettingsViewModel> m_page;
    std::unique_ptr<QQuickView> m_view;

    // Null when no visible item has that name.
    QQuickItem *item(const char *name) const { return findItem(m_view->rootObject(), QLatin1String(name)); }

    bool click(const char *name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        // The item's centre is mapped to scene coordinates, which are the window's coordinates the
        // click is sent at; false tells the caller the item was missing.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    // QTest types whole strings into widgets only.
    void type(const QString &text)
    {
        // One key click per character, sent to whatever item has focus after the preceding click.
        for (const QChar c : text)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<SkillManager>(m_dir->filePath(QStringLiteral("skills.json")));
        m_page = std::make_unique<SkillsSettingsViewModel>(*m_store, m_network, m_keychain);
        m_view = std::make_unique<QQuickView>();
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Set before setSource() so the root is created with its model.
        m_view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_page.get())}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/Tarnel/Skills/qml/SkillsSettingsView.qml")));
        QCOMPARE(m_view->status(), QQuickView::Ready);
        // Tall enough for the whole editor.
        m_view->resize(600, 1200);
        m_view->show();
        // Key clicks go to the active window, so the test waits until this one is active.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }

    void cleanup()
    {
        // The view goes first because its QML holds a pointer to the page; the page then goes
        // before the store it refers to.
        m_view.reset();
        m_page.reset();
        m_store.reset();
    }

    void createEditDisableDelete()
    {
        QVERIFY(click("createManuallyButton"));
        // The editor's fields appear only after the page switches to the editor, so the lookup is
        // retried.
        QTRY_VERIFY(item("nameField"));
        QVERIFY(click("nameField"));
        type(QStringLiteral("Coach"));
        QVERIFY(click("instructionsField"));
        type(QStringLiteral("Be brief."));
        QVERIFY(click("saveButton"));
        QTRY_COMPARE(m_store->skills().size(), 1);
        QCOMPARE(m_store->skills().first().name, QStringLiteral("Coach"));
        QCOMPARE(m_store->skills().first().prompt, QStringLiteral("Be brief."));

        QVERIFY(click("editButton"));
        QTRY_VERIFY(item("nameField"));
        QVERIFY(click("nameField"));
        // End puts the cursor after "Coach", so the typed text is appended, giving "Coach Pro".
        QTest::keyClick(m_view.get(), Qt::Key_End);
        type(QStringLiteral(" Pro"));
        QVERIFY(click("saveButton"));
        QTRY_COMPARE(m_store->skills().first().name, QStringLiteral("Coach Pro"));
        QCOMPARE(m_store->skills().size(), 1);

        QVERIFY(click("enabledSwitch"));
        QTRY_VERIFY(!m_store->skills().first().isEnabled);

        QVERIFY(click("deleteButton"));
        QTRY_VERIFY(m_store->skills().isEmpty());
    }

    // A save that did not reach the disk shows as a row naming the folder.
    void failedSaveShowsARow()
    {
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto store = std::make_unique<SkillManager>(blocked + QStringLiteral("/skills.json"));
        auto page = std::make_unique<SkillsSettingsViewModel>(*store, m_network, m_keychain);
        // The root is pointed at the new page before the members are replaced, so it never refers
        // to the page that assigning m_page destroys.
        m_view->rootObject()->setProperty("model", QVariant::fromValue(page.get()));
        m_page = std::move(page);
        m_store = std::move(store);
        // No error row before any save.
        QVERIFY(!item("skillsSaveError"));

        QVERIFY(click("createManuallyButton"));
        QTRY_VERIFY(item("nameField"));
        QVERIFY(click("nameField"));
        type(QStringLiteral("Coach"));
        QVERIFY(click("instructionsField"));
        type(QStringLiteral("Be brief."));
        QVERIFY(click("saveButton"));
        QTRY_VERIFY(item("skillsSaveError"));
        // The edit button shows the unsaved skill still has its row.
        QVERIFY(item("editButton"));
        QQuickItem *text = item("saveErrorText");
        QVERIFY(text && text->property("text").toString().contains(blocked));
    }

    // The sheet opens and closes with the view-model, and a close by Escape
    // reaches it, time after time.
    void sheetFollowsTheViewModel()
    {
        // The sheet is looked up among the root's QObject children, not the visual tree.
        QObject *sheet = m_view->rootObject()->findChild<QObject *>(QStringLiteral("aiCreatorSheet"));
        QVERIFY(sheet);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(click("createWithAIButton"));
            QTRY_VERIFY(sheet->property("opened").toBool());
            // Escape must reach the view-model, turning showAICreator() off, and the sheet must
            // then hide; two rounds show it works again after the first close.
            QTest::keyClick(m_view.get(), Qt::Key_Escape);
            QTRY_VERIFY(!m_page->showAICreator());
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }

        // Opened and closed from the view-model side, the sheet follows as well.
        m_page->createWithAI();
        QTRY_VERIFY(sheet->property("opened").toBool());
        m_page->aiCreator()->close();
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }
};

TARNEL_TEST(TstSkillsPageView)
#include "tst_skillspageview.moc"
