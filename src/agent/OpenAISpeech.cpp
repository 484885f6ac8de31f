#include "agent/OpenAISpeech.h"

#include "core/OpenAIClient.h"
#include "core/UserDefaults.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {

QString storedText(const UserDefaults &settings, const char *key)
{
    return settings.stringValue(QString::fromLatin1(key)).value_or(QString());
}

} // namespace

QString OpenAISpeech::model(const UserDefaults &settings)
{
    const std::optional<QString> stored = settings.stringValue(QStringLiteral("openai_tts_model"));
    return stored ? *stored : QString::fromLatin1(kDefaultModel);
}

QStringList OpenAISpeech::voicesFor(const QString &model)
{
    if (model == QLatin1String("tts-1") || model == QLatin1String("tts-1-hd")) {
        return {QStringLiteral("alloy"), QStringLiteral("ash"),  QStringLiteral("coral"),
                QStringLiteral("echo"),  QStringLiteral("fable"), QStringLiteral("nova"),
                QStringLiteral("onyx"),  QStringLiteral("sage"), QStringLiteral("shimmer")};
    }
    return {QStringLiteral("alloy"), QStringLiteral("ash"),   QStringLiteral("ballad"),  QStringLiteral("coral"),
            QStringLiteral("echo"),  QStringLiteral("fable"), QStringLiteral("nova"),    QStringLiteral("onyx"),
            QStringLiteral("sage"),  QStringLiteral("shimmer"), QStringLiteral("verse"), QStringLiteral("marin"),
            QStringLiteral("cedar")};
}

QString OpenAISpeech::voice(const UserDefaults &settings)
{
    const std::optional<QString> stored = settings.stringValue(QStringLiteral("openai_tts_voice"));
    const QString requested = stored ? *stored : QString::fromLatin1(kDefaultVoice);
    return voicesFor(model(settings)).contains(requested) ? requested : QString::fromLatin1(kFallbackVoice);
}

double OpenAISpeech::speedFrom(double stored)
{
    if (!(stored > 0) || !std::isfinite(stored))
        return 1.0;
    // One decimal, as the text "%.1f" reads back.
    bool ok = false;
    const double rounded = QString::number(stored, 'f', 1).toDouble(&ok);
    return ok ? rounded : 1.0;
}

QString OpenAISpeech::instructions(const UserDefaults &settings)
{
    const QString stored = storedText(settings, "openai_tts_instructions");
    return stored.isEmpty() ? kDefaultInstructions : stored;
}

QJsonObject OpenAISpeech::requestBody(const UserDefaults &settings, const QString &text)
{
    const QString chosenModel = model(settings);
    QJsonObject body{
        {QStringLiteral("model"), chosenModel},
        {QStringLiteral("input"), text},
        {QStringLiteral("voice"), voice(settings)},
        {QStringLiteral("response_format"), QStringLiteral("mp3")},
        {QStringLiteral("speed"), speedFrom(settings.doubleValue(QStringLiteral("openai_tts_speed")))},
    };
    if (chosenModel == QLatin1String(kDefaultModel))
        body.insert(QStringLiteral("instructions"), instructions(settings));
    return body;
}

QNetworkReply *OpenAISpeech::post(QNetworkAccessManager &network, const UserDefaults &settings, const QString &text,
                                  const QString &apiKey, std::chrono::milliseconds timeout)
{
    QNetworkRequest request = OpenAIClient::request(QString::fromLatin1(kPath), apiKey, timeout);
    request.setRawHeader("Content-Type", "application/json");
    return network.post(request, QJsonDocument(requestBody(settings, text)).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> OpenAISpeech::audioFrom(QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply.error() != QNetworkReply::NoError || !status.isValid() || status.toInt() != 200)
        return std::nullopt;
    return reply.readAll();
}
