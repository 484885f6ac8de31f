// The Gmail, Drive and Docs operations of GoogleAPI.
#include "integrations/google/GoogleAPI.h"

#include "integrations/IntegrationsLog.h"
#include "integrations/common/JsonHttp.h"
#include "integrations/common/JsonRead.h"
#include "core/Localization.h"
#include "integrations/common/ServiceAnswer.h"
#include "integrations/common/ServiceErrors.h"

#include <QJsonArray>
#include <QStringDecoder>

namespace {

// Both the message list and each single message are addressed under this path for the signed-in
// user "me".
const QString kMessagesPath = QStringLiteral("/gmail/v1/users/me/messages");
// Restricts Drive answers to the fields the file-line formatters read; shared by search and the
// recent listing.
const QString kFileFields = QStringLiteral("fields=files(id,name,mimeType,modifiedTime,webViewLink)");

// An array member whose elements are all objects; nothing when it is
// missing, of another kind or holds anything else.
std::optional<QJsonArray> objectArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        // One non-object element rejects the whole array, so callers can call toObject on every
        // element without checking it.
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

// The value of the first header named exactly `name`.
std::optional<QString> headerValue(const QJsonObject &message, const QString &name)
{
    const QJsonObject payload = JsonRead::object(message, QStringLiteral("payload"));
    // A missing payload or a headers member of the wrong shape is read as an empty list, and
    // headers without a text name never match.
    for (const QJsonValue &element : objectArray(payload, QStringLiteral("headers")).value_or(QJsonArray())) {
        const QJsonObject header = element.toObject();
        if (JsonRead::optionalText(header, QStringLiteral("name")) == name)
            return JsonRead::optionalText(header, QStringLiteral("value"));
    }
    return std::nullopt;
}

// A header value on one line: a line break in it would start a header of
// its own.
QString singleLine(const QString &value)
{
    QString line = value;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

// True only for printable ASCII 0x20 to 0x7e; a tab, a line break or any non-ASCII character sends
// the value through encoded words.
bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QString joinLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<QString> GoogleAPI::listMessages(QString query, qint64 maxResults) const
{
    // The list request returns ids only; each message's headers are fetched below, one request per
    // message, one after another.
    const QJsonObject list = co_await get(address(Endpoints::Service::Gmail, kMessagesPath,
                                                  QStringLiteral("maxResults=") + QString::number(maxResults)
                                                      + QStringLiteral("&q=") + encodeQueryValue(query)));
    const QJsonArray messages = objectArray(list, QStringLiteral("messages")).value_or(QJsonArray());
    if (messages.isEmpty())
        co_return L(QStringLiteral("api_no_email"));

    QStringList lines;
    // Bounds the loop by both the requested count and the ids returned: maxResults 5 with 3
    // messages loops 3 times, and a negative maxResults gives no lines.
    const qsizetype count = std::clamp<qint64>(maxResults, 0, messages.size());
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QString> id = JsonRead::optionalText(messages.at(i).toObject(), QStringLiteral("id"));
        // An entry without an id is skipped but still uses up its number, since lines are numbered
        // by list position i + 1.
        if (!id)
            continue;
        const std::optional<QString> segment = pathSegment(*id);
        // When pathSegment refuses the id, an empty QUrl goes to get instead of an address built
        // from the raw id.
        const QUrl url = segment ? address(Endpoints::Service::Gmail, kMessagesPath + QLatin1Char('/') + *segment,
                                           QStringLiteral("format=metadata&metadataHeaders=From"
                                                          "&metadataHeaders=Subject&metadataHeaders=Date"))
                                 : QUrl();
        const QJsonObject message = co_await get(url);
        // Line form "1. Subject — From [Date] [id:…]", with the fallbacks standing in for a
        // missing header.
        lines << QString::number(i + 1) + QStringLiteral(". ")
                + headerValue(message, QStringLiteral("Subject")).value_or(QStringLiteral("(sans objet)"))
                + QStringLiteral(" — ") + headerValue(message, QStringLiteral("From")).value_or(QStringLiteral("?"))
                + QStringLiteral(" [") + headerValue(message, QStringLiteral("Date")).value_or(QString())
                + QStringLiteral("] [id:") + *id + QLatin1Char(']');
    }
    co_return joinLines(lines);
}

QCoro::Task<QString> GoogleAPI::readMessage(QString messageId) const
{
    // Only the snippet is shown as the body, even though format=full is requested.
    const std::optional<QString> segment = pathSegment(messageId);
    const QUrl url = segment ? address(Endpoints::Service::Gmail, kMessagesPath + QLatin1Char('/') + *segment,
                                       QStringLiteral("format=full"))
                             : QUrl();
    const QJsonObject message = co_await get(url);
    co_return QStringLiteral("De: ") + headerValue(message, QStringLiteral("From")).value_or(QStringLiteral("?"))
        + QStringLiteral("\nObjet: ") + headerValue(message, QStringLiteral("Subject")).value_or(QString())
        + QStringLiteral("\n\n") + JsonRead::text(message, QStringLiteral("snippet"));
}

QByteArray GoogleAPI::encodeHeaderWords(const QString &value)
{
    // Printable ASCII passes unchanged, so a plain subject is sent as is, without encoded words.
    if (isPlainAscii(value))
        return value.toUtf8();
    // Encoded words of at most 75 characters, each holding whole UTF-8
    // characters, folded onto continuation lines.
    static const QByteArray prefix = QByteArrayLiteral("=?UTF-8?B?");
    static const QByteArray suffix = QByteArrayLiteral("?=");
    constexpr qsizetype maxWord = 75;
    // Base64 turns 3 bytes into 4 characters: (75 - 12) / 4 = 15 groups, 15 * 3 = 45 raw bytes per
    // word, giving words of 60 + 12 = 72 characters.
    constexpr qsizetype maxBytes = (maxWord - 12) / 4 * 3; // 12: prefix and suffix

    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < value.size();) {
        // One whole character: a surrogate pair stays together.
        const qsizetype length = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QByteArray bytes = value.mid(i, length).toUtf8();
        // A character that would push the chunk past 45 bytes starts a new word; with 16
        // three-byte characters, 15 fill the first word (45 bytes) and the 16th opens a second. A
        // lone character never overflows, since UTF-8 uses at most 4 bytes.
        if (chunk.size() + bytes.size() > maxBytes) {
            words << prefix + chunk.toBase64() + suffix;
            chunk.clear();
        }
        chunk += bytes;
        i += length;
    }
    if (!chunk.isEmpty())
        words << prefix + chunk.toBase64() + suffix;
    // Joining with CRLF and a space folds the header, so each encoded word after the first sits on
    // a continuation line.
    return words.join(QByteArrayLiteral("\r\n "));
}

QByteArray GoogleAPI::draftMessage(const QString &to, const QString &subject, const QString &body,
                                   const std::optional<QString> &cc)
{
    // To and Cc go out as UTF-8 without encoded words; only the subject is encoded. Each header
    // line ends with CRLF.
    QByteArray message = "To: " + singleLine(to).toUtf8() + "\r\n";
    if (cc)
        message += "Cc: " + singleLine(*cc).toUtf8() + "\r\n";
    message += "Subject: " + encodeHeaderWords(singleLine(subject)) + "\r\n";
    message += "Content-Type: text/plain; charset=utf-8\r\n";
    // The empty line ends the headers; the body follows as raw UTF-8, matching the declared
    // charset.
    message += "\r\n";
    message += body.toUtf8();
    return message;
}

QCoro::Task<QString> GoogleAPI::createDraft(QString to, QString subject, QString body, std::optional<QString> cc) const
{
    // The whole message is sent in the raw field as base64url without padding, the form the Gmail
    // drafts endpoint takes.
    const QByteArray raw = draftMessage(to, subject, body, cc)
                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject draft{{QStringLiteral("message"), QJsonObject{{QStringLiteral("raw"), QString::fromLatin1(raw)}}}};
    co_await post(address(Endpoints::Service::Gmail, QStringLiteral("/gmail/v1/users/me/drafts")), draft);
    co_return QStringLiteral("Brouillon cree pour ") + to + QStringLiteral(" — ouvre Gmail pour l'envoyer");
}

std::optional<QString> GoogleAPI::driveMimeType(const QString &fileType)
{
    // Only these five names map to a MIME type; any other value gives nothing, and searchFiles
    // then drops the type filter.
    static const QHash<QString, QString> types = {
        {QStringLiteral("document"), QStringLiteral("application/vnd.google-apps.document")},
        {QStringLiteral("spreadsheet"), QStringLiteral("application/vnd.google-apps.spreadsheet")},
        {QStringLiteral("presentation"), QStringLiteral("application/vnd.google-apps.presentation")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("folder"), QStringLiteral("application/vnd.google-apps.folder")},
    };
    const auto found = types.constFind(fileType);
    if (found == types.constEnd())
        return std::nullopt;
    return *found;
}

QString GoogleAPI::driveQueryValue(const QString &text)
{
    QString value = text;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash just put before each quote. "it's\" becomes "it\'s\\".
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return value;
}

QString GoogleAPI::formatFileLine(int index, const QJsonObject &file)
{
    const QString mimeType = JsonRead::text(file, QStringLiteral("mimeType"));
    // Keeps the last dot-separated piece: application/vnd.google-apps.document gives "document",
    // while application/pdf has no dot and stays whole. An empty type stays empty.
    const QStringList pieces = mimeType.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString shortType = pieces.isEmpty() ? mimeType : pieces.last();
    return QString::number(index + 1) + QStringLiteral(". ") + JsonRead::text(file, QStringLiteral("name"), QStringLiteral("?"))
        + QStringLiteral(" (") + shortType + QStringLiteral(") [id:") + JsonRead::text(file, QStringLiteral("id"))
        + QLatin1Char(']');
}

QString GoogleAPI::formatRecentFileLine(int index, const QJsonObject &file)
{
    return QString::number(index + 1) + QStringLiteral(". ") + JsonRead::text(file, QStringLiteral("name"), QStringLiteral("?"))
        + QStringLiteral(" [id:") + JsonRead::text(file, QStringLiteral("id")) + QLatin1Char(']');
}

QCoro::Task<QString> GoogleAPI::searchFiles(QString query, std::optional<QString> fileType, qint64 maxResults) const
{
    // The name goes inside the single quotes of a Drive query, hence driveQueryValue; trashed
    // files are always left out.
    QString driveQuery = QStringLiteral("name contains '") + driveQueryValue(query) + QStringLiteral("' and trashed=false");
    if (fileType) {
        // An unknown file_type is ignored rather than refused, so the search still runs over every
        // type.
        if (const std::optional<QString> mimeType = driveMimeType(*fileType))
            driveQuery += QStringLiteral(" and mimeType='") + *mimeType + QLatin1Char('\'');
    }
    // "%20" is the space already encoded, since this part of the query string does not go through
    // encodeQueryValue.
    const QJsonObject answer = co_await get(address(
        Endpoints::Service::Google, QStringLiteral("/drive/v3/files"),
        QStringLiteral("q=") + encodeQueryValue(driveQuery) + QLatin1Char('&') + kFileFields
            + QStringLiteral("&orderBy=modifiedTime%20desc&pageSize=") + QString::number(maxResults)));
    const QJsonArray files = objectArray(answer, QStringLiteral("files")).value_or(QJsonArray());
    if (files.isEmpty())
        co_return L(QStringLiteral("api_no_file"));
    QStringList lines;
    for (qsizetype i = 0; i < files.size(); ++i)
        lines << formatFileLine(int(i), files.at(i).toObject());
    co_return joinLines(lines);
}

QCoro::Task<QString> GoogleAPI::recentFiles(qint64 maxResults) const
{
    const QJsonObject answer = co_await get(address(Endpoints::Service::Google, QStringLiteral("/drive/v3/files"),
                                                    QStringLiteral("orderBy=viewedByMeTime%20desc&pageSize=")
                                                        + QString::number(maxResults) + QLatin1Char('&') + kFileFields));
    // Unlike searchFiles, a missing or malformed files member and an empty one get different
    // messages.
    const std::optional<QJsonArray> files = objectArray(answer, QStringLiteral("files"));
    if (!files)
        co_return L(QStringLiteral("api_no_file"));
    if (files->isEmpty())
        co_return L(QStringLiteral("api_no_file_recent"));
    QStringList lines;
    for (qsizetype i = 0; i < files->size(); ++i)
        lines << formatRecentFileLine(int(i), files->at(i).toObject());
    co_return joinLines(lines);
}

QString GoogleAPI::downloadedText(const QByteArray &content, const QByteArray &contentType)
{
    // Decodes the whole buffer in one call; hasError then reports any invalid UTF-8 sequence found
    // in it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    // Text is valid UTF-8 without NUL bytes; anything else is a file the
    // model cannot read.
    if (decoder.hasError() || content.contains('\0')) {
        // Only the media type before any parameters is named: "application/pdf; x=y" gives
        // "application/pdf".
        const QString type = QString::fromLatin1(contentType.split(';').first().trimmed());
        if (type.isEmpty())
            return QStringLiteral("Ce fichier n'est pas du texte : son contenu ne peut pas être lu ici.");
        return QStringLiteral("Ce fichier (%1) n'est pas du texte : son contenu ne peut pas être lu ici.").arg(type);
    }
    if (content.size() <= downloadTextLimit)
        return text;
    // Cut on a character boundary: a continuation byte (10xxxxxx) never
    // starts the rest.
    qsizetype end = downloadTextLimit;
    // Steps back over continuation bytes so the cut falls before a split character's lead byte. If
    // the byte at the limit is the second of a three-byte character, end moves back one onto that
    // lead byte, and the whole character is dropped.
    while (end > 0 && (quint8(content.at(end)) & 0xC0) == 0x80)
        --end;
    // The note gives the limit in KiB, downloadTextLimit divided by 1024.
    return QString::fromUtf8(content.left(end))
        + QStringLiteral("\n\n[Texte coupé : seuls les %1 premiers Ko du fichier sont lus.]").arg(downloadTextLimit / 1024);
}

QCoro::Task<QString> GoogleAPI::readDocument(QString fileId) const
{
    const std::optional<QString> segment = pathSegment(fileId);
    // A refused id throws here, before any request is made.
    if (!segment)
        throw GoogleError::invalidURL();
    // Docs is asked first; any failure other than a missing or rejected token switches to
    // downloading the file itself from Drive.
    bool readAsDocument = true;
    QJsonObject document;
    try {
        document = co_await get(address(Endpoints::Service::GoogleDocs, QStringLiteral("/v1/documents/") + *segment));
    } catch (const GoogleError &error) {
        // An expired token goes to the caller, which renews it and asks
        // again; Drive would only be refused the same way.
        if (error.kind() == GoogleError::Kind::Unauthorized || error.kind() == GoogleError::Kind::NoToken)
            throw;
        qCInfo(lcIntegrations).noquote() << "Docs did not give the document; reading it through Drive:"
                                         << error.description();
        readAsDocument = false;
    } catch (...) {
        // Not a Google Docs document, or Docs could not be reached: the
        // file's own content is read through Drive below.
        qCInfo(lcIntegrations).noquote() << "Docs did not give the document; reading it through Drive:"
                                         << failureText();
        readAsDocument = false;
    }
    if (readAsDocument) {
        // Result is the title, a blank line, then the content of every text run in body order,
        // trimmed at both ends.
        QString text = JsonRead::text(document, QStringLiteral("title")) + QStringLiteral("\n\n");
        const QJsonObject body = JsonRead::object(document, QStringLiteral("body"));
        for (const QJsonValue &element : JsonRead::array(body, QStringLiteral("content"))) {
            const QJsonObject paragraph = JsonRead::object(element.toObject(), QStringLiteral("paragraph"));
            for (const QJsonValue &part : JsonRead::array(paragraph, QStringLiteral("elements"))) {
                const QJsonObject run = JsonRead::object(part.toObject(), QStringLiteral("textRun"));
                text += JsonRead::text(run, QStringLiteral("content"));
            }
        }
        co_return text.trimmed();
    }

    // Uses send rather than get because the file body is not JSON; the raw bytes and the
    // Content-Type header go to downloadedText.
    const HttpAnswer answer = co_await send(
        QByteArrayLiteral("GET"),
        address(Endpoints::Service::Google, QStringLiteral("/drive/v3/files/") + *segment, QStringLiteral("alt=media")),
        std::nullopt);
    co_return downloadedText(answer.body, answer.header("Content-Type").value_or(QByteArray()));
}
