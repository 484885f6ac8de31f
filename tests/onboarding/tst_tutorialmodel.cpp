/*
 * Tests TutorialModel without any window. The static pageInfo table maps each page number to its
 * kind, image, caption key and button key. next, setStartSection with applyStartSection, and
 * finish move through the eight pages. linkSteps lists the account steps, and openLink hands URLs
 * to a RecordingLauncher, which records those it is asked to open.
 */
#include "MemorySecretStore.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "core/KeychainHelper.h"
#include "onboarding/TutorialModel.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

// The tutorial's page sequence: where each button leads, where a start
// section opens it, and how it ends.
class TstTutorialModel : public QObject
{
    Q_OBJECT

    // The key page's network access and keychain; no test here reaches them.
    QNetworkAccessManager m_network;
    // Built once for all tests over its own memory store; the model only needs it for the key
    // page.
    KeychainHelper m_keychain{std::make_shared<MemorySecretStore>()};

private slots:
    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("captionKey");
        QTest::addColumn<QString>("buttonKey");
        QTest::newRow("0") << 0 << "steps" << "hello_tarnel_all" << "tuto_0_title" << "tuto_next";
        QTest::newRow("1") << 1 << "links" << "hello_tarnel_all" << "tuto_img_1_2" << "tuto_1_2_btn_next";
        // Page 2 has no button key in this table; its label comes from the key page's model.
        QTest::newRow("2") << 2 << "apiKey" << "hello_tarnel_all" << "tuto_img_1_3" << "";
        QTest::newRow("3") << 3 << "examples" << "why_tarnel" << "tuto_img_2_1" << "tuto_next";
        QTest::newRow("4") << 4 << "modes" << "why_tarnel" << "tuto_img_2_2" << "tuto_next";
        QTest::newRow("5") << 5 << "examples" << "why_tarnel" << "tuto_img_2_3" << "tuto_2_3_btn";
        QTest::newRow("6") << 6 << "text" << "about_you" << "tuto_img_3_1" << "tuto_next";
        QTest::newRow("7") << 7 << "skills" << "about_you" << "tuto_3_2_title" << "tuto_3_2_btn";
        // Any other number shows the last page.
        QTest::newRow("8") << 8 << "skills" << "about_you" << "tuto_3_2_title" << "tuto_3_2_btn";
        QTest::newRow("-1") << -1 << "skills" << "about_you" << "tuto_3_2_title" << "tuto_3_2_btn";
    }

    // Each button moves exactly one page on, from page 0 to page 7.
    void pages()
    {
        QFETCH(int, page);
        QFETCH(QString, kind);
        QFETCH(QString, image);
        QFETCH(QString, captionKey);
        QFETCH(QString, buttonKey);
        const QVariantMap info = TutorialModel::pageInfo(page);
        QCOMPARE(info.value("kind").toString(), kind);
        QCOMPARE(info.value("image").toString(), image);
        QCOMPARE(info.value("captionKey").toString(), captionKey);
        QCOMPARE(info.value("buttonKey").toString(), buttonKey);

        // Only real pages go on to the navigation check.
        if (page < 0 || page > 7)
            return;
        RecordingLauncher launcher;
        TutorialModel model(launcher, m_network, m_keychain);
        QCOMPARE(model.totalPages(), 8);
        QSignalSpy changed(&model, &TutorialModel::currentPageChanged);
        for (int i = 0; i < page; ++i)
            model.next();
        QCOMPARE(model.currentPage(), page);
        // Each next emits currentPageChanged once, and page() then returns pageInfo of the current
        // page.
        QCOMPARE(changed.count(), page);
        QCOMPARE(model.page(), info);
    }

    void startSection_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("page");
        // Sections map to their first page: 0 → 0, 1 → 1, 2 → 3, 3 → 6; anything else falls back
        // to 0.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 3;
        QTest::newRow("3") << 3 << 6;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("-1") << -1 << 0;
    }

    void startSection()
    {
        QFETCH(int, section);
        QFETCH(int, page);
        RecordingLauncher launcher;
        TutorialModel model(launcher, m_network, m_keychain);
        model.setStartSection(section);
        // Setting the section alone does not move; applyStartSection does, and next continues from
        // there, for example section 3 → page 6 → page 7.
        QCOMPARE(model.currentPage(), 0);
        model.applyStartSection();
        QCOMPARE(model.currentPage(), page);
        model.next();
        QCOMPARE(model.currentPage(), page + 1);
    }

    // The last page has no next page; its button ends the tutorial once.
    void endsOnTheLastPage()
    {
        RecordingLauncher launcher;
        TutorialModel model(launcher, m_network, m_keychain);
        for (int i = 0; i < 10; ++i)
            model.next();
        // Ten presses stop at page 7 rather than going past it.
        QCOMPARE(model.currentPage(), 7);
        QSignalSpy finished(&model, &TutorialModel::finished);
        model.finish();
        // A second finish emits nothing more.
        model.finish();
        QCOMPARE(finished.count(), 1);
    }

    // Steps 1 to 3 link to the provider's pages; 4 and 5 are text only.
    void linkSteps()
    {
        RecordingLauncher launcher;
        TutorialModel model(launcher, m_network, m_keychain);
        const QVariantList steps = model.linkSteps();
        QCOMPARE(steps.size(), 5);
        // Expected URL paths; steps 4 and 5 have an empty path and no button key.
        const QStringList paths{"/signup", "/settings/organization/billing/overview", "/api-keys", "", ""};
        for (int i = 0; i < steps.size(); ++i) {
            const QVariantMap step = steps.at(i).toMap();
            QCOMPARE(step.value("number").toString(), QString::number(i + 1));
            QCOMPARE(step.value("textKey").toString(), QStringLiteral("tuto_1_2_step%1").arg(i + 1));
            const QUrl url = step.value("url").toUrl();
            QCOMPARE(url.path(), paths.at(i));
            QCOMPARE(step.value("buttonKey").toString().isEmpty(), paths.at(i).isEmpty());
            if (!paths.at(i).isEmpty()) {
                QCOMPARE(url.scheme(), QStringLiteral("https"));
                model.openLink(url);
            }
        }
        // An empty URL is not passed on, so only the three step links were launched, the last
        // being /api-keys.
        model.openLink(QUrl());
        QCOMPARE(launcher.urls().size(), 3);
        QCOMPARE(launcher.urls().at(2).path(), QStringLiteral("/api-keys"));
    }
};

TARNEL_TEST(TstTutorialModel)
#include "tst_tutorialmodel.moc"
