#include "core/DesktopKeychain.h"

#include "core/ApplicationOwned.h"
#include "core/KeychainHelper.h"
#include "platform/desktop/LibsecretStore.h"

#include <tarnel/BuildConfig.h>

#include <QQmlContext>
#include <QQmlEngine>

KeychainHelper &desktopKeychain()
{
    return ApplicationOwned::instance<KeychainHelper>([] {
        return new KeychainHelper(std::make_shared<LibsecretStore>(QString::fromUtf8(BuildConfig::keychainService)));
    });
}

KeychainHelper &pageKeychain(const QObject *page)
{
    if (QQmlContext *context = qmlContext(page)) {
        const QVariant handed = context->contextProperty(QString::fromLatin1(kPageKeychainProperty));
        if (auto *keychain = static_cast<KeychainHelper *>(handed.value<void *>()))
            return *keychain;
    }
    return desktopKeychain();
}
