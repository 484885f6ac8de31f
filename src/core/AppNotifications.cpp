#include "core/AppNotifications.h"

#include "core/ApplicationOwned.h"

#include <QCoreApplication>

AppNotifications &AppNotifications::shared()
{
    return ApplicationOwned::instance<AppNotifications>([] {
        auto *hub = new AppNotifications;
        // Its signals are observed on the main thread, whichever thread asked first.
        if (QCoreApplication *application = QCoreApplication::instance())
            hub->moveToThread(application->thread());
        return hub;
    });
}
