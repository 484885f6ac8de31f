#include "core/TextLanguage.h"
#include "integrations/page/ConsentDialog.h"
#include "DiagnosticsFixture.h"
#include "integrations/diagnostics/DiagnosticsRunner.h"
#include "platform/x11/CompositorWatch.h"
#include "platform/x11/OverlayWindow.h"
#include "platform/desktop/Permissions.h"
#include "PrivateWindowManager.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace {

QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findShown(child, name))
            return found;
    }
    return nullptr;
}

// Clicks with the X server's own pointer, as a user does: the window
// manager sees the click too.
bool clickItem(QQuickWindow *, QQuickItem *item)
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

// The pictures, when $TARNEL_SCREENSHOTS names a folder.
void keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARNEL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Readable from the screen: drawn text gives many colours, and no large
// part of the window is left black by the server.
bool readableOnScreen(const QRect &area)
{
    const QImage shown = ScreenPixels::grab(area);
    return !shown.isNull() && ScreenPixels::distinctColours(shown) >= 16
        && ScreenPixels::shareOf(shown, qRgb(0, 0, 0)) < 0.2;
}

// A stand-in for a compositing manager: another client holding the
// screen's compositor selection.
class SelectionHolder
{
public:
    ~SelectionHolder() { release(); }

    bool claim()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = XInternAtom(m_display, name.constData(), False);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        XSync(m_display, False);
        return XGetSelectionOwner(m_display, selection) == m_window;
    }

    // The holder's connection closes, as when a compositor quits.
    void release()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    Display *m_display = nullptr;
    ::Window m_window = 0;
};

} // namespace

// What a user sees under a window manager (openbox, no compositor) on a
// 1366 × 768 screen, judged from the screen's own pixels: the consent
// dialog opened from the diagnostics page, and a translucent panel.
class TstScreenUnderWindowManager : public QObject
{
    Q_OBJECT

    PrivateWindowManager m_windowManager;
    std::unique_ptr<DiagnosticsFixture> m_world;
    QHash<QByteArray, int> m_statuses;
    CompositorWatch m_compositor;

    // A floating panel: a rounded card on a transparent window.
    std::unique_ptr<QQuickWindow> translucentPanel(QQmlEngine &engine)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Window { width: 300; height: 200; color: \"transparent\"\n"
                          "  Rectangle { anchors.fill: parent; anchors.margins: 30; radius: 20; color: \"#1f7cf4\" } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow *>(component.create()));
        if (!panel)
            qWarning() << component.errorString();
        else
            OverlayWindow::configure(panel.get(), OverlayWindow::Input::Accepted, m_compositor);
        return panel;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_windowManager.start());
        TextLanguage::setAppLanguage(QStringLiteral("en"));
    }

    void cleanupTestCase() { TextLanguage::setAppLanguage(std::nullopt); }

    void init()
    {
        m_world = std::make_unique<DiagnosticsFixture>();
        m_statuses.clear();
    }

    void cleanup() { m_world.reset(); }

    void authorizeFromTheDiagnostics_data()
    {
        QTest::addColumn<int>("row"); // in the services card
        QTest::addColumn<QString>("name");
        QTest::newRow("calendar") << 1 << "calendar";
        QTest::newRow("contacts") << 2 << "contacts";
    }

    // The row's button opens the consent dialog, which the screen shows
    // drawn; once allowed, the row shows the access granted and offers no
    // button any more.
    void authorizeFromTheDiagnostics()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        ConsentDialog dialog([](Permissions::Consent) { return QStringLiteral("/home/ada/.local/share/Tarnel"); });
        DesktopPermissions::Parts parts;
        parts.readStatus = [this](const char *key) { return m_statuses.value(key); };
        parts.writeStatus = [this](const char *key, int status) { m_statuses.insert(key, status); };
        parts.hasAudioInput = [] { return true; };
        parts.isTrusted = [] { return true; };
        parts.prompt = &dialog;
        DesktopPermissions permissions(parts);
        DiagnosticsChecks checks = m_world->checks();
        DiagnosticsChecks real(permissions, m_world->browser, m_world->network, m_world->keychain);
        real.internetHost = checks.internetHost;
        real.lookUp = checks.lookUp;
        DiagnosticsRunner runner(real);
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);

        QQuickView page;
        page.setResizeMode(QQuickView::SizeRootObjectToView);
        page.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&runner)}});
        page.setSource(QUrl(QStringLiteral("qrc:/Tarnel/Integrations/qml/DiagnosticsView.qml")));
        QCOMPARE(page.status(), QQuickView::Ready);
        page.resize(600, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(finished.wait());
        // A frame first: the rows settle in their places when it is polished.
        QSignalSpy swapped(&page, &QQuickWindow::frameSwapped);
        page.update();
        QVERIFY(swapped.wait());
        const QString rowName = QStringLiteral("check_services_%1").arg(row);
        QVERIFY(clickItem(&page, findShown(findShown(page.rootObject(), rowName), QStringLiteral("checkAction"))));

        QTRY_VERIFY(dialog.window());
        QQuickView *window = dialog.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect area = window->geometry();
        QTRY_VERIFY2(readableOnScreen(area), "the dialog is not drawn on the screen");
        keep(ScreenPixels::grab(window->frameGeometry()), QStringLiteral("consent-") + name);

        QVERIFY(clickItem(window, findShown(window->rootObject(), QStringLiteral("allowButton"))));
        QTRY_VERIFY(!dialog.window());
        QCOMPARE(runner.rows(DiagnosticsRunner::Group::Services).at(row).result.status, CheckStatus::Ok);
        QTRY_VERIFY(!findShown(findShown(page.rootObject(), rowName), QStringLiteral("checkAction")));
        QVERIFY(!runner.isRunning());
    }

    // A panel with a transparent background is drawn opaque while no
    // compositor runs, translucent while one does, and opaque again once
    // it has gone.
    void translucentPanelFollowsTheCompositor()
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickWindow> panel = translucentPanel(engine);
        QVERIFY(panel);
        panel->setPosition(200, 200);
        OverlayWindow::orderFront(panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // The corner outside the card: not the black of missing pixels.
        const QRect corner(panel->x(), panel->y(), 20, 20);
        QTRY_VERIFY2(ScreenPixels::shareOf(ScreenPixels::grab(corner), qRgb(0, 0, 0)) == 0,
                     "the panel's transparent corner shows black");
        keep(ScreenPixels::grab(panel->geometry()), QStringLiteral("panel-without-compositor"));

        {
            SelectionHolder compositor;
            QVERIFY(compositor.claim());
            QTRY_COMPARE(panel->color().alpha(), 0);
            compositor.release();
            QTRY_COMPARE(panel->color().alpha(), 255);
        }
        QTRY_VERIFY(ScreenPixels::shareOf(ScreenPixels::grab(corner), qRgb(0, 0, 0)) == 0);
    }
};

TARNEL_TEST_IN_GROUP(TstScreenUnderWindowManager, kPrivateDesktopGroup)
#include "tst_screenunderwm.moc"
