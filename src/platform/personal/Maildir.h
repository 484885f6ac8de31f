#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One message of the inbox, from its headers: the sender and the subject
// decoded (RFC 2047 encoded words, the message's character sets, 8-bit
// headers in UTF-8 or else a Western character set), the Date header.
struct MailHeaders
{
    QString filePath;
    // "Name <address>", or the address alone; empty without a From header.
    QString from;
    QString subject;
    // The Date header; the file's modification time when the header is
    // missing or unreadable.
    QDateTime date;
};

// The user's mail as a Maildir on disk (as mail synchronisation tools keep
// it). Parses messages with GMime. Reads the disk: call it off the main
// thread; separate objects may be used on separate threads at once.
class Maildir
{
public:
    explicit Maildir(QString root);

    // The inbox: the root itself when it holds "cur" and "new", else its
    // "INBOX" folder.
    QString inboxPath() const;

    // Every message of the inbox ("new" and "cur"), newest first by date;
    // a file whose headers are not a message's (empty, text, binary) is
    // left out. A missing mail folder or inbox is an empty one; none when
    // one of them exists but cannot be read (or is not a folder), and then
    // `unreadable`, when given, receives the path of the folder at fault.
    std::optional<QList<MailHeaders>> inbox(QString *unreadable = nullptr) const;

    // The message's text: its first text/plain part that is not an
    // attachment, else its first such text/html part as text; decoded to
    // Unicode. Empty for a message without one; none when the file cannot
    // be read.
    static std::optional<QString> bodyText(const QString &filePath);

    // Mail HTML as plain text: scripts, styles and tags dropped, block ends
    // made line breaks, character references decoded, blanks collapsed.
    static QString htmlToText(const QString &html);

private:
    QString m_root;
};
