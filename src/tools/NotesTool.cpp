#include "tools/NotesTool.h"

#include "agent/AgentToolRecords.h"
#include "core/Localization.h"
#include "platform/personal/NotesFolder.h"
#include "tools/NotesMailLog.h"
#include "tools/NotesMailWorker.h"
#include "tools/NotesMarkdown.h"
#include "core/Paths.h"
#include "tools/ToolArguments.h"
#include "tools/UnreadableFolder.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QDir>

NotesAccess::NotesAccess(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

QString NotesAccess::folder() const
{
    const std::optional<QString> stored = m_defaults.stringValue(QLatin1String(kFolderKey));
    if (stored && QDir::isAbsolutePath(*stored))
        return QDir::cleanPath(*stored);
    return defaultFolder();
}

QString NotesAccess::defaultFolder()
{
    const QString data = Paths::dataDirPath();
    return data.isEmpty() ? QString() : data + QStringLiteral("/notes");
}

QCoro::Task<QString> writeToNotes(QString text, std::optional<QString> title, QString folder, QThreadPool &workers)
{
    const QString name = title && !title->isEmpty()
        ? *title
        : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString markdown = notesMarkdown(text, title);
    QFuture<bool> writing = onWorker(workers, [folder, name, markdown] {
        // Tarnel's own notes folder is private like the rest of its data;
        // a folder the user chose keeps the mode it has.
        if (folder == NotesAccess::defaultFolder() && (Paths::dataDir().isEmpty() || !Paths::ensurePrivateDir(folder)))
            return false;
        return NotesFolder(folder).add(name, markdown).has_value();
    });
    const bool written = co_await writing;
    if (written)
        qCInfo(lcNotesMailTools) << "note written";
    else
        qCWarning(lcNotesMailTools) << "note could not be written in" << folder;
    co_return L(written ? QStringLiteral("tool_note_created") : QStringLiteral("tool_note_failed"));
}

namespace {

// A note matches by its name or by its text as the reader shows it, letter
// case aside. Names and texts made on other systems may write an accent as
// a separate mark after its letter: both sides are compared composed.
bool noteMatches(const NotesFolder::Note &note, const QString &query)
{
    const QString wanted = query.normalized(QString::NormalizationForm_C);
    return note.name.normalized(QString::NormalizationForm_C).contains(wanted, Qt::CaseInsensitive)
        || notePlainText(note.text).normalized(QString::NormalizationForm_C).contains(wanted, Qt::CaseInsensitive);
}

std::optional<QList<NotesFolder::Note>> matchingNotes(const QString &folder, const QString &query)
{
    std::optional<QList<NotesFolder::Note>> notes = NotesFolder(folder).notes();
    if (notes)
        notes->removeIf([&query](const NotesFolder::Note &note) { return !noteMatches(note, query); });
    return notes;
}

} // namespace

QCoro::Task<QString> runNotesRead(QJsonObject arguments, QString folder, QThreadPool &workers)
{
    const QString query = stringArgument(arguments, QStringLiteral("query"));
    const int count = wholeNumberArgument(arguments, QStringLiteral("count"), 3);
    QFuture<std::optional<QList<NotesFolder::Note>>> reading =
        onWorker(workers, [folder, query] { return matchingNotes(folder, query); });
    const std::optional<QList<NotesFolder::Note>> notes = co_await reading;
    if (!notes) {
        qCWarning(lcNotesMailTools) << "notes folder cannot be read:" << folder;
        co_return unreadableFolderAnswer(QStringLiteral("Erreur Notes: "), QStringLiteral("des notes"), folder);
    }
    qCInfo(lcNotesMailTools) << "notes found:" << notes->size();
    if (notes->isEmpty())
        co_return QStringLiteral("Aucune note trouvée pour: ") + query;
    QString answer;
    for (qsizetype i = 0; i < notes->size() && i < count; ++i) {
        const NotesFolder::Note &note = notes->at(i);
        answer += QStringLiteral("--- ") + note.name + QStringLiteral(" ---\n") + notePlainText(note.text)
            + QStringLiteral("\n\n");
    }
    co_return answer;
}

AgentTool makeNotesReadTool(UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("apple_notes_read"), [&settings, &workers](QJsonObject arguments) {
        return runNotesRead(std::move(arguments), NotesAccess(settings).folder(), workers);
    });
}
