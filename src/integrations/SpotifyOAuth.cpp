#include "SpotifyOAuth.h"

SpotifyOAuth &SpotifyOAuth::shared()
{
    static SpotifyOAuth instance;
    return instance;
}

void SpotifyOAuth::handleCallback(const QUrl &url)
{
    handleCodeCallback(url);
}
