/*
 * Builds a skills store in a temporary folder holding two skills, puts the settings view-model
 * over it, and loads the QML page into a window sized to the page's implicit height. It then grabs
 * the window, saves it as a PNG and reads the file back to check its size and that it shows more
 * than one colour. A message handler catches every warning and critical message during the load,
 * and any of them fails the test. The data rows run this once with the list showing and once with
 * the editor open, on the X server only.
 */
#include "skills/SkillManager.h"
#include "skills/SkillsSettingsViewModel.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QQuickItem>
#include <QNetworkAccessManager>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

namespace {

// Warnings and critical messages seen since the last clear; screenshot() clears it just before
// loading the page so only that load's messages count.
QStringList g_warnings;
// Handler that was installed before ours: each message is still forwarded to it so it prints, and
// cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// True when the image holds more than one colour.
bool drawsSomething(const QImage &image)
{
    if (image.isNull())
        return false;
    // Every pixel is compared with the top-left one, so an image painted in a single background
    // colour counts as blank.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

// The skills page drawn for real on the X server: the list with its rows and
// the editor on one of them, each grabbed to a PNG.
class TstSkillScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Screenshots are taken on the X server only (ctest runs them as tst_skills_screens)");
        // Installed once for the whole class, so messages from both data rows pass through
        // collectWarnings().
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void cleanupTestCase()
    {
        if (g_previousHandler)
            qInstallMessageHandler(g_previousHandler);
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("list") << false;
        QTest::newRow("editor") << true;
    }

    void screenshot()
    {
        QFETCH(bool, editing);
        QTemporaryDir dir;
        SkillManager store(dir.filePath(QStringLiteral("skills.json")));
        Skill coach = SkillsSettingsViewModel::newBlankSkill();
        coach.name = QStringLiteral("Coach Cuisine");
        coach.prompt = QStringLiteral("Propose des recettes de saison, en deux phrases.");
        coach.toolGroups = {QStringLiteral("web"), QStringLiteral("notes")};
        store.add(coach);
        Skill mail = SkillsSettingsViewModel::newBlankSkill();
        mail.name = QStringLiteral("Email Pro");
        // An empty icon and a disabled switch make the second row look different from the first.
        mail.icon = QString();
        mail.isEnabled = false;
        store.add(mail);

        QNetworkAccessManager network;
        KeychainHelper keychain(std::make_shared<MemorySecretStore>());
        SkillsSettingsViewModel page(store, network, keychain);
        // Ids are handed to the page as text without braces.
        if (editing)
            page.edit(coach.id.toString(QUuid::WithoutBraces));

        // Cleared here so messages from setup or from the previous data row do not fail this one.
        g_warnings.clear();
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // Set before setSource() so the root is created with the model already set rather than
        // having it assigned after its bindings first run.
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&page)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Tarnel/Skills/qml/SkillsSettingsView.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        // Width is fixed at 600 and the height is the root's implicit height rounded up, e.g.
        // 812.4 becomes 813; the check above 100 catches a page that laid out nothing.
        const QSize size(600, qCeil(view.rootObject()->implicitHeight()));
        QVERIFY(size.height() > 100);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QImage image = view.grabWindow();
        const QString file = dir.filePath(QStringLiteral("skills.png"));
        QVERIFY(image.save(file));
        QImageReader reader(file);
        // The saved PNG is in device pixels: at a ratio of 2, a 600×813 window gives a 1200×1626
        // file.
        QCOMPARE(reader.size(), size * view.devicePixelRatio());
        QVERIFY(drawsSomething(reader.read()));
        // On failure the message lists every collected warning, one per line.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

TARNEL_TEST(TstSkillScreens)
#include "tst_skillscreens.moc"
