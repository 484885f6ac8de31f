#include "tools/ContactSearchTool.h"

#include "agent/AgentToolRecords.h"
#include "platform/personal/ContactsProvider.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "tools/ToolArguments.h"
#include "tools/UnreadableFolder.h"
#include "core/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>

#include <memory>

Q_LOGGING_CATEGORY(lcContactsTool, "tarnel.tools.contacts", QtInfoMsg)

namespace {

const QString kNotFound = QStringLiteral("not_found");

ScriptOutcome searchFolder(const QString &folder, const QString &name)
{
    const std::optional<QList<Contact>> found = ContactsProvider::vCardFolder(folder)->search(name);
    if (!found)
        return ScriptOutcome::failed();
    if (found->isEmpty())
        return ScriptOutcome::value(kNotFound);
    QString lines;
    for (const Contact &contact : *found) {
        lines += contact.name + QStringLiteral(" | ") + contact.phones.value(0) + QStringLiteral(" | ")
            + contact.emails.value(0) + QLatin1Char('\n');
    }
    return ScriptOutcome::value(lines);
}

} // namespace

ContactsAccess::ContactsAccess(UserDefaults &defaults)
    : m_defaults(defaults)
{
}

bool ContactsAccess::isGranted() const
{
    return m_defaults.integerValue(QLatin1String(kStatusKey)) == Permissions::granted;
}

QString ContactsAccess::folder() const
{
    const std::optional<QString> stored = m_defaults.stringValue(QLatin1String(kFolderKey));
    if (stored && QDir::isAbsolutePath(*stored))
        return QDir::cleanPath(*stored);
    return Paths::dataDirPath() + QStringLiteral("/contacts");
}

QCoro::Task<ScriptOutcome> searchContacts(QString name, ContactsAccess access, QThreadPool &workers)
{
    if (!access.isGranted())
        co_return ScriptOutcome::notCreated();
    auto promise = std::make_shared<QPromise<ScriptOutcome>>();
    QFuture<ScriptOutcome> future = promise->future();
    workers.start([promise, folder = access.folder(), name] {
        promise->start();
        promise->addResult(searchFolder(folder, name));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<QString> runContactSearch(QJsonObject arguments, UserDefaults &defaults, QThreadPool &workers)
{
    const QString name = stringArgument(arguments, QStringLiteral("name"));
    const ContactsAccess access(defaults);
    QCoro::Task<ScriptOutcome> searching = searchContacts(name, access, workers);
    const ScriptOutcome outcome = co_await std::move(searching);
    if (outcome.kind == ScriptOutcome::Kind::Failed) {
        // Nobody found would be untrue: the folder is named for the user to
        // mend.
        qCWarning(lcContactsTool) << "contacts folder cannot be read:" << access.folder();
        co_return unreadableFolderAnswer(QStringLiteral("Erreur Contacts: "), QStringLiteral("des contacts"),
                                         access.folder());
    }
    if (outcome.kind != ScriptOutcome::Kind::Value)
        co_return L(QStringLiteral("api_no_result"));
    if (outcome.text == kNotFound)
        co_return L(QStringLiteral("api_no_result")) + QStringLiteral(": ") + name;
    co_return outcome.text.value_or(QString());
}

AgentTool makeContactSearchTool(UserDefaults &settings, QThreadPool &workers)
{
    return AgentToolRecords::record(QStringLiteral("apple_contact_search"),
                                    [&settings, &workers](QJsonObject arguments) {
                                        return runContactSearch(std::move(arguments), settings, workers);
                                    });
}
