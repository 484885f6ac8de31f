#include "agent/AgentToastController.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/FABController.h"
#include "core/Localization.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteModeChoiceController.h"
#include "PrivateWindowManager.h"
#include "PrivateXServer.h"
#include "dictation/ProcessingOverlayController.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "app/WindowManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace {

QQuickItem *findShown(QQuickItem *item, const QString &objectName)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findShown(child, objectName))
            return found;
    }
    return nullptr;
}

// Clicks with the X server's own pointer, as a user does: the window
// manager sees the click too.
bool clickOnScreen(QQuickItem *item)
{
    if (!item)
        return false;
    const QPoint centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display);
    return true;
}

// A shown top-level window holding an item of that name.
QQuickWindow *shownWindowHolding(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible() && findShown(quick->contentItem(), objectName))
            return quick;
    }
    return nullptr;
}

QQuickWindow *shownWindowNamed(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// A picture of a window is drawn: many colours (smoothed text and
// pictures), not one flat colour, and no large part left black.
bool drawn(const QImage &shown)
{
    return !shown.isNull() && ScreenPixels::distinctColours(shown) >= 16
        && ScreenPixels::shareOf(shown, qRgb(0, 0, 0)) < 0.2;
}

QString describe(const QImage &shown)
{
    return QStringLiteral("%1 colours, %2% black")
        .arg(ScreenPixels::distinctColours(shown))
        .arg(qRound(100 * ScreenPixels::shareOf(shown, qRgb(0, 0, 0))));
}

// The pictures, when $TARNEL_SCREENSHOTS names a folder: the screen's
// pixels, and the screen as xwd reads it.
void keep(const QRect &area, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARNEL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    ScreenPixels::grab(area).save(QDir(folder).filePath(file + QStringLiteral(".png")));
    ScreenPixels::dumped(area).save(QDir(folder).filePath(file + QStringLiteral("-xwd.png")));
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Every window and panel a user meets, opened as the app opens it under a
// window manager (openbox, no compositor) on a 1366 × 768 screen, in both
// languages, and judged from the screen's own pixels and from the screen as
// xwd reads it: drawn, inside the screen's free area, titled in the user's
// language. One class per language, each a CTest entry of its own.
class TstScreenWalk : public QObject
{
    Q_OBJECT

public:
    explicit TstScreenWalk(const char *language)
        : m_language(language)
    {
    }

private:
    const char *m_language;
    PrivateWindowManager m_windowManager;
    // The services outlive each row's delegate, as they outlive the app's.
    AppContext m_context;
    std::unique_ptr<AppDelegate> m_delegate;
    QString m_why; // why a window did not open

    // The settings window, on the page of `tab`.
    QQuickWindow *settingsOn(const QString &tab, const QString &page)
    {
        WindowManager *windows = m_delegate->windows();
        windows->openSettings();
        QQuickWindow *settings = windows->settingsWindow();
        // The first window of a run loads the controls and the fonts: give
        // it time on a busy machine.
        if (!settings || !QTest::qWaitForWindowExposed(settings, 30000)) {
            m_why = QStringLiteral("the settings window is not exposed");
            return nullptr;
        }
        QQuickItem *tabItem = findShown(settings->contentItem(), QStringLiteral("tab_") + tab);
        if (!tabItem) {
            m_why = QStringLiteral("no tab ") + tab;
            return nullptr;
        }
        const QPointF centre = tabItem->mapToScene(QPointF(tabItem->width() / 2, tabItem->height() / 2));
        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (!QTest::qWaitFor([&] { return findShown(settings->contentItem(), page); }, 30000)) {
            m_why = QStringLiteral("no page ") + page;
            return nullptr;
        }
        return settings;
    }

    QQuickWindow *open(const QString &window, const QString &page)
    {
        AppDelegate &app = *m_delegate;
        if (window.startsWith(QLatin1String("settings: ")))
            return settingsOn(window.mid(10), page);
        if (window == QLatin1String("onboarding")) {
            app.windows()->showOnboarding();
            return app.windows()->onboardingWindow();
        }
        if (window == QLatin1String("tutorial")) {
            app.windows()->showTutorial();
            return app.windows()->tutorialWindow();
        }
        if (window == QLatin1String("help-row tutorial")) {
            QQuickWindow *settings = settingsOn(QStringLiteral("about"), QStringLiteral("aboutPage"));
            if (!settings || !clickOnScreen(findShown(settings->contentItem(), QStringLiteral("tutorialHelpRow"))))
                return nullptr;
            if (!QTest::qWaitFor([] { return shownWindowNamed(QStringLiteral("tutorialSheet")); }))
                return nullptr;
            return shownWindowNamed(QStringLiteral("tutorialSheet"));
        }
        if (window == QLatin1String("consent dialog")) {
            // From the diagnostics page, as a user asks for the calendar.
            QQuickWindow *settings = settingsOn(QStringLiteral("diagnostic"), QStringLiteral("diagnosticPage"));
            if (!settings)
                return nullptr;
            const auto button = [settings] {
                return findShown(findShown(settings->contentItem(), QStringLiteral("check_services_1")),
                                 QStringLiteral("checkAction"));
            };
            // The checks reach for the network first, and give up on it. The
            // page is clicked once every result is in, as it then stays.
            auto *runner = findShown(settings->contentItem(), QStringLiteral("diagnosticPage"))
                               ->property("model")
                               .value<QObject *>();
            if (!runner || !QTest::qWaitFor([&] { return !runner->property("isRunning").toBool(); }, 30000)) {
                m_why = QStringLiteral("the checks did not finish");
                return nullptr;
            }
            if (!button()) {
                m_why = QStringLiteral("no Authorize button on the calendar's row");
                return nullptr;
            }
            // A frame first: the rows settle in their places when it is polished.
            QSignalSpy swapped(settings, &QQuickWindow::frameSwapped);
            settings->update();
            if (!swapped.wait())
                return nullptr;
            if (!clickOnScreen(button()))
                return nullptr;
            if (!QTest::qWaitFor([] { return shownWindowHolding(QStringLiteral("allowButton")); })) {
                m_why = QStringLiteral("no dialog after the click on Authorize");
                return nullptr;
            }
            return shownWindowHolding(QStringLiteral("allowButton"));
        }
        if (window == QLatin1String("paste-mode chooser")) {
            app.pasteModeChoiceController()->show([](bool) {});
            return app.pasteModeChoiceController()->window();
        }
        if (window == QLatin1String("paste-target chooser")) {
            app.pasteActionController()->show(QStringLiteral("none"));
            return app.pasteActionController()->window();
        }
        if (window == QLatin1String("level panel")) {
            app.audioLevelIndicator()->configure(L(QStringLiteral("status_recording")), QColor(Qt::red), false);
            app.audioLevelIndicator()->show();
            app.audioLevelIndicator()->updateLevel(0.6f);
            return app.audioLevelIndicator()->window();
        }
        if (window == QLatin1String("paste hint")) {
            app.processingOverlay()->showPasteHint();
            return app.processingOverlay()->pasteHintWindow();
        }
        if (window == QLatin1String("agent toast")) {
            m_context.toasts().show(L(QStringLiteral("status_recording")), QStringLiteral("Tarnel"),
                                    std::nullopt, QStringLiteral("music.note"), 600);
            return m_context.toasts().window();
        }
        if (window == QLatin1String("floating button")) {
            m_context.settings().setValue(QStringLiteral("fab_hidden"), false);
            app.fabController()->updateFABVisibility();
            return app.fabController()->window();
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_windowManager.start());
        m_context.settings().setValue(QStringLiteral("onboarding_completed"), true);
    }

    void cleanupTestCase()
    {
        for (const char *key : {"app_language", "onboarding_completed", "fab_hidden"})
            m_context.settings().remove(QLatin1String(key));
    }

    void cleanup()
    {
        m_context.toasts().dismiss();
        // An unanswered consent dialog goes as if closed by the user.
        if (QQuickWindow *consent = shownWindowHolding(QStringLiteral("allowButton")))
            consent->close();
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("tutorialSheet"))
                window->close();
        }
        m_delegate.reset();
    }

    void everyWindowIsDrawn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");     // the settings page shown, by name
        QTest::addColumn<QString>("titleKey"); // its text's key; "Tarnel" as is; empty: a panel without a title
        QTest::addColumn<QStringList>("controls"); // wholly inside the window as shown
        struct Row
        {
            const char *window;
            const char *page;
            const char *titleKey;
            QStringList controls;
        };
        const QStringList sidebar{QStringLiteral("tab_account"), QStringLiteral("tab_about"),
                                  QStringLiteral("versionText")};
        const QStringList tutorial{QStringLiteral("tutorialDots"), QStringLiteral("nextButton")};
        const Row rows[] = {
            {"settings: account", "generalPage", "window_settings", sidebar},
            {"settings: api", "apiPage", "window_settings", sidebar},
            {"settings: tarnel", "myInfoPage", "window_settings", sidebar},
            {"settings: skills", "skillsPage", "window_settings", sidebar},
            {"settings: integrations", "integrationsPage", "window_settings", sidebar},
            {"settings: appearance", "appearancePage", "window_settings", sidebar},
            {"settings: diagnostic", "diagnosticPage", "window_settings", sidebar},
            {"settings: about", "aboutPage", "window_settings", sidebar},
            {"onboarding", "", "Tarnel", {QStringLiteral("letsGoButton")}},
            {"tutorial", "", "Tarnel", tutorial},
            {"help-row tutorial", "", "Tarnel", tutorial},
            {"consent dialog", "", "Tarnel", {QStringLiteral("refuseButton"), QStringLiteral("allowButton")}},
            {"paste-mode chooser", "", "", {QStringLiteral("option_direct"), QStringLiteral("option_modal")}},
            {"paste-target chooser", "", "", {QStringLiteral("card")}},
            {"level panel", "", "", {}},
            {"paste hint", "", "", {}},
            {"agent toast", "", "", {}},
            {"floating button", "", "", {}},
        };
        for (const Row &row : rows) {
            QTest::addRow("%s, %s", row.window, m_language)
                << QString::fromLatin1(m_language) << QString::fromLatin1(row.window)
                << QString::fromLatin1(row.page) << QString::fromLatin1(row.titleKey) << row.controls;
        }
    }

    void everyWindowIsDrawn()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        QFETCH(QString, page);
        QFETCH(QString, titleKey);
        QFETCH(QStringList, controls);
        m_context.settings().setValue(QStringLiteral("app_language"), language);
        // The floating button stays out of the others' way; the consent
        // dialog opens with it shown, as users have it.
        m_context.settings().setValue(QStringLiteral("fab_hidden"), window != QLatin1String("consent dialog"));
        m_delegate = std::make_unique<AppDelegate>(m_context);
        m_delegate->applicationDidFinishLaunching();

        m_why.clear();
        QPointer<QQuickWindow> shown = open(window, page);
        QVERIFY2(shown, qPrintable(QStringLiteral("the window did not open: ") + m_why));
        QVERIFY(QTest::qWaitForWindowExposed(shown));

        // The picture is kept whatever the checks find.
        struct Keeper
        {
            QPointer<QQuickWindow> window;
            ~Keeper()
            {
                if (window)
                    keep(window->frameGeometry(), QString::fromLatin1(QTest::currentDataTag()));
            }
        } keeper{shown};

        const QRect free = shown->screen()->availableGeometry();
        QTRY_VERIFY2(free.contains(shown->frameGeometry()),
                     qPrintable(QStringLiteral("at %1, outside the screen's free area %2")
                                    .arg(describe(shown->frameGeometry()), describe(free))));
        if (titleKey == QLatin1String("Tarnel"))
            QCOMPARE(shown->title(), titleKey);
        else if (!titleKey.isEmpty())
            QTRY_COMPARE(shown->title(), L(titleKey));

        for (const QString &name : std::as_const(controls)) {
            QQuickItem *control = findShown(shown->contentItem(), name);
            QVERIFY2(control, qPrintable(name));
            const QRect placed(control->mapToGlobal(QPointF(0, 0)).toPoint(),
                               control->mapToGlobal(QPointF(control->width(), control->height())).toPoint());
            QVERIFY2(shown->geometry().contains(placed),
                     qPrintable(QStringLiteral("%1 at %2, outside the window at %3")
                                    .arg(name, describe(placed), describe(shown->geometry()))));
        }

        // Drawn on the screen, and read so by a screenshot tool too.
        const QRect area = shown->geometry();
        QTRY_VERIFY2(drawn(ScreenPixels::grab(area)),
                     qPrintable(QStringLiteral("the screen shows %1 at %2")
                                    .arg(describe(ScreenPixels::grab(area)), describe(area))));
        QTRY_VERIFY2(drawn(ScreenPixels::dumped(area)),
                     qPrintable(QStringLiteral("xwd shows %1 at %2")
                                    .arg(describe(ScreenPixels::dumped(area)), describe(area))));
    }
};

class TstScreenWalkInEnglish : public TstScreenWalk
{
    Q_OBJECT
public:
    TstScreenWalkInEnglish()
        : TstScreenWalk("en")
    {
    }
};

class TstScreenWalkInFrench : public TstScreenWalk
{
    Q_OBJECT
public:
    TstScreenWalkInFrench()
        : TstScreenWalk("fr")
    {
    }
};

TARNEL_TEST_IN_GROUP(TstScreenWalkInEnglish, kWindowManagerGroup)
TARNEL_TEST_IN_GROUP(TstScreenWalkInFrench, kWindowManagerGroup)
#include "tst_screenwalk.moc"
