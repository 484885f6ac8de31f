/*
 * Sends one WAV recording as a multipart/form-data POST and returns the "text" field of the JSON
 * reply. transcribe() first gets the API key, from the provider when one is set and otherwise from
 * the keyring through keychainKey(). It then builds the body from multipartHead(), the file's
 * bytes and multipartTail(), and posts it from the network's upload thread. Each failure along the
 * way becomes a CloudTranscriptionError or a SystemError; the static helpers keep no state.
 */
#include "dictation/CloudTranscription.h"

#include "platform/network/NetworkAccess.h"

#include "dictation/CloudTranscriptionError.h"
#include "core/OpenAIClient.h"
#include "dictation/SystemError.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <cstring>
#include <memory>

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// Writes one text part: a delimiter line, its disposition header, a blank line and the value, with
// each line ending in CRLF as multipart bodies require.
void appendField(QByteArray &body, const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf;
    body += value + crlf;
}

} // namespace

CloudTranscription::CloudTranscription(NetworkAccess &network, KeychainHelper &keychain, KeyProvider keyProvider,
                                       std::chrono::milliseconds timeout)
    : m_network(&network)
    , m_keychain(&keychain)
    , m_keyProvider(std::move(keyProvider))
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> CloudTranscription::keychainKey(KeychainHelper &keychain)
{
    QCoro::Task<KeychainHelper::Lookup> looking = OpenAIClient::lookupKey(keychain);
    KeychainHelper::Lookup found = co_await std::move(looking);
    // Only Found and NotFound end the lookup. Every other status leaves the switch for the throw
    // below, so a keyring that withholds the key is reported instead of being taken for a missing
    // key.
    switch (found.status) {
    case SecretStore::ReadStatus::Found:
        co_return std::move(found.value);
    case SecretStore::ReadStatus::NotFound:
        co_return std::nullopt;
    case SecretStore::ReadStatus::Locked:
    case SecretStore::ReadStatus::Unavailable:
    case SecretStore::ReadStatus::Refused:
        break;
    }
    throw CloudTranscriptionError::keyringFailure(found.status);
}

std::optional<QString> CloudTranscription::languageSetting(const UserDefaults &settings)
{
    const std::optional<QString> stored = settings.stringValue(QString::fromLatin1(languageKey));
    // An absent value and "auto" both yield nothing, so multipartTail() then adds no language
    // field.
    if (!stored || *stored == QLatin1String("auto"))
        return std::nullopt;
    return stored;
}

QByteArray CloudTranscription::multipartHead(const QByteArray &boundary)
{
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"" + crlf
        + "Content-Type: audio/wav" + crlf + crlf;
}

QByteArray CloudTranscription::multipartTail(const QByteArray &boundary, const std::optional<QString> &language)
{
    // The leading CRLF ends the file part whose bytes come just before the tail; the final
    // delimiter is the boundary followed by "--".
    QByteArray tail = crlf;
    appendField(tail, boundary, "model", model);
    appendField(tail, boundary, "response_format", "json");
    if (language)
        appendField(tail, boundary, "language", language->toUtf8());
    tail += "--" + boundary + "--" + crlf;
    return tail;
}

QCoro::Task<QString> CloudTranscription::transcribe(QString audioFile, std::optional<QString> language) const
{
    // Everything taken from this object is read before the first wait, so
    // the caller need not keep it alive while the upload runs.
    const int timeoutMs = int(m_timeout.count());
    NetworkAccess &network = *m_network;
    std::optional<QString> key;
    // The provider is called synchronously and may throw; an empty key is refused just like a
    // missing one.
    if (m_keyProvider) {
        key = m_keyProvider();
    } else {
        QCoro::Task<std::optional<QString>> reading = keychainKey(*m_keychain);
        key = co_await std::move(reading);
    }
    if (!key || key->isEmpty())
        throw CloudTranscriptionError::missingKey();

    // A fresh upper-case UUID without braces serves as the boundary for this request alone.
    const QByteArray boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QNetworkRequest request =
        OpenAIClient::request(QString::fromLatin1(path), *key, std::chrono::milliseconds(timeoutMs));
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);

    // The recording is read straight into its place in the body: a long one
    // is several megabytes, and each further copy of it would hold up the
    // text the user is waiting for.
    QFile file(audioFile);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemError(SystemError::Kind::File, file.errorString());
    const QByteArray head = multipartHead(boundary);
    const QByteArray tail = multipartTail(boundary, language);
    const qint64 fileSize = file.size();
    // The buffer is sized for the whole file, and the tail is placed right after the bytes
    // actually read. For example, a head of 150 bytes, a 5000-byte file and a 300-byte tail
    // allocate 5450 bytes; a read of 4800 puts the tail at 4950 and truncates the body to 5250.
    QByteArray body(head.size() + fileSize + tail.size(), Qt::Uninitialized);
    std::memcpy(body.data(), head.constData(), size_t(head.size()));
    const qint64 audioSize = file.read(body.data() + head.size(), fileSize);
    if (audioSize < 0 || file.error() != QFileDevice::NoError)
        throw SystemError(SystemError::Kind::File, file.errorString());
    file.close();
    // The size check runs on the bytes read, after the file is closed, so a 999-byte recording is
    // refused before anything is sent.
    if (audioSize < minimumFileSize)
        throw CloudTranscriptionError::emptyRecording();
    std::memcpy(body.data() + head.size() + audioSize, tail.constData(), size_t(tail.size()));
    body.truncate(head.size() + audioSize + tail.size());

    // Sent from the upload thread: the main thread stays free to draw, and
    // Qt's HTTP thread is not kept waiting on it for each piece of the body.
    QCoro::Task<NetworkResult> sending = network.postFromUploadThread(std::move(request), std::move(body));
    const NetworkResult reply = co_await std::move(sending);

    const QVariant &status = reply.status;
    // The order of checks decides the error. A status other than 200 wins even when the transfer
    // also reports an error; a transport error without a status becomes a SystemError; no status
    // and no error give "HTTP 0".
    if (status.isValid() && status.toInt() != 200)
        throw CloudTranscriptionError::requestFailed(QStringLiteral("Transcription HTTP %1").arg(status.toInt()));
    if (reply.error != QNetworkReply::NoError)
        throw SystemError(SystemError::Kind::Network, reply.errorString);
    if (!status.isValid())
        throw CloudTranscriptionError::requestFailed(QStringLiteral("Transcription HTTP 0"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw SystemError(SystemError::Kind::Json, parseError.errorString());
    if (!document.isObject())
        throw CloudTranscriptionError::invalidResponse();
    // A missing or non-string "text" field yields an empty string, which the caller receives as an
    // empty transcript.
    co_return document.object().value(QStringLiteral("text")).toString();
}
