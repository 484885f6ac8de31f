#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The user's notes: one Markdown file (".md") per note in a folder, the
// note's name being the file's name without ".md". Any other file in the
// folder is not a note. Reads and writes the disk: call it off the main
// thread.
class NotesFolder
{
public:
    struct Note
    {
        QString name;
        QString text; // the file's content, from UTF-8 or else Latin-1
        QDateTime modified;
    };

    explicit NotesFolder(QString path);

    QString path() const { return m_path; }

    // Writes `text` as a new note called `name` (made into a safe file name,
    // kept apart from every note already there) and returns the file's path;
    // none when the folder cannot be made or the file cannot be written. An
    // existing file is never written over.
    std::optional<QString> add(const QString &name, const QString &text) const;

    // Every note, newest first; a ".md" file that is not text is not a
    // note. A missing folder holds none; none at all when the folder exists
    // but cannot be read.
    std::optional<QList<Note>> notes() const;

    // `name` as a file name without its extension: no path separator, no
    // control character, no leading dot or blank, short enough that the
    // whole file name, a number and the extension included, keeps within
    // 255 bytes (cut between characters as the user sees them); "Note" when
    // nothing is left.
    static QString safeFileName(const QString &name);

private:
    QString m_path;
};
