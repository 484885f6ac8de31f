#pragma once

class KeychainHelper;
class QObject;

// The desktop keyring's keychain for the objects still made without the
// application's context: the pages the QML engine makes itself and the
// services' shared connections. Made at its first use, owned by the
// application object, and gone with those objects' last maker.
KeychainHelper &desktopKeychain();

// The name under which a window's maker hands the keychain to the pages its
// QML makes (a context property holding a KeychainHelper *).
inline constexpr const char kPageKeychainProperty[] = "tarnelKeychain";

// The keychain handed to the QML context `page` lives in, else
// desktopKeychain(). Asked once the page is made, not in its constructor:
// the engine sets the context afterwards.
KeychainHelper &pageKeychain(const QObject *page);
