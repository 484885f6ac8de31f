/*
 * Builds the error values reported by the Notion, Notion connection, Spotify and Google code, and
 * turns each into the text users and the agent see. Each class is made only through its static
 * makers, which set the kind and the fields that kind uses. description() then switches on the
 * kind. The API-error kinds share statusText, so every service shortens the echoed body the same
 * way. A retry time is kept as text and shown exactly as given.
 */
#include "integrations/common/ServiceErrors.h"

#include "integrations/common/ServiceAnswer.h"

namespace {

// "<prefix><status>: <start of the body>", the body cut where every service
// cuts it.
QString statusText(const QString &prefix, int status, const QString &body)
{
    // Example: prefix "Spotify erreur ", status 404 and a long body give "Spotify erreur 404: "
    // followed by the body's start, as ServiceAnswer::firstCharacters cuts it to errorBodyLength.
    return prefix + QString::number(status) + QStringLiteral(": ")
        + ServiceAnswer::firstCharacters(body, ServiceAnswer::errorBodyLength);
}

} // namespace

NotionError NotionError::rateLimited(std::optional<QString> retryAfter)
{
    // Fields the kind does not use keep their defaults: status 0, empty body and no retry time.
    NotionError error(Kind::RateLimited);
    error.m_retryAfter = std::move(retryAfter);
    return error;
}

NotionError NotionError::apiError(int status, const QString &body)
{
    NotionError error(Kind::ApiError);
    error.m_status = status;
    error.m_text = body;
    return error;
}

// Kinds without data carry nothing but the kind.
NotionError NotionError::noToken() { return NotionError(Kind::NoToken); }
NotionError NotionError::unauthorized() { return NotionError(Kind::Unauthorized); }
NotionError NotionError::invalidURL() { return NotionError(Kind::InvalidURL); }
NotionError NotionError::invalidResponse() { return NotionError(Kind::InvalidResponse); }

QString NotionError::description() const
{
    // A new Kind needs a case here, or control falls through to Q_UNREACHABLE.
    switch (m_kind) {
    case Kind::RateLimited:
        // With retryAfter "30" this reads "Rate limited (30s)"; without one it reads just "Rate
        // limited".
        return QStringLiteral("Rate limited")
            + (m_retryAfter ? QStringLiteral(" (") + *m_retryAfter + QStringLiteral("s)") : QString());
    case Kind::ApiError:
        // m_text holds the whole body, but only its start reaches the text.
        return statusText(QStringLiteral("Notion "), m_status, m_text);
    case Kind::NoToken:
        // Said as what it is: "no results" would make the agent tell the
        // user that their workspace is empty.
        return QStringLiteral("Notion non connecte.");
    case Kind::Unauthorized:
        return QStringLiteral("Token Notion invalide ou permissions insuffisantes sur cette page");
    case Kind::InvalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response");
    }
    // Reached only for a value outside the enum.
    Q_UNREACHABLE();
}

NotionOAuthError NotionOAuthError::tokenExchangeFailed(const QString &reason)
{
    NotionOAuthError error(Kind::TokenExchangeFailed);
    error.m_reason = reason;
    return error;
}

NotionOAuthError NotionOAuthError::invalidURL() { return NotionOAuthError(Kind::InvalidURL); }
NotionOAuthError NotionOAuthError::invalidResponse() { return NotionOAuthError(Kind::InvalidResponse); }

QString NotionOAuthError::description() const
{
    switch (m_kind) {
    case Kind::TokenExchangeFailed:
        // The reason is appended as given, so the caller decides how much of the server's answer
        // it carries.
        return QStringLiteral("Echange token echoue: ") + m_reason;
    case Kind::InvalidURL:
        return QStringLiteral("URL OAuth invalide");
    case Kind::InvalidResponse:
        return QStringLiteral("Reponse invalide de Notion");
    }
    Q_UNREACHABLE();
}

SpotifyError SpotifyError::rateLimited(std::optional<QString> retryAfter)
{
    SpotifyError error(Kind::RateLimited);
    error.m_retryAfter = std::move(retryAfter);
    return error;
}

SpotifyError SpotifyError::apiError(int status, const QString &body)
{
    SpotifyError error(Kind::ApiError);
    error.m_status = status;
    error.m_body = body;
    return error;
}

SpotifyError SpotifyError::noToken() { return SpotifyError(Kind::NoToken); }
SpotifyError SpotifyError::unauthorized() { return SpotifyError(Kind::Unauthorized); }
SpotifyError SpotifyError::invalidURL() { return SpotifyError(Kind::InvalidURL); }
SpotifyError SpotifyError::invalidResponse() { return SpotifyError(Kind::InvalidResponse); }

QString SpotifyError::description() const
{
    switch (m_kind) {
    case Kind::RateLimited:
        // Example: a retry time of "30" gives "Spotify rate limit. Retry: 30s"; without one the
        // text ends after the full stop.
        return QStringLiteral("Spotify rate limit.")
            + (m_retryAfter ? QStringLiteral(" Retry: ") + *m_retryAfter + QStringLiteral("s") : QString());
    case Kind::ApiError:
        // The same format as Notion's, with a different prefix.
        return statusText(QStringLiteral("Spotify erreur "), m_status, m_body);
    case Kind::NoToken:
        return QStringLiteral("Spotify non connecte.");
    case Kind::Unauthorized:
        return QStringLiteral("Token Spotify expire.");
    case Kind::InvalidURL:
        return QStringLiteral("URL invalide");
    case Kind::InvalidResponse:
        return QStringLiteral("Reponse invalide");
    }
    Q_UNREACHABLE();
}

// GoogleError has no rate-limit kind and no retry time, so a failing status reaches it only as a
// status and a body.
GoogleError GoogleError::apiError(int status, const QString &body)
{
    GoogleError error(Kind::ApiError);
    error.m_status = status;
    error.m_body = body;
    return error;
}

GoogleError GoogleError::noToken() { return GoogleError(Kind::NoToken); }
GoogleError GoogleError::invalidURL() { return GoogleError(Kind::InvalidURL); }
GoogleError GoogleError::invalidResponse() { return GoogleError(Kind::InvalidResponse); }
GoogleError GoogleError::unauthorized() { return GoogleError(Kind::Unauthorized); }

QString GoogleError::description() const
{
    switch (m_kind) {
    case Kind::ApiError:
        // Example: status 403 gives "Google erreur 403: " followed by the start of the body.
        return statusText(QStringLiteral("Google erreur "), m_status, m_body);
    case Kind::NoToken:
        return QStringLiteral("Google non connecte.");
    case Kind::InvalidURL:
        return QStringLiteral("URL invalide");
    case Kind::InvalidResponse:
        return QStringLiteral("Reponse invalide");
    case Kind::Unauthorized:
        return QStringLiteral("Token Google expire.");
    }
    Q_UNREACHABLE();
}
