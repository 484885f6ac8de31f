#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class KeychainHelper;
class NetworkAccess;
class UserDefaults;

// Turns one recording into text with OpenAI's transcription service, using
// the user's own API key. Keeps no state between calls: any number may run
// at once, each with its own request.
class CloudTranscription
{
public:
    // Gives the API key, or nothing when none is stored; may throw to say
    // why a stored key cannot be had. Without one, the key comes from the
    // keyring (keychainKey()).
    using KeyProvider = std::function<std::optional<QString>()>;

    static constexpr std::chrono::milliseconds requestTimeout{60000};
    // Anything smaller holds no speech worth sending (a WAV header and a few
    // samples at most).
    static constexpr qint64 minimumFileSize = 1000;
    static constexpr const char *path = "/v1/audio/transcriptions";
    static constexpr const char *model = "gpt-4o-transcribe";
    static constexpr const char *languageKey = "whisper_language";

    // The recording is sent from `network`'s upload thread; `network`
    // outlives the transcriptions. `keychain` holds the key when there is
    // no provider.
    explicit CloudTranscription(NetworkAccess &network, KeychainHelper &keychain, KeyProvider keyProvider = {},
                                std::chrono::milliseconds timeout = requestTimeout);

    // The transcript of the WAV file at `audioFile`; `language` is sent as
    // given when there is one. The caller keeps and deletes the file.
    // Throws CloudTranscriptionError (no key or a keyring that withholds it,
    // recording too short, a status
    // other than 200, a reply that is not a JSON object) or SystemError (the
    // file cannot be read, the transfer failed or timed out, the reply is not
    // JSON). An empty transcript is not an error.
    QCoro::Task<QString> transcribe(QString audioFile, std::optional<QString> language) const;

    // The language callers pass: the "whisper_language" stored in `settings`
    // unchanged, or nothing when it is absent or "auto".
    static std::optional<QString> languageSetting(const UserDefaults &settings);

    // The multipart/form-data body of one upload is the head, the WAV file's
    // bytes and the tail.
    static QByteArray multipartHead(const QByteArray &boundary);
    static QByteArray multipartTail(const QByteArray &boundary, const std::optional<QString> &language);

    // The user's key, from `keychain`'s item OpenAIClient::kKeyAccount; nothing when
    // there is none. Throws CloudTranscriptionError (KeyringLocked,
    // KeyringUnavailable) when the keyring does not hand it out, or does
    // not answer within a few seconds. The caller's thread keeps serving its
    // events while the keyring is asked.
    static QCoro::Task<std::optional<QString>> keychainKey(KeychainHelper &keychain);

private:
    NetworkAccess *m_network;
    KeychainHelper *m_keychain;
    KeyProvider m_keyProvider;
    std::chrono::milliseconds m_timeout;
};
