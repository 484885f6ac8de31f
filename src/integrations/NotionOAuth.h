#pragma once

#include "OAuthState.h"

// The connection to the user's Notion workspace. One shared instance, made on
// first use and kept until the app ends; main thread only.
class NotionOAuth : public OAuthState
{
    Q_OBJECT
public:
    static NotionOAuth &shared();

    // Takes the callback URL that the Notion redirect page opened in the app.
    void handleCallback(const QUrl &url);

private:
    NotionOAuth() = default;
};
