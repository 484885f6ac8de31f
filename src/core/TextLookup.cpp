#include "core/TextLookup.h"

#include "core/Localization.h"
#include "core/UserDefaults.h"

TextLookup::TextLookup(QObject *parent)
    : QObject(parent)
{
    // A change made on another thread arrives queued, on this object's thread.
    connect(&UserDefaults::shared(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String("app_language"))
            emit languageChanged();
    });
}

QString TextLookup::language() const
{
    return Localization::languageInForce();
}

QString TextLookup::text(const QString &key, const QString &language) const
{
    return Localization::text(key, language);
}
