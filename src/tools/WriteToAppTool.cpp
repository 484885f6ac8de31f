/*
 * Carries out the write-to-app tool, where the lowercased application name picks one of three
 * paths. "notes" goes to writeToNotes(), and "textedit" writes a new file on a worker thread and
 * opens it through the launcher. Any other name puts the text on the clipboard, starts the
 * matching installed application and presses Ctrl+N, then Ctrl+V. The paste path waits with
 * `after`, which resumes the coroutine through the Scheduler. Before each key it checks through
 * WriteToAppDesktop that the started application's window is in front. Every path answers a
 * localized line for the model instead of throwing.
 */
#include "tools/WriteToAppTool.h"

#include "platform/x11/ActiveWindow.h"
#include "agent/AgentToolRecords.h"
#include "platform/x11/Clipboard.h"
#include "platform/desktop/InstalledApplications.h"
#include "platform/x11/KeyPress.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "tools/NotesMailLog.h"
#include "tools/NotesMailWorker.h"
#include "tools/NotesTool.h"
#include "core/Scheduler.h"
#include "tools/ToolArguments.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <coroutine>
#include <memory>

namespace {

// X key symbols (X11/keysym.h) of the keys the paste sequence presses.
constexpr quint32 kKeyN = 0x006e; // XK_n: a new document
constexpr quint32 kKeyV = 0x0076; // XK_v: paste

class SystemDesktop final : public WriteToAppDesktop
{
public:
    std::optional<WindowOwner> activeWindow() override
    {
        const std::optional<ActiveWindow> window = ActiveWindow::current();
        if (!window)
            return std::nullopt;
        return WindowOwner{window->processId(), window->windowClass()};
    }

    bool pressKey(quint32 keysym, Qt::KeyboardModifiers modifiers) override
    {
        // The leading :: calls the free function of the same name; without it the call would
        // resolve to this member and recurse.
        return ::pressKey(keysym, modifiers);
    }
};

// A new file "Tarnel <date time>.txt" (" 2", " 3" before ".txt" when taken)
// in `folder` holding `text`; its path, or empty when it could not be
// written. Never replaces a file.
QString writeTextFile(const QString &folder, const QString &text)
{
    // mkpath also answers true when the folder already exists, so only a folder that cannot be
    // made ends the write here.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString base =
        QStringLiteral("Tarnel ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QByteArray content = text.toUtf8();
    // Names are tried in turn: number 1 gives "<base>.txt", 2 gives "<base> 2.txt", and so on up
    // to 99; when all 99 exist, empty is answered.
    for (int number = 1; number < 100; ++number) {
        const QString path = QDir(folder).filePath(
            base + (number == 1 ? QString() : QLatin1Char(' ') + QString::number(number)) + QStringLiteral(".txt"));
        QFile file(path);
        // NewOnly makes open fail on an existing file instead of truncating it. Only that case
        // moves on to the next number; any other failure, such as no permission, ends the write.
        // The new file is readable and writable by its owner only.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFile::exists(path))
                continue;
            return {};
        }
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        // A short write or a failed flush leaves no partial file behind: it is removed and no path
        // is answered.
        if (!written) {
            file.remove();
            return {};
        }
        return path;
    }
    return {};
}

QCoro::Task<QString> writeToTextFile(QString text, QString folder, Launcher &launcher, QThreadPool &workers)
{
    // The disk write runs on `workers`, so the main thread keeps handling events while this
    // coroutine waits for the path.
    QFuture<QString> writing = onWorker(workers, [folder, text] { return writeTextFile(folder, text); });
    const QString path = co_await writing;
    // A file that was not written and one the launcher could not open give the same failure
    // answer; a written file that fails to open stays on disk.
    if (path.isEmpty() || !launcher.openUrl(QUrl::fromLocalFile(path))) {
        qCWarning(lcNotesMailTools) << "text file could not be written or opened in" << folder;
        co_return L(QStringLiteral("tool_note_failed"));
    }
    qCInfo(lcNotesMailTools) << "text file written and opened";
    co_return L(QStringLiteral("tool_pasted")) + QStringLiteral(" TextEdit");
}

QString couldNotWrite(const QString &name)
{
    // The localized text takes the application name as its %1.
    return L(QStringLiteral("write_to_app_failed")).arg(name);
}

// `co_await after{scheduler, delay}` resumes the task on `scheduler` once
// `delay` has gone by; a task destroyed meanwhile is not resumed.
struct after
{
    Scheduler &scheduler;
    std::chrono::milliseconds delay;
    // The scheduled callback holds this only as a weak pointer. The awaiter lives in the suspended
    // coroutine's frame, so destroying the frame frees the bool, and the callback then finds it
    // expired instead of resuming a destroyed handle.
    std::shared_ptr<bool> waiting = std::make_shared<bool>(true);

    // Always suspends, even for a zero delay, so the resume always comes from the scheduler.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        scheduler.schedule(QCoreApplication::instance(), delay,
                           [waiter, waiting = std::weak_ptr<bool>(waiting)] {
                               if (!waiting.expired())
                                   waiter.resume();
                           });
    }
    void await_resume() const noexcept {}
};

bool inFront(WriteToAppDesktop &desktop, const LaunchedApplication &launched)
{
    const std::optional<WindowOwner> front = desktop.activeWindow();
    // False when no window is in front or its owner cannot be told; otherwise the launched
    // application decides from the process id and WM_CLASS names whether the window is its own.
    return front && launched.ownsWindow(front->processId, front->windowClass);
}

// Presses Ctrl+<keysym> when the window in front belongs to `launched`.
bool keyIntoApplication(WriteToAppDesktop &desktop, const LaunchedApplication &launched, quint32 keysym)
{
    if (!inFront(desktop, launched)) {
        qCWarning(lcNotesMailTools) << "the window in front is not the started application's: nothing typed";
        return false;
    }
    if (!desktop.pressKey(keysym, Qt::ControlModifier)) {
        qCWarning(lcNotesMailTools) << "synthetic keys cannot be sent: nothing typed";
        return false;
    }
    return true;
}

// Until a window of `launched` is in front, looking every kWindowPoll;
// false when none has come after kWindowWait.
QCoro::Task<bool> waitForWindow(WriteToAppDesktop &desktop, const LaunchedApplication &launched,
                                Scheduler &scheduler)
{
    // The window is looked at before the first wait, so one already in front answers at once.
    // Otherwise, with kWindowWait 10000 ms and kWindowPoll 100 ms, it is looked at about a hundred
    // times, the last check up to one poll past the limit.
    const std::chrono::milliseconds start = scheduler.now();
    for (;;) {
        if (inFront(desktop, launched))
            co_return true;
        if (scheduler.now() - start >= WriteToAppOptions::kWindowWait)
            co_return false;
        co_await after{scheduler, WriteToAppOptions::kWindowPoll};
    }
}

QCoro::Task<QString> pasteSequence(QString name, QString text, Launcher &launcher, WriteToAppDesktop &desktop,
                                   Scheduler &scheduler, QThreadPool &workers)
{
    // The text goes on the clipboard before anything else, so it stays there for the user even
    // when no application is found or no key is sent.
    Clipboard::setText(text);
    QFuture<std::optional<InstalledApplications::Match>> finding =
        onWorker(workers, [name] { return InstalledApplications::findByName(name); });
    const std::optional<InstalledApplications::Match> match = co_await finding;
    const std::optional<LaunchedApplication> launched =
        match ? launcher.openApplication({match->desktopId}) : std::nullopt;
    if (!launched) {
        qCInfo(lcNotesMailTools) << "no application started to paste into";
        co_return L(QStringLiteral("tool_app_not_found")) + QStringLiteral(": ") + name;
    }
    qCInfo(lcNotesMailTools) << "started" << match->desktopId << "to paste into, process" << launched->processId;

    // The model's text goes only into a window of the application started
    // for it: the user may have moved on to another window meanwhile, or the
    // application may not have come up yet.
    QCoro::Task<bool> waiting = waitForWindow(desktop, *launched, scheduler);
    if (!co_await waiting) {
        qCWarning(lcNotesMailTools) << "no window of the started application came to the front: nothing typed";
        co_return couldNotWrite(name);
    }
    // kSettleWait (1000 ms) lets the window become ready for keys; kNewDocumentWait (500 ms) then
    // lets the new document open before the paste.
    co_await after{scheduler, WriteToAppOptions::kSettleWait};
    // The front window is checked again before each key, since the user may have switched windows
    // during the waits.
    if (!keyIntoApplication(desktop, *launched, kKeyN))
        co_return couldNotWrite(name);
    co_await after{scheduler, WriteToAppOptions::kNewDocumentWait};
    if (!keyIntoApplication(desktop, *launched, kKeyV))
        co_return couldNotWrite(name);
    qCInfo(lcNotesMailTools) << "text pasted";
    co_return L(QStringLiteral("tool_pasted")) + QLatin1Char(' ') + name;
}

} // namespace

std::unique_ptr<WriteToAppDesktop> WriteToAppDesktop::create()
{
    return std::make_unique<SystemDesktop>();
}

QCoro::Task<QString> runSystemWriteToApp(QJsonObject arguments, Launcher &launcher, WriteToAppDesktop &desktop,
                                         WriteToAppOptions options)
{
    Q_ASSERT(options.workers);
    // A missing app name falls back to "Notes". The lowercased copy below makes the match
    // case-insensitive, so "TEXTEDIT" takes the file path.
    const QString name = stringArgument(arguments, QStringLiteral("app_name"), QStringLiteral("Notes"));
    const QString text = stringArgument(arguments, QStringLiteral("text"));
    const QJsonValue titleValue = arguments.value(QStringLiteral("title"));
    // Only a string title is passed on: a missing, null or non-string value becomes no title.
    const std::optional<QString> title =
        titleValue.isString() ? std::optional(titleValue.toString()) : std::nullopt;
    const QString target = name.toLower();
    // The task is named before it is awaited (see onWorker()).
    QCoro::Task<QString> writing;
    if (target == QLatin1String("notes"))
        writing = writeToNotes(text, title, options.notesFolder, *options.workers);
    else if (target == QLatin1String("textedit"))
        writing = writeToTextFile(text, options.documentsFolder, launcher, *options.workers);
    else {
        // Only the paste path needs the scheduler, so the "notes" and "textedit" paths run without
        // one.
        Q_ASSERT(options.scheduler);
        writing = pasteSequence(name, text, launcher, desktop, *options.scheduler, *options.workers);
    }
    const QString answer = co_await writing;
    co_return answer;
}

AgentTool makeSystemWriteToAppTool(WriteToAppDesktop &desktop, Scheduler &scheduler, Launcher &launcher,
                                   UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("system_write_to_app"), [&desktop, &scheduler, &launcher, &settings,
                                                                            &workers](QJsonObject arguments) {
        // Options are built afresh on each call, so the notes folder follows the settings as they
        // are at that moment.
        WriteToAppOptions options;
        options.scheduler = &scheduler;
        options.workers = &workers;
        options.notesFolder = NotesAccess(settings).folder();
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // With no writable documents location, the home folder takes the files.
        options.documentsFolder = documents.isEmpty() ? QDir::homePath() : documents;
        return runSystemWriteToApp(std::move(arguments), launcher, desktop, std::move(options));
    });
}
