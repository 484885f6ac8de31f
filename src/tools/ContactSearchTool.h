#pragma once

#include "agent/AgentTool.h"
#include "platform/desktop/Permissions.h"
#include "tools/ScriptOutcome.h"

#include <QJsonObject>
#include <QString>

class QThreadPool;
class UserDefaults;

// Whether the user let Tarnel read the address book, and where it is: the
// contacts consent that Permissions asks for ("contacts_access_status", only
// Permissions::granted lets the tool in) and the folder of vCard files
// ("contacts_folder", an absolute path; "contacts" in Tarnel's data folder
// otherwise).
class ContactsAccess
{
public:
    static constexpr const char *kStatusKey = Permissions::contactsStatusKey;
    static constexpr char kFolderKey[] = "contacts_folder";

    explicit ContactsAccess(UserDefaults &defaults);

    bool isGranted() const;
    QString folder() const;

private:
    UserDefaults &m_defaults;
};

// The people whose name contains `name` as lines "name | phone | e-mail\n"
// (first phone, first address; empty fields when missing), or "not_found".
// Not made without the consent; failed when the book cannot be read. Reads
// the files on a thread of `workers`.
QCoro::Task<ScriptOutcome> searchContacts(QString name, ContactsAccess access, QThreadPool &workers);

// Looks people up in the address book for the model; a book that cannot be
// read is said so, naming its folder. Never throws.
QCoro::Task<QString> runContactSearch(QJsonObject arguments, UserDefaults &defaults, QThreadPool &workers);

// The "apple_contact_search" record over `settings`, searching on `workers`;
// both outlive it.
AgentTool makeContactSearchTool(UserDefaults &settings, QThreadPool &workers);
