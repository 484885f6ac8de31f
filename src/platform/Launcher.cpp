#include "Launcher.h"

#include "DesktopEntry.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>

namespace {

class DesktopLauncher final : public Launcher
{
public:
    bool openUrl(const QUrl &url) override
    {
        return url.isValid() && QDesktopServices::openUrl(url);
    }

    bool openApplication(const QStringList &desktopIds) override
    {
        for (const QString &id : desktopIds) {
            const std::optional<DesktopEntry> entry = DesktopEntry::find(id);
            if (!entry || !entry->isLaunchable())
                continue;
            const QStringList command = entry->commandLine();
            const QString folder = entry->value(QStringLiteral("Path"));
            // The first installed one is the user's application of this kind:
            // when it cannot start, no other one stands in for it.
            return QProcess::startDetached(entry->program(), command.mid(1),
                                           QDir::isAbsolutePath(folder) ? folder : QString());
        }
        return false;
    }
};

} // namespace

Launcher &Launcher::system()
{
    static DesktopLauncher launcher;
    return launcher;
}
