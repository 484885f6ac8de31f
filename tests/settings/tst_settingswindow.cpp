/*
 * Opens the QML settings window on a real X display and drives it with clicks and key presses. It
 * covers each tab in both languages, the language switch, the API key page against an in-memory
 * keychain and a fake HTTP server, the appearance switch following the settings, and how long page
 * models live. Each test calls openWindow, which builds a fresh QML engine and window over the
 * shared PageModels and AppContext. init empties the key store and the warning list. cleanup
 * destroys the window, then the engine, then clears page settings. A message handler installed for
 * the whole case collects warnings, and most tests end by requiring that list to be empty, so a
 * QML error fails a test even when its other checks pass.
 */
#include "app/AppContext.h"
#include "app/PageModels.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "FakeHttpServer.h"
#include "MemorySecretStore.h"
#include "PrivateXServer.h"
#include "SettingsTestSupport.h"
#include "settings/SettingsViewModel.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using SettingsTestSupport::find;

namespace {

// kTabs and kPages run in parallel: the tab at index i must show the page named at index i, e.g.
// "tarnel" opens "myInfoPage".
const QStringList kTabs{"account", "api", "tarnel", "skills", "integrations", "appearance", "diagnostic", "about"};
const QStringList kPages{"generalPage", "apiPage", "myInfoPage", "skillsPage", "integrationsPage",
                         "appearancePage", "diagnosticPage", "aboutPage"};

// Filled by collectWarnings and emptied in init, so each test sees only its own messages.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps only warnings and critical messages, but forwards every message to the handler that was in
// place before, so normal output still appears.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The first item under `item` whose text is `text`.
QQuickItem *itemShowing(QQuickItem *item, const QString &text)
{
    // Searches depth-first, the item before its children. Items with no text property read as an
    // empty string and never match a non-empty text.
    if (item->isVisible() && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemShowing(child, text))
            return found;
    }
    return nullptr;
}

// A visible item under `item` that reaches past the right edge of `page`.
QString itemPastTheRightEdge(QQuickItem *item, QQuickItem *page)
{
    // A hidden or fully transparent item, and everything under it, is skipped, since it shows
    // nothing that could overflow.
    if (!item->isVisible() || item->opacity() == 0)
        return {};
    // Maps the item's top-right corner into page coordinates. The one-pixel allowance absorbs
    // rounding: on an 800-wide page, an end at 800.6 passes and one at 801.5 fails.
    const QPointF right = item->mapToItem(page, QPointF(item->width(), 0));
    // The message names the item's class, text, end point and page width, so a failure says which
    // item overflowed.
    if (right.x() > page->width() + 1)
        return QStringLiteral("%1 %2 ends at %3 of %4")
            .arg(QString::fromLatin1(item->metaObject()->className()), item->property("text").toString())
            .arg(right.x())
            .arg(page->width());
    for (QQuickItem *child : item->childItems()) {
        const QString found = itemPastTheRightEdge(child, page);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

// The settings window itself on an X server, clicked through every tab in
// both languages. Pictures of each page go to $TARNEL_SCREENSHOTS.
class TstSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (the private-desktop run)");
        // The previous handler is saved so collectWarnings can forward to it and cleanupTestCase
        // can put it back.
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void cleanupTestCase()
    {
        if (g_previousHandler)
            qInstallMessageHandler(g_previousHandler);
    }

    void init()
    {
        m_store->items.clear();
        g_warnings.clear();
    }

    void cleanup()
    {
        // The window goes before the engine, because the QML objects in it were created by that
        // engine.
        m_window.reset();
        m_engine.reset();
        // Clears the keys a test set, such as app_language or fab_hidden, so the next test opens
        // the window from the same state.
        SettingsTestSupport::clearPageSettings(m_context.settings());
    }

    void everyTab_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr");
    }

    // Each tab shows its own page, made when the tab is chosen; exactly one
    // row is highlighted; the window holds its pages without clipping them
    // sideways.
    void everyTab()
    {
        QFETCH(QString, language);
        // Set before the window opens, so the window starts in this language.
        m_context.settings().setValue(QStringLiteral("app_language"), language);
        QVERIFY(openWindow());
        QCOMPARE(m_window->size(), QSize(800, 650));
        // At the start only the general page may exist. mid(1) checks that every other page is
        // made only when its tab is chosen.
        for (const QString &page : kPages.mid(1))
            QVERIFY2(!find(m_window.get(), page), qPrintable(page + QStringLiteral(" made before it is shown")));

        for (int i = 0; i < kTabs.size(); ++i) {
            QQuickItem *row = find(m_window.get(), QStringLiteral("tab_") + kTabs.at(i));
            QVERIFY(SettingsTestSupport::click(m_window.get(), row));
            QTRY_VERIFY2(find(m_window.get(), kPages.at(i)), qPrintable(kPages.at(i)));
            // Choosing a tab destroys the page of the one before, so no two pages exist at once.
            if (i > 0)
                QVERIFY(!find(m_window.get(), kPages.at(i - 1)));
            // The highlighted rows are counted across all eight tabs and must total exactly one.
            int highlighted = 0;
            for (const QString &tab : kTabs)
                highlighted += find(m_window.get(), QStringLiteral("tab_") + tab)->property("isSelected").toBool();
            QCOMPARE(highlighted, 1);
            QVERIFY(row->property("isSelected").toBool());
            QQuickItem *page = find(m_window.get(), kPages.at(i));
            // The page serves as both root and reference, so every visible descendant is measured
            // against the page's own width.
            const QString overflow = itemPastTheRightEdge(page, page);
            QVERIFY2(overflow.isEmpty(), qPrintable(kPages.at(i) + QStringLiteral(": ") + overflow));

            // Clicking the selected row again keeps the same page.
            const QPointer<QQuickItem> shown = page;
            QVERIFY(SettingsTestSupport::click(m_window.get(), row));
            // Lets any posted change or deferred deletion run before the page is checked.
            QCoreApplication::processEvents();
            QVERIFY(shown);

            const QImage image = m_window->grabWindow();
            QVERIFY(SettingsTestSupport::drawsSomething(image));
            // Each picture is named by language and tab, e.g. settings-fr-api.
            SettingsTestSupport::keep(image, QStringLiteral("settings-%1-%2").arg(language, kTabs.at(i)));
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // Choosing English on the general page keeps the general page, shows it
    // and the sidebar in English, and leaves the names and version alone.
    void languageSwitchRebuildsThePage()
    {
        m_context.settings().setValue(QStringLiteral("app_language"), QStringLiteral("fr"));
        QVERIFY(openWindow());
        QVERIFY(itemShowing(m_window->contentItem(), QStringLiteral("Général")));
        QVERIFY(itemShowing(m_window->contentItem(), QStringLiteral("Compte")));
        const QPointer<QQuickItem> frenchPage = find(m_window.get(), QStringLiteral("generalPage"));
        // Read before the switch, so it can be compared with the text shown afterwards.
        const QString version = find(m_window.get(), QStringLiteral("versionText"))->property("text").toString();
        QCOMPARE(version, SettingsViewModel::versionText());

        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("appLanguage_en"))));
        QCOMPARE(m_context.settings().stringValue(QStringLiteral("app_language")), QStringLiteral("en"));
        // The French page is destroyed, which nulls the QPointer, and a new generalPage is built
        // in English in its place.
        QTRY_VERIFY(!frenchPage);
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("generalPage")));
        QTRY_VERIFY(itemShowing(m_window->contentItem(), QStringLiteral("General")));
        for (const char *title : {"Account", "Integrations", "Appearance", "About", "API", "Tarnel", "Skills",
                                  "Diagnostic", "Default", "Français", "English", "Tarnel main language"})
            QVERIFY2(itemShowing(m_window->contentItem(), QString::fromUtf8(title)), title);
        QCOMPARE(find(m_window.get(), QStringLiteral("versionText"))->property("text").toString(), version);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // With no language chosen, the switch highlights the language the page
    // is shown in, and choosing it again stores nothing.
    void languageSwitchShowsTheLanguageInForce()
    {
        // With the key removed, the app picks a language on its own. The test accepts English or
        // French and finds which one by the heading shown.
        m_context.settings().remove(QStringLiteral("app_language"));
        QVERIFY(openWindow());
        const bool english = itemShowing(m_window->contentItem(), QStringLiteral("General"));
        QVERIFY(english || itemShowing(m_window->contentItem(), QStringLiteral("Général")));
        QQuickItem *shown = find(m_window.get(), english ? QStringLiteral("appLanguage_en") : QStringLiteral("appLanguage_fr"));
        QQuickItem *other = find(m_window.get(), english ? QStringLiteral("appLanguage_fr") : QStringLiteral("appLanguage_en"));
        QVERIFY(shown->property("highlighted").toBool());
        QVERIFY(!other->property("highlighted").toBool());

        QVERIFY(SettingsTestSupport::click(m_window.get(), shown));
        QCoreApplication::processEvents();
        // Clicking the language already in force must leave the key absent rather than store it.
        QVERIFY(!m_context.settings().contains(QStringLiteral("app_language")));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // Leaving the key page drops an untested edit: back on it, the field
    // holds the stored key again.
    void keyPageStartsFromTheKeyring()
    {
        // The store is emptied in init, so this key is the only one the page can load.
        m_store->items.insert(QStringLiteral("openai_api_key"), "sk-stored");
        QVERIFY(openWindow());
        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_api"))));
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("keyField")));
        QQuickItem *field = find(m_window.get(), QStringLiteral("keyField"));
        // The keyring answers off the main thread, a moment after the page opens.
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("sk-stored"));
        QVERIFY(SettingsTestSupport::click(m_window.get(), field));
        // The QByteArray's size excludes the terminating null, so exactly the seven characters of
        // "-edited" are typed.
        for (char c : QByteArrayLiteral("-edited"))
            QTest::keyClick(m_window.get(), c);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("sk-stored-edited"));

        // Leaving for About destroys the API page and its edited field. Coming back builds it
        // fresh, and it loads the key from the store again.
        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_about"))));
        QTRY_VERIFY(!find(m_window.get(), QStringLiteral("keyField")));
        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_api"))));
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("keyField")));
        QTRY_COMPARE(find(m_window.get(), QStringLiteral("keyField"))->property("text").toString(),
                     QStringLiteral("sk-stored"));
    }

    // Return in the key field tests the key as the button does; the button's
    // "Validated" goes as soon as the field holds another key.
    void keyFieldReturnTestsTheKey()
    {
        // Every GET to /v1/models answers 200. The server's address is exported under
        // TARNEL_OPENAI_URL.
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on("GET", "/v1/models", FakeHttpServer::Response::reply(200));
        // Forced to English because the button labels are compared as English text.
        m_context.settings().setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        QVERIFY(openWindow());
        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_api"))));
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("keyField")));
        QQuickItem *field = find(m_window.get(), QStringLiteral("keyField"));
        QQuickItem *button = find(m_window.get(), QStringLiteral("testButton"));
        QVERIFY(SettingsTestSupport::click(m_window.get(), field));
        for (char c : QByteArrayLiteral("sk-typed"))
            QTest::keyClick(m_window.get(), c);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("sk-typed"));
        QVERIFY(itemShowing(button, QStringLiteral("Test")));

        QTest::keyClick(m_window.get(), Qt::Key_Return);

        // A successful test stores the typed key in the keychain, and exactly one request reaches
        // the server.
        QTRY_COMPARE(m_store->items.value(QStringLiteral("openai_api_key")), QByteArray("sk-typed"));
        QTRY_VERIFY(itemShowing(button, QStringLiteral("Validated")));
        QCOMPARE(server.requests().size(), 1);
        // One more character makes the field hold a different key, so the button drops back to
        // "Test".
        QTest::keyClick(m_window.get(), 'x');
        QTRY_VERIFY(itemShowing(button, QStringLiteral("Test")));
        QVERIFY(!itemShowing(button, QStringLiteral("Validated")));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The appearance switch follows a change made from the tray, also after
    // the user flipped it.
    void floatingButtonSwitchFollowsTheTray()
    {
        QVERIFY(openWindow());
        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_appearance"))));
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("fabSwitch")));
        QQuickItem *toggle = find(m_window.get(), QStringLiteral("fabSwitch"));
        // With fab_hidden unset, the switch starts checked. Clicking it stores fab_hidden as true.
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(SettingsTestSupport::click(m_window.get(), toggle));
        QCOMPARE(m_context.settings().value(QStringLiteral("fab_hidden")), QVariant(true));
        // The settings are written directly, as from the tray. These checks have no QTRY, so the
        // switch must update inside setValue, even after the click.
        m_context.settings().setValue(QStringLiteral("fab_hidden"), false);
        QVERIFY(toggle->property("checked").toBool());
        m_context.settings().setValue(QStringLiteral("fab_hidden"), true);
        QVERIFY(!toggle->property("checked").toBool());
    }

    // A page's model lives as long as its page: the script engine does not
    // collect it while the page shows it, and it goes when the page goes.
    void pageModelsGoWithTheirPages()
    {
        QVERIFY(openWindow());
        QQuickItem *general = find(m_window.get(), QStringLiteral("generalPage"));
        QVERIFY(general);
        // Read from the page's model property and held only by a QPointer, which does not keep it
        // alive.
        const QPointer<QObject> model = general->property("model").value<QObject *>();
        QVERIFY(model);
        // A forced collection plus the pending deferred deletes would destroy the model if only
        // the script engine held it.
        m_engine->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(model);

        QVERIFY(SettingsTestSupport::click(m_window.get(), find(m_window.get(), QStringLiteral("tab_api"))));
        QTRY_VERIFY(find(m_window.get(), QStringLiteral("apiPage")));
        // Once the API page replaces the general page, that page's model is deleted with it.
        QTRY_VERIFY(!model);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

private:
    bool openWindow()
    {
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Tarnel/App/qml/SettingsWindow.qml")));
        // Null if the component failed to load or its root is not a window. The error text is
        // logged and, through the collector, lands in g_warnings.
        m_window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("pages"), QVariant::fromValue(&m_pages)}})));
        if (!m_window) {
            qWarning() << component.errorString();
            return false;
        }
        m_window->show();
        // Waits until the window is mapped on the display, so clicks and grabs reach it.
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // The keychain the context hands the key page; emptied before each test.
    std::shared_ptr<MemorySecretStore> m_store = std::make_shared<MemorySecretStore>();
    // m_context is built from m_store and m_pages from m_context, which only works because they
    // are declared in this order.
    AppContext m_context{m_store};
    PageModels m_pages{m_context};
    // Members are destroyed in reverse order, so the window also goes before the engine when the
    // test object itself is destroyed.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

TARNEL_TEST_IN_GROUP(TstSettingsWindow, kPrivateDesktopGroup)
#include "tst_settingswindow.moc"
