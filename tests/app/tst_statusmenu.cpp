/*
 * Tests the tray menu that TrayController fills on a StatusItem: the shown lines for each language
 * and floating-button setting, relabelling after a language switch, the floating-button entry
 * writing "fab_hidden" and posting fabVisibilityChanged, the update entry opening the download
 * page, the Ctrl+, shortcut in an open popup, and the two icon colours. Each test builds its own
 * Tray from the shared settings and notification hub. init resets the onboarding flag, the button
 * setting and the language so no row leaks into the next. describe flattens the shown entries into
 * strings, so one QCOMPARE checks a whole menu.
 */
#include "core/AppNotifications.h"
#include "core/TextLanguage.h"
#include "platform/desktop/StatusItem.h"
#include "TestRegistry.h"
#include "app/TrayController.h"
#include "platform/desktop/Updater.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// The menu's entries that show.
QList<QAction *> shownActions(const QMenu *menu)
{
    QList<QAction *> shown = menu->actions();
    // Hidden entries are dropped, so every index taken from this list counts only what the user
    // sees.
    shown.removeIf([](const QAction *action) { return !action->isVisible(); });
    return shown;
}

// The menu as a list of lines: a title with its shortcut and check mark, or
// "-" for a separator.
QStringList describe(const QMenu *menu)
{
    QStringList lines;
    // Lines come in menu order; for the English row that is Tarnel, -, Settings, -, Floating
    // button, -, Check for Updates, -, Quit.
    for (const QAction *action : shownActions(menu)) {
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        QString line = action->text();
        // PortableText gives the same "Ctrl+Q" on every platform, so the expected strings hold
        // anywhere.
        if (!action->shortcut().isEmpty())
            line += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::PortableText);
        // Only checkable entries get a mark; the floating-button entry reads " [x]" while the
        // button is shown and " [ ]" while it is hidden.
        if (action->isCheckable())
            line += action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        lines << line;
    }
    return lines;
}

// The index counts shown entries only and must be below their count; 6 is "Check for Updates..."
// in the order above.
QAction *actionAt(const TrayController &tray, int index)
{
    return shownActions(tray.statusItem()->menu()).at(index);
}

// A tray item with its controller, as launch makes them.
struct Tray
{
    // updater and item are declared before controller, so both exist when the controller receives
    // their addresses, and the controller is destroyed before them.
    Tray(UserDefaults &settings, AppNotifications &hub)
        : controller(settings, hub, &item, &updater)
    {
    }

    // The same download URL that checkForUpdatesOpensTheDownloadPage expects to see opened.
    Updater updater{QUrl(QString::fromLatin1(BuildConfig::downloadUrl))};
    StatusItem item;
    TrayController controller;
};

} // namespace

// Receives the URLs the app asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler calls this slot by the name "open" with the URL, so the slot's name must match
    // that string.
    void open(const QUrl &url) { urls << url; }
};

class TstStatusMenu : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The button setting is removed so each row starts from the default (button shown) unless
        // the row sets it itself.
        m_settings.setValue(QStringLiteral("onboarding_completed"), true);
        m_settings.remove(QStringLiteral("fab_hidden"));
        // std::nullopt clears any chosen language, so the rows that need one set it themselves.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    void cleanupTestCase()
    {
        TextLanguage::setAppLanguage(std::nullopt);
    }

    void menuLines_data()
    {
        QTest::addColumn<QString>("language");
        // An empty QVariant leaves the setting as the default; the English row expects "Floating
        // button [x]" from that.
        QTest::addColumn<QVariant>("fabHidden");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("English, button shown") << QStringLiteral("en") << QVariant()
            << QStringList{QStringLiteral("Tarnel"), QStringLiteral("-"), QStringLiteral("Settings...\tCtrl+,"),
                           QStringLiteral("-"), QStringLiteral("Floating button [x]"), QStringLiteral("-"),
                           QStringLiteral("Check for Updates..."), QStringLiteral("-"), QStringLiteral("Quit\tCtrl+Q")};
        QTest::newRow("French, button hidden") << QStringLiteral("fr") << QVariant(true)
            << QStringList{QStringLiteral("Tarnel"), QStringLiteral("-"), QStringLiteral("Paramètres...\tCtrl+,"),
                           QStringLiteral("-"), QStringLiteral("Bouton flottant [ ]"), QStringLiteral("-"),
                           QStringLiteral("Rechercher des mises à jour..."), QStringLiteral("-"),
                           QStringLiteral("Quitter\tCtrl+Q")};
    }

    void menuLines()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, fabHidden);
        QFETCH(QStringList, lines);
        TextLanguage::setAppLanguage(language);
        m_settings.setValue(QStringLiteral("fab_hidden"), fabHidden);

        // Built after the language and setting are in place, so the menu shows them from
        // construction.
        Tray tray(m_settings, m_hub);

        QCOMPARE(describe(tray.item.menu()), lines);
    }

    // A language chosen while the app runs reaches the menu made before it:
    // the same lines as a menu made in that language, the retry entry
    // included.
    void menuFollowsALanguageSwitch_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("retry");
        QTest::newRow("French to English") << QStringLiteral("fr") << QStringLiteral("en")
                                           << QStringLiteral("Retry the last dictation");
        QTest::newRow("English to French") << QStringLiteral("en") << QStringLiteral("fr")
                                           << QStringLiteral("Réessayer la dernière dictée");
    }

    void menuFollowsALanguageSwitch()
    {
        QFETCH(QString, before);
        QFETCH(QString, language);
        QFETCH(QString, retry);
        TextLanguage::setAppLanguage(language);
        // The reference lines come from a menu made directly in the target language; that
        // temporary Tray is destroyed once describe has copied its text.
        const QStringList lines = describe(Tray(m_settings, m_hub).item.menu());
        TextLanguage::setAppLanguage(before);
        Tray tray(m_settings, m_hub);
        // The two languages must give different menus, or the comparison after the switch would
        // pass without any relabelling.
        QVERIFY(describe(tray.item.menu()) != lines);

        TextLanguage::setAppLanguage(language);

        // QTRY_COMPARE keeps processing events until the lines match or it times out, so a
        // relabelling delivered through the event loop is still seen.
        QTRY_COMPARE(describe(tray.item.menu()), lines);
        QCOMPARE(tray.controller.retryMenuItem()->text(), retry);
    }

    void floatingButtonItemToggles_data()
    {
        QTest::addColumn<QVariant>("fabHidden");
        QTest::addColumn<bool>("hiddenAfter");
        QTest::newRow("shown by default, then hidden") << QVariant() << true;
        QTest::newRow("hidden, then shown") << QVariant(true) << false;
    }

    void floatingButtonItemToggles()
    {
        QFETCH(QVariant, fabHidden);
        QFETCH(bool, hiddenAfter);
        m_settings.setValue(QStringLiteral("fab_hidden"), fabHidden);
        Tray tray(m_settings, m_hub);
        // The spy starts after the Tray is built, so only the post caused by the trigger is
        // counted.
        QSignalSpy posted(&m_hub, &AppNotifications::fabVisibilityChanged);

        // Each trigger flips the setting: with the setting unset the entry is checked, and one
        // trigger stores true and clears the mark.
        tray.controller.fabMenuItem()->trigger();

        QCOMPARE(posted.count(), 1);
        QCOMPARE(m_settings.value(QStringLiteral("fab_hidden")), QVariant(hiddenAfter));
        QCOMPARE(tray.controller.fabMenuItem()->isChecked(), !hiddenAfter);
    }

    // The appearance settings change the same setting and post the same
    // notification: the check mark follows.
    void checkMarkFollowsOtherWriters()
    {
        Tray tray(m_settings, m_hub);
        QVERIFY(tray.controller.fabMenuItem()->isChecked());

        // The write is followed by an explicit emit; the check mark is expected to change only
        // after the notification.
        m_settings.setValue(QStringLiteral("fab_hidden"), true);
        emit m_hub.fabVisibilityChanged();

        QVERIFY(!tray.controller.fabMenuItem()->isChecked());
    }

    void checkForUpdatesOpensTheDownloadPage()
    {
        UrlCatcher catcher;
        const QUrl page(QString::fromLatin1(BuildConfig::downloadUrl));
        // Routes QDesktopServices::openUrl for the page's scheme to catcher.open, so no browser
        // opens.
        QDesktopServices::setUrlHandler(page.scheme(), &catcher, "open");
        Tray tray(m_settings, m_hub);

        actionAt(tray.controller, 6)->trigger();

        // Unset before comparing, because a failing QCOMPARE returns at once and would leave the
        // handler installed.
        QDesktopServices::unsetUrlHandler(page.scheme());
        QCOMPARE(catcher.urls, QList<QUrl>{page});
    }

    void settingsShortcutInTheOpenMenu()
    {
        Tray tray(m_settings, m_hub);
        QSignalSpy settings(&tray.controller, &TrayController::settingsRequested);
        QMenu *menu = tray.item.menu();
        // The menu must be exposed before the key press, or the event would reach a menu that is
        // not on screen.
        menu->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(menu));

        // Ctrl plus comma is the "Ctrl+," shortcut shown on the settings line.
        QTest::keyClick(menu, Qt::Key_Comma, Qt::ControlModifier);

        QTRY_COMPARE(settings.count(), 1);
        menu->hide();
    }

    // Idle is the neutral colour, a recording the same shape in orange; around
    // the shape the icon stays transparent.
    void statusIcons_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QColor>("color");
        QTest::newRow("idle") << false << TrayController::kIdleIconColor;
        QTest::newRow("recording") << true << TrayController::kRecordingIconColor;
    }

    void statusIcons()
    {
        QFETCH(bool, recording);
        QFETCH(QColor, color);
        Tray tray(m_settings, m_hub);
        if (recording)
            tray.controller.setRecordingStatusIcon();

        // Converted to ARGB32 so that pixel() carries the alpha that qAlpha reads below.
        const QImage image = tray.item.icon().pixmap(QSize(48, 48)).toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // The pixel positions below assume a 48 × 48 image: (24, 12) near the top middle, (1, 1)
        // and (46, 1) the two upper corners.
        QCOMPARE(image.size(), QSize(48, 48));
        // The microphone's head is solid in the middle near the top.
        QCOMPARE(QColor(image.pixel(24, 12)), color);
        QCOMPARE(qAlpha(image.pixel(24, 12)), 255);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(image.pixel(46, 1)), 0);
    }

private:
    // Settings at the default file path are shared by every test here, which is why init resets
    // the keys each test reads.
    UserDefaults m_settings{UserDefaults::defaultFilePath()};
    AppNotifications m_hub;
};

TARNEL_TEST(TstStatusMenu)
#include "tst_statusmenu.moc"
