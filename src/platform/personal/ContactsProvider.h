#pragma once

#include "platform/personal/VCard.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The user's address book.
class ContactsProvider
{
public:
    virtual ~ContactsProvider() = default;

    // The people whose name contains `name`, letter case aside (everyone
    // for an empty name), in the book's order. None when the book exists
    // but cannot be read.
    virtual std::optional<QList<Contact>> search(const QString &name) = 0;

    // An address book kept as vCard files (".vcf", any letter case) in
    // `folder` and its sub-folders, one per book as synchronisation tools
    // lay them out; files are read in path order, cards in file order. A
    // missing folder is an empty book.
    static std::unique_ptr<ContactsProvider> vCardFolder(const QString &folder);
};
