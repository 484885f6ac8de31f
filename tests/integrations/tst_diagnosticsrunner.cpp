#include "DiagnosticsFixture.h"
#include "integrations/diagnostics/DiagnosticsRunner.h"
#include "core/Localization.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Group = DiagnosticsRunner::Group;
using Response = FakeHttpServer::Response;

namespace {

// A resolver whose answers the test hands out when it wants.
struct DeferredLookup
{
    std::shared_ptr<QList<std::function<void(bool)>>> waiting = std::make_shared<QList<std::function<void(bool)>>>();

    DiagnosticsChecks::HostLookup lookUp() const
    {
        return [waiting = waiting](const QString &, QObject *, std::function<void(bool)> done) {
            waiting->append(std::move(done));
        };
    }
    void answer(int which, bool resolved) const { waiting->at(which)(resolved); }
};

QList<CheckStatus> statuses(const DiagnosticsRunner &runner, Group group)
{
    QList<CheckStatus> found;
    for (const DiagnosticsRunner::Row &row : runner.rows(group))
        found << row.result.status;
    return found;
}

int searches(const FakeHttpServer &server)
{
    int count = 0;
    for (const FakeHttpServer::Request &request : server.requests())
        count += request.pathOnly() == QLatin1String("/v1/search");
    return count;
}

} // namespace

// The page's runner: the two groups one after the other, the checks of a
// group together, each result in its own row as it comes, and nothing
// written once a run is replaced or the page is gone.
class TstDiagnosticsRunner : public QObject
{
    Q_OBJECT

    std::unique_ptr<DiagnosticsFixture> m_fixture;

    // Everything answers well; the Notion token makes the services group
    // send a request of its own.
    void answerWell()
    {
        m_fixture->store("openai_api_key", "sk-test");
        m_fixture->store("notion_access_token", "ntn_abc");
        m_fixture->store("spotify_access_token", "at");
        m_fixture->permissions.calendar = Permissions::granted;
        m_fixture->permissions.contacts = Permissions::granted;
        FakeHttpServer &server = m_fixture->server;
        server.on("POST", "/functions/v1/agent-proxy", Response::reply(200));
        server.on("GET", "/v1/models", Response::json(QJsonObject{{"data", QJsonArray()}}));
        server.on("POST", "/v1/audio/speech", Response::reply(200));
        server.on("POST", "/v1/search", Response::json(QJsonObject{{"results", QJsonArray()}}));
    }

private slots:
    void init() { m_fixture = std::make_unique<DiagnosticsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Rows land in the order their checks finish and never move; the
    // services group waits for the last essential result.
    void resultsLandInTheirRows()
    {
        answerWell();
        DeferredLookup resolver;
        DiagnosticsChecks checks = m_fixture->checks();
        checks.lookUp = resolver.lookUp();
        DiagnosticsRunner runner(checks);
        QSignalSpy updated(&runner, &DiagnosticsRunner::rowUpdated);
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);

        runner.runChecks();
        QVERIFY(runner.isRunning());
        QVERIFY(!runner.showsSummary());
        QList<QUuid> ids;
        for (Group group : {Group::Essential, Group::Services}) {
            for (const DiagnosticsRunner::Row &row : runner.rows(group))
                ids << row.id;
        }
        QCOMPARE(ids.size(), 10);
        QCOMPARE(runner.rows(Group::Services).at(0).name, QStringLiteral("Spotify"));

        // Everything but the host name is in; the services still wait.
        QTRY_COMPARE(updated.size(), 5);
        QCOMPARE(statuses(runner, Group::Essential),
                 (QList<CheckStatus>{CheckStatus::Pending, CheckStatus::Ok, CheckStatus::Ok, CheckStatus::Ok,
                                     CheckStatus::Ok, CheckStatus::Ok}));
        QCOMPARE(statuses(runner, Group::Services), QList<CheckStatus>(4, CheckStatus::Pending));
        QCOMPARE(searches(m_fixture->server), 0);

        resolver.answer(0, true);
        QVERIFY(finished.wait());
        QCOMPARE(updated.at(5), (QVariantList{QVariant::fromValue(Group::Essential), 0}));
        QCOMPARE(searches(m_fixture->server), 1);
        QCOMPARE(statuses(runner, Group::Essential), QList<CheckStatus>(6, CheckStatus::Ok));
        QCOMPARE(statuses(runner, Group::Services), QList<CheckStatus>(4, CheckStatus::Ok));
        QList<QUuid> after;
        for (Group group : {Group::Essential, Group::Services}) {
            for (const DiagnosticsRunner::Row &row : runner.rows(group))
                after << row.id;
        }
        QCOMPARE(after, ids);
        QVERIFY(!runner.isRunning());
        QVERIFY(runner.showsSummary());
    }

    // The backend, key and speech requests are all under way at once.
    void checksOfAGroupRunTogether()
    {
        answerWell();
        FakeHttpServer &server = m_fixture->server;
        server.clearScript();
        server.on("POST", "/v1/search", Response::json(QJsonObject{{"results", QJsonArray()}}));
        server.on("POST", "/functions/v1/agent-proxy", Response::held());
        server.on("GET", "/v1/models", Response::held());
        server.on("POST", "/v1/audio/speech", Response::held());
        DiagnosticsRunner runner(m_fixture->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);

        runner.runChecks();
        QTRY_COMPARE(server.heldCount(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(server.release(Response::reply(200)));
        QVERIFY(finished.wait());
        QCOMPARE(runner.summary(), QStringLiteral("10/10 checks OK"));
    }

    void summary_data()
    {
        QTest::addColumn<int>("modelsStatus");
        QTest::addColumn<int>("speechStatus");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("allPassed");
        // Spotify and Notion are not connected: skipped rows are not counted.
        QTest::newRow("all well") << 200 << 200 << "8/8 checks OK" << true;
        QTest::newRow("a warning still passes") << 200 << 401 << "8/8 checks OK" << true;
        QTest::newRow("an error does not") << 401 << 200 << "7/8 checks OK" << false;
    }

    void summary()
    {
        QFETCH(int, modelsStatus);
        QFETCH(int, speechStatus);
        QFETCH(QString, summary);
        QFETCH(bool, allPassed);
        m_fixture->store("openai_api_key", "sk-test");
        m_fixture->permissions.calendar = Permissions::granted;
        m_fixture->permissions.contacts = Permissions::granted;
        m_fixture->server.on("POST", "/functions/v1/agent-proxy", Response::reply(404));
        m_fixture->server.on("GET", "/v1/models", Response::reply(modelsStatus));
        m_fixture->server.on("POST", "/v1/audio/speech", Response::reply(speechStatus));
        DiagnosticsRunner runner(m_fixture->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        runner.runChecks();
        QVERIFY(finished.wait());
        QCOMPARE(runner.summary(), summary);
        QCOMPARE(runner.allPassed(), allPassed);
        QCOMPARE(statuses(runner, Group::Services),
                 (QList<CheckStatus>{CheckStatus::Skipped, CheckStatus::Ok, CheckStatus::Ok, CheckStatus::Skipped}));
    }

    // A new run shows fresh pending rows at once, and what the old run still
    // delivers afterwards is dropped.
    void aNewRunReplacesTheOld()
    {
        answerWell();
        DeferredLookup resolver;
        DiagnosticsChecks checks = m_fixture->checks();
        checks.lookUp = resolver.lookUp();
        DiagnosticsRunner runner(checks);
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        runner.runChecks();
        QTRY_COMPARE(runner.rows(Group::Essential).at(3).result.status, CheckStatus::Ok);
        const QUuid firstId = runner.rows(Group::Essential).at(0).id;

        runner.runChecks();
        QVERIFY(runner.rows(Group::Essential).at(0).id != firstId);
        QCOMPARE(statuses(runner, Group::Essential).mid(3), QList<CheckStatus>(3, CheckStatus::Pending));
        QVERIFY(runner.rows(Group::Essential).at(3).result.message.isEmpty());
        QVERIFY(!runner.showsSummary());

        resolver.answer(1, true);
        QVERIFY(finished.wait());
        QCOMPARE(finished.size(), 1);
        resolver.answer(0, false); // the first run's, late
        QCOMPARE(runner.rows(Group::Essential).at(0).result.status, CheckStatus::Ok);
        QCOMPARE(runner.summary(), QStringLiteral("10/10 checks OK"));
    }

    // The page went away during a run: the checks still under way finish
    // on their own, and the services group never starts.
    void aRunEndsWithItsPage()
    {
        answerWell();
        DeferredLookup resolver;
        DiagnosticsChecks checks = m_fixture->checks();
        checks.lookUp = resolver.lookUp();
        auto runner = std::make_unique<DiagnosticsRunner>(checks);
        runner->runChecks();
        QTRY_COMPARE(m_fixture->server.requestCount(), 3);
        runner.reset();

        resolver.answer(0, true);
        QVERIFY(!m_fixture->server.waitForRequests(4, 300));
        QCOMPARE(searches(m_fixture->server), 0);
    }

    // A row's button: only for a warning or an error that carries an action.
    void actions()
    {
        m_fixture->permissions.calendar = Permissions::notDetermined;
        m_fixture->permissions.trusted = false;
        m_fixture->server.onPrefix("*", "/", Response::reply(200));
        DiagnosticsRunner runner(m_fixture->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        runner.runChecks();
        QVERIFY(finished.wait());

        const QVariantMap accessibility = runner.essentialRows().at(2).toMap();
        QVERIFY(accessibility.value(QStringLiteral("hasAction")).toBool());
        const QVariantMap noKey = runner.essentialRows().at(4).toMap(); // an error without a button
        QVERIFY(!noKey.value(QStringLiteral("hasAction")).toBool());
        QVERIFY(noKey.value(QStringLiteral("showsMessage")).toBool());
        const QVariantMap skipped = runner.serviceRows().at(0).toMap();
        QVERIFY(skipped.value(QStringLiteral("dimmed")).toBool());
        QCOMPARE(skipped.value(QStringLiteral("symbol")).toString(), QStringLiteral("minus.circle"));

        runner.triggerAction(QStringLiteral("essential"), 4); // nothing to do
        runner.triggerAction(QStringLiteral("services"), 1);
        runner.triggerAction(QStringLiteral("essential"), 2);
        runner.triggerAction(QStringLiteral("essential"), 9); // no such row
        QCOMPARE(m_fixture->effects(), QStringLiteral("pane:1 ask:calendar"));
        // The rows of other checks show what the run found, not what an
        // action did since.
        QCOMPARE(runner.rows(Group::Essential).at(2).result.status, CheckStatus::Error);
    }

    void answeredConsentUpdatesItsRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("answer"); // ConsentPrompt::Answer
        QTest::addColumn<CheckStatus>("status");
        QTest::addColumn<QString>("button");
        const int allowed = int(ConsentPrompt::Answer::Allowed);
        const int refused = int(ConsentPrompt::Answer::Refused);
        const int dismissed = int(ConsentPrompt::Answer::Dismissed);
        QTest::newRow("calendar allowed") << 1 << allowed << CheckStatus::Ok << "";
        QTest::newRow("contacts allowed") << 2 << allowed << CheckStatus::Ok << "";
        QTest::newRow("calendar refused") << 1 << refused << CheckStatus::Error << L(QStringLiteral("diag_open_prefs"));
        QTest::newRow("contacts closed") << 2 << dismissed << CheckStatus::Warning << L(QStringLiteral("diag_authorize"));
    }

    // Answering the consent the row's button asked for shows in the row at
    // once, and the summary is told; the other rows stay as the run left
    // them.
    void answeredConsentUpdatesItsRow()
    {
        QFETCH(int, row);
        QFETCH(int, answer);
        QFETCH(CheckStatus, status);
        QFETCH(QString, button);
        m_fixture->permissions.answer = ConsentPrompt::Answer(answer);
        m_fixture->server.onPrefix("*", "/", Response::reply(200));
        DiagnosticsRunner runner(m_fixture->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        runner.runChecks();
        QVERIFY(finished.wait());
        const QList<CheckStatus> essential = statuses(runner, Group::Essential);
        QSignalSpy updated(&runner, &DiagnosticsRunner::rowUpdated);
        QSignalSpy summary(&runner, &DiagnosticsRunner::summaryChanged);

        runner.triggerAction(QStringLiteral("services"), row);
        QCOMPARE(runner.rows(Group::Services).at(row).result.status, status);
        const QVariantMap shown = runner.serviceRows().at(row).toMap();
        QCOMPARE(shown.value(QStringLiteral("actionLabel")).toString(), button);
        const int changes = answer == int(ConsentPrompt::Answer::Dismissed) ? 0 : 1;
        QCOMPARE(updated.count(), changes);
        QCOMPARE(summary.count(), changes);
        QCOMPARE(statuses(runner, Group::Essential), essential);
        QVERIFY(!runner.isRunning());
    }

    // Inputs found after the run (the audio server answering after the
    // page opened) show in the microphone's row, and in the summary.
    void microphoneFoundLaterUpdatesItsRow()
    {
        m_fixture->permissions.microphone = false;
        m_fixture->server.onPrefix("*", "/", Response::reply(200));
        DiagnosticsRunner runner(m_fixture->checks());
        QSignalSpy finished(&runner, &DiagnosticsRunner::finished);
        runner.runChecks();
        QVERIFY(finished.wait());
        const int row = int(DiagnosticsRunner::checksOf(Group::Essential).indexOf(DiagnosticsChecks::Check::Microphone));
        QCOMPARE(runner.rows(Group::Essential).at(row).result.status, CheckStatus::Error);
        QSignalSpy updated(&runner, &DiagnosticsRunner::rowUpdated);
        QSignalSpy summary(&runner, &DiagnosticsRunner::summaryChanged);

        m_fixture->permissions.microphone = true;
        emit m_fixture->permissions.microphoneChanged();
        QCOMPARE(runner.rows(Group::Essential).at(row).result.status, CheckStatus::Ok);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.at(0), (QVariantList{QVariant::fromValue(Group::Essential), row}));
        QCOMPARE(summary.count(), 1);
    }
};

TARNEL_TEST(TstDiagnosticsRunner)
#include "tst_diagnosticsrunner.moc"
