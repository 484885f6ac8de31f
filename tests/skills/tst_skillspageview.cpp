#include "SkillManager.h"
#include "SkillsSettingsViewModel.h"
#include "TestRegistry.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

// The page's QML follows its view-model: the generator's sheet opens and
// closes with it, and a close by Escape reaches it.
class TstSkillsPageView : public QObject
{
    Q_OBJECT

private slots:
    void sheetFollowsTheViewModel()
    {
        QTemporaryDir dir;
        SkillManager store(dir.filePath(QStringLiteral("skills.json")));
        SkillsSettingsViewModel page(store);
        QQuickView view;
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&page)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Tarnel/Skills/qml/SkillsSettingsView.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.resize(600, 500);
        view.show();
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QObject *sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("aiCreatorSheet"));
        QVERIFY(sheet);

        for (int round = 0; round < 2; ++round) {
            page.createWithAI();
            QTRY_VERIFY(sheet->property("opened").toBool());
            QTest::keyClick(&view, Qt::Key_Escape);
            QTRY_VERIFY(!page.showAICreator());
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }

        page.createWithAI();
        QTRY_VERIFY(sheet->property("opened").toBool());
        page.aiCreator()->close();
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }
};

TARNEL_TEST(TstSkillsPageView)
#include "tst_skillspageview.moc"
