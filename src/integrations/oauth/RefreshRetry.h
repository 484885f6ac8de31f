#pragma once

#include "integrations/oauth/GoogleOAuth.h"
#include "core/KeychainHelper.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/common/ServiceErrors.h"
#include "integrations/oauth/SpotifyOAuth.h"

#include <QCoro/QCoroTask>

#include <functional>

// A service call that fails because its access token expired is repeated
// once after one renewal of the token. Only the service's "unauthorized"
// error starts a renewal; an error of the renewal or of the repeat escapes
// as it is, and there is never a second renewal for one call. The call reads
// the token afresh, so the repeat uses the renewed one.
template<typename Error, typename T>
QCoro::Task<T> renewOnceAndRetry(std::function<QCoro::Task<T>()> call, std::function<QCoro::Task<QString>()> renew)
{
    try {
        co_return co_await call();
    } catch (const Error &error) {
        if (error.kind() != Error::Kind::Unauthorized)
            throw;
    }
    co_await renew();
    co_return co_await call();
}

// Notion: internal integrations' tokens cannot be renewed; their expiry
// escapes as a new "unauthorized" without asking the token function.
template<typename T>
QCoro::Task<T> withNotionRenewal(std::function<QCoro::Task<T>()> call, NotionOAuth &oauth)
{
    QPointer<NotionOAuth> connection(&oauth);
    KeychainHelper *keychain = &oauth.keychain();
    return renewOnceAndRetry<NotionError, T>(std::move(call), [connection, keychain]() -> QCoro::Task<QString> {
        QCoro::Task<std::optional<QString>> reading = keychain->readAsync(QStringLiteral("notion_access_token"));
        const std::optional<QString> token = co_await std::move(reading);
        if (!connection || (token && isNotionInternalToken(*token)))
            throw NotionError::unauthorized();
        co_return co_await connection->refreshToken();
    });
}

template<typename T>
QCoro::Task<T> withSpotifyRenewal(std::function<QCoro::Task<T>()> call, SpotifyOAuth &oauth)
{
    QPointer<SpotifyOAuth> connection(&oauth);
    return renewOnceAndRetry<SpotifyError, T>(std::move(call), [connection]() -> QCoro::Task<QString> {
        if (!connection)
            throw SpotifyError::unauthorized();
        co_return co_await connection->refreshToken();
    });
}

template<typename T>
QCoro::Task<T> withGoogleRenewal(std::function<QCoro::Task<T>()> call, GoogleOAuth &oauth)
{
    QPointer<GoogleOAuth> connection(&oauth);
    return renewOnceAndRetry<GoogleError, T>(std::move(call), [connection]() -> QCoro::Task<QString> {
        if (!connection)
            throw GoogleError::unauthorized();
        co_return co_await connection->refreshToken();
    });
}
