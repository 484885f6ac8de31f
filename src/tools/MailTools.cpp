/*
 * Backs the mail tools over a local Maildir. List, search and read hand the folder reading to a
 * worker thread through onWorker, then build their answer when the result comes back. Draft builds
 * a compose URL and gives it to the launcher. readInbox gives either the header list or the folder
 * that failed, and readMessage adds the body of one chosen message. Answers are plain strings for
 * the model, some fixed in French and some through localized keys. An inbox that failed to read is
 * named as such, never reported as empty. The make functions wrap each runner in a record and look
 * up the folder from the settings on every call.
 */
#include "tools/MailTools.h"

#include "agent/AgentToolRecords.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "platform/personal/MailComposer.h"
#include "platform/personal/Maildir.h"
#include "tools/NotesMailLog.h"
#include "tools/NotesMailWorker.h"
#include "tools/ToolArguments.h"
#include "tools/UnreadableFolder.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Listings are short: the model asks for more by searching.
constexpr int kMaxListed = 10;
// A message is read for its first characters only (as the user sees them).
constexpr int kMaxReadCharacters = 500;

// Numbers lines from 1 and stops at `count` or at the end of the list. With count 2 and five
// messages it gives lines "1." and "2.". An empty list or a count of 0 or less gives an empty
// string, which callers turn into a "no email" or "not found" answer.
QString listing(const QList<MailHeaders> &messages, int count)
{
    QString lines;
    for (qsizetype i = 0; i < messages.size() && i < count; ++i) {
        const MailHeaders &message = messages.at(i);
        lines += QString::number(i + 1) + QStringLiteral(". ") + message.from + QStringLiteral(" — ")
            + message.subject + QStringLiteral(" (") + mailDateText(message.date) + QStringLiteral(")\n");
    }
    return lines;
}

// Counts grapheme clusters rather than QChars, so the cut never splits an accented letter or a
// surrogate pair. With count 500, the text is cut at the position of the 500th boundary. A text
// with fewer graphemes is returned whole.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(graphemes.position());
    }
    return text;
}

// The inbox as a worker read it: its messages, else the folder that could
// not be read.
struct InboxReading
{
    std::optional<QList<MailHeaders>> messages;
    QString unreadable;
};

InboxReading readInbox(const QString &maildir)
{
    InboxReading reading;
    // When inbox returns no list, it reports the folder at fault through the pointer.
    reading.messages = Maildir(maildir).inbox(&reading.unreadable);
    if (reading.messages)
        qCInfo(lcNotesMailTools) << "inbox read:" << reading.messages->size() << "messages";
    else
        qCWarning(lcNotesMailTools) << "inbox cannot be read:" << reading.unreadable;
    return reading;
}

struct ReadMessage
{
    MailHeaders headers;
    QString text;
};

struct MessageReading
{
    std::optional<ReadMessage> message;
    QString unreadable; // the inbox's folder at fault, when it could not be read
};

// Message `index` of the inbox (1 the newest, -1 the oldest); none when
// there is no such message or it cannot be read.
MessageReading readMessage(const QString &maildir, int index)
{
    // The whole inbox is listed even when only one message is wanted, because positions depend on
    // the full order.
    const InboxReading inbox = readInbox(maildir);
    if (!inbox.messages)
        return {std::nullopt, inbox.unreadable};
    const QList<MailHeaders> &messages = *inbox.messages;
    // Index 0 names no message. An empty result with no folder makes runMailRead answer "no
    // email".
    if (index == 0)
        return {};
    // With 3 messages, index 1 maps to 0 (the newest), -1 to 2 (the oldest), and 4 to 3, which is
    // out of range, so the result is none.
    const qsizetype position = index > 0 ? qsizetype(index) - 1 : messages.size() + index;
    if (position < 0 || position >= messages.size())
        return {};
    const MailHeaders &headers = messages.at(position);
    const std::optional<QString> text = Maildir::bodyText(headers.filePath);
    // A body that cannot be read leaves `unreadable` empty, so it is answered as "no email" rather
    // than as a folder error.
    if (!text)
        return {};
    return {ReadMessage{headers, *text}, QString()};
}

QString noEmail()
{
    return L(QStringLiteral("api_no_email"));
}

// An inbox that could not be read is not an empty one: the answer says so
// and names the folder, for the user to mend.
QString unreadableInbox(const QString &opening, const QString &folder)
{
    return unreadableFolderAnswer(opening + QStringLiteral(": "), QStringLiteral("du courrier"), folder);
}

} // namespace

MailAccess::MailAccess(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

QString MailAccess::folder() const
{
    // Only an absolute stored path is used, cleaned so that "/home/u//Mail/" becomes
    // "/home/u/Mail". A relative or missing value falls back to ~/Maildir.
    const std::optional<QString> stored = m_defaults.stringValue(QLatin1String(kFolderKey));
    if (stored && QDir::isAbsolutePath(*stored))
        return QDir::cleanPath(*stored);
    return QDir::homePath() + QStringLiteral("/Maildir");
}

QString mailDateText(const QDateTime &date)
{
    // French only when the language in force is "fr"; any other language gives English month and
    // day names.
    const QLocale locale(Localization::languageInForce() == QLatin1String("fr") ? QLocale::French
                                                                                  : QLocale::English);
    return locale.toString(date.toLocalTime(), QStringLiteral("dddd d MMMM yyyy HH:mm"));
}

QCoro::Task<QString> runMailList(QJsonObject arguments, QString maildir, QThreadPool &workers)
{
    // A count of 20 is capped to 10. A count of 0 or less answers "no email" without reading the
    // folder.
    const int count = std::min(wholeNumberArgument(arguments, QStringLiteral("count"), 5), kMaxListed);
    if (count <= 0)
        co_return noEmail();
    // The folder path is captured by copy for the worker; this coroutine resumes with the result.
    QFuture<InboxReading> reading = onWorker(workers, [maildir] { return readInbox(maildir); });
    const InboxReading inbox = co_await reading;
    if (!inbox.messages)
        co_return unreadableInbox(QStringLiteral("Erreur Mail"), inbox.unreadable);
    const QString lines = listing(*inbox.messages, count);
    co_return lines.isEmpty() ? noEmail() : lines;
}

QCoro::Task<QString> runMailSearch(QJsonObject arguments, QString maildir, QThreadPool &workers)
{
    const QString query = stringArgument(arguments, QStringLiteral("query"));
    // There is no early return for a count of 0 or less here: the inbox is still read, and the
    // empty listing gives "not found". An empty query matches every message, because contains("")
    // is true.
    const int count = std::min(wholeNumberArgument(arguments, QStringLiteral("max_results"), 5), kMaxListed);
    QFuture<InboxReading> reading = onWorker(workers, [maildir] { return readInbox(maildir); });
    const InboxReading inbox = co_await reading;
    if (!inbox.messages)
        co_return unreadableInbox(QStringLiteral("Erreur recherche email"), inbox.unreadable);
    QList<MailHeaders> found;
    for (const MailHeaders &message : *inbox.messages) {
        if (message.subject.contains(query, Qt::CaseInsensitive) || message.from.contains(query, Qt::CaseInsensitive))
            found << message;
    }
    const QString lines = listing(found, count);
    if (lines.isEmpty())
        co_return QStringLiteral("Aucun email trouve pour : ") + query;
    co_return lines;
}

QCoro::Task<QString> runMailRead(QJsonObject arguments, QString maildir, QThreadPool &workers)
{
    const int index = wholeNumberArgument(arguments, QStringLiteral("index"), 1);
    QFuture<MessageReading> reading = onWorker(workers, [maildir, index] { return readMessage(maildir, index); });
    const MessageReading read = co_await reading;
    // `unreadable` is set only when the inbox itself failed, so it is checked before the message.
    if (!read.unreadable.isEmpty())
        co_return unreadableInbox(QStringLiteral("Erreur Mail"), read.unreadable);
    const std::optional<ReadMessage> &message = read.message;
    if (!message)
        co_return noEmail();
    co_return QStringLiteral("De: ") + message->headers.from + QStringLiteral("\nObjet: ") + message->headers.subject
        + QStringLiteral("\nDate: ") + mailDateText(message->headers.date) + QStringLiteral("\n\n")
        + firstCharacters(message->text, kMaxReadCharacters);
}

QCoro::Task<QString> runMailDraft(QJsonObject arguments, Launcher &launcher)
{
    const QUrl draft = MailComposer::draftUrl(
        stringArgument(arguments, QStringLiteral("to")), stringArgument(arguments, QStringLiteral("cc")),
        stringArgument(arguments, QStringLiteral("subject")), stringArgument(arguments, QStringLiteral("body")));
    // A refusal from the desktop becomes a localized answer, not an exception.
    if (!launcher.openUrl(draft)) {
        qCWarning(lcNotesMailTools) << "the desktop refused to open a mail draft";
        co_return L(QStringLiteral("mail_draft_not_opened"));
    }
    qCInfo(lcNotesMailTools) << "mail draft opened";
    co_return L(QStringLiteral("mail_draft_opened"));
}

AgentTool makeMailListTool(UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("apple_mail_list"), [&settings, &workers](QJsonObject arguments) {
        // The folder is resolved on each call, so a change to mail_folder applies to the next call
        // without rebuilding the record.
        return runMailList(std::move(arguments), MailAccess(settings).folder(), workers);
    });
}

AgentTool makeMailReadTool(UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("apple_mail_read"), [&settings, &workers](QJsonObject arguments) {
        return runMailRead(std::move(arguments), MailAccess(settings).folder(), workers);
    });
}

AgentTool makeMailSearchTool(UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("apple_mail_search"), [&settings, &workers](QJsonObject arguments) {
        return runMailSearch(std::move(arguments), MailAccess(settings).folder(), workers);
    });
}

AgentTool makeMailDraftTool(Launcher &launcher)
{
    return AgentToolRecords::record(QStringLiteral("apple_mail_draft"), [&launcher](QJsonObject arguments) {
        return runMailDraft(std::move(arguments), launcher);
    });
}
