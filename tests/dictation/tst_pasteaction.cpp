/*
 * Tests PasteActionController, the panel shown after a dictation. The panel lists paste targets
 * for a profile, counts down, fades and leaves the screen. After a choice, the controller opens an
 * application or a page and sends Ctrl+V once that window is in front. A ManualScheduler drives
 * time, and settle() moves it. A Desk answers the front-window probe with whatever the test sets.
 * A lambda that counts or timestamps calls replaces the key sender. Launches go through the
 * desktop launcher with FakeApplications installed, or through FakeLauncher. Tests that need real
 * synthetic keys skip without a trusted XTEST display.
 */
#include "core/AccessibilityPermission.h"
#include "core/TextLanguage.h"
#include "FakeApplications.h"
#include "platform/x11/KeySynth.h"
#include "platform/desktop/Launcher.h"
#include "ManualScheduler.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteActionState.h"
#include "dictation/PasteTarget.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "platform/x11/CompositorWatch.h"
#include "core/UserDefaults.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>


using namespace std::chrono_literals;

namespace {

// Lets the windows settle, then moves the controller's clock.
void settle(ManualScheduler &scheduler, std::chrono::milliseconds by = 0ms)
{
    // Events are processed on both sides of the advance: before, so work posted by the last call
    // is in place when timers fire; after, so what those timers posted is handled before the test
    // checks.
    QCoreApplication::processEvents();
    scheduler.advance(by);
    QCoreApplication::processEvents();
}

// Differs from state()->isVisible(): the state turns invisible at dismissal, while the window
// hides 0.3 s later; a controller without a window counts as off screen.
bool onScreen(const PasteActionController &controller)
{
    return controller.window() && controller.window()->isVisible();
}

QStringList idsOf(const QList<PasteTarget> &targets)
{
    QStringList ids;
    for (const PasteTarget &target : targets)
        ids << target.id;
    return ids;
}

// Scene coordinates of the item's centre, which are window coordinates for QTest mouse events.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Rows are made by a repeater, which keeps them out of the window's object
// tree: they are looked up through the items.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth-first search that returns the item itself when it matches; a null start yields null,
    // so calls can be chained on row() results.
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Rows are named "row_" plus the target id, e.g. "row_notes"; null when the controller has no
// window yet.
QQuickItem *row(PasteActionController &controller, const QString &id)
{
    QQuickWindow *window = controller.window();
    return window ? findItem(window->contentItem(), QStringLiteral("row_") + id) : nullptr;
}

using FrontWindow = PasteActionController::FrontWindow;

// The window the user dictated into, and the window of the application
// that the tests' launcher starts (process 4242, class "Notes").
const FrontWindow kEditor{0x100001, 1001, {"editor", "Editor"}};
// Process 4242 matches the one FakeLauncher reports, so this window counts as the launched
// application's.
const FrontWindow kNotesWindow{0x200001, 4242, {"notes", "Notes"}};

// What the window manager would say is in front; the test moves it.
struct Desk
{
    // The lambda captures this and reads front at every call, so the Desk must outlive the
    // controller; each test declares it first for that reason.
    PasteActionController::FrontWindowProbe probe()
    {
        return [this] { return front; };
    }
    // Starts as the user's own window, so a paste waiting for another window does not fire until a
    // test moves it.
    std::optional<FrontWindow> front = kEditor;
};

// Starts nothing; notes what it was asked to start.
class FakeLauncher final : public Launcher
{
public:
    bool openUrl(const QUrl &url) override
    {
        pages << url;
        return true;
    }
    // Reports process 4242 with the classes "Notes" and "gnome-notes"; a front window of another
    // process but class "gnome-notes" (pid 777 below) still counts as the application.
    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override
    {
        ++starts;
        Q_UNUSED(desktopIds);
        return LaunchedApplication{4242, {QStringLiteral("Notes"), QStringLiteral("gnome-notes")}};
    }
    QList<QUrl> pages;
    int starts = 0;
};

} // namespace

// Needed so a QTest data column can hold std::optional<FrontWindow>.
Q_DECLARE_METATYPE(std::optional<FrontWindow>)

// Stands in for the browser: the desktop hands it the pages it is asked to open.
class PageRecorder : public QObject
{
    Q_OBJECT
public:
    // While registered, https URLs opened through QDesktopServices land in open() instead of a
    // browser; the destructor removes the handler so later tests do not call into a dead object.
    PageRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~PageRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> pages;

public slots:
    void open(const QUrl &url) { pages << url; }
};

// Counts what reaches the user instead of the paste.
struct Prompts
{
    int count = 0;
    // The two strings passed to the prompt are ignored; only the number of calls is kept.
    AccessibilityPrompt prompt{[this](const QString &, const QString &) { ++count; }};
};

class TstPasteAction : public QObject
{
    Q_OBJECT

    // The desktop's launcher, starting the applications the tests install.
    DesktopLauncher m_launcher;
    CompositorWatch m_compositor;

private slots:
    void cleanup()
    {
        // Runs after each test function, undoing the language set by targetRows and panelLooks so
        // it does not leak into the next test.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // Only the exact lowercase profile names have their own lists; an own profile id, an empty
    // name and "Translate" with a capital all fall back to Notes plus copy only.
    void targetsForProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("ids");
        const QStringList notes{"notes", "copy_only"};
        QTest::newRow("none") << "none" << notes;
        QTest::newRow("translate") << "translate" << QStringList{"notes", "mail", "copy_only"};
        QTest::newRow("creator") << "creator" << QStringList{"linkedin", "notes", "copy_only"};
        QTest::newRow("networker") << "networker" << QStringList{"linkedin", "notes", "copy_only"};
        QTest::newRow("mailer") << "mailer" << QStringList{"mail", "gmail", "copy_only"};
        QTest::newRow("dictation") << "dictation" << notes;
        QTest::newRow("own profile") << "3F2504E0-4F89-11D3-9A0C-0305E82C3301" << notes;
        QTest::newRow("empty") << "" << notes;
        QTest::newRow("capital letter") << "Translate" << notes;
    }

    void targetsForProfile()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(pasteTargetsForProfile(profile)), ids);
    }

    // Each target's row and what choosing it opens.
    void targetRows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");

        using Kind = PasteTargetAction::Kind;
        // The kind is carried as an int so the data column needs no registered enum type.
        QTest::newRow("copy_only") << "copy_only" << "Copy only" << "doc.on.doc" << int(Kind::CopyOnly) << "";
        QTest::newRow("notes") << "notes" << "Paste in Notes" << "note.text" << int(Kind::App) << "notes";
        QTest::newRow("mail") << "mail" << "Paste in Mail" << "envelope.fill" << int(Kind::App) << "mail";
        QTest::newRow("gmail") << "gmail" << "Paste in Gmail" << "envelope.open.fill" << int(Kind::Url)
                               << "https://mail.google.com/mail/u/0/#inbox?compose=new";
        QTest::newRow("linkedin") << "linkedin" << "Paste on LinkedIn" << "person.2.fill" << int(Kind::Url)
                                  << "https://www.linkedin.com/feed/";
    }

    void targetRows()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(int, kind);
        QFETCH(QString, value);
        // Labels are checked in English, so the language is pinned for this test.
        TextLanguage::setAppLanguage(QStringLiteral("en"));

        const PasteTarget target = PasteTarget::withId(id);
        QCOMPARE(target.id, id);
        QCOMPARE(target.iconName, icon);
        QCOMPARE(int(target.action.kind), kind);
        QCOMPARE(target.action.value, value);
        PasteActionState state;
        state.setTargets({target});
        const QVariantMap shown = state.rows().value(0).toMap();
        QCOMPARE(shown.value("label").toString(), label);
        // Every kind except CopyOnly shows an arrow.
        QCOMPARE(shown.value("showsArrow").toBool(), target.action.kind != PasteTargetAction::Kind::CopyOnly);
        // An App target is usable only if its value maps to at least one desktop id to launch.
        if (target.action.kind == PasteTargetAction::Kind::App)
            QVERIFY(!PasteTarget::desktopIdsForApp(value).isEmpty());
    }

    // The bar follows the clock; at ten seconds it is empty and the panel
    // fades, 0.3 s later it leaves the screen.
    void countdown()
    {
        // The timeline below: 10 s countdown, so 5000 ms gives 0.5 and 9999 ms is still visible;
        // at 10000 ms progress is 0 and the state hides; the window stays 300 ms more, so it is
        // gone at 299+1 ms, leaving nothing scheduled.
        ManualScheduler scheduler;
        PasteActionController controller(scheduler, m_launcher, m_compositor);
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        QCOMPARE(controller.state()->countdownProgress(), 1.0);
        QVERIFY(controller.state()->isVisible());
        QCOMPARE(controller.state()->profile(), QStringLiteral("none"));
        QVERIFY(onScreen(controller));

        settle(scheduler, 5000ms);
        QCOMPARE(controller.state()->countdownProgress(), 0.5);
        settle(scheduler, 4999ms);
        QVERIFY(controller.state()->isVisible());
        QVERIFY(controller.state()->countdownProgress() > 0.0);
        settle(scheduler, 1ms);
        QCOMPARE(controller.state()->countdownProgress(), 0.0);
        QVERIFY(!controller.state()->isVisible());
        QVERIFY(!controller.isCountdownRunning());
        settle(scheduler, 299ms);
        QVERIFY(onScreen(controller));
        settle(scheduler, 1ms);
        QVERIFY(!onScreen(controller));
        QCOMPARE(scheduler.pendingCount(), 0);
        QCOMPARE(controller.state()->countdownProgress(), 0.0);
    }

    // A second show starts the countdown again on the same panel, at the
    // same place; one countdown and one dismissal are pending, no more.
    void secondShowStartsAgain()
    {
        ManualScheduler scheduler;
        PasteActionController controller(scheduler, m_launcher, m_compositor);
        controller.show(QStringLiteral("none"));
        settle(scheduler, 4000ms);
        QQuickWindow *panel = controller.window();
        const QRect place = panel->geometry();

        controller.show(QStringLiteral("mailer"));
        settle(scheduler);
        // Progress is back at 1.0 although 4 s of the first countdown had run, and the full 10 s
        // is counted again from here (9999 ms visible, 10000 ms gone).
        QCOMPARE(controller.state()->countdownProgress(), 1.0);
        QCOMPARE(idsOf(controller.state()->targets()), (QStringList{"mail", "gmail", "copy_only"}));
        // Two entries: the new countdown and its dismissal, none left over from the first show.
        QCOMPARE(scheduler.pendingCount(), 2);
        QCOMPARE(controller.window(), panel);
        QCOMPARE(panel->geometry(), place);

        settle(scheduler, 9999ms);
        QVERIFY(controller.state()->isVisible());
        settle(scheduler, 1ms);
        QVERIFY(!controller.state()->isVisible());
    }

    // A show soon after a dismissal must keep the new panel on screen: the
    // dismissal's order-out is still pending then.
    void showAfterDismiss_data()
    {
        // gap is the time between dismissal and the second show; 299 ms is the last moment before
        // the 300 ms order-out runs.
        QTest::addColumn<bool>("showAgain");
        QTest::addColumn<int>("gap");
        QTest::newRow("same turn") << true << 0;
        QTest::newRow("during the fade") << true << 150;
        QTest::newRow("just before the order-out") << true << 299;
        QTest::newRow("dismissed only") << false << 0;
    }

    void showAfterDismiss()
    {
        QFETCH(bool, showAgain);
        QFETCH(int, gap);
        ManualScheduler scheduler;
        PasteActionController controller(scheduler, m_launcher, m_compositor);
        controller.show(QStringLiteral("none"));
        settle(scheduler, 1000ms);
        controller.dismiss();
        settle(scheduler, std::chrono::milliseconds(gap));
        if (showAgain)
            controller.show(QStringLiteral("none"));
        settle(scheduler, 1000ms);
        QCOMPARE(onScreen(controller), showAgain);
        QCOMPARE(controller.state()->isVisible(), showAgain);
        // Without a second show nothing is left to dismiss, so no auto-dismissal is pending.
        QCOMPARE(controller.isAutoDismissPending(), showAgain);
    }

    // Rows clicked in the real panel: the panel closes, the target opens,
    // and Ctrl+V follows a second after the launch or the page request.
    void chooseTarget_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("installedAs"); // where the recorder app is installed, if anywhere
        QTest::addColumn<bool>("launched");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("pastes");

        // A target whose application is not installed (no app at all, or only Notes for mail)
        // launches nothing and gets no paste; copy_only never launches or pastes.
        QTest::newRow("copy only") << "none" << "copy_only" << "org.gnome.Notes.desktop" << false << "" << 0;
        QTest::newRow("notes") << "none" << "notes" << "org.gnome.Notes.desktop" << true << "" << 1;
        QTest::newRow("notes, a later choice") << "none" << "notes" << "org.kde.knotes.desktop" << true << "" << 1;
        QTest::newRow("notes, none installed") << "none" << "notes" << "" << false << "" << 0;
        QTest::newRow("mail") << "mailer" << "mail" << "org.gnome.Evolution.desktop" << true << "" << 1;
        QTest::newRow("mail, only notes installed") << "mailer" << "mail" << "org.gnome.Notes.desktop" << false << ""
                                                    << 0;
        QTest::newRow("gmail") << "mailer" << "gmail" << "" << false
                               << "https://mail.google.com/mail/u/0/#inbox?compose=new" << 1;
        QTest::newRow("linkedin") << "creator" << "linkedin" << "" << false << "https://www.linkedin.com/feed/" << 1;
    }

    void chooseTarget()
    {
        QFETCH(QString, profile);
        QFETCH(QString, target);
        QFETCH(QString, installedAs);
        QFETCH(bool, launched);
        QFETCH(QString, page);
        QFETCH(int, pastes);
        // Real clicks and key sending need an X11 display with XTEST, so the test skips without
        // one.
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");

        FakeApplications apps;
        if (!installedAs.isEmpty())
            apps.install(installedAs, apps.recorderEntry("%U"));
        PageRecorder browser;
        ManualScheduler scheduler;
        Desk desk;
        int sent = 0;
        // The sender counts its calls and always reports success.
        PasteActionController controller(scheduler, m_launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; }, desk.probe());
        controller.show(profile);
        settle(scheduler);
        // Clicks are sent only once the window is exposed, otherwise they would not reach the
        // rows.
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));

        QQuickItem *chosen = row(controller, target);
        QVERIFY(chosen);
        QTest::mouseClick(controller.window(), Qt::LeftButton, Qt::NoModifier, centreOf(chosen));
        settle(scheduler);
        QVERIFY(!controller.state()->isVisible());
        if (launched) {
            QTRY_VERIFY(apps.recorded());
            QCOMPARE(*apps.recorded(), QStringList{apps.workFolder()});
        }
        QCOMPARE(browser.pages, page.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(page)});
        // The recorder's window (its program's name as class), or the
        // browser's, comes to the front at the next look.
        desk.front = FrontWindow{0x300001, 0, {"record", "Record"}};
        // One poll interval lets the controller see the new front window; from then the paste
        // waits one second: nothing at 999 ms, the send at 1000 ms.
        settle(scheduler, PasteActionController::kFrontWindowPoll);
        settle(scheduler, 999ms);
        QCOMPARE(sent, 0);
        settle(scheduler, 1ms);
        QCOMPARE(sent, pastes);
        QVERIFY(!onScreen(controller));
        // The recorder must have run only in rows that expect a launch.
        QVERIFY(!apps.recorded() || launched);
    }

    // Where synthetic keys cannot reach other applications, the user hears
    // why at the show and again instead of the paste; the page still opens.
    void untrusted()
    {
        // With WAYLAND_DISPLAY set for the test's scope, the controller treats synthetic keys as
        // unable to reach other applications.
        ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-0"));
        Prompts prompts;
        PageRecorder browser;
        ManualScheduler scheduler;
        int sent = 0;
        // No front-window probe is given; the prompt counter is passed as the last argument.
        PasteActionController controller(scheduler, m_launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; }, {},
                                         &prompts.prompt);
        QSignalSpy abandoned(&controller, &PasteActionController::pasteAbandoned);
        controller.show(QStringLiteral("mailer"));
        settle(scheduler);
        QCOMPARE(prompts.count, 1);
        QVERIFY(onScreen(controller));

        // The Gmail page is still opened, but the paste is abandoned right away rather than waited
        // for.
        controller.handleTarget(PasteTarget::withId(PasteTarget::kGmail));
        QCOMPARE(browser.pages.size(), 1);
        QCOMPARE(abandoned.count(), 1);
        settle(scheduler, 2000ms);
        // Two seconds pass without any send.
        QCOMPARE(sent, 0);

        // Said once per run, not at every show and paste.
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        controller.handleTarget(PasteTarget::withId(PasteTarget::kGmail));
        // Still one prompt after a second show and a second abandoned paste.
        QCOMPARE(prompts.count, 1);
        QCOMPARE(abandoned.count(), 2);
    }

    // The keys wait for the chosen application's window to be in front
    // (its process, or a window class its start named), then a second; a
    // target that does not come, or leaves before the keys, gets nothing.
    void pasteWaitsForTheTarget_data()
    {
        QTest::addColumn<std::optional<FrontWindow>>("arrives");
        QTest::addColumn<int>("arrivesAt"); // ms after the choice
        QTest::addColumn<int>("leavesAt");  // ms after the choice; -1 never
        QTest::addColumn<int>("pastedAt");  // ms after the choice; -1 never

        const FrontWindow handedOver{0x400001, 777, {"gnome-notes", "Gnome-notes"}};
        const FrontWindow other{0x500001, 999, {"browser", "Browser"}};
        // "already in front" is pasted one second after the choice; "window after 3 s" appears at
        // 3000 ms, is seen at the 3100 ms poll and pasted at 4100 ms; a window seen at 10000 ms is
        // still taken (pasted 11000 ms), one appearing at 10100 ms is not.
        QTest::newRow("already in front") << std::optional(kNotesWindow) << 0 << -1 << 1000;
        // Seen at the next look, 0.1 s later.
        QTest::newRow("window after 3 s") << std::optional(kNotesWindow) << 3000 << -1 << 4100;
        QTest::newRow("another process of the application")
            << std::optional(handedOver) << 3000 << -1 << 4100;
        QTest::newRow("the last moment") << std::optional(kNotesWindow) << 9950 << -1 << 11000;
        QTest::newRow("too late") << std::optional(kNotesWindow) << 10100 << -1 << -1;
        QTest::newRow("another application comes up") << std::optional(other) << 3000 << -1 << -1;
        QTest::newRow("nothing in front") << std::optional<FrontWindow>() << 0 << -1 << -1;
        QTest::newRow("leaves before the keys") << std::optional(kNotesWindow) << 3000 << 3500 << -1;
    }

    void pasteWaitsForTheTarget()
    {
        QFETCH(std::optional<FrontWindow>, arrives);
        QFETCH(int, arrivesAt);
        QFETCH(int, leavesAt);
        QFETCH(int, pastedAt);
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");
        ManualScheduler scheduler;
        FakeLauncher launcher;
        Desk desk;
        QList<std::chrono::milliseconds> sent;
        // Records the scheduler time of each send, so the test checks both whether and when keys
        // went out.
        PasteActionController controller(scheduler, launcher, m_compositor, nullptr, [&] {
            sent << scheduler.now();
            return true;
        }, desk.probe());
        QSignalSpy abandoned(&controller, &PasteActionController::pasteAbandoned);
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        // Reference time for the expected paste time; settle() without an advance leaves the clock
        // where show() put it.
        const auto chosen = scheduler.now();

        // A window already in front must be set before the choice, so the first look finds it.
        if (arrivesAt == 0)
            desk.front = arrives;
        controller.handleTarget(PasteTarget::withId(PasteTarget::kNotes));
        QCOMPARE(launcher.starts, 1);
        if (arrivesAt > 0) {
            settle(scheduler, std::chrono::milliseconds(arrivesAt));
            desk.front = arrives;
        }
        if (leavesAt >= 0) {
            // Advances from the arrival to the departure: with 3000 and 3500 the window leaves at
            // 3500 ms, before its 4100 ms paste, so nothing is sent.
            settle(scheduler, std::chrono::milliseconds(leavesAt - arrivesAt));
            desk.front = kEditor;
        }
        // 12 s is past every deadline in the rows, so a paste that was going to happen has
        // happened.
        settle(scheduler, 12000ms);

        const QList<std::chrono::milliseconds> expected =
            pastedAt < 0 ? QList<std::chrono::milliseconds>{}
                         : QList<std::chrono::milliseconds>{chosen + std::chrono::milliseconds(pastedAt)};
        QCOMPARE(sent, expected);
        // Each paste that never happens is reported as abandoned exactly once.
        QCOMPARE(abandoned.count(), pastedAt < 0 ? 1 : 0);
        QVERIFY(!controller.isPastePending());
    }

    // A page: the keys wait until another window than the user's is in front.
    void pageWaitsForTheBrowser()
    {
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");
        ManualScheduler scheduler;
        FakeLauncher launcher;
        Desk desk;
        int sent = 0;
        PasteActionController controller(scheduler, launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; }, desk.probe());
        controller.show(QStringLiteral("creator"));
        settle(scheduler);
        controller.handleTarget(PasteTarget::withId(PasteTarget::kLinkedIn));
        // FakeLauncher records the page instead of the desktop opening it.
        QCOMPARE(launcher.pages.size(), 1);
        settle(scheduler, 5000ms);
        QCOMPARE(sent, 0);
        // Any window other than the user's counts for a page; after it appears, 100 ms for the
        // next look plus one second gives the send within 1100 ms.
        desk.front = FrontWindow{0x600001, 31, {"browser", "Browser"}};
        settle(scheduler, 1100ms);
        QCOMPARE(sent, 1);
    }

    // A double click on a row, or a click while the panel fades, starts
    // the target once and pastes once.
    void rowTakesOneChoice()
    {
        ManualScheduler scheduler;
        FakeLauncher launcher;
        Desk desk;
        int sent = 0;
        PasteActionController controller(scheduler, launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; }, desk.probe());
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        // Read once and reused, so the later click hits the same row.
        const QPoint notes = centreOf(row(controller, PasteTarget::kNotes));

        desk.front = kNotesWindow;
        // A double click, then a further click 100 ms later while the panel fades: only the first
        // choice counts, giving one launch.
        QTest::mouseDClick(controller.window(), Qt::LeftButton, Qt::NoModifier, notes);
        settle(scheduler, 100ms);
        QTest::mouseClick(controller.window(), Qt::LeftButton, Qt::NoModifier, notes);
        settle(scheduler, 2000ms);
        QCOMPARE(launcher.starts, 1);
        // This test does not skip without XTEST, so a send is expected only where keys can be
        // synthesized.
        QCOMPARE(sent, KeySynth::isTrusted() ? 1 : 0);

        // The next show takes a choice again.
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        controller.handleTarget(PasteTarget::withId(PasteTarget::kNotes));
        // After a new show a choice is accepted again and launches a second time.
        QCOMPARE(launcher.starts, 2);
    }

    // A paste still waiting for its target can be dropped (a new dictation).
    void pendingPasteCancels()
    {
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");
        ManualScheduler scheduler;
        FakeLauncher launcher;
        Desk desk;
        int sent = 0;
        PasteActionController controller(scheduler, launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; }, desk.probe());
        QSignalSpy abandoned(&controller, &PasteActionController::pasteAbandoned);
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        controller.handleTarget(PasteTarget::withId(PasteTarget::kNotes));
        QVERIFY(controller.isPastePending());
        // Cancelled before the target appears: no send, and unlike a timeout no pasteAbandoned
        // signal and nothing left scheduled.
        controller.cancelPendingPaste();
        desk.front = kNotesWindow;
        settle(scheduler, 12000ms);
        QCOMPARE(sent, 0);
        QCOMPARE(abandoned.count(), 0);
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    // An address that is no URL only closes the panel.
    void invalidAddressOnlyCloses()
    {
        PageRecorder browser;
        ManualScheduler scheduler;
        int sent = 0;
        PasteActionController controller(scheduler, m_launcher, m_compositor, nullptr, [&sent] { return ++sent > 0; });
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        PasteTarget broken = PasteTarget::withId(PasteTarget::kGmail);
        // The unmatched '[' in the host makes this an invalid URL, so no page is opened and
        // nothing is pasted.
        broken.action.value = QStringLiteral("https://[mail.google.com/");
        controller.handleTarget(broken);
        settle(scheduler, 2000ms);
        QVERIFY(!controller.state()->isVisible());
        QVERIFY(browser.pages.isEmpty());
        QCOMPARE(sent, 0);
    }

    // Calls take effect at once; nothing of a controller runs after its end.
    void callsInOrderAndAfterTheEnd()
    {
        ManualScheduler scheduler;
        // On the heap so it can be deleted while a show's timers are still pending.
        auto *controller = new PasteActionController(scheduler, m_launcher, m_compositor);
        controller->show(QStringLiteral("translate"));
        // Checked without settling: show() changes the state at once.
        QVERIFY(controller->state()->isVisible());
        controller->dismiss();
        settle(scheduler);
        QCOMPARE(controller->state()->profile(), QStringLiteral("translate"));
        QVERIFY(!controller->state()->isVisible());
        // Dismissed but not advanced, so the order-out 300 ms later is still pending.
        QVERIFY(controller->isOrderOutPending());

        controller->show(QStringLiteral("none"));
        // Deleted right after a show; 11 s covers the countdown and the fade, and nothing may be
        // left in the scheduler.
        delete controller;
        settle(scheduler, 11000ms);
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    // The panel in the middle of the screen, taking clicks but never the
    // focus, with the rows of the profile in the language in force.
    void panelLooks_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("paste-action-none-en") << "none" << "en" << "Copied! Paste with" << "Paste in Notes";
        QTest::newRow("paste-action-mailer-fr") << "mailer" << "fr" << "Copié ! Collez avec" << "Coller dans Mail";
        QTest::newRow("paste-action-creator-en") << "creator" << "en" << "Copied! Paste with" << "Paste on LinkedIn";
    }

    void panelLooks()
    {
        QFETCH(QString, profile);
        QFETCH(QString, language);
        QFETCH(QString, message);
        QFETCH(QString, firstLabel);
        TextLanguage::setAppLanguage(language);
        ManualScheduler scheduler; // up however long the test takes
        PasteActionController controller(scheduler, m_launcher, m_compositor);
        controller.show(profile);
        settle(scheduler);
        QQuickWindow *window = controller.window();
        QVERIFY(window);

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // A 320×300 panel centred in the available area: for 1920×1080 at the origin it sits at
        // (800, 390).
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() / 2 - 160, area.y() + area.height() / 2 - 150,
                                           320, 300));
        // Accepts no focus yet still takes input, so the user's window keeps the keyboard while
        // the rows stay clickable.
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(!(window->flags() & Qt::WindowTransparentForInput));
        QCOMPARE(ViewChecks::item(window, "message")->property("text").toString(), message);
        QVERIFY(ViewChecks::isShown(ViewChecks::item(window, "characterImage")));
        const QList<PasteTarget> targets = controller.state()->targets();
        QCOMPARE(controller.state()->rows().value(0).toMap().value("label").toString(), firstLabel);
        for (const PasteTarget &target : targets) {
            QQuickItem *arrow = findItem(row(controller, target.id), QStringLiteral("arrow"));
            QVERIFY(arrow);
            // Every row but copy only shows an arrow.
            QCOMPARE(arrow->isVisible(), target.id != PasteTarget::kCopyOnly);
        }

        QQuickItem *card = ViewChecks::item(window, "card");
        const QImage image = ViewChecks::rendered(window);
        // The card animates its scale to 1.0; the first rendering is taken before waiting for
        // that.
        QTRY_COMPARE(card->scale(), 1.0);
        const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // The settled card must lie wholly inside the 320×300 panel.
        QVERIFY(QRectF(0, 0, 320, 300).contains(cardArea));
        const QImage settled = window->grabWindow();
        QVERIFY(!image.isNull());
        // The grab is in device pixels, so its size is the panel size times the pixel ratio.
        QCOMPARE(settled.size(), PasteActionController::kPanelSize * window->devicePixelRatio());
        // More than half of the 96000 panel pixels must be visible, i.e. over 48000.
        QVERIFY(ViewChecks::visiblePixels(settled) > 320 * 300 / 2);
        ViewChecks::keep(settled, QString::fromLatin1(QTest::currentDataTag()));
    }

    void rowHover()
    {
        ManualScheduler scheduler;
        PasteActionController controller(scheduler, m_launcher, m_compositor);
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        QQuickWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *notes = row(controller, PasteTarget::kNotes);
        QVERIFY(notes);
        // Reads the row background's colour anew at each call, so the check sees hover changes as
        // they happen.
        const auto fill = [notes] {
            return findItem(notes, QStringLiteral("rowBackground"))->property("color").value<QColor>();
        };
        // Hover reactions can be slow, hence the 20 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(ViewChecks::followsThePointer(window, centreOf(notes), QPoint(1, 1),
                                                              [&fill] { return fill().alpha(); }),
                                 20000);
        // Once the check has passed, the row background is expected fully transparent.
        QCOMPARE(fill().alpha(), 0);
    }
};

TARNEL_TEST(TstPasteAction)
#include "tst_pasteaction.moc"
