#include "AppNotifications.h"

AppNotifications &AppNotifications::shared()
{
    static AppNotifications hub;
    return hub;
}
