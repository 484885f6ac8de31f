#include "agent/AgentToolRegistry.h"
#include "app/AppContext.h"
#include "core/DatabaseManager.h"
#include "core/Paths.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

// The application's services as its context makes them.
class TstAppContext : public QObject
{
    Q_OBJECT

private slots:
    // One open store in the data folder, the same at every call.
    void databaseIsOneOpenStoreInTheDataFolder()
    {
        AppContext context;
        DatabaseManager &database = context.database();
        QCOMPARE(&context.database(), &database);
        QVERIFY(database.isOpen());
        QCOMPARE(database.databasePath(), Paths::dataDir() + QStringLiteral("/history.sqlite"));
    }

    // Each service's sign-in or disconnection rebuilds the agent's tools.
    void accountChangesRebuildTheTools()
    {
        AppContext context;
        AgentToolRegistry &tools = context.tools();
        QSignalSpy rebuilt(&tools, &AgentToolRegistry::toolsChanged);
        context.notionSignIn().setConnected(false);
        QCOMPARE(rebuilt.size(), 1);
        context.spotifySignIn().setConnected(false);
        QCOMPARE(rebuilt.size(), 2);
        context.googleSignIn().setConnected(false);
        QCOMPARE(rebuilt.size(), 3);
    }
};

TARNEL_TEST(TstAppContext)
#include "tst_appcontext.moc"
