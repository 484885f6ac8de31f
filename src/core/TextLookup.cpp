#include "core/TextLookup.h"

#include "core/Localization.h"
#include "core/TextLanguage.h"

TextLookup::TextLookup(QObject *parent)
    : QObject(parent)
{
    // A change made on another thread arrives queued, on this object's thread.
    connect(&TextLanguage::notifier(), &TextLanguage::languageChanged, this, &TextLookup::languageChanged);
}

QString TextLookup::language() const
{
    return Localization::languageInForce();
}

QString TextLookup::text(const QString &key, const QString &language) const
{
    return Localization::text(key, language);
}
