#include "GoogleOAuth.h"

GoogleOAuth &GoogleOAuth::shared()
{
    static GoogleOAuth instance;
    return instance;
}

void GoogleOAuth::handleCallback(const QUrl &url)
{
    handleCodeCallback(url);
}
