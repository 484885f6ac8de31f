#pragma once

#include "OAuthState.h"

// The connection to the user's Google account. One shared instance, made on
// first use and kept until the app ends; main thread only.
class GoogleOAuth : public OAuthState
{
    Q_OBJECT
public:
    static GoogleOAuth &shared();

    // Takes the callback URL that the Google redirect page opened in the app.
    void handleCallback(const QUrl &url);

private:
    GoogleOAuth() = default;
};
