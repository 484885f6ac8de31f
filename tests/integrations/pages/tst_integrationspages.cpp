/*
 * Runs the integrations and diagnostics QML pages, and the consent dialog, against the faked world
 * of DiagnosticsFixture, pressing their controls and checking what they show and what they cause.
 * Each test function gets a new fixture from init, and cleanup destroys the connections before
 * that fixture. Cleanup then fails the test if any Qt warning or critical message was logged.
 * Pages are loaded into a QQuickView with their model as an initial property. Controls are found
 * by objectName through a search of the visible item tree, and screenshots are saved beside the
 * executable.
 */
#include "core/TextLanguage.h"
#include "integrations/page/ConsentDialog.h"
#include "DiagnosticsFixture.h"
#include "integrations/diagnostics/DiagnosticsRunner.h"
#include "KeyringQueue.h"
#include "integrations/page/IntegrationsViewModel.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <memory>

using Response = FakeHttpServer::Response;
using namespace std::chrono_literals;

namespace {

// Warning and critical messages logged since the last init; cleanup fails the test with all of
// them, one per line.
QStringList g_warnings;
// Kept so that each message still reaches the handler that was there before, and so it can be put
// back in cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are not collected, so only warnings and criticals fail a test.
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Searches the visual tree for a shown item: a Repeater's rows are not
// QObject children.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // A null root gives null, so calls can be nested as findItem(findItem(...)). A hidden item is
    // skipped along with everything under it, so a control that exists but is not shown counts as
    // absent.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth-first in child order, so the first shown match wins. Names repeated in every row, such
    // as "checkAction", resolve to the topmost row's item.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QString shownText(QQuickItem *item)
{
    // A missing item reads as an empty string, so a comparison fails instead of dereferencing
    // null.
    return item ? item->property("text").toString() : QString();
}

// Where the screenshots go: next to the test executable.
QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    // Creates the folder if it is missing, since saving into a folder that does not exist fails.
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

} // namespace

// The integrations and diagnostics pages as their host shows them (by URL,
// each on its own), driven through their controls, grabbed in English and
// French; and the consent dialog answered with its buttons.
class TstIntegrationsPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<DiagnosticsFixture> m_world;
    // These point at the fixture's network, keychain and settings, so cleanup resets them before
    // m_world.
    std::unique_ptr<NotionOAuth> m_notion;
    std::unique_ptr<SpotifyOAuth> m_spotify;
    std::unique_ptr<GoogleOAuth> m_google;
    // Counts accountChanged from all three connections together; init sets it back to zero.
    int m_toolRebuilds = 0;

    // Spotify and Google connected, Notion not; the calendar granted.
    void connectSome()
    {
        // The tokens are stored before the connections are built, so each one finds them when it
        // reads the keyring.
        m_world->store("spotify_access_token", "at");
        m_world->store("google_access_token", "at");
        m_world->settings.setValue(QStringLiteral("google_email"), QStringLiteral("ada@example.com"));
        m_world->permissions.calendar = Permissions::granted;
        OAuthSettings settings;
        settings.clientId = QStringLiteral("client");
        settings.redirectUri = QStringLiteral("https://tarnel.app/callback");
        settings.opener = &m_world->browser;
        settings.network = &m_world->network;
        settings.keychain = &m_world->keychain;
        m_notion = std::make_unique<NotionOAuth>(settings, m_world->settings);
        m_spotify = std::make_unique<SpotifyOAuth>(settings);
        m_google = std::make_unique<GoogleOAuth>(settings, m_world->settings);
        // The element type is spelled out because the three pointers have different types.
        for (OAuthState *connection : std::initializer_list<OAuthState *>{m_notion.get(), m_spotify.get(), m_google.get()})
            connect(connection, &OAuthState::accountChanged, this, [this] { ++m_toolRebuilds; });
        // Returns once the queued keyring reads have answered, so Spotify and Google already count
        // as connected.
        awaitEarlierKeyringCalls(m_world->keychain); // connected once the keyring answered
    }

    std::unique_ptr<QQuickView> show(const char *page, QObject *model)
    {
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Set before the source loads, so the page's root object has its model from the moment it
        // is created.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
        view->setSource(QUrl(QStringLiteral("qrc:/Tarnel/Integrations/qml/") + QLatin1String(page)));
        // Returns null when the QML failed to load or the window never appeared; callers check
        // this with QVERIFY.
        if (view->status() != QQuickView::Ready)
            return nullptr;
        view->resize(600, 1000);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    static void fitAndGrab(QQuickView &view, const QString &name)
    {
        // A frame first: the layouts settle when the window is polished.
        QSignalSpy swapped(&view, &QQuickWindow::frameSwapped);
        view.update();
        QVERIFY(swapped.wait());
        // The height is the root's implicit height rounded up, plus 24 px of margin above and
        // below. For example, 812.3 becomes 813 + 48 = 861. The width stays 600, with the root
        // inset by 20 px on each side, making it 560 wide.
        const QSize size(600, qCeil(view.rootObject()->implicitHeight()) + 48);
        view.resize(size);
        view.rootObject()->setPosition(QPointF(20, 24));
        view.rootObject()->setWidth(size.width() - 40);
        // Waits for the windowing system to apply the new size before grabbing.
        QTRY_COMPARE(view.size(), size);
        const QImage image = view.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(screenshotPath(name)));
    }

    static bool click(QQuickView &view, const char *name)
    {
        QQuickItem *target = findItem(view.rootObject(), QLatin1String(name));
        // False means the control is absent, hidden or disabled, and no click happens; tests use
        // !click to show a control is unavailable.
        if (!target || !target->isEnabled())
            return false;
        // The click lands at the item's centre in window coordinates.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole class, so warnings from every test function, teardown
        // included, are caught.
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        // The data rows switched the language, so it goes back to its default for later test
        // classes.
        TextLanguage::setAppLanguage(std::nullopt);
    }

    void init()
    {
        g_warnings.clear();
        m_world = std::make_unique<DiagnosticsFixture>();
        m_toolRebuilds = 0;
    }

    void cleanup()
    {
        // Connections go first because they hold pointers into m_world. The warning check comes
        // last so it also covers teardown.
        m_google.reset();
        m_spotify.reset();
        m_notion.reset();
        m_world.reset();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void integrationsPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("fr") << "fr";
    }

    // A rejected token shows its error in red and leaves the card as it
    // was; a good one connects Notion and the card shows its badge.
    void integrationsPage()
    {
        QFETCH(QString, language);
        TextLanguage::setAppLanguage(language);
        connectSome();
        // Two handlers for the same path. The test relies on them answering in the order given:
        // the 401 rejects the first attempt and the empty results accept the second.
        m_world->server.on("POST", "/v1/search", Response::reply(401, "{}"));
        m_world->server.on("POST", "/v1/search", Response::json(QJsonObject{{"results", QJsonArray()}}));
        IntegrationsViewModel model(*m_notion, *m_spotify, *m_google, m_world->permissions, m_world->network, 5s);
        std::unique_ptr<QQuickView> view = show("IntegrationsView.qml", &model);
        QVERIFY(view);
        QQuickItem *root = view->rootObject();

        // The token field stays hidden until the toggle is pressed.
        QCOMPARE(findItem(root, QStringLiteral("manualTokenField")), nullptr);
        QVERIFY(findItem(root, QStringLiteral("premiumBadge")) == nullptr); // Spotify is connected
        QVERIFY(click(*view, "manualTokenToggle"));
        // With no token typed, the connect button is disabled, so the click is refused.
        QVERIFY(!click(*view, "manualTokenConnect")); // nothing typed yet
        QQuickItem *field = findItem(root, QStringLiteral("manualTokenField"));
        QVERIFY(field);
        field->forceActiveFocus();
        // Types each character into the focused field; the model's token must then match the
        // field's text.
        for (const char c : QByteArray("ntn_wrong"))
            QTest::keyClick(view.get(), c);
        QCOMPARE(model.notionToken(), QStringLiteral("ntn_wrong"));
        QVERIFY(click(*view, "manualTokenConnect"));
        QTRY_VERIFY(findItem(root, QStringLiteral("notionStatus")));
        QVERIFY(!model.notionStatusIsSuccess());
        QVERIFY(!m_notion->isConnected());
        fitAndGrab(*view, QStringLiteral("integrations-") + language);

        // The second attempt reuses the typed token and meets the second handler.
        QVERIFY(click(*view, "manualTokenConnect"));
        QTRY_VERIFY(m_notion->isConnected());
        // Exactly one account change, because the rejected token did not change the account.
        QCOMPARE(m_toolRebuilds, 1);
        QCOMPARE(findItem(root, QStringLiteral("manualTokenField")), nullptr);
        QQuickItem *notion = findItem(root, QStringLiteral("notionCard"));
        QCOMPARE(shownText(findItem(notion, QStringLiteral("connectedBadge"))), L(QStringLiteral("integration_connected")));
        QCOMPARE(shownText(findItem(notion, QStringLiteral("notionButton"))), L(QStringLiteral("integration_disconnect")));
        QQuickItem *google = findItem(root, QStringLiteral("googleCard"));
        QCOMPARE(shownText(findItem(google, QStringLiteral("connectedBadge"))), QStringLiteral("ada@example.com"));
        // Google is connected, so its card shows the stored email as its badge and hides the
        // connect button.
        QCOMPARE(findItem(google, QStringLiteral("googleButton")), nullptr);

        // The address book: asked through the consent layer, granted.
        QVERIFY(click(*view, "contactsButton"));
        QCOMPARE(m_world->permissions.contactsRequests, 1);
        QTRY_COMPARE(findItem(root, QStringLiteral("contactsButton")), nullptr);
        QVERIFY(findItem(findItem(root, QStringLiteral("contactsCard")), QStringLiteral("connectedBadge")));
    }

    void diagnosticsPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("fr") << "fr";
    }

    // The page starts its run when made, fills its rows, shows the summary
    // and lets the user run it again; a row's button does its action.
    void diagnosticsPage()
    {
        QFETCH(QString, language);
        TextLanguage::setAppLanguage(language);
        m_world->store("openai_api_key", "sk-test");
        m_world->store("notion_access_token", "ntn_abc");
        // An untrusted process, refused contacts, and OpenAI endpoints answering 404, 429 and 200
        // give failing rows on purpose. Notion's search is held so the run stays in progress.
        m_world->permissions.trusted = false;
        m_world->permissions.contacts = Permissions::denied;
        m_world->server.on("POST", "/functions/v1/agent-proxy", Response::reply(404));
        m_world->server.on("GET", "/v1/models", Response::reply(429));
        m_world->server.on("POST", "/v1/audio/speech", Response::reply(200));
        m_world->server.on("POST", "/v1/search", Response::held());
        DiagnosticsRunner runner(m_world->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        std::unique_ptr<QQuickView> view = show("DiagnosticsView.qml", &runner);
        QVERIFY(view);
        QQuickItem *root = view->rootObject();

        QVERIFY(runner.isRunning());
        // Once the Notion request is held, the run is known to be in flight.
        QTRY_COMPARE(m_world->server.heldCount(), 1);
        QCOMPARE(findItem(root, QStringLiteral("summary")), nullptr);
        // The rerun button is not clickable while a run is going.
        QVERIFY(!click(*view, "rerunButton"));
        QVERIFY(m_world->server.release(Response::reply(401, "{}")));
        QVERIFY(finished.wait());

        // Notion's answer is 401 here, so it fails along with the others; 6 of 9 checks pass.
        QCOMPARE(shownText(findItem(root, QStringLiteral("summary"))), QStringLiteral("6/9 checks OK"));
        // Row 4 of the essential group is the one whose action reads diag_check_openai. Row 0 of
        // that group shows no message.
        QQuickItem *quota = findItem(root, QStringLiteral("check_essential_4"));
        QCOMPARE(shownText(findItem(quota, QStringLiteral("checkAction"))), L(QStringLiteral("diag_check_openai")));
        QCOMPARE(findItem(findItem(root, QStringLiteral("check_essential_0")), QStringLiteral("checkMessage")), nullptr);
        fitAndGrab(*view, QStringLiteral("diagnostics-") + language);

        // Depth-first search meets the accessibility row's button first; opening it is recorded as
        // "pane:1".
        QVERIFY(click(*view, "checkAction")); // the first button: accessibility
        QCOMPARE(m_world->effects(), QStringLiteral("pane:1"));
        QVERIFY(click(*view, "rerunButton"));
        QVERIFY(runner.isRunning());
        // Starting a rerun removes the summary until the new run ends.
        QCOMPARE(findItem(root, QStringLiteral("summary")), nullptr);
        QTRY_COMPARE(m_world->server.heldCount(), 1);
        QVERIFY(m_world->server.release(Response::json(QJsonObject{{"results", QJsonArray()}})));
        QVERIFY(finished.wait());
        // Only Notion's answer changed between the two runs, and it now succeeds, so one more
        // check passes: 7 of 9.
        QCOMPARE(shownText(findItem(root, QStringLiteral("summary"))), QStringLiteral("7/9 checks OK"));
    }

    // A result that lands while the user holds a row's button down leaves
    // the button where it is: the release still clicks it.
    void buttonHeldWhileAResultLands()
    {
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        m_world->store("notion_access_token", "ntn_abc");
        m_world->server.on("POST", "/v1/search", Response::held());
        DiagnosticsRunner runner(m_world->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        std::unique_ptr<QQuickView> view = show("DiagnosticsView.qml", &runner);
        QVERIFY(view);
        QTRY_COMPARE(m_world->server.heldCount(), 1);
        // Looked up through a lambda so each use sees the current item, even if the rows change as
        // results arrive.
        const auto button = [&view] {
            return findItem(findItem(view->rootObject(), QStringLiteral("check_services_1")), // the calendar's
                            QStringLiteral("checkAction"));
        };
        QTRY_VERIFY(button());
        // One frame is drawn first, so the button's geometry is laid out before its centre is
        // taken.
        QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
        view->update();
        QVERIFY(swapped.wait());
        const QPoint centre = button()->mapToScene(QPointF(button()->width() / 2, button()->height() / 2)).toPoint();

        // Pressed before Notion's result lands and released after the run finishes. The effect
        // "ask:calendar" shows the release still hit the calendar row's button.
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
        // Notion's answer lands in the same card.
        QVERIFY(m_world->server.release(Response::json(QJsonObject{{"results", QJsonArray()}})));
        QVERIFY(finished.wait());
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(m_world->effects(), QStringLiteral("ask:calendar"));
    }

    void consentDialog_data()
    {
        // An empty name means the test closes the window itself instead of pressing a button.
        QTest::addColumn<QString>("button"); // empty: closed by the window manager
        QTest::addColumn<ConsentPrompt::Answer>("answer");
        QTest::newRow("allowed") << "allowButton" << ConsentPrompt::Answer::Allowed;
        QTest::newRow("refused") << "refuseButton" << ConsentPrompt::Answer::Refused;
        QTest::newRow("closed") << "" << ConsentPrompt::Answer::Dismissed;
    }

    void consentDialog()
    {
        QFETCH(QString, button);
        QFETCH(ConsentPrompt::Answer, answer);
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        // The function gives the folder path that the dialog shows in its "folder" item.
        ConsentDialog dialog([](Permissions::Consent) { return QStringLiteral("/home/ada/.local/share/Tarnel/contacts"); });
        QSignalSpy shown(&dialog, &ConsentDialog::shown);
        std::optional<ConsentPrompt::Answer> answered;
        QCoro::Task<ConsentPrompt::Answer> asking = dialog.ask(Permissions::Consent::Contacts);
        // Runs the question as a task, so the test can keep driving the window; answered is filled
        // when the dialog replies. The dialog is already shown by then.
        QCoro::Task<> waiting = record(std::move(asking), &answered);
        QCOMPARE(shown.size(), 1);
        QPointer<QQuickView> window = dialog.window();
        QVERIFY(window);
        // It opens at its content's size and keeps it once drawn, with its
        // buttons inside.
        const QSize opened = window->size();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QSignalSpy swapped(window.data(), &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(swapped.wait());
        QCOMPARE(window->size(), opened);
        for (const char *name : {"refuseButton", "allowButton"}) {
            QQuickItem *control = findItem(window->rootObject(), QLatin1String(name));
            QVERIFY(control);
            const QRectF placed = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            // Each button's rectangle in window coordinates must lie wholly inside the window.
            QVERIFY2(QRectF(QPointF(0, 0), window->size()).contains(placed), name);
        }
        QCOMPARE(shownText(findItem(window->rootObject(), QStringLiteral("folder"))->childItems().first()),
                 QStringLiteral("/home/ada/.local/share/Tarnel/contacts"));
        // The screenshot is taken only in the "closed" row, before any answer has come.
        if (button.isEmpty() && !answered)
            grabConsent(*window);

        // A second ask while it is open gets no dialog of its own.
        QCOMPARE(QCoro::waitFor(dialog.ask(Permissions::Consent::Calendar)), ConsentPrompt::Answer::Dismissed);
        if (button.isEmpty())
            window->close();
        else
            QVERIFY(click(*window, qPrintable(button)));
        // The answer arrives through the event loop, so the test waits for it, and then for the
        // dialog to drop its window.
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, answer);
        QTRY_VERIFY(!dialog.window());
    }

private:
    static QCoro::Task<> record(QCoro::Task<ConsentPrompt::Answer> asking, std::optional<ConsentPrompt::Answer> *answer)
    {
        *answer = co_await std::move(asking);
    }

    static void grabConsent(QQuickView &window)
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        QVERIFY(swapped.wait());
        const QImage image = window.grabWindow();
        // Saved under the same screenshots folder as the page grabs.
        QVERIFY(image.save(screenshotPath(QStringLiteral("consent-contacts-en"))));
    }
};

TARNEL_TEST(TstIntegrationsPages)
#include "tst_integrationspages.moc"
