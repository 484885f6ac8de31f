#include "TextLookup.h"

#include "Localization.h"

TextLookup::TextLookup(QObject *parent)
    : QObject(parent)
{
}

QString TextLookup::l(const QString &key) const
{
    return L(key);
}
