#include "GoogleOAuth.h"

#include "CallbackQuery.h"

GoogleOAuth &GoogleOAuth::shared()
{
    static GoogleOAuth instance;
    return instance;
}

void GoogleOAuth::handleCallback(const QUrl &url)
{
    // Once connected, a late or replayed callback must not replace the tokens.
    if (isConnected())
        return;
    // A refused consent comes back without a code and ends here too.
    const std::optional<QString> code = CallbackQuery(url).firstValue(QStringLiteral("code"));
    if (!code) {
        failCallback(missingCodeMessage());
        return;
    }
    startExchange(*code, url);
}
