#pragma once

#include "core/TarnelError.h"

#include <QString>

#include <optional>

// The failures of the three services' clients and connections. Each text is
// the one the integrations page, the diagnostics and the agent show; none
// ever carries a token.

// The Notion API client's failures.
class NotionError : public TarnelError
{
public:
    enum class Kind { RateLimited, ApiError, NoToken, Unauthorized, InvalidURL, InvalidResponse };

    static NotionError rateLimited(std::optional<QString> retryAfter);
    static NotionError apiError(int status, const QString &body);
    static NotionError noToken();
    static NotionError unauthorized();
    static NotionError invalidURL();
    static NotionError invalidResponse();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString body() const { return m_text; }
    std::optional<QString> retryAfter() const { return m_retryAfter; }
    QString description() const override;

private:
    explicit NotionError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_text;
    std::optional<QString> m_retryAfter;
};

// The failures of the Notion connection (authorisation and token renewal).
class NotionOAuthError : public TarnelError
{
public:
    enum class Kind { TokenExchangeFailed, InvalidURL, InvalidResponse };

    static NotionOAuthError tokenExchangeFailed(const QString &reason);
    static NotionOAuthError invalidURL();
    static NotionOAuthError invalidResponse();

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    QString description() const override;

private:
    explicit NotionOAuthError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_reason;
};

// The failures of the Spotify client and of the Spotify connection.
class SpotifyError : public TarnelError
{
public:
    enum class Kind { RateLimited, ApiError, NoToken, Unauthorized, InvalidURL, InvalidResponse };

    static SpotifyError rateLimited(std::optional<QString> retryAfter);
    static SpotifyError apiError(int status, const QString &body);
    static SpotifyError noToken();
    static SpotifyError unauthorized();
    static SpotifyError invalidURL();
    static SpotifyError invalidResponse();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString body() const { return m_body; }
    std::optional<QString> retryAfter() const { return m_retryAfter; }
    QString description() const override;

private:
    explicit SpotifyError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_body;
    std::optional<QString> m_retryAfter;
};

// The failures of the Google side: the connection and the Calendar, Gmail,
// Drive and Docs clients.
class GoogleError : public TarnelError
{
public:
    enum class Kind { ApiError, NoToken, InvalidURL, InvalidResponse, Unauthorized };

    static GoogleError apiError(int status, const QString &body);
    static GoogleError noToken();
    static GoogleError invalidURL();
    static GoogleError invalidResponse();
    static GoogleError unauthorized();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString body() const { return m_body; }
    QString description() const override;

private:
    explicit GoogleError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_body;
};
