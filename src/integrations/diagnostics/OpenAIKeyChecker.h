#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;

// Tests the user's OpenAI key: the key pages ask the models list whether the
// key is good; the diagnostics also try the speech endpoint. Only the status
// of each answer is read.
class OpenAIKeyChecker
{
public:
    static constexpr std::chrono::milliseconds keyPageTimeout{10000};
    static constexpr std::chrono::milliseconds diagnosticsTimeout{5000};

    struct ModelsResult
    {
        int status = 0; // 0 when no HTTP answer came
        bool failedInTransport = false;
        bool timedOut = false;
        QString transportMessage;

        // Only a 200 means the key is good.
        bool keyIsValid() const { return status == 200; }
    };

    // GET "/v1/models" with the key as a bearer token and no other header,
    // sent once. The key pages pass the field's text trimmed
    // (keyFromField()), the diagnostics the stored key as it is. Sent on
    // `network`, as is the speech request below.
    static QCoro::Task<ModelsResult> checkModels(QNetworkAccessManager &network, QString key,
                                                 std::chrono::milliseconds timeout);

    // POSTs a two-letter text to "/v1/audio/speech"; true only for a 200.
    static QCoro::Task<bool> speechWorks(QNetworkAccessManager &network, QString key,
                                         std::chrono::milliseconds timeout = diagnosticsTimeout);

    // What the user is told of an answer other than 200 and 401, which
    // says nothing about the key: the quota for a 429, the status otherwise.
    static QString serviceErrorText(int status);

    // The key as the key pages send it: without white space or line breaks
    // at either end.
    static QString keyFromField(const QString &text);
};
