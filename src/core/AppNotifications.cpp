#include "core/AppNotifications.h"
