#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QThreadPool;
class UserDefaults;

// Where the user's notes are: the folder "notes_folder" names (an absolute
// path), else "notes" in Tarnel's data folder.
class NotesAccess
{
public:
    static constexpr char kFolderKey[] = "notes_folder";

    explicit NotesAccess(UserDefaults &defaults);

    QString folder() const;
    static QString defaultFolder();

private:
    UserDefaults &m_defaults;
};

// Writes a new note in `folder`: named `title` when one is given and not
// empty, else by the date and time; its text laid out as notesMarkdown()
// does. Answers that the note was created or could not be. On a worker
// thread; never throws.
QCoro::Task<QString> writeToNotes(QString text, std::optional<QString> title, QString folder, QThreadPool &workers);

// The notes whose name or text (as shown) contains "query" (letter case
// and the way accents are written aside), newest first, at most "count" of
// them (3 by default), each as "--- name ---", its text and a blank line. A
// folder that cannot be read is named in the answer. Reads on a worker
// thread; never throws.
QCoro::Task<QString> runNotesRead(QJsonObject arguments, QString folder, QThreadPool &workers);

// The "apple_notes_read" record over the notes folder that `settings` name,
// read on `workers`; both outlive it.
AgentTool makeNotesReadTool(UserDefaults &settings, QThreadPool &workers);
