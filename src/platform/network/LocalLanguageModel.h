#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// A failed generation: the model's server answered, but not with a reply.
class LocalLanguageModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The language model that runs on this computer: a chat-completions endpoint
// of an OpenAI-compatible server that the user runs locally, named by
// TARNEL_LOCAL_MODEL_URL (e.g. http://127.0.0.1:8080/v1/chat/completions),
// with the model name from TARNEL_LOCAL_MODEL (left out of the request when
// unset). Only a loopback address counts: dictated text never leaves the
// computer through this path. There is no model when the variable is unset,
// names another host, or nothing listens there.
class LocalLanguageModel
{
public:
    static constexpr const char *urlVariable = "TARNEL_LOCAL_MODEL_URL";
    static constexpr const char *modelVariable = "TARNEL_LOCAL_MODEL";

    // A generation may take long on a small computer, but a server that stops
    // answering must not hold a dictation forever.
    static constexpr std::chrono::milliseconds requestTimeout{120000};

    // Requests go through `network`, which outlives them.
    explicit LocalLanguageModel(QNetworkAccessManager &network, std::chrono::milliseconds timeout = requestTimeout);

    // The configured endpoint when it is a usable loopback http(s) URL.
    static std::optional<QUrl> endpoint();

    // One request: `instructions` as the system message, `prompt` as the
    // user message, default generation options. Gives the reply's text as
    // it comes, or nothing when there is no model (not configured, or the
    // connection is refused). Throws LocalLanguageModelError when the server
    // fails the request, times out or answers with something other than a
    // chat reply.
    QCoro::Task<std::optional<QString>> respond(QString instructions, QString prompt) const;

private:
    QNetworkAccessManager &m_network;
    std::chrono::milliseconds m_timeout;
};
