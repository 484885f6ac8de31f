/*
 * Sends the two OpenAI probes built by OpenAIClient::httpRequest through sendHttp and reduces each
 * answer to what its caller needs. checkModels copies the status and the transport outcome into a
 * ModelsResult and logs one line; speechWorks folds its answer into a single flag.
 * serviceErrorText and keyFromField are text helpers for the key pages.
 */
#include "integrations/diagnostics/OpenAIKeyChecker.h"

#include "integrations/IntegrationsLog.h"
#include "core/Localization.h"
#include "core/OpenAIClient.h"

#include <QJsonDocument>
#include <QJsonObject>

QCoro::Task<OpenAIKeyChecker::ModelsResult>
OpenAIKeyChecker::checkModels(QNetworkAccessManager &network, QString key, std::chrono::milliseconds timeout)
{
    HttpRequest request = OpenAIClient::httpRequest(QByteArrayLiteral("GET"), QStringLiteral("/v1/models"), key, timeout);
    const HttpAnswer answer = co_await sendHttp(network, std::move(request));

    // Each field is copied on its own so the caller can tell a transport failure or a time-out
    // apart from an HTTP answer that refused the key.
    ModelsResult result;
    result.status = answer.status;
    result.failedInTransport = answer.failedInTransport();
    result.timedOut = answer.timedOut;
    result.transportMessage = answer.transportMessage;
    // The log line carries only the transport message or the status, not the key.
    if (result.failedInTransport)
        qCInfo(lcIntegrations) << "OpenAI key check failed:" << answer.transportMessage;
    else
        qCInfo(lcIntegrations) << "OpenAI key check answered" << answer.status;
    co_return result;
}

QCoro::Task<bool> OpenAIKeyChecker::speechWorks(QNetworkAccessManager &network, QString key,
                                                std::chrono::milliseconds timeout)
{
    HttpRequest request =
        OpenAIClient::httpRequest(QByteArrayLiteral("POST"), QStringLiteral("/v1/audio/speech"), key, timeout);
    // The body is JSON, so its type is declared on top of the headers httpRequest already set.
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    QJsonObject body;
    body.insert(QStringLiteral("model"), QStringLiteral("gpt-4o-mini-tts"));
    body.insert(QStringLiteral("input"), QStringLiteral("ok"));
    body.insert(QStringLiteral("voice"), QStringLiteral("nova"));
    body.insert(QStringLiteral("response_format"), QStringLiteral("opus"));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpAnswer answer = co_await sendHttp(network, std::move(request));
    // A transport failure and any status other than 200 (a 401 or a 429 alike) all give false, so
    // the caller cannot tell them apart.
    co_return !answer.failedInTransport() && answer.status == 200;
}

QString OpenAIKeyChecker::serviceErrorText(int status)
{
    // A 429 gets its own localized text; any other status is put into the generic message through
    // arg().
    if (status == 429)
        return L(QStringLiteral("diag_api_quota"));
    return L(QStringLiteral("openai_key_service_error")).arg(status);
}

QString OpenAIKeyChecker::keyFromField(const QString &text)
{
    return text.trimmed();
}
