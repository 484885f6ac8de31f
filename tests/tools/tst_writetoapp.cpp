/*
 * Checks the write-to-app tool. The tool puts the text on the clipboard, starts the named
 * application and sends Ctrl+N and then Ctrl+V once one of its windows is in front. For a TextEdit
 * request it instead writes a text file and opens it. StartingLauncher and ScriptedDesktop stand
 * in for the desktop: the launcher reports a fixed process and window class, and the desktop reads
 * the front window from a timetable keyed on the ManualScheduler's clock, so moving the clock
 * changes what the tool sees. WriteToAppOnTheDesktopTest runs the same paste on a private X server
 * with real timers and the desktop launcher.
 */
#include "platform/x11/Clipboard.h"
#include "FakeApplications.h"
#include "platform/desktop/Launcher.h"
#include "ManualScheduler.h"
#include "core/Scheduler.h"
#include "tools/NotesMailTools.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "TextFieldApp.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Starts nothing: answers with process 4242, whose windows are of class
// "editeur", and records what it was asked to open.
class StartingLauncher final : public Launcher
{
public:
    // Returns succeeds so a test can make opening fail; the URL is recorded either way.
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return succeeds;
    }
    // The desktop ids are recorded even when the launch fails. On success, the pid and the class
    // match the ones the timetables use, such as "4242:".
    std::optional<LaunchedApplication> openApplication(const QStringList &desktopIds) override
    {
        applications << desktopIds;
        if (!succeeds)
            return std::nullopt;
        return LaunchedApplication{4242, {QStringLiteral("editeur")}};
    }

    bool succeeds = true;
    QList<QUrl> urls;
    QList<QStringList> applications;
};

// From each time on (milliseconds), the window in front.
using Fronts = QMap<int, QString>;

// The window in front by the time on a manual clock, and the keys pressed.
class ScriptedDesktop final : public WriteToAppDesktop
{
public:
    // From each time on (milliseconds on `clock`), "pid:class,class", or
    // "none" for no window; no window before the first.
    ScriptedDesktop(const ManualScheduler &clock, Fronts fronts)
        : m_clock(clock)
        , m_fronts(std::move(fronts))
    {
    }

    std::optional<WindowOwner> activeWindow() override
    {
        // upperBound finds the first entry that starts after now, so the entry before it is the
        // one in force. For example, with entries at 0 and 3000, the time 2999 ms reads the 0
        // entry and 3000 ms reads the 3000 entry.
        auto from = m_fronts.upperBound(int(m_clock.now().count()));
        if (from == m_fronts.begin() || (--from).value() == QLatin1String("none"))
            return std::nullopt;
        // "4242:" gives pid 4242 and no classes, and "77:EDITEUR,Other" gives pid 77 and two
        // classes.
        const QStringList parts = from.value().split(QLatin1Char(':'));
        return WindowOwner{parts.value(0).toLongLong(), parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts)};
    }

    bool pressKey(quint32 keysym, Qt::KeyboardModifiers modifiers) override
    {
        // Only Ctrl is named, so any other modifier shows up as "?+" and fails the comparison. The
        // keysym is read as a character, which holds for the letters used here.
        presses << (modifiers == Qt::ControlModifier ? QStringLiteral("Ctrl+") : QStringLiteral("?+"))
                + QChar(char16_t(keysym)).toUpper();
        return keysWork;
    }

    // When false, each press is still recorded but reported as failed.
    bool keysWork = true;
    QStringList presses;

private:
    const ManualScheduler &m_clock;
    Fronts m_fronts;
};

// Installed as editor.desktop, which the tool must find for app_name "Éditeur". The command does
// nothing, since the test launcher never runs it.
QByteArray editorEntry()
{
    return "[Desktop Entry]\nType=Application\nName=Éditeur de texte\nExec=/bin/sh -c true\n";
}

// Options not set here keep their defaults.
WriteToAppOptions manualOptions(ManualScheduler &scheduler, QThreadPool &workers)
{
    WriteToAppOptions options;
    options.scheduler = &scheduler;
    options.workers = &workers;
    return options;
}

// The failure answer also tells the user that the text is left on the clipboard.
QString couldNotWrite(const QString &name)
{
    return QStringLiteral("Impossible d'écrire dans ") + name + QStringLiteral(" ; le texte est dans le presse-papier");
}

} // namespace

class WriteToAppTest : public QObject
{
    Q_OBJECT

    // Where the files are written and the applications looked up; waited
    // for when the test goes.
    QThreadPool m_workers;

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // a test before left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }

    // Ctrl+N and Ctrl+V reach only the application started for the text,
    // once one of its windows has come to the front: before each key, the
    // window in front must still be one of its windows.
    void pasteSequence_data()
    {
        // The rows pin the timing. A window that comes up at 10000 ms is still found but one at
        // 10100 ms is not. A window in front at 0 ms that is replaced at 500 ms gets no key, so
        // Ctrl+N comes no earlier than 500 ms. A front that changes at 4200 ms, after a window at
        // 3000 ms, stops only Ctrl+V.
        QTest::addColumn<Fronts>("fronts");
        QTest::addColumn<bool>("keysWork");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("answer");
        const QStringList both = {"Ctrl+N", "Ctrl+V"};
        const QString pasted = QStringLiteral("Texte collé dans Éditeur");
        const QString notWritten = couldNotWrite("Éditeur");
        QTest::newRow("its process in front") << Fronts{{0, "4242:"}} << true << both << pasted;
        // A window class matches in any case, and it is enough even when the pid differs.
        QTest::newRow("its window class in front, any case") << Fronts{{0, "77:EDITEUR,Other"}} << true << both
                                                             << pasted;
        QTest::newRow("its window comes up after 3 s") << Fronts{{0, "99:firefox"}, {3000, "4242:"}} << true << both
                                                       << pasted;
        QTest::newRow("its window comes up at the last look") << Fronts{{0, "none"}, {10000, "4242:"}} << true
                                                              << both << pasted;
        QTest::newRow("its window comes up too late") << Fronts{{0, "none"}, {10100, "4242:"}} << true
                                                      << QStringList() << notWritten;
        QTest::newRow("another application stays in front") << Fronts{{0, "99:firefox,Firefox"}} << true
                                                            << QStringList() << notWritten;
        // A window with pid 0 and no class matches nothing.
        QTest::newRow("a window that says nothing of itself") << Fronts{{0, "0:"}} << true << QStringList()
                                                              << notWritten;
        QTest::newRow("no window in front") << Fronts{{0, "none"}} << true << QStringList() << notWritten;
        QTest::newRow("the user moved on before the new document")
            << Fronts{{0, "4242:"}, {500, "99:firefox"}} << true << QStringList() << notWritten;
        QTest::newRow("the user moved on after the new document")
            << Fronts{{3000, "4242:"}, {4200, "99:firefox"}} << true << QStringList{"Ctrl+N"} << notWritten;
        // The first key that cannot be sent ends the sequence, so Ctrl+V is never tried.
        QTest::newRow("keys cannot be sent") << Fronts{{0, "4242:"}} << false << QStringList{"Ctrl+N"} << notWritten;
    }

    void pasteSequence()
    {
        QFETCH(Fronts, fronts);
        QFETCH(bool, keysWork);
        QFETCH(QStringList, presses);
        QFETCH(QString, answer);
        FakeApplications apps;
        apps.install(QStringLiteral("editor.desktop"), editorEntry());
        StartingLauncher launcher;
        ManualScheduler scheduler;
        ScriptedDesktop desktop(scheduler, fronts);
        desktop.keysWork = keysWork;
        // The clipboard starts with other text, so the final check proves the tool replaced it.
        Clipboard::setText(QStringLiteral("avant"));

        // The coroutine starts here and waits on the worker pool and the scheduler; the event loop
        // and the manual clock drive it from this point on.
        QCoro::Task<QString> writing = runSystemWriteToApp(
            toolArguments("{\"app_name\":\"Éditeur\",\"text\":\"Cher Paul,\\nmerci.\",\"title\":\"T\"}"), launcher,
            desktop, manualOptions(scheduler, m_workers));
        // The clock moves once the application has been started.
        QTRY_VERIFY(scheduler.pendingCount() > 0 || writing.isReady());
        // 30 s is well past the 10 s search for a window, so every row has finished by then. No
        // pending task afterwards means the tool left no timer behind.
        scheduler.advance(30s);
        QVERIFY(writing.isReady());
        QCOMPARE(answerOf(std::move(writing)), answer);
        QCOMPARE(desktop.presses, presses);
        QCOMPARE(scheduler.pendingCount(), 0);
        // The application is started once, by its desktop file id.
        QCOMPARE(launcher.applications, QList<QStringList>{{QStringLiteral("editor.desktop")}});
        // Written or not, the text is on the clipboard, without the title.
        QCOMPARE(Clipboard::text(), QStringLiteral("Cher Paul,\nmerci."));
    }

    void applicationThatDoesNotStart_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<bool>("launches");
        QTest::addColumn<QString>("answer");
        // The tool answers that the app was not found when no entry matches, when the name has a
        // leading blank (kept as given in the answer), or when the launcher refuses. In each case
        // the text still reaches the clipboard and no key is pressed.
        QTest::newRow("not installed") << QByteArray("{\"app_name\":\"Inconnu\",\"text\":\"x\"}") << true
                                       << "App non trouvée: Inconnu";
        QTest::newRow("a leading blank is not Notes")
            << QByteArray("{\"app_name\":\" notes\",\"text\":\"x\"}") << true << "App non trouvée:  notes";
        QTest::newRow("refused by the desktop") << QByteArray("{\"app_name\":\"Éditeur\",\"text\":\"x\"}") << false
                                                << "App non trouvée: Éditeur";
    }

    void applicationThatDoesNotStart()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(bool, launches);
        QFETCH(QString, answer);
        FakeApplications apps;
        apps.install(QStringLiteral("editor.desktop"), editorEntry());
        StartingLauncher launcher;
        launcher.succeeds = launches;
        ManualScheduler scheduler;
        ScriptedDesktop desktop(scheduler, {{0, QStringLiteral("4242:")}});
        QCOMPARE(answerOf(runSystemWriteToApp(toolArguments(arguments), launcher, desktop,
                                              manualOptions(scheduler, m_workers))),
                 answer);
        QVERIFY(desktop.presses.isEmpty());
        QCOMPARE(Clipboard::text(), QStringLiteral("x"));
    }

    // "TextEdit" in any case: a new text file in the documents folder,
    // opened in the default editor; the title plays no part.
    void textFile()
    {
        QTemporaryDir dir;
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        StartingLauncher launcher;
        ManualScheduler scheduler;
        ScriptedDesktop desktop(scheduler, {});
        WriteToAppOptions options = manualOptions(scheduler, m_workers);
        options.documentsFolder = documents;
        // The text holds a newline, markup, a backslash and quotes, and all of them must reach the
        // file exactly as given.
        const char *arguments = "{\"app_name\":\"TEXTEDIT\",\"text\":\"Ligne 1\\n<b>2</b> \\\\ \\\"3\\\"\",\"title\":\"T\"}";

        // Two runs must write two distinct files. When both fall in the same second, the second
        // name takes the " 2" suffix that the pattern below allows.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(answerOf(runSystemWriteToApp(toolArguments(arguments), launcher, desktop, options)),
                     QStringLiteral("Texte collé dans TextEdit"));
        }
        QStringList files = QDir(documents).entryList(QDir::Files);
        files.sort();
        QCOMPARE(files.size(), 2);
        static const QRegularExpression name(QStringLiteral("^Tarnel \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d( 2)?\\.txt$"));
        for (const QString &file : files) {
            QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
            QFile written(QDir(documents).filePath(file));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("Ligne 1\n<b>2</b> \\ \"3\""));
        }
        QCOMPARE(launcher.urls.size(), 2);
        QVERIFY(launcher.urls.at(0) != launcher.urls.at(1));
        for (const QUrl &url : launcher.urls)
            QVERIFY(files.contains(QFileInfo(url.toLocalFile()).fileName()) && url.toLocalFile().startsWith(documents));
        QVERIFY(desktop.presses.isEmpty());
    }

    void textFileThatCannotBeWrittenOrOpened()
    {
        QTemporaryDir dir;
        StartingLauncher launcher;
        launcher.succeeds = false;
        ManualScheduler scheduler;
        ScriptedDesktop desktop(scheduler, {});
        WriteToAppOptions options = manualOptions(scheduler, m_workers);
        options.documentsFolder = dir.path();
        const QJsonObject arguments = toolArguments("{\"app_name\":\"textedit\",\"text\":\"x\"}");
        // The file is written but the launcher cannot open it, and this still answers that the
        // note could not be made.
        QCOMPARE(answerOf(runSystemWriteToApp(arguments, launcher, desktop, options)),
                 QStringLiteral("Impossible de créer la note"));

        launcher.succeeds = true;
        launcher.urls.clear();
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A folder cannot be created under a regular file, so the write fails and nothing is
        // opened.
        options.documentsFolder = file.fileName() + QStringLiteral("/Documents");
        QCOMPARE(answerOf(runSystemWriteToApp(arguments, launcher, desktop, options)),
                 QStringLiteral("Impossible de créer la note"));
        QVERIFY(launcher.urls.isEmpty());
    }

    void record()
    {
        // The real desktop from create(); only the record is read, and the tool is never run.
        const std::unique_ptr<WriteToAppDesktop> desktop = WriteToAppDesktop::create();
        ManualScheduler scheduler;
        StartingLauncher launcher;
        QTemporaryDir dir;
        UserDefaults settings(dir.filePath(QStringLiteral("Tarnel.conf")));
        const AgentTool tool = makeSystemWriteToAppTool(*desktop, scheduler, launcher, settings, m_workers);
        QCOMPARE(tool.id, QStringLiteral("system_write_to_app"));
        QCOMPARE(tool.name, tool.id);
        QCOMPARE(tool.category, QStringLiteral("system"));
        QCOMPARE(tool.description, QStringLiteral("Write text into an app (Notes, TextEdit)"));
        QCOMPARE(tool.parametersSchema.value(QStringLiteral("properties")).toObject().keys(),
                 (QStringList{"app_name", "text", "title"}));
        // Only the text is required; app_name and title are optional.
        QCOMPARE(tool.parametersSchema.value(QStringLiteral("required")).toVariant().toStringList(),
                 QStringList{"text"});
    }
};

// The paste sequence on a real X server: the tool starts a Qt application
// with a text field, which receives Ctrl+N and then Ctrl+V and pastes the
// text from Tarnel's clipboard.
class WriteToAppOnTheDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void pastesIntoTheStartedApplication()
    {
        QTemporaryDir dir;
        const QString typed = dir.filePath(QStringLiteral("typed.txt"));
        FakeApplications apps;
        // It ends itself should nobody stop it; the X server's end stops it first.
        apps.install(QStringLiteral("textfield.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Champ de texte\nExec=\""
                         + QFile::encodeName(TextFieldApp::program()) + "\" --output \"" + QFile::encodeName(typed)
                         + "\" --exit-after 60000\n");
        // Real timers and the desktop's own launcher: the application starts
        // and comes to the front in its own time.
        QThreadPool workers;
        // Real timers replace the manual clock, so the tool waits for the window in real time.
        const std::unique_ptr<Scheduler> timers = Scheduler::makeTimers();
        DesktopLauncher launcher;
        WriteToAppOptions options;
        options.scheduler = timers.get();
        options.workers = &workers;
        const std::unique_ptr<WriteToAppDesktop> desktop = WriteToAppDesktop::create();

        // The answer comes once the keys are sent, but the pasted text reaches the output file
        // later, hence the QTRY below.
        QCOMPARE(answerOf(runSystemWriteToApp(
                     toolArguments("{\"app_name\":\"Champ de texte\",\"text\":\"écrit par Tarnel\"}"),
                     launcher, *desktop, options)),
                 QStringLiteral("Texte collé dans Champ de texte"));
        // TextFieldApp writes lines to its output file, and the last line starting with "text "
        // holds the field's percent-encoded content. A missing file gives an empty string, so QTRY
        // keeps waiting.
        const auto lastText = [&typed] {
            QFile file(typed);
            if (!file.open(QIODevice::ReadOnly))
                return QString();
            QString text;
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("text "))
                    text = QUrl::fromPercentEncoding(line.mid(5));
            }
            return text;
        };
        QTRY_COMPARE(lastText(), QStringLiteral("écrit par Tarnel"));
    }
};

// WriteToAppOnTheDesktopTest is registered in the private desktop group, apart from the
// manual-clock tests.
TARNEL_TEST(WriteToAppTest)
TARNEL_TEST_IN_GROUP(WriteToAppOnTheDesktopTest, kPrivateDesktopGroup)
#include "tst_writetoapp.moc"
