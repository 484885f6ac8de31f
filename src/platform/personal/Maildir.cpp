#include "platform/personal/Maildir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

// GLib's headers name a structure member "signals", which Qt defines as a
// keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// Headers past this are not mail headers: the rest of a file is not read
// to list it.
constexpr qint64 kMaxHeaderBytes = 256 * 1024;
// A message larger than this is read for its first part only up to here.
constexpr qint64 kMaxMessageBytes = 32 * 1024 * 1024;

struct GObjectDeleter
{
    void operator()(void *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter
{
    void operator()(void *memory) const { g_free(memory); }
};
using GString8 = std::unique_ptr<char, GFreeDeleter>;

// Set up once, on first use, from whichever thread reads mail first.
GMimeParserOptions *parserOptions()
{
    static std::once_flag once;
    static GMimeParserOptions *options = nullptr;
    std::call_once(once, [] {
        g_mime_init();
        options = g_mime_parser_options_new();
        // Headers and parts in 8 bits without a declared character set are
        // UTF-8 when they read as such, else the Western set most mailers
        // then used.
        const char *fallback[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(options, fallback);
    });
    return options;
}

GObjectPtr<GMimeMessage> parseMessage(const QByteArray &bytes)
{
    GMimeParserOptions *options = parserOptions();
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), options));
}

// The bytes of `file` up to the blank line that ends its headers.
QByteArray headerBlock(QFile &file)
{
    QByteArray block;
    while (block.size() < kMaxHeaderBytes) {
        const QByteArray line = file.readLine(kMaxHeaderBytes);
        if (line.isEmpty())
            break;
        block += line;
        if (line == "\n" || line == "\r\n")
            break;
    }
    return block;
}

QString textOf(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// A text in a declared character set that may be wrong, or in none.
QString decodedText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    const GString8 converted(g_mime_utils_decode_8bit(parserOptions(), bytes.constData(), size_t(bytes.size())));
    return textOf(converted.get());
}

// A folder whose files can be listed and opened.
bool isReadableFolder(const QFileInfo &folder)
{
    return folder.isDir() && folder.isReadable() && folder.isExecutable();
}

// Whether the file's headers are a mail message's: an empty file, a stray
// text or binary file left in the folder has none of these.
bool isMessage(GMimeMessage *message)
{
    if (!message)
        return false;
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    for (const char *name : {"From", "Sender", "To", "Date", "Subject", "Message-ID"}) {
        if (g_mime_header_list_contains(headers, name))
            return true;
    }
    return false;
}

MailHeaders headersOf(const QFileInfo &info, GMimeMessage *message)
{
    MailHeaders headers;
    headers.filePath = info.filePath();
    headers.date = info.lastModified().toUTC();
    if (InternetAddressList *from = g_mime_message_get_from(message);
        from && internet_address_list_length(from) > 0) {
        const GString8 text(internet_address_list_to_string(from, nullptr, FALSE));
        headers.from = textOf(text.get());
    }
    headers.subject = textOf(g_mime_message_get_subject(message));
    if (GDateTime *date = g_mime_message_get_date(message))
        headers.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::UTC);
    return headers;
}

struct BodySearch
{
    GMimeTextPart *plain = nullptr;
    GMimeTextPart *html = nullptr;
};

void visitPart(GMimeObject *, GMimeObject *part, gpointer data)
{
    auto *search = static_cast<BodySearch *>(data);
    if (!GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part)))
        return;
    GMimeContentType *type = g_mime_object_get_content_type(part);
    if (!search->plain && g_mime_content_type_is_type(type, "text", "plain"))
        search->plain = GMIME_TEXT_PART(part);
    else if (!search->html && g_mime_content_type_is_type(type, "text", "html"))
        search->html = GMIME_TEXT_PART(part);
}

QString partText(GMimeTextPart *part)
{
    // Decoded from its transfer encoding and, when it names one, from its
    // character set.
    const GString8 text(g_mime_text_part_get_text(part));
    return text ? decodedText(QByteArray(text.get())) : QString();
}

QString decodedEntity(const QString &entity)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("eacute"), QStringLiteral("é")}, {QStringLiteral("egrave"), QStringLiteral("è")},
        {QStringLiteral("agrave"), QStringLiteral("à")}, {QStringLiteral("ccedil"), QStringLiteral("ç")},
        {QStringLiteral("euro"), QStringLiteral("€")},  {QStringLiteral("hellip"), QStringLiteral("…")},
        {QStringLiteral("mdash"), QStringLiteral("—")}, {QStringLiteral("ndash"), QStringLiteral("–")},
        {QStringLiteral("rsquo"), QStringLiteral("’")}, {QStringLiteral("laquo"), QStringLiteral("«")},
        {QStringLiteral("raquo"), QStringLiteral("»")},
    };
    if (entity.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = entity.at(1).toLower() == QLatin1Char('x') ? entity.mid(2).toUInt(&ok, 16)
                                                                     : entity.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral("\uFFFD");
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    return named.value(entity, QLatin1Char('&') + entity + QLatin1Char(';'));
}

} // namespace

Maildir::Maildir(QString root)
    : m_root(std::move(root))
{
}

QString Maildir::inboxPath() const
{
    const QDir root(m_root);
    if (root.exists(QStringLiteral("cur")) && root.exists(QStringLiteral("new")))
        return m_root;
    return root.filePath(QStringLiteral("INBOX"));
}

std::optional<QList<MailHeaders>> Maildir::inbox(QString *unreadable) const
{
    // Said for the folder at fault: the user is told which one to mend.
    const auto cannotRead = [unreadable](const QFileInfo &folder) -> std::optional<QList<MailHeaders>> {
        if (unreadable)
            *unreadable = folder.filePath();
        return std::nullopt;
    };
    // A mail folder that cannot be searched hides whether its inbox is
    // there: it is not an empty one.
    const QFileInfo root(m_root);
    if (m_root.isEmpty() || !root.exists())
        return QList<MailHeaders>();
    if (!isReadableFolder(root))
        return cannotRead(root);
    const QString inbox = inboxPath();
    const QFileInfo folder(inbox);
    if (!folder.exists())
        return QList<MailHeaders>();
    if (!isReadableFolder(folder))
        return cannotRead(folder);

    QList<MailHeaders> messages;
    for (const char *sub : {"new", "cur"}) {
        const QFileInfo subFolder(QDir(inbox).filePath(QLatin1String(sub)));
        if (!subFolder.exists())
            continue;
        if (!isReadableFolder(subFolder))
            return cannotRead(subFolder);
        // Names starting with a dot are not messages.
        const QFileInfoList files = QDir(subFolder.filePath()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &info : files) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const GObjectPtr<GMimeMessage> message = parseMessage(headerBlock(file));
            if (!isMessage(message.get()))
                continue;
            messages.append(headersOf(info, message.get()));
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MailHeaders &a, const MailHeaders &b) { return a.date > b.date; });
    return messages;
}

std::optional<QString> Maildir::bodyText(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const GObjectPtr<GMimeMessage> message = parseMessage(file.read(kMaxMessageBytes));
    if (!message)
        return QString();
    BodySearch search;
    g_mime_message_foreach(message.get(), &visitPart, &search);
    if (search.plain)
        return partText(search.plain);
    if (search.html)
        return htmlToText(partText(search.html));
    return QString();
}

QString Maildir::htmlToText(const QString &html)
{
    static const QRegularExpression hidden(
        QStringLiteral("<!--.*?-->|<(script|style|head|title)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("<(br|/?p|/div|/tr|li|/h[1-6]|/blockquote|/table)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entities(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"));

    QString text = html;
    text.remove(hidden);
    // Line breaks in the source are blanks in the page.
    text.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);

    QString decoded;
    qsizetype last = 0;
    for (auto match = entities.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch entity = match.next();
        decoded += QStringView(text).mid(last, entity.capturedStart() - last);
        decoded += decodedEntity(entity.captured(1));
        last = entity.capturedEnd();
    }
    decoded += QStringView(text).mid(last);

    QStringList lines;
    bool previousEmpty = true;
    for (QString line : decoded.split(QLatin1Char('\n'))) {
        line.replace(blanks, QStringLiteral(" "));
        line = line.trimmed();
        // One empty line at most between paragraphs, none at either end.
        if (line.isEmpty() && previousEmpty)
            continue;
        lines << line;
        previousEmpty = line.isEmpty();
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}
