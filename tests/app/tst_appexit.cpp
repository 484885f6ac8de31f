// The application's services go with its context: made at first use,
// destroyed in the reverse order of their dependencies whenever each was
// made, all of them before the application object, and nothing fails on the
// way; a quit during a tool call waits for the call's work on the database.
// Its own executable, since it destroys the application object it runs in.

#include "agent/AgentProxy.h"
#include "agent/AgentToastController.h"
#include "agent/AgentToolRegistry.h"
#include "app/AppContext.h"
#include "agent/ConversationKeeper.h"
#include "core/DatabaseManager.h"
#include "agent/TTSManager.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTextStream>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace {

struct Service
{
    const char *name;
    std::function<QObject *(AppContext &)> use;
};

// Starts a tool call; the answer is set when the call ends, if it does.
std::shared_ptr<std::optional<QString>> started(QCoro::Task<QString> call)
{
    auto answer = std::make_shared<std::optional<QString>>();
    [](QCoro::Task<QString> running, std::shared_ptr<std::optional<QString>> result) -> QCoro::Task<void> {
        *result = co_await std::move(running);
    }(std::move(call), answer);
    return answer;
}

int countSaved(const QString &databasePath, const QString &content)
{
    SQLite::Database db(QFile::encodeName(databasePath).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT COUNT(*) FROM memories WHERE content = ?");
    query.bind(1, content.toStdString());
    return query.executeStep() ? query.getColumn(0).getInt() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QTextStream err(stderr);
    auto *app = new QApplication(argc, argv);
    QStringList gone;
    QObject::connect(app, &QObject::destroyed, [&gone] { gone << QStringLiteral("application"); });

    // Made here in another order than their dependencies'.
    const std::vector<Service> services{
        {"toast", [](AppContext &context) { return &context.toasts(); }},
        {"registry", [](AppContext &context) { return &context.tools(); }},
        {"speech", [](AppContext &context) { return &context.speech(); }},
        {"keeper", [](AppContext &context) { return &context.conversationKeeper(); }},
    };
    std::vector<QPointer<QObject>> made;
    QPointer<QQuickWindow> toast;
    QString databasePath;
    const QString fact = QStringLiteral("Aime la pluie ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<std::optional<QString>> answer;
    {
        AppContext context;
        for (const Service &entry : services) {
            QObject *object = entry.use(context);
            const QString name = QString::fromLatin1(entry.name);
            QObject::connect(object, &QObject::destroyed, [&gone, name] { gone << name; });
            made.emplace_back(object);
        }

        // Used as the agent uses them: its tools listed, a request's state
        // kept, a toast up.
        if (context.tools().toolCount() == 0) {
            err << "the registry has no tools\n";
            return 1;
        }
        context.agentProxy().setCurrentCategory(QStringLiteral("general"));
        context.toasts().show(QStringLiteral("Titre"), QStringLiteral("Sous-titre"), std::nullopt,
                              QStringLiteral("music"), 5);
        toast = context.toasts().window();
        if (!toast) {
            err << "no toast window\n";
            return 1;
        }
        context.speech().stop();

        // The quit comes while the memory tool saves: its database work is
        // on its way to the store's own thread, or under way there, when the
        // context goes (the store's wait for a save already begun is shown
        // step by step in the memory tool's own test).
        databasePath = context.database().databasePath();
        answer = started(context.tools().executeTool(
            QStringLiteral("memory"),
            QJsonObject{{"action", "save"}, {"content", fact}, {"category", "preference"}}));
    }

    // The save was waited for, not dropped halfway.
    if (countSaved(databasePath, fact) != 1) {
        err << "the memory saved during the quit is not in the database\n";
        return 1;
    }
    // The call's end, delivered after its services went, touches none of them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    delete app;

    const QStringList expected{QStringLiteral("registry"), QStringLiteral("toast"), QStringLiteral("keeper"),
                               QStringLiteral("speech"), QStringLiteral("application")};
    if (gone != expected) {
        err << "destroyed: " << gone.join(QLatin1Char(' ')) << "\nexpected:  " << expected.join(QLatin1Char(' '))
            << '\n';
        return 1;
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (made[i]) {
            err << services[i].name << " outlived its context\n";
            return 1;
        }
    }
    if (toast) {
        err << "the toast window outlived its context\n";
        return 1;
    }
    err << "PASS\n";
    return 0;
}
