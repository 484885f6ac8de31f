#pragma once

#include "OAuthState.h"

// The connection to the user's Spotify account. One shared instance, made on
// first use and kept until the app ends; main thread only.
class SpotifyOAuth : public OAuthState
{
    Q_OBJECT
public:
    static SpotifyOAuth &shared();

    // Takes the callback URL that the Spotify redirect page opened in the app.
    void handleCallback(const QUrl &url);

private:
    SpotifyOAuth() = default;
};
