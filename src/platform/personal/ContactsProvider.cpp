/*
 * Implements the vCard-folder address book. The factory returns a private provider that holds only
 * the folder path, so every search reads the folder afresh and nothing is cached between calls. A
 * search walks the folder and its sub-folders for readable ".vcf" files, sorts their paths and
 * parses each with VCard::parse. It keeps the cards whose name contains the text asked for.
 */
#include "platform/personal/ContactsProvider.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

class VCardFolder final : public ContactsProvider
{
public:
    explicit VCardFolder(const QString &folder)
        : m_folder(folder)
    {
    }

    std::optional<QList<Contact>> search(const QString &name) override
    {
        const QFileInfo folder(m_folder);
        // A missing folder answers as an empty book, but one that exists and cannot be listed or
        // entered gives nullopt.
        if (!folder.exists())
            return QList<Contact>();
        if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
            return std::nullopt;

        QStringList files;
        QDirIterator it(m_folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
                files << path;
        }
        // The sort makes the order independent of the file system's listing: "a/x.vcf" comes
        // before "b.vcf".
        std::sort(files.begin(), files.end());

        QList<Contact> found;
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            // A file that cannot be opened is skipped, and the search still answers with the rest.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const Contact &contact : VCard::parse(file.readAll())) {
                // An empty name is contained in every name, so it keeps every card.
                if (contact.name.contains(name, Qt::CaseInsensitive))
                    found << contact;
            }
        }
        return found;
    }

private:
    QString m_folder;
};

} // namespace

std::unique_ptr<ContactsProvider> ContactsProvider::vCardFolder(const QString &folder)
{
    return std::make_unique<VCardFolder>(folder);
}
