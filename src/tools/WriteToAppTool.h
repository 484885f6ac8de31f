#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <Qt>

#include <chrono>
#include <memory>
#include <optional>

class Launcher;
class QThreadPool;
class Scheduler;
class UserDefaults;
struct LaunchedApplication;

// Who owns the window in front: its process and its WM_CLASS names.
struct WindowOwner
{
    qint64 processId = 0;
    QStringList windowClass;
};

// What the paste sequence needs of the desktop besides the launcher: the
// window in front and synthetic key presses. Main thread only.
class WriteToAppDesktop
{
public:
    virtual ~WriteToAppDesktop() = default;

    // None when no window is in front or it cannot be told.
    virtual std::optional<WindowOwner> activeWindow() = 0;
    // One press of the key with X key symbol `keysym` with `modifiers`
    // held; false when it could not be sent.
    virtual bool pressKey(quint32 keysym, Qt::KeyboardModifiers modifiers) = 0;

    // ActiveWindow and pressKey() on Qt's X connection.
    static std::unique_ptr<WriteToAppDesktop> create();
};

struct WriteToAppOptions
{
    // How long the started application has to bring a window of its own to
    // the front (a cold start takes seconds), and how often the window in
    // front is looked at meanwhile.
    static constexpr std::chrono::milliseconds kWindowWait{10000};
    static constexpr std::chrono::milliseconds kWindowPoll{100};
    // After its window comes to the front, before asking it for a new
    // document, so that it is ready to take keys.
    static constexpr std::chrono::milliseconds kSettleWait{1000};
    // After asking for a new document, before pasting.
    static constexpr std::chrono::milliseconds kNewDocumentWait{500};

    // The waits of the paste sequence run on it: required for any
    // application but Notes and TextEdit.
    Scheduler *scheduler = nullptr;
    // Where the files are written and the applications looked up (required).
    QThreadPool *workers = nullptr;
    // Where "Notes" writes (NotesAccess::folder()).
    QString notesFolder;
    // Where "TextEdit" writes its text files (the user's documents folder).
    QString documentsFolder;
};

// Writes "text" into "app_name" (default "Notes"), letter case aside:
// - "notes": a new note, titled "title" when given (writeToNotes());
// - "textedit": a new text file "Tarnel <date time>.txt" in the documents
//   folder, opened in the default editor;
// - any other name: the text goes on the clipboard, the installed
//   application of that name is started and, once one of its windows has
//   come to the front (within kWindowWait) and had a moment, asked for a
//   new document (Ctrl+N) and to paste (Ctrl+V). Before each key the window
//   in front must belong to the started application; otherwise nothing is
//   typed and the text stays on the clipboard.
// Never throws; main thread.
QCoro::Task<QString> runSystemWriteToApp(QJsonObject arguments, Launcher &launcher, WriteToAppDesktop &desktop,
                                         WriteToAppOptions options);

// Types into other applications through `desktop`, waits on `scheduler`,
// starts them through `launcher`, writes notes where `settings` say and
// files on `workers`; all outlive the record.
AgentTool makeSystemWriteToAppTool(WriteToAppDesktop &desktop, Scheduler &scheduler, Launcher &launcher,
                                   UserDefaults &settings, QThreadPool &workers);
