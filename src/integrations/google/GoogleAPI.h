#pragma once

#include "core/Endpoints.h"
#include "platform/network/HttpRequest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class GoogleOAuth;
class QNetworkAccessManager;

// The client of Google's Calendar, Gmail, Drive and Docs APIs for the voice
// agent. Each operation turns Google's answer into a short text for the
// model, or throws GoogleError (SystemError for the network or a body that is
// not JSON). The access token is read from the keyring at every request, so
// a renewal is seen by the next one. A value: copies are interchangeable and
// hold only their settings, the connection and the network access, which
// outlive them.
//
// Identifiers that the model hands in (events, messages, files) become one
// path segment each; one that could reach another path (empty, "/", "?",
// "#", a dot segment) is refused with GoogleError::invalidURL before anything
// is sent.
class GoogleAPI
{
public:
    static constexpr std::chrono::milliseconds requestTimeout{15000};
    // How much of a downloaded Drive file's text reaches the model.
    static constexpr qsizetype downloadTextLimit = 8 * 1024;

    struct Options
    {
        std::chrono::milliseconds timeout = requestTimeout;
        // "Now", in any zone; the system clock when empty.
        std::function<QDateTime()> clock;
    };

    // `oauth` renews the token (updateEvent() and the tools); requests go
    // out on `network`.
    GoogleAPI(GoogleOAuth &oauth, QNetworkAccessManager &network);
    GoogleAPI(GoogleOAuth &oauth, QNetworkAccessManager &network, Options options);

    // The connection that renews this client's token.
    GoogleOAuth &oauth() const;

    // Request layer. An invalid or empty `url` throws invalidURL (after the
    // token was found). GET, POST and PATCH give the answer's object: an empty
    // body or JSON of another kind is the empty object.
    QCoro::Task<QJsonObject> get(QUrl url) const;
    QCoro::Task<QJsonObject> post(QUrl url, QJsonObject body) const;
    QCoro::Task<QJsonObject> patch(QUrl url, QJsonObject body) const;
    QCoro::Task<> deleteRequest(QUrl url) const;
    // Throws for an answer that is not a success.
    static void checkResponse(const HttpAnswer &answer);

    // Addresses. `encodedQuery` is appended as it is, so its values must
    // already be encoded (encodeQueryValue()). A refused identifier gives an
    // empty URL, which the request layer refuses.
    static QUrl address(Endpoints::Service host, const QString &path, const QString &encodedQuery = QString());
    static QUrl eventAddress(const QString &eventId);
    // The identifier as one encoded path segment; nothing when it is empty
    // or would leave its segment.
    static std::optional<QString> pathSegment(const QString &identifier);
    // Every character but letters, digits and "-._~" percent-encoded, so a
    // value can never start another parameter.
    static QString encodeQueryValue(const QString &value);

    // Calendar.
    QCoro::Task<QString> listEvents(std::optional<QString> timeMin, std::optional<QString> timeMax,
                                    qint64 maxResults) const;
    QCoro::Task<QString> createEvent(QString summary, QString start, QString end, std::optional<QString> description,
                                     std::optional<QString> location, std::optional<QStringList> attendees) const;
    // One PATCH, no renewal.
    QCoro::Task<QString> patchEvent(QString eventId, QJsonObject fields) const;
    // patchEvent() with one token renewal and one repeat on "unauthorized".
    QCoro::Task<QString> updateEvent(QString eventId, QJsonObject fields) const;

    static QString formatEventLine(int index, const QJsonObject &event);
    // An internet date-time as a short French date in the system zone
    // ("sam. 1 mars 10:00"); any other text unchanged.
    static QString formatEventDate(const QString &text);
    // Date-times with an offset, then zone-less local forms in the system
    // zone; a bare date is local midnight. Nothing for any other text.
    static std::optional<QDateTime> parseDate(const std::optional<QString> &text);
    // The system zone's offset from UTC now, as "+02:00" or "-05:00".
    QString localUTCOffset() const;
    // The system zone's offset in force at a zone-less local date-time
    // (winter and summer differ); the offset of now when the text is not
    // such a date.
    QString offsetAt(const QString &localDateTime) const;
    static bool hasTimeZone(const QString &text);

    // Gmail.
    QCoro::Task<QString> listMessages(QString query, qint64 maxResults) const;
    QCoro::Task<QString> readMessage(QString messageId) const;
    QCoro::Task<QString> createDraft(QString to, QString subject, QString body, std::optional<QString> cc) const;
    // The draft's RFC 5322 message: header values on one line each (line
    // breaks removed), the subject RFC 2047-encoded when it is not ASCII.
    static QByteArray draftMessage(const QString &to, const QString &subject, const QString &body,
                                   const std::optional<QString> &cc);
    // An unstructured header value as encoded words when it holds anything
    // but printable ASCII; unchanged otherwise.
    static QByteArray encodeHeaderWords(const QString &value);

    // Drive and Docs.
    QCoro::Task<QString> searchFiles(QString query, std::optional<QString> fileType, qint64 maxResults) const;
    QCoro::Task<QString> recentFiles(qint64 maxResults) const;
    QCoro::Task<QString> readDocument(QString fileId) const;
    // The file-type words the Drive search understands, with their types.
    static std::optional<QString> driveMimeType(const QString &fileType);
    // A Drive query's text value: backslashes and apostrophes escaped.
    static QString driveQueryValue(const QString &text);
    static QString formatFileLine(int index, const QJsonObject &file);
    static QString formatRecentFileLine(int index, const QJsonObject &file);
    // What the model reads of a downloaded file: its text (cut at
    // downloadTextLimit with a note), or a note naming its type.
    static QString downloadedText(const QByteArray &content, const QByteArray &contentType);

private:
    QCoro::Task<HttpAnswer> send(QByteArray method, QUrl url, std::optional<QJsonObject> body) const;
    QDateTime now() const;

    GoogleOAuth *m_oauth;
    QNetworkAccessManager *m_network;
    Options m_options;
};
