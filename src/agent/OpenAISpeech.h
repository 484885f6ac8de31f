#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class UserDefaults;

// The request to OpenAI's speech endpoint that gives the agent its voice:
// the model, voice, speed and voice instructions read from the settings at
// each request, and the MP3 audio of a successful answer.
namespace OpenAISpeech {

inline constexpr std::chrono::milliseconds kRequestTimeout{15000};
inline constexpr const char *kPath = "/v1/audio/speech";
inline constexpr const char *kDefaultModel = "gpt-4o-mini-tts";
inline constexpr const char *kDefaultVoice = "nova";
// Asked for when the stored voice is not one the model offers.
inline constexpr const char *kFallbackVoice = "cedar";

// How the voice should sound, sent with the one model that takes it.
inline const QString kDefaultInstructions = QStringLiteral(
    "Voix naturelle et decontractee. Rythme varie, pas monotone. Plus rapide sur les reponses courtes, "
    "plus posee sur les explications. Intonation montante sur les questions.");

// "openai_tts_model", else the default model.
QString model(const UserDefaults &settings);
// The voices `model` offers.
QStringList voicesFor(const QString &model);
// "openai_tts_voice" (else "nova") when the model offers it, else "cedar".
QString voice(const UserDefaults &settings);
// A stored speed above 0 with one decimal, else 1.0.
double speedFrom(double stored);
// "openai_tts_instructions" when it holds a text, else the default ones.
QString instructions(const UserDefaults &settings);

// The JSON body asking for `text` as MP3.
QJsonObject requestBody(const UserDefaults &settings, const QString &text);

// Sends the request for `text` through `network`. The caller owns the reply.
QNetworkReply *post(QNetworkAccessManager &network, const UserDefaults &settings, const QString &text,
                    const QString &apiKey, std::chrono::milliseconds timeout);

// The audio of a finished reply: its body when the status is 200.
std::optional<QByteArray> audioFrom(QNetworkReply &reply);

} // namespace OpenAISpeech
