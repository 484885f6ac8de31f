#pragma once

#include "agent/AgentTool.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class Launcher;
class QThreadPool;
class UserDefaults;

// Where the user's mail is: the Maildir "mail_folder" names (an absolute
// path), else ~/Maildir.
class MailAccess
{
public:
    static constexpr char kFolderKey[] = "mail_folder";

    explicit MailAccess(UserDefaults &defaults);

    QString folder() const;

private:
    UserDefaults &m_defaults;
};

// A message's date as the listings show it: local time, in the interface
// language ("lundi 3 mars 2025 10:00").
QString mailDateText(const QDateTime &date);

// The mail tools. The readers read the Maildir at `maildir` on a thread of
// `workers`; newest message first, 1 being the newest. An inbox that cannot
// be read is said so, naming the folder at fault, never listed as empty.
// None throws.

// The newest "count" messages (5 by default, at most 10), one line each:
// "1. sender — subject (date)".
QCoro::Task<QString> runMailList(QJsonObject arguments, QString maildir, QThreadPool &workers);
// The messages whose subject or sender contains "query" (letter case
// aside), at most "max_results" (5 by default, at most 10), listed the same.
QCoro::Task<QString> runMailSearch(QJsonObject arguments, QString maildir, QThreadPool &workers);
// Message number "index" (1 by default; negative numbers count from the
// oldest): sender, subject, date and the first 500 characters of its text.
QCoro::Task<QString> runMailRead(QJsonObject arguments, QString maildir, QThreadPool &workers);
// Opens a draft to "to" (and "cc" when given) with "subject" and "body" in
// the default mail composer, for the user to check and send. Main thread.
QCoro::Task<QString> runMailDraft(QJsonObject arguments, Launcher &launcher);

// The records over the mail folder that `settings` name, read on `workers`,
// and the draft opened through `launcher`; all outlive them.
AgentTool makeMailListTool(UserDefaults &settings, QThreadPool &workers);
AgentTool makeMailReadTool(UserDefaults &settings, QThreadPool &workers);
AgentTool makeMailSearchTool(UserDefaults &settings, QThreadPool &workers);
AgentTool makeMailDraftTool(Launcher &launcher);
