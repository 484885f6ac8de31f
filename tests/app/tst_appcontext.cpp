#include "app/AppContext.h"
#include "core/DatabaseManager.h"
#include "core/Paths.h"
#include "TestRegistry.h"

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
};

TARNEL_TEST(TstAppContext)
#include "tst_appcontext.moc"
