#include "integrations/page/AppPermissions.h"

#include "tools/CalendarFolderAPI.h"
#include "integrations/page/ConsentDialog.h"
#include "tools/ContactSearchTool.h"
#include "dictation/MicrophoneManager.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/Permissions.h"
#include "core/UserDefaults.h"

std::unique_ptr<Permissions> makeAppPermissions(UserDefaults &settings, MicrophoneManager &microphones,
                                                Launcher &launcher)
{
    // The folders the tools work in, as the user's settings give them now.
    auto dialog = std::make_unique<ConsentDialog>([&settings](Permissions::Consent consent) {
        if (consent == Permissions::Consent::Calendar)
            return CalendarFolderAPI::storeSettings(settings).rootPath;
        return ContactsAccess(settings).folder();
    });
    DesktopPermissions::Parts parts;
    parts.readStatus = [&settings](const char *key) { return int(settings.integerValue(QString::fromLatin1(key))); };
    parts.writeStatus = [&settings](const char *key, int status) {
        settings.setValue(QString::fromLatin1(key), status);
    };
    // The dictation's own list of inputs, which follows devices coming and
    // going.
    parts.hasAudioInput = [&microphones] { return !microphones.availableDevices().isEmpty(); };
    parts.prompt = dialog.get();
    parts.launcher = &launcher;
    auto permissions = std::make_unique<DesktopPermissions>(std::move(parts));
    // A child: the dialog goes after the consent layer that asks through it.
    dialog.release()->setParent(permissions.get());
    // The list comes from the audio server after it is made, and follows
    // devices plugged in and out.
    QObject::connect(&microphones, &MicrophoneManager::availableDevicesChanged, permissions.get(),
                     &Permissions::microphoneChanged);
    return permissions;
}
