#include "AccessibilityPermission.h"
#include "FakeApplications.h"
#include "KeySynth.h"
#include "ManualScheduler.h"
#include "PasteActionController.h"
#include "PasteActionState.h"
#include "PasteTarget.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "UserDefaults.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs what the controller has queued, then moves its clock.
void settle(ManualScheduler &scheduler, std::chrono::milliseconds by = 0ms)
{
    QCoreApplication::processEvents();
    scheduler.advance(by);
    QCoreApplication::processEvents();
}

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

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Rows are made by a repeater, which keeps them out of the window's object
// tree: they are looked up through the items.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *row(PasteActionController &controller, const QString &id)
{
    QQuickWindow *window = controller.window();
    return window ? findItem(window->contentItem(), QStringLiteral("row_") + id) : nullptr;
}

} // namespace

// Stands in for the browser: the desktop hands it the pages it is asked to open.
class PageRecorder : public QObject
{
    Q_OBJECT
public:
    PageRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~PageRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> pages;

public slots:
    void open(const QUrl &url) { pages << url; }
};

// Counts what reaches the user instead of the paste.
struct Prompts
{
    Prompts()
    {
        setAccessibilityPromptPresenter([this](const QString &, const QString &) { ++count; });
    }
    ~Prompts() { setAccessibilityPromptPresenter({}); }
    int count = 0;
};

class TstPasteAction : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        UserDefaults::shared().remove(QStringLiteral("app_language"));
    }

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
        UserDefaults::shared().setValue(QStringLiteral("app_language"), QStringLiteral("en"));

        const PasteTarget target = PasteTarget::withId(id);
        QCOMPARE(target.id, id);
        QCOMPARE(target.iconName, icon);
        QCOMPARE(int(target.action.kind), kind);
        QCOMPARE(target.action.value, value);
        PasteActionState state;
        state.setTargets({target});
        const QVariantMap shown = state.rows().value(0).toMap();
        QCOMPARE(shown.value("label").toString(), label);
        QCOMPARE(shown.value("showsArrow").toBool(), target.action.kind != PasteTargetAction::Kind::CopyOnly);
        if (target.action.kind == PasteTargetAction::Kind::App)
            QVERIFY(!PasteTarget::desktopIdsForApp(value).isEmpty());
    }

    // The bar follows the clock; at ten seconds it is empty and the panel
    // fades, 0.3 s later it leaves the screen.
    void countdown()
    {
        ManualScheduler scheduler;
        PasteActionController controller(nullptr, &scheduler);
        controller.show(QStringLiteral("none"));
        QVERIFY(!controller.state()->isVisible()); // not before the event loop turns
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
        PasteActionController controller(nullptr, &scheduler);
        controller.show(QStringLiteral("none"));
        settle(scheduler, 4000ms);
        QQuickWindow *panel = controller.window();
        const QRect place = panel->geometry();

        controller.show(QStringLiteral("mailer"));
        settle(scheduler);
        QCOMPARE(controller.state()->countdownProgress(), 1.0);
        QCOMPARE(idsOf(controller.state()->targets()), (QStringList{"mail", "gmail", "copy_only"}));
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
        PasteActionController controller(nullptr, &scheduler);
        controller.show(QStringLiteral("none"));
        settle(scheduler, 1000ms);
        controller.dismiss();
        settle(scheduler, std::chrono::milliseconds(gap));
        if (showAgain)
            controller.show(QStringLiteral("none"));
        settle(scheduler, 1000ms);
        QCOMPARE(onScreen(controller), showAgain);
        QCOMPARE(controller.state()->isVisible(), showAgain);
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
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");

        FakeApplications apps;
        if (!installedAs.isEmpty())
            apps.install(installedAs, apps.recorderEntry("%U"));
        PageRecorder browser;
        ManualScheduler scheduler;
        int sent = 0;
        PasteActionController controller(nullptr, &scheduler, nullptr, [&sent] { return ++sent > 0; });
        controller.show(profile);
        settle(scheduler);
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
        settle(scheduler, 999ms);
        QCOMPARE(sent, 0);
        settle(scheduler, 1ms);
        QCOMPARE(sent, pastes);
        QVERIFY(!onScreen(controller));
        QVERIFY(!apps.recorded() || launched);
    }

    // Where synthetic keys cannot reach other applications, the user hears
    // why at the show and again instead of the paste; the page still opens.
    void untrusted()
    {
        ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-0"));
        Prompts prompts;
        PageRecorder browser;
        ManualScheduler scheduler;
        int sent = 0;
        PasteActionController controller(nullptr, &scheduler, nullptr, [&sent] { return ++sent > 0; });
        controller.show(QStringLiteral("mailer"));
        settle(scheduler);
        QCOMPARE(prompts.count, 1);
        QVERIFY(onScreen(controller));

        controller.handleTarget(PasteTarget::withId(PasteTarget::kGmail));
        QCOMPARE(prompts.count, 2);
        QCOMPARE(browser.pages.size(), 1);
        settle(scheduler, 2000ms);
        QCOMPARE(sent, 0);
    }

    // An address that is no URL only closes the panel.
    void invalidAddressOnlyCloses()
    {
        PageRecorder browser;
        ManualScheduler scheduler;
        int sent = 0;
        PasteActionController controller(nullptr, &scheduler, nullptr, [&sent] { return ++sent > 0; });
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        PasteTarget broken = PasteTarget::withId(PasteTarget::kGmail);
        broken.action.value = QStringLiteral("https://[mail.google.com/");
        controller.handleTarget(broken);
        settle(scheduler, 2000ms);
        QVERIFY(!controller.state()->isVisible());
        QVERIFY(browser.pages.isEmpty());
        QCOMPARE(sent, 0);
    }

    void callsFromAnotherThreadAndAfterTheEnd()
    {
        ManualScheduler scheduler;
        auto *controller = new PasteActionController(nullptr, &scheduler);
        std::thread caller([controller] {
            controller->show(QStringLiteral("translate"));
            controller->dismiss();
        });
        caller.join();
        settle(scheduler);
        QCOMPARE(controller->state()->profile(), QStringLiteral("translate"));
        QVERIFY(!controller->state()->isVisible());
        QVERIFY(controller->isOrderOutPending());

        controller->show(QStringLiteral("none"));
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
        UserDefaults::shared().setValue(QStringLiteral("app_language"), language);
        ManualScheduler scheduler; // up however long the test takes
        PasteActionController controller(nullptr, &scheduler);
        controller.show(profile);
        settle(scheduler);
        QQuickWindow *window = controller.window();
        QVERIFY(window);

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry(), QRect(area.x() + area.width() / 2 - 160, area.y() + area.height() / 2 - 150,
                                           320, 300));
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(!(window->flags() & Qt::WindowTransparentForInput));
        QCOMPARE(ViewChecks::item(window, "message")->property("text").toString(), message);
        QVERIFY(ViewChecks::isShown(ViewChecks::item(window, "characterImage")));
        const QList<PasteTarget> targets = controller.state()->targets();
        QCOMPARE(controller.state()->rows().value(0).toMap().value("label").toString(), firstLabel);
        for (const PasteTarget &target : targets) {
            QQuickItem *arrow = findItem(row(controller, target.id), QStringLiteral("arrow"));
            QVERIFY(arrow);
            QCOMPARE(arrow->isVisible(), target.id != PasteTarget::kCopyOnly);
        }

        QQuickItem *card = ViewChecks::item(window, "card");
        const QImage image = ViewChecks::rendered(window);
        QTRY_COMPARE(card->scale(), 1.0);
        const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY(QRectF(0, 0, 320, 300).contains(cardArea));
        const QImage settled = window->grabWindow();
        QVERIFY(!image.isNull());
        QCOMPARE(settled.size(), PasteActionController::kPanelSize * window->devicePixelRatio());
        QVERIFY(ViewChecks::visiblePixels(settled) > 320 * 300 / 2);
        ViewChecks::keep(settled, QString::fromLatin1(QTest::currentDataTag()));
    }

    void rowHover()
    {
        ManualScheduler scheduler;
        PasteActionController controller(nullptr, &scheduler);
        controller.show(QStringLiteral("none"));
        settle(scheduler);
        QQuickWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *notes = row(controller, PasteTarget::kNotes);
        QVERIFY(notes);
        const auto fill = [notes] {
            return findItem(notes, QStringLiteral("rowBackground"))->property("color").value<QColor>();
        };
        QTest::mouseMove(window, QPoint(1, 1));
        QCOMPARE(fill().alpha(), 0);
        QTest::mouseMove(window, centreOf(notes));
        QTRY_VERIFY(fill().alpha() > 0);
        QTest::mouseMove(window, QPoint(1, 1));
        QTRY_COMPARE(fill().alpha(), 0);
    }
};

TARNEL_TEST(TstPasteAction)
#include "tst_pasteaction.moc"
