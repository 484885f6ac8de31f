#include "integrations/page/AppPermissions.h"

#include "tools/CalendarFolderAPI.h"
#include "integrations/page/ConsentDialog.h"
#include "tools/ContactSearchTool.h"
#include "dictation/MicrophoneManager.h"
#include "platform/desktop/Permissions.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>

#include <memory>

namespace {

// Owns the application's consent layer, so it goes with the application
// object like the other shared objects.
class AppPermissionsHolder : public QObject
{
public:
    explicit AppPermissionsHolder(QObject *parent)
        : QObject(parent)
        , dialog(&AppPermissionsHolder::folderOf, this)
        , permissions(parts(&dialog))
    {
    }

    ConsentDialog dialog;
    DesktopPermissions permissions;

private:
    // The folders the tools work in, as the user's settings give them now.
    static QString folderOf(Permissions::Consent consent)
    {
        UserDefaults &defaults = UserDefaults::shared();
        if (consent == Permissions::Consent::Calendar)
            return CalendarFolderAPI::storeSettings(defaults).rootPath;
        return ContactsAccess(defaults).folder();
    }

    static DesktopPermissions::Parts parts(ConsentPrompt *prompt)
    {
        DesktopPermissions::Parts parts;
        parts.readStatus = [](const char *key) {
            return int(UserDefaults::shared().integerValue(QString::fromLatin1(key)));
        };
        parts.writeStatus = [](const char *key, int status) {
            UserDefaults::shared().setValue(QString::fromLatin1(key), status);
        };
        // The dictation's own list of inputs, which follows devices coming
        // and going.
        parts.hasAudioInput = [] { return !MicrophoneManager::shared().availableDevices().isEmpty(); };
        parts.prompt = prompt;
        return parts;
    }
};

} // namespace

Permissions &appPermissions()
{
    static AppPermissionsHolder *holder = new AppPermissionsHolder(QCoreApplication::instance());
    return holder->permissions;
}
