#include "settings/ShortcutSettings.h"

#include "core/ShortcutText.h"
#include "core/UserDefaults.h"

ShortcutSettings::ShortcutSettings(UserDefaults &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    connect(&m_settings, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key.startsWith(ShortcutText::kDefaultsPrefix))
            emit changed(key.mid(ShortcutText::kDefaultsPrefix.size()));
    });
}
