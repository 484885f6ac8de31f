#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One person of an address book, as the contact search needs it.
struct Contact
{
    QString name; // FN, else the given and family names of N
    QStringList phones; // in the order of the card
    QStringList emails;
};

// Reads vCard files (versions 2.1, 3.0 and 4.0): one or several cards per
// file, folded lines, quoted-printable values with their soft line breaks,
// a CHARSET parameter, group prefixes ("item1.TEL") and the text escapes.
// Anything else on a card is skipped.
namespace VCard {

QList<Contact> parse(const QByteArray &contents);

} // namespace VCard
