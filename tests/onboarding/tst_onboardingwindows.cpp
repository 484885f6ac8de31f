/*
 * Drives the onboarding and tutorial windows, opened through WindowManager and AppDelegate, with
 * clicks and typing, then checks what each page stored. Each test starts from a fresh AppContext
 * over an in-memory secret store, with the onboarding-related settings removed. It also gets a
 * local HTTP server that answers the model listing with 200, so every key check made from the
 * tutorial succeeds. goThroughOnboarding and goThroughTutorial are shared walkers: for each page
 * they wait until it is at rest, check it, keep a picture and press its button. A failed QVERIFY
 * inside a walker returns only from the walker, so each caller tests currentTestFailed right after
 * it.
 */
#include "app/AppContext.h"
#include "core/AuthManager.h"
#include "app/AppDelegate.h"
#include "core/DatabaseManager.h"
#include "FakeHttpServer.h"
#include "core/Localization.h"
#include "MemorySecretStore.h"
#include "OnboardingTestSupport.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "app/WindowManager.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

using namespace OnboardingTestSupport;
using Response = FakeHttpServer::Response;

namespace {

// Account under which the key is kept in the secret store: walkThrough reads the typed key back
// from it, and helpRowOpensTheTutorial seeds it so the key page opens with a stored key.
const QString kKeyAccount = QStringLiteral("openai_api_key");

// Scans every top-level window for one named tutorialSheet that is also visible, so a hidden sheet
// reads as none; qobject_cast yields null if the match is not a QQuickWindow.
QQuickWindow *visibleSheet()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("tutorialSheet") && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

} // namespace

// The onboarding and tutorial windows as a user goes through them: clicks
// and typing from the first page to the last, in English and in French.
// $TARNEL_SCREENSHOTS keeps a picture of each page.
class TstOnboardingWindows : public QObject
{
    Q_OBJECT

private slots:
    // The store and context are rebuilt for each test, and these keys are removed so that values
    // left by an earlier test cannot decide which windows appear or in which language.
    void init()
    {
        m_store = std::make_shared<MemorySecretStore>();
        m_context = std::make_unique<AppContext>(m_store);
        for (const char *key : {"app_language", "onboarding_completed", "spoken_language", "auth_display_name",
                                "fab_hidden"})
            m_context->settings().remove(QLatin1String(key));
        m_server = std::make_unique<FakeHttpServer>();
        // The server's URL goes into the environment variable the app reads, so the key page's
        // requests reach this server.
        m_server->exportBaseUrl("TARNEL_OPENAI_URL");
        // An empty JSON body with 200 makes any key typed in the tutorial pass its check.
        m_server->on("GET", "/v1/models", Response::reply(200, "{}"));
    }

    void cleanup()
    {
        // firstLaunch resets m_context itself, hence the null check; removing the language keeps
        // the French row from leaking into later tests.
        if (m_context)
            m_context->settings().remove(QStringLiteral("app_language"));
        m_context.reset();
        m_server.reset();
    }

    void walkThrough_data()
    {
        QTest::addColumn<QString>("language");
        // Each row runs walkThrough once, and its name also prefixes that run's pictures.
        QTest::newRow("en") << "en";
        QTest::newRow("fr") << "fr";
    }

    // Onboarding, then the tutorial: its key checked and kept, its last
    // button closing its window.
    void walkThrough()
    {
        QFETCH(QString, language);
        // The pages' language, as the user chose it.
        m_context->settings().setValue(QStringLiteral("app_language"), language);
        WindowManager windows(*m_context);
        windows.showOnboarding();
        QQuickWindow *onboarding = windows.onboardingWindow();
        QVERIFY(onboarding);
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));

        // Fills the four onboarding pages with "  Zoé ", "Martin" and " Jazz "; stop here if the
        // walker failed.
        goThroughOnboarding(onboarding, language);
        if (QTest::currentTestFailed())
            return;
        // Finishing closes the onboarding window, so the manager no longer holds one.
        QVERIFY(!windows.onboardingWindow());
        // The typed "  Zoé " and "Martin" come out trimmed and joined by one space, both in
        // settings and on the account.
        QCOMPARE(m_context->settings().stringValue(QStringLiteral("auth_display_name")), QStringLiteral("Zoé Martin"));
        QCOMPARE(m_context->account().displayName(), std::optional(QStringLiteral("Zoé Martin")));
        // Up to 10 memories of kind info_perso; the first must carry the names and the language
        // label.
        const auto named = m_context->database().memories(QStringLiteral("info_perso"), 10);
        QVERIFY(!named.isEmpty());
        // The language picker started on the language of the pages.
        QCOMPARE(named.first().content, QStringLiteral("prenom: Zoé, nom: Martin, langue: ")
                                            + (language == QLatin1String("fr") ? QStringLiteral("Francais")
                                                                               : QStringLiteral("English")));
        const auto music = m_context->database().memories(QStringLiteral("preference"), 10);
        QVERIFY(!music.isEmpty());
        // " Jazz " is stored trimmed, after the "écoute " prefix.
        QCOMPARE(music.first().content, QStringLiteral("écoute Jazz"));

        // The tutorial opens only after a delay once onboarding ends, so it is polled for.
        QTRY_VERIFY(windows.tutorialWindow());
        // A QPointer turns null when the window is destroyed, which is what the final QTRY_VERIFY
        // waits for.
        QPointer<QQuickWindow> tutorial = windows.tutorialWindow();
        QVERIFY(QTest::qWaitForWindowExposed(tutorial));
        // With typeKey true, page 2 gets " sk-window " typed and checked against the server.
        goThroughTutorial(tutorial, QStringLiteral("tutorial-") + language, true);
        if (QTest::currentTestFailed())
            return;
        // The key is kept trimmed: " sk-window " becomes "sk-window".
        QCOMPARE(QString::fromUtf8(m_store->items.value(kKeyAccount)), QStringLiteral("sk-window"));
        // The last button closes the tutorial's own window, which goes.
        QTRY_VERIFY(!tutorial);
        QVERIFY(!windows.tutorialWindow());
    }

    // The about page's row opens a new tutorial over the settings, on its
    // first page, each time; its last button closes it.
    void helpRowOpensTheTutorial()
    {
        // A stored key lets page 2 show as valid at once, so the walk runs with typeKey false.
        m_store->items.insert(kKeyAccount, "sk-stored");
        WindowManager windows(*m_context);
        windows.openSettings();
        QQuickWindow *settings = windows.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        // The help row appears only after the tab switch, hence the polled find.
        QVERIFY(click(settings, QStringLiteral("tab_about")));
        QTRY_VERIFY(find(settings, QStringLiteral("tutorialHelpRow")));
        QVERIFY(!visibleSheet());
        keep(settings, QStringLiteral("about-help-row"));

        // Two rounds prove that a second click opens a new sheet on page 0 rather than reusing the
        // first sheet, which the first round left after page 7.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(click(settings, QStringLiteral("tutorialHelpRow")));
            QTRY_VERIFY(visibleSheet());
            QPointer<QQuickWindow> sheet = visibleSheet();
            // The sheet belongs to the settings window and blocks only that window.
            QCOMPARE(sheet->transientParent(), settings);
            QCOMPARE(sheet->modality(), Qt::WindowModal);
            // Shrunk as a whole on a screen too short for its pages.
            const int available = sheet->screen()->availableVirtualGeometry().height();
            // For example, an available height of 700 gives fit (700 - 40) / 780 ≈ 0.846, so the
            // size is 457 × 660; at 820 or more, fit is 1 and the size is 540 × 780.
            const double fit = available < 820 ? (available - 40) / 780.0 : 1;
            QCOMPARE(sheet->size(), QSize(qRound(540 * fit), qRound(780 * fit)));
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            QCOMPARE(find(sheet, QStringLiteral("sheetTutorial"))->property("currentPage").toInt(), 0);
            goThroughTutorial(sheet, QStringLiteral("sheet"), false);
            if (QTest::currentTestFailed())
                return;
            // The last button destroys the sheet, which nulls the QPointer.
            QTRY_VERIFY(!sheet);
            QVERIFY(!visibleSheet());
        }
    }

    // A first launch with nothing stored shows the onboarding, then the
    // tutorial; the next launch shows neither.
    void firstLaunch()
    {
        {
            // init removed onboarding_completed, so launching shows the onboarding but not yet the
            // tutorial.
            AppDelegate delegate(*m_context);
            delegate.applicationDidFinishLaunching();
            QQuickWindow *onboarding = delegate.windows()->onboardingWindow();
            QVERIFY(onboarding && onboarding->isVisible());
            QVERIFY(!delegate.windows()->tutorialWindow());
            QVERIFY(QTest::qWaitForWindowExposed(onboarding));
            goThroughOnboarding(onboarding, QStringLiteral("launch"));
            if (QTest::currentTestFailed())
                return;
            // Finishing the onboarding sets this flag in the settings to true.
            QCOMPARE(m_context->settings().value(QStringLiteral("onboarding_completed")), QVariant(true));
            QTRY_VERIFY(delegate.windows()->tutorialWindow());
            QVERIFY(delegate.windows()->tutorialWindow()->isVisible());
            // Closing the tutorial's window directly, not through its buttons, also clears the
            // manager's reference.
            delegate.windows()->tutorialWindow()->close();
            QTRY_VERIFY(!delegate.windows()->tutorialWindow());
        }
        // The next launch, over services of its own.
        m_context.reset();
        AppContext appContext(m_store);
        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();
        QVERIFY(!delegate.windows()->onboardingWindow());
        // Nothing announces that no tutorial comes: wait past its delay.
        QTest::qWait(int(WindowManager::kTutorialDelay.count()) * 3);
        QVERIFY(!delegate.windows()->tutorialWindow());
    }

private:
    // `shots` prefixes the name of each kept picture.
    void goThroughOnboarding(QQuickWindow *window, const QString &shots)
    {
        QQuickItem *view = find(window, QStringLiteral("onboardingView"));
        QVERIFY(view);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(pageAtRest(window, QStringLiteral("welcomePage")));
        // dot0, found by name, must have the same colour as the first child of the dots row.
        QCOMPARE(find(window, QStringLiteral("dot0"))->property("color"),
                 find(window, QStringLiteral("onboardingDots"))->childItems().value(0)->property("color"));
        keep(window, shots + QStringLiteral("-onboarding-0"));
        QVERIFY(click(window, QStringLiteral("letsGoButton")));

        QTRY_VERIFY(pageAtRest(window, QStringLiteral("namePage")));
        QQuickItem *save = find(window, QStringLiteral("saveNameButton"));
        // Saving stays disabled until both names hold something other than blanks.
        QVERIFY(!save->isEnabled());
        QVERIFY(type(window, QStringLiteral("firstNameField"), QStringLiteral("  Zoé ")));
        QVERIFY(type(window, QStringLiteral("lastNameField"), QStringLiteral("   ")));
        // Blanks are no name.
        QVERIFY(!save->isEnabled());
        QVERIFY(type(window, QStringLiteral("lastNameField"), QStringLiteral("Martin")));
        QTRY_VERIFY(save->isEnabled());
        keep(window, shots + QStringLiteral("-onboarding-1"));
        QVERIFY(click(window, QStringLiteral("saveNameButton")));

        QTRY_VERIFY(pageAtRest(window, QStringLiteral("whyPage")));
        // The why page is index 2 in the view's page count.
        QCOMPARE(view->property("currentPage").toInt(), 2);
        keep(window, shots + QStringLiteral("-onboarding-2"));
        QVERIFY(click(window, QStringLiteral("whyContinueButton")));

        QTRY_VERIFY(pageAtRest(window, QStringLiteral("aboutPage")));
        QVERIFY(type(window, QStringLiteral("musicGenreField"), QStringLiteral(" Jazz ")));
        keep(window, shots + QStringLiteral("-onboarding-3"));
        // Finishing is what closes the window; callers check that.
        QVERIFY(click(window, QStringLiteral("finishButton")));
    }

    // From page 0 to the last button; with `typeKey` the key is typed and
    // checked on page 2, else a stored key lets it move on.
    void goThroughTutorial(QQuickWindow *window, const QString &shots, bool typeKey)
    {
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Eight pages, 0 to 7, the same count TutorialModel reports.
        for (int page = 0; page < 8; ++page) {
            const QString name = QStringLiteral("tutorialPage%1").arg(page);
            QTRY_VERIFY2(pageAtRest(window, name), qPrintable(name));
            QQuickItem *pageItem = find(window, name);
            // The dot of the shown page, and only it, is lit.
            QQuickItem *dots = find(window, QStringLiteral("tutorialDots"));
            QVERIFY(dots);
            const QVariant lit = find(dots, QStringLiteral("dot%1").arg(page))->property("color");
            // The next dot, wrapping from 7 to 0, must differ in colour from the lit one.
            QVERIFY(find(dots, QStringLiteral("dot%1").arg((page + 1) % 8))->property("color") != lit);
            // Pages 2 (key) and 7 (last) are the only ones without a caption item.
            if (page != 2 && page != 7) {
                QVERIFY(find(pageItem, QStringLiteral("caption")));
            }
            if (page == 0)
                QCOMPARE(find(pageItem, QStringLiteral("caption"))->property("text").toString(),
                         L(QStringLiteral("tuto_0_title")));
            if (page == 1) {
                // Steps 1 to 3 are visible links; 4 and 5 exist but are not visible.
                for (int step = 1; step <= 5; ++step)
                    QCOMPARE(find(pageItem, QStringLiteral("link%1").arg(step), false)->isVisible(), step <= 3);
            }
            keep(window, shots + QStringLiteral("-%1").arg(page));

            if (page == 2) {
                if (typeKey) {
                    // An empty field keeps the key button disabled.
                    QVERIFY(!find(pageItem, QStringLiteral("keyButton"))->isEnabled());
                    QVERIFY(type(window, QStringLiteral("keyField"), QStringLiteral(" sk-window ")));
                    // The first press sends the key for checking; the valid mark appears once the
                    // check passes.
                    QVERIFY(clickIn(window, pageItem, QStringLiteral("keyButton")));
                    QTRY_VERIFY(find(pageItem, QStringLiteral("keyValidMark")));
                    keep(window, shots + QStringLiteral("-2-checked"));
                }
                // Either path must end with the valid mark, typed and checked or loaded from the
                // store; pressing again then moves on.
                QVERIFY(find(pageItem, QStringLiteral("keyValidMark")));
                QVERIFY(clickIn(window, pageItem, QStringLiteral("keyButton")));
            } else if (page == 7) {
                // Only the auto card starts open; opening the manual card must leave the auto card
                // open.
                QQuickItem *autoCard = find(pageItem, QStringLiteral("autoCard"));
                QQuickItem *manualCard = find(pageItem, QStringLiteral("manualCard"));
                QVERIFY(find(autoCard, QStringLiteral("cardSteps")));
                QVERIFY(!find(manualCard, QStringLiteral("cardSteps")));
                QVERIFY(clickIn(window, manualCard, QStringLiteral("cardHeader")));
                QTRY_VERIFY(find(manualCard, QStringLiteral("cardSteps")));
                QVERIFY(find(autoCard, QStringLiteral("cardSteps")));
                keep(window, shots + QStringLiteral("-7-cards"));
                QVERIFY(clickIn(window, pageItem, QStringLiteral("finalButton")));
            } else {
                QVERIFY(clickIn(window, pageItem, QStringLiteral("nextButton")));
            }
        }
    }

    // Shared with the AppContext, so tests can seed the store and read from it.
    std::shared_ptr<MemorySecretStore> m_store;
    // The application's services in the test's home, for each test.
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<FakeHttpServer> m_server;
};

TARNEL_TEST_IN_GROUP(TstOnboardingWindows, kPrivateDesktopGroup)
#include "tst_onboardingwindows.moc"
