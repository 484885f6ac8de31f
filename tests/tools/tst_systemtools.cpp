/*
 * Tests the clipboard, URL-opening and app-launching tools, whose answers are French. The
 * clipboard tests set and read the real clipboard through the X11 Clipboard wrapper and
 * QGuiApplication. The URL and app tests hand the tools a RecordingLauncher, which records what
 * would be opened and can be set to report failure. The app tests also use FakeApplications, which
 * installs desktop entries in the user location or a system one.
 */
#include "platform/x11/Clipboard.h"
#include "FakeApplications.h"
#include "RecordingLauncher.h"
#include "tools/SystemTools.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>

namespace {

// Builds a minimal desktop entry; extra lines go after Exec, as the Hidden and NoDisplay cases
// need.
QByteArray entry(const QByteArray &name, const QByteArray &extra = {})
{
    // /bin/sh is installed everywhere: the entry is launchable.
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/sh -c true\n" + extra;
}

} // namespace

class SystemToolsTest : public QObject
{
    Q_OBJECT

private slots:
    void clipboard_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        const QString copied = QStringLiteral("Texte copié dans le presse-papier");
        // Each row gives the clipboard text before, the expected answer and the clipboard text
        // after.
        QTest::newRow("copy") << QByteArray("{\"action\":\"copy\",\"text\":\"bonjour\"}") << "avant" << copied << "bonjour";
        QTest::newRow("write, as the request's list offers")
            << QByteArray("{\"action\":\"write\",\"text\":\"écrit\"}") << "avant" << copied << "écrit";
        // A copy without text empties the clipboard.
        QTest::newRow("copy without text empties it") << QByteArray("{\"action\":\"copy\"}") << "avant" << copied << "";
        QTest::newRow("read") << QByteArray("{\"action\":\"read\"}") << "tout\nle texte" << "tout\nle texte"
                              << "tout\nle texte";
        // Only the exact lowercase copy or write changes the clipboard. Anything else, such as
        // Copy, a missing action or a non-string one, reads it.
        QTest::newRow("Copy with a capital reads") << QByteArray("{\"action\":\"Copy\",\"text\":\"x\"}") << "avant"
                                                   << "avant" << "avant";
        QTest::newRow("no action reads") << QByteArray("{}") << "avant" << "avant" << "avant";
        QTest::newRow("action of another type reads") << QByteArray("{\"action\":1,\"text\":\"x\"}") << "avant"
                                                      << "avant" << "avant";
        // An empty clipboard reads as a placeholder text, not as an empty answer.
        QTest::newRow("read an empty clipboard") << QByteArray("{\"action\":\"read\"}") << ""
                                                 << "(presse-papier vide)" << "";
    }

    void clipboard()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, before);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        // Seeds the clipboard so each row starts from its own text, not the previous row's.
        Clipboard::setText(before);
        QCOMPARE(answerOf(runClipboard(toolArguments(arguments))), answer);
        QCOMPARE(Clipboard::text(), after);
    }

    void clipboardHoldingOnlyAnImageReadsAsEmpty()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(image);
        // Content that is not text counts as empty when read.
        QCOMPARE(answerOf(runClipboard(toolArguments("{\"action\":\"read\"}"))), QStringLiteral("(presse-papier vide)"));
    }

    void openUrl_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("opened"); // empty: nothing opened
        QTest::newRow("https") << QByteArray("{\"url\":\"https://example.org/a?b=1\"}")
                               << "URL ouverte: https://example.org/a?b=1" << "https://example.org/a?b=1";
        // QUrl lowers the scheme, so the launched URL compares as http, while the answer keeps the
        // text as written.
        QTest::newRow("HTTP in capitals") << QByteArray("{\"url\":\"HTTP://example.org/\"}")
                                          << "URL ouverte: HTTP://example.org/" << "http://example.org/";
        // query is used only when url is absent; an empty url is invalid rather than falling back
        // to it.
        QTest::newRow("query when url is missing") << QByteArray("{\"query\":\"https://example.org/\"}")
                                                   << "URL ouverte: https://example.org/" << "https://example.org/";
        QTest::newRow("empty url does not fall back to query")
            << QByteArray("{\"url\":\"\",\"query\":\"https://example.org/\"}") << "URL invalide" << "";
        QTest::newRow("nothing") << QByteArray("{}") << "URL invalide" << "";
        // Only http and https with a host pass; other schemes, no scheme, no host or a space are
        // refused before anything is launched.
        QTest::newRow("file scheme") << QByteArray("{\"url\":\"file:///etc/passwd\"}") << "URL invalide" << "";
        QTest::newRow("javascript") << QByteArray("{\"url\":\"javascript:alert(1)\"}") << "URL invalide" << "";
        QTest::newRow("custom scheme") << QByteArray("{\"url\":\"tarnel://notion?code=1\"}") << "URL invalide" << "";
        QTest::newRow("no scheme") << QByteArray("{\"url\":\"example.org\"}") << "URL invalide" << "";
        QTest::newRow("no host") << QByteArray("{\"url\":\"https:///path\"}") << "URL invalide" << "";
        QTest::newRow("spaces") << QByteArray("{\"url\":\"https://exa mple.org/\"}") << "URL invalide" << "";
        // The launched URL is not compared for this row, only that one http or https URL was
        // launched and that the answer echoes the text unchanged.
        QTest::newRow("quote and backslash stay as written")
            << QByteArray("{\"url\":\"https://example.org/a\\\"b\\\\c\"}") << "URL ouverte: https://example.org/a\"b\\c"
            << "";
    }

    void openUrl()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QFETCH(QString, opened);
        RecordingLauncher launcher;
        QCOMPARE(answerOf(runSystemOpenURL(toolArguments(arguments), launcher)), answer);
        // Success is judged from the answer text. On success exactly one URL must have been
        // launched, and its scheme must be http or https.
        if (answer.startsWith(QLatin1String("URL ouverte"))) {
            QCOMPARE(launcher.urls().size(), 1);
            if (!opened.isEmpty())
                QCOMPARE(launcher.urls().first(), QUrl(opened));
            QVERIFY(launcher.urls().first().scheme() == QLatin1String("http")
                    || launcher.urls().first().scheme() == QLatin1String("https"));
        } else {
            QVERIFY(launcher.urls().isEmpty());
        }
    }

    void openUrlAnswersTheSameWhenTheDesktopRefuses()
    {
        RecordingLauncher launcher;
        // The answer does not depend on whether the launcher succeeds.
        launcher.setSucceeds(false);
        QCOMPARE(answerOf(runSystemOpenURL(toolArguments("{\"url\":\"https://example.org/\"}"), launcher)),
                 QStringLiteral("URL ouverte: https://example.org/"));
    }

    void openApp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("desktopId"); // empty: nothing started
        // desktopId is the one entry expected to be launched.
        QTest::newRow("exact name") << "Calculatrice" << "Calculatrice ouvert" << "calc.desktop";
        // TextEditor also contains "Text" and its id sorts first, yet the exact "Text" entry from
        // the other system location is chosen.
        QTest::newRow("exact name beats an earlier partial one")
            << "Text" << "Text ouvert" << "zz-text.desktop";
        // A partial match ignores case.
        QTest::newRow("part of a name, any case") << "calcul" << "Calculatrice ouvert" << "calc.desktop";
        // The user entry with the same id replaces the system one, so "Old Terminal" is no longer
        // offered under that id.
        QTest::newRow("the user's entry hides the system's") << "Terminal" << "Terminal ouvert" << "term.desktop";
        QTest::newRow("hidden entries are not offered") << "Secret" << "App non trouvée: Secret" << "";
        QTest::newRow("NoDisplay entries are not offered") << "Helper" << "App non trouvée: Helper" << "";
        // An Exec whose program does not exist makes the entry unavailable.
        QTest::newRow("entry whose program is missing") << "Broken" << "App non trouvée: Broken" << "";
        QTest::newRow("unknown") << "Nothing" << "App non trouvée: Nothing" << "";
        QTest::newRow("empty name") << "" << "App non trouvée: " << "";
        // Paths, separators, a leading dot and a trailing blank are never matched, even where the
        // rest would match Calculatrice.
        QTest::newRow("a path") << "/bin/sh" << "App non trouvée: /bin/sh" << "";
        QTest::newRow("a separator") << "Calc/../x" << "App non trouvée: Calc/../x" << "";
        QTest::newRow("leading dot") << ".Calculatrice" << "App non trouvée: .Calculatrice" << "";
        QTest::newRow("trailing blank is part of the name") << "Calculatrice " << "App non trouvée: Calculatrice "
                                                             << "";
    }

    void openApp()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QFETCH(QString, desktopId);
        FakeApplications apps;
        // The entries are installed again for each row.
        apps.install(QStringLiteral("calc.desktop"), entry("Calculatrice"));
        apps.install(QStringLiteral("a-texteditor.desktop"), entry("TextEditor"));
        apps.install(QStringLiteral("zz-text.desktop"), entry("Text"), FakeApplications::OtherSystem);
        apps.install(QStringLiteral("term.desktop"), entry("Old Terminal"));
        apps.install(QStringLiteral("term.desktop"), entry("Terminal"), FakeApplications::User);
        apps.install(QStringLiteral("secret.desktop"), entry("Secret", "Hidden=true\n"));
        apps.install(QStringLiteral("helper.desktop"), entry("Helper", "NoDisplay=true\n"));
        apps.install(QStringLiteral("broken.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Broken\nExec=/nonexistent/broken\n");

        RecordingLauncher launcher;
        QCOMPARE(answerOf(runSystemOpenApp(QJsonObject{{QStringLiteral("app_name"), name}}, launcher)), answer);
        if (desktopId.isEmpty())
            QVERIFY(launcher.applications().isEmpty());
        else
            QCOMPARE(launcher.applications(), QList<QStringList>{{desktopId}});
    }

    void openAppThatCannotStartIsNotFound()
    {
        FakeApplications apps;
        apps.install(QStringLiteral("calc.desktop"), entry("Calculatrice"));
        RecordingLauncher launcher;
        launcher.setSucceeds(false);
        // Unlike opening a URL, a launcher failure turns the app into "not found"; launchApp is
        // called directly with the name.
        QCOMPARE(launchApp(QStringLiteral("Calculatrice"), launcher), QStringLiteral("App non trouvée: Calculatrice"));
    }
};

TARNEL_TEST(SystemToolsTest)

#include "tst_systemtools.moc"
