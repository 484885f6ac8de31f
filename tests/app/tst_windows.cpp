#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "dictation/FABController.h"
#include "core/Localization.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "app/WindowManager.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

QPoint centredIn(const QRect &area, const QSize &size)
{
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

// An item by name in the visual tree: a Repeater's rows are not always
// QObject children of the window.
QQuickItem *findItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// The about page's tutorial while it is shown.
QQuickWindow *tutorialSheet()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("tutorialSheet") && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

void clickItem(QQuickWindow *window, const char *objectName)
{
    auto *item = findItem(window->contentItem(), QLatin1String(objectName));
    QVERIFY2(item, objectName);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

// The onboarding and tutorial windows keep their 540 × 780 pages, shrunk
// as a whole on a screen too short for them (the offscreen test screen is
// 800 × 600; the private X server's is 1280 × 800).
static QSize fittedPageSize(const QWindow *window)
{
    const int available = window->screen()->availableVirtualGeometry().height();
    if (available >= 820)
        return {540, 780};
    const double fit = (available - 40) / 780.0;
    return {qRound(540 * fit), qRound(780 * fit)};
}

class TstWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_context = std::make_unique<AppContext>();
        m_context->settings().remove(QStringLiteral("onboarding_completed"));
        m_context->settings().remove(QStringLiteral("fab_hidden"));
    }

    void cleanup() { m_context.reset(); }

    // One settings window for the whole run: centred when made, then shown
    // again where the user left it.
    void settingsWindowIsMadeOnce()
    {
        WindowManager windows(*m_context);
        windows.openSettings();
        QQuickWindow *window = windows.settingsWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Sized to the pages it holds.
        QCOMPARE(window->size(), QSize(800, 650));
        QCOMPARE(window->title(), L(QStringLiteral("window_settings")));
        QVERIFY(window->flags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(window->flags() & Qt::WindowMinimizeButtonHint));
        // The test screen is barely wider than the window: the platform may
        // push the window by its frame's width to keep the frame on screen.
        const QPoint offCentre = window->position()
            - centredIn(QGuiApplication::primaryScreen()->availableGeometry(), QSize(800, 650));
        QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 off centre").arg(offCentre.x()).arg(offCentre.y())));

        windows.openSettings();
        QCOMPARE(windows.settingsWindow(), window);

        window->setPosition(3, 4);
        QCoreApplication::processEvents();
        window->close();
        QVERIFY(!window->isVisible());
        windows.openSettings();
        QCOMPARE(windows.settingsWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->position(), QPoint(3, 4));
    }

    // The title follows the language like the pages do, while the window
    // is open.
    void settingsTitleFollowsTheLanguage()
    {
        m_context->settings().setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        WindowManager windows(*m_context);
        windows.openSettings();
        QQuickWindow *window = windows.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString english = window->title();
        QCOMPARE(english, L(QStringLiteral("window_settings")));
        m_context->settings().setValue(QStringLiteral("app_language"), QStringLiteral("fr"));
        const QString french = L(QStringLiteral("window_settings"));
        QVERIFY(french != english);
        QTRY_COMPARE(window->title(), french);
        m_context->settings().remove(QStringLiteral("app_language"));
    }

    // The skills tab shows the skills page in place of the account page.
    void settingsShowTheSkillsPage()
    {
        WindowManager windows(*m_context);
        windows.openSettings();
        QQuickWindow *window = windows.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!findItem(window->contentItem(), QStringLiteral("skillsPage")));
        clickItem(window, "tab_skills");
        QTRY_VERIFY(findItem(window->contentItem(), QStringLiteral("skillsPage")));
        clickItem(window, "tab_account");
        QTRY_VERIFY(!findItem(window->contentItem(), QStringLiteral("skillsPage")));
    }

    // The onboarding has no close control and refuses to close; finishing it
    // stores the fact, brings the floating button back unless hidden and
    // opens the tutorial.
    void onboardingHandsOverToTheTutorial_data()
    {
        QTest::addColumn<bool>("fabHidden");
        QTest::newRow("floating button shown") << false;
        QTest::newRow("floating button hidden") << true;
    }

    void onboardingHandsOverToTheTutorial()
    {
        QFETCH(bool, fabHidden);
        m_context->settings().setValue(QStringLiteral("fab_hidden"), fabHidden);
        // The app at its first launch, its floating button not shown yet.
        AppDelegate delegate(*m_context);
        delegate.applicationDidFinishLaunching();
        QWindow *fab = delegate.fabController()->window();
        fab->hide();
        WindowManager &windows = *delegate.windows();
        QSignalSpy finished(&windows, &WindowManager::onboardingFinished);
        windows.showOnboarding();
        QQuickWindow *onboarding = windows.onboardingWindow();
        QVERIFY(onboarding);
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));
        QCOMPARE(onboarding->size(), fittedPageSize(onboarding));
        QVERIFY(onboarding->height() <= onboarding->screen()->availableVirtualGeometry().height());
        QCOMPARE(onboarding->title(), QStringLiteral("Tarnel"));
        QVERIFY(!(onboarding->flags() & Qt::WindowCloseButtonHint));
        windows.showOnboarding();
        QCOMPARE(windows.onboardingWindow(), onboarding);
        onboarding->close();
        QVERIFY(onboarding->isVisible());
        QVERIFY(!windows.tutorialWindow());

        // Through the pages by their buttons, a name typed on the second.
        auto *pages = findItem(onboarding->contentItem(), QStringLiteral("onboardingView"));
        QVERIFY(pages);
        const auto atPage = [&](int page) {
            return QTest::qWaitFor([&] {
                auto *stack = findItem(onboarding->contentItem(), QStringLiteral("onboardingPages"));
                return pages->property("currentPage").toInt() == page && !stack->property("busy").toBool();
            });
        };
        clickItem(onboarding, "letsGoButton");
        QVERIFY(atPage(1));
        findItem(onboarding->contentItem(), QStringLiteral("firstNameField"))->setProperty("text", "Zoé");
        findItem(onboarding->contentItem(), QStringLiteral("lastNameField"))->setProperty("text", "Martin");
        QMetaObject::invokeMethod(findItem(onboarding->contentItem(), QStringLiteral("firstNameField")), "textEdited");
        QMetaObject::invokeMethod(findItem(onboarding->contentItem(), QStringLiteral("lastNameField")), "textEdited");
        clickItem(onboarding, "saveNameButton");
        QVERIFY(atPage(2));
        clickItem(onboarding, "whyContinueButton");
        QVERIFY(atPage(3));
        clickItem(onboarding, "finishButton");

        QVERIFY(!windows.onboardingWindow());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_context->settings().value(QStringLiteral("onboarding_completed")), QVariant(true));
        QCOMPARE(fab->isVisible(), !fabHidden);
        QTRY_VERIFY(windows.tutorialWindow());
        QQuickWindow *tutorial = windows.tutorialWindow();
        QVERIFY(tutorial->isVisible());
        QCOMPARE(tutorial->size(), fittedPageSize(tutorial));
        QCOMPARE(tutorial->title(), QStringLiteral("Tarnel"));
        QVERIFY(tutorial->flags() & Qt::WindowCloseButtonHint);
        auto *view = tutorial->contentItem()->childItems().value(0);
        QVERIFY(view);
        QCOMPARE(view->property("currentPage").toInt(), 0);
        QCOMPARE(view->property("startSection").toInt(), 0);
        QCOMPARE(view->property("totalPages").toInt(), 8);
    }

    // The about page's tutorial shrinks by the same rule: on a short screen
    // its page dots and its button stay inside the screen's free area.
    void helpRowTutorialFitsTheScreen()
    {
        WindowManager windows(*m_context);
        windows.openSettings();
        QQuickWindow *settings = windows.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        clickItem(settings, "tab_about");
        QTRY_VERIFY(findItem(settings->contentItem(), QStringLiteral("tutorialHelpRow")));
        clickItem(settings, "tutorialHelpRow");
        QPointer<QQuickWindow> sheet;
        QTRY_VERIFY(sheet = tutorialSheet());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->size(), fittedPageSize(sheet));
        const QRect free = sheet->screen()->availableGeometry();
        for (const char *name : {"tutorialDots", "nextButton"}) {
            QQuickItem *item = findItem(sheet->contentItem(), QLatin1String(name));
            QVERIFY2(item, name);
            const QRect shown(item->mapToGlobal(QPointF(0, 0)).toPoint(),
                              item->mapToGlobal(QPointF(item->width(), item->height())).toPoint());
            QVERIFY2(free.contains(shown), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is off the screen's free area")
                                                          .arg(QLatin1String(name)).arg(shown.x()).arg(shown.y())
                                                          .arg(shown.width()).arg(shown.height())));
        }
        sheet->close();
        QTRY_VERIFY(!sheet);
    }

    // Each request makes a new tutorial window; the earlier one stays open.
    void tutorialIsNewEachTime()
    {
        WindowManager windows(*m_context);
        windows.showTutorial();
        QPointer<QQuickWindow> first = windows.tutorialWindow();
        QVERIFY(first);
        windows.showTutorial();
        QVERIFY(windows.tutorialWindow());
        QVERIFY(windows.tutorialWindow() != first);
        QVERIFY(first && first->isVisible());
    }

private:
    // The application's services in the test's home, for each test.
    std::unique_ptr<AppContext> m_context;
};

TARNEL_TEST(TstWindows)
#include "tst_windows.moc"
