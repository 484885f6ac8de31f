#include "agent/AgentModeController.h"
#include "AwaitTask.h"
#include "dictation/CloudTranscription.h"
#include "platform/network/NetworkAccess.h"
#include "dictation/CloudTranscriptionError.h"
#include "integrations/diagnostics/DiagnosticsChecks.h"
#include "FakePermissions.h"
#include "integrations/oauth/GoogleOAuth.h"
#include "core/KeychainHelper.h"
#include "platform/desktop/LibsecretStore.h"
#include "LockedKeyring.h"
#include "integrations/page/IntegrationsViewModel.h"
#include "integrations/oauth/NotionOAuth.h"
#include "settings/OpenAISettingsViewModel.h"
#include "RecordingLauncher.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "SpawnedServer.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>

using namespace std::chrono_literals;

// A keyring that keeps the app waiting (a service that never comes up, an
// unlock prompt nobody answers, a slow refusal) must never hold up the
// event loop, on any road that asks for the OpenAI key; and each road ends
// with the keyring's own message. Each row runs in a child process with a
// session bus of its own: libsecret keeps its bus connection for the whole
// process.
namespace {

const char kChild[] = "TARNEL_KEYRING_WAITS_CHILD";
const QString kService = QStringLiteral("com.merrow.tarnel.tests.keyringwaits");
const QString kAccount = QStringLiteral("openai_api_key");

enum class Keyring { NeverComesUp, LockedWithPrompt, Refusing };
enum class Road { DictationStop, AgentStart, ApiTab };
// Roads that ask the keyring about the services' tokens.
enum class TokenRoad { ConnectionStart, NotionDisconnect, SpotifyDisconnect, SpotifyCheck, NotionCheck };

// Counts the keyring's answers, on whichever thread they come.
class CountingStore : public SecretStore
{
public:
    explicit CountingStore(std::shared_ptr<SecretStore> inner)
        : m_inner(std::move(inner))
    {
    }

    std::atomic<int> answered{0};

    ReadResult readItem(const QString &account) override
    {
        const ReadResult result = m_inner->readItem(account);
        ++answered;
        return result;
    }
    bool write(const QString &account, const QByteArray &value) override
    {
        const bool written = m_inner->write(account, value);
        ++answered;
        return written;
    }
    RemoveResult remove(const QString &account) override
    {
        const RemoveResult result = m_inner->remove(account);
        ++answered;
        return result;
    }

private:
    std::shared_ptr<SecretStore> m_inner;
};

} // namespace

Q_DECLARE_METATYPE(Keyring)
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(TokenRoad)
Q_DECLARE_METATYPE(SecretStore::ReadStatus)

namespace {

// A bus whose Secret Service is started on demand by a program that never
// takes the service's name: each call waits for the bus's activation
// time-out.
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <servicedir>%2</servicedir>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";
const char kNeverReadyService[] = "[D-BUS Service]\nName=org.freedesktop.secrets\n"
                                  "Exec=/bin/sh -c 'exec dbus-monitor --address \"$DBUS_STARTER_ADDRESS\" >/dev/null'\n";

// A Secret Service that refuses every call, a moment after it was made.
class RefusingSecretService : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusConnection bus = connection;
        QTimer::singleShot(300, this, [message, bus]() mutable {
            bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you")));
        });
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

bool passesInChild(const QString &test, const QProcessEnvironment &environment, QByteArray *output,
                   const QStringList &wrapper = {})
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("-class") << QStringLiteral("TstKeyringWaits")
              << test;
    child.start(arguments.takeFirst(), arguments);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        *output = "the child did not finish: " + child.readAll();
        return false;
    }
    *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output->contains("PASS   : TstKeyringWaits::" + test.section(u':', 0, 0).toUtf8() + '(');
}

} // namespace

class TstKeyringWaits : public QObject
{
    Q_OBJECT

private slots:
    void eventLoopAnswersWhileTheKeyringWaits_data()
    {
        QTest::addColumn<Keyring>("keyring");
        QTest::addColumn<Road>("road");
        QTest::addColumn<SecretStore::ReadStatus>("told");
        const std::pair<const char *, Keyring> keyrings[] = {{"never comes up", Keyring::NeverComesUp},
                                                             {"locked with a prompt", Keyring::LockedWithPrompt},
                                                             {"refusing", Keyring::Refusing}};
        const std::pair<const char *, Road> roads[] = {
            {"dictation stop", Road::DictationStop}, {"agent start", Road::AgentStart}, {"API tab", Road::ApiTab}};
        for (const auto &[keyringName, keyring] : keyrings) {
            // A prompt nobody answers in its time leaves the keyring locked.
            const SecretStore::ReadStatus told = keyring == Keyring::Refusing ? SecretStore::ReadStatus::Refused
                : keyring == Keyring::LockedWithPrompt                      ? SecretStore::ReadStatus::Locked
                                                                            : SecretStore::ReadStatus::Unavailable;
            for (const auto &[roadName, road] : roads)
                QTest::addRow("%s, %s", keyringName, roadName) << keyring << road << told;
        }
    }

    void eventLoopAnswersWhileTheKeyringWaits()
    {
        QFETCH(Keyring, keyring);
        QFETCH(Road, road);
        QFETCH(SecretStore::ReadStatus, told);
        if (!qEnvironmentVariableIsSet(kChild)) {
            runInChild(keyring);
            return;
        }

        RefusingSecretService refusing;
        // A keyring of the child's own bus holding the key, then locked:
        // asking for the key makes it prompt for the password, on the
        // display. Its daemon goes with the row.
        std::optional<LockedKeyring> locked;
        if (keyring == Keyring::LockedWithPrompt) {
            locked.emplace();
            locked->start();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(LibsecretStore(kService).write(kAccount, "sk-locked-away"));
            LockedKeyring::lock();
            if (QTest::currentTestFailed())
                return;
        }
        if (keyring == Keyring::Refusing) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &refusing,
                                              QDBusConnection::SubPath));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
        }
        // The prompt is given a second here, nobody being there to answer it.
        KeychainHelper keychain(std::make_shared<LibsecretStore>(kService, 1000ms, 1000ms));

        // Ticks counted while the road waits on the keyring.
        bool ended = false;
        int ticksWhileWaiting = 0;
        QTimer tick;
        tick.setInterval(50);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!ended)
                ++ticksWhileWaiting;
        });
        tick.start();

        QString message;
        switch (road) {
        case Road::DictationStop: {
            NetworkAccess network;
            const CloudTranscription transcription(network, keychain);
            const auto outcome = awaitTask(transcription.transcribe(QStringLiteral("/nonexistent.wav"), std::nullopt));
            ended = true;
            const auto error = outcome.errorAs<CloudTranscriptionError>();
            QVERIFY(error);
            message = error->description();
            break;
        }
        case Road::AgentStart: {
            AgentModeController::Parts parts;
            parts.keychain = &keychain;
            AgentModeController agent(parts);
            QSignalSpy refused(&agent, &AgentModeController::startRefused);
            QSignalSpy settings(&agent, &AgentModeController::settingsRequested);
            agent.toggle();
            QVERIFY(refused.wait(20000));
            ended = true;
            QVERIFY(!agent.isOn());
            QCOMPARE(settings.count(), 0);
            message = refused.first().first().toString();
            break;
        }
        case Road::ApiTab: {
            QTemporaryDir settingsDir;
            UserDefaults defaults(settingsDir.filePath(QStringLiteral("Tarnel.conf")));
            QNetworkAccessManager network;
            OpenAISettingsViewModel page(defaults, network, keychain, 1s);
            QSignalSpy read(&page, &OpenAISettingsViewModel::storedKeyRead);
            QVERIFY(read.wait(20000));
            ended = true;
            QCOMPARE(page.keyState(), OpenAISettingsViewModel::KeyState::KeyringFailed);
            QVERIFY(page.keyFailed());
            QCOMPARE(page.apiKey(), QString());
            message = page.errorText();
            break;
        }
        }

        QVERIFY2(ticksWhileWaiting > 0, "the event loop did not run while the keyring was asked");
        QCOMPARE(message, CloudTranscriptionError::keyringFailure(told).description());
    }

    // The services' tokens: making the connections, disconnecting them and
    // the diagnostics' checks. A road that waited on the main thread would
    // have every answer in before the first tick.
    void eventLoopAnswersWhileTheTokensAreAsked_data()
    {
        QTest::addColumn<Keyring>("keyring");
        QTest::addColumn<TokenRoad>("road");
        const std::pair<const char *, Keyring> keyrings[] = {{"never comes up", Keyring::NeverComesUp},
                                                             {"refusing", Keyring::Refusing}};
        const std::pair<const char *, TokenRoad> roads[] = {{"connection start", TokenRoad::ConnectionStart},
                                                            {"Notion disconnect", TokenRoad::NotionDisconnect},
                                                            {"Spotify disconnect", TokenRoad::SpotifyDisconnect},
                                                            {"Spotify check", TokenRoad::SpotifyCheck},
                                                            {"Notion check", TokenRoad::NotionCheck}};
        for (const auto &[keyringName, keyring] : keyrings) {
            for (const auto &[roadName, road] : roads)
                QTest::addRow("%s, %s", keyringName, roadName) << keyring << road;
        }
    }

    void eventLoopAnswersWhileTheTokensAreAsked()
    {
        QFETCH(Keyring, keyring);
        QFETCH(TokenRoad, road);
        if (!qEnvironmentVariableIsSet(kChild)) {
            runInChild(keyring);
            return;
        }

        RefusingSecretService refusing;
        if (keyring == Keyring::Refusing) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &refusing,
                                              QDBusConnection::SubPath));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
        }
        auto store = std::make_shared<CountingStore>(std::make_shared<LibsecretStore>(kService, 1000ms));
        KeychainHelper keychain(store);

        // Ticks counted while the road's keyring calls are unanswered.
        int expected = 0;
        int ticksWhileWaiting = 0;
        QTimer tick;
        tick.setInterval(50);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (store->answered < expected)
                ++ticksWhileWaiting;
        });

        // The connections the disconnections start from, settled first.
        QNetworkAccessManager network;
        OAuthSettings settings;
        settings.network = &network;
        settings.keychain = &keychain;
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("Tarnel.conf")));
        std::unique_ptr<NotionOAuth> notion;
        std::unique_ptr<SpotifyOAuth> spotify;
        std::unique_ptr<GoogleOAuth> google;
        FakePermissions permissions;
        std::unique_ptr<IntegrationsViewModel> page;
        if (road == TokenRoad::NotionDisconnect || road == TokenRoad::SpotifyDisconnect) {
            notion = std::make_unique<NotionOAuth>(settings, defaults);
            spotify = std::make_unique<SpotifyOAuth>(settings);
            google = std::make_unique<GoogleOAuth>(settings, defaults);
            page = std::make_unique<IntegrationsViewModel>(*notion, *spotify, *google, permissions, network, 1s);
            QTRY_COMPARE_WITH_TIMEOUT(store->answered.load(), 3, 20000);
        }
        const int before = store->answered;
        tick.start();

        switch (road) {
        case TokenRoad::ConnectionStart:
            expected = before + 1;
            notion = std::make_unique<NotionOAuth>(settings, defaults);
            break;
        case TokenRoad::NotionDisconnect:
            expected = before + 2;
            page->disconnectNotion();
            QVERIFY(!notion->isConnected());
            break;
        case TokenRoad::SpotifyDisconnect:
            expected = before + 2;
            page->disconnectSpotify();
            QVERIFY(!spotify->isConnected());
            break;
        case TokenRoad::SpotifyCheck:
        case TokenRoad::NotionCheck: {
            expected = before + 1;
            RecordingLauncher launcher;
            const auto check =
                road == TokenRoad::SpotifyCheck ? DiagnosticsChecks::Check::Spotify : DiagnosticsChecks::Check::Notion;
            const auto outcome =
                awaitTask(DiagnosticsChecks::run(DiagnosticsChecks(permissions, launcher, network, keychain), check));
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->status, Diagnostics::CheckStatus::Skipped);
            break;
        }
        }
        QTRY_COMPARE_WITH_TIMEOUT(store->answered.load(), expected, 20000);
        if (notion)
            QVERIFY(!notion->isConnected());

        QVERIFY2(ticksWhileWaiting > 0, "the event loop did not run while the keyring was asked");
    }

private:
    // Runs the current row again in a child on a bus of its own.
    void runInChild(Keyring keyring)
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir(home.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        const QString test =
            QString::fromLatin1(QTest::currentTestFunction()) + u':' + QString::fromLatin1(QTest::currentDataTag());

        SpawnedServer bus;
        QStringList wrapper{QStringLiteral("dbus-run-session"), QStringLiteral("--")};
        if (keyring == Keyring::NeverComesUp) {
            const QString services = home.filePath(QStringLiteral("services"));
            QVERIFY(QDir().mkpath(services));
            QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
            QVERIFY(service.open(QIODevice::WriteOnly));
            service.write(kNeverReadyService);
            service.close();
            QFile config(home.filePath(QStringLiteral("bus.conf")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(QString::fromLatin1(kBusConfig).arg(home.filePath(QStringLiteral("run")), services).toUtf8());
            config.close();
            const QByteArray address = bus.start({"dbus-daemon", "--config-file=" + config.fileName().toUtf8(),
                                                  "--nofork", "--nopidfile", "--print-address=%fd"});
            QVERIFY(!address.isEmpty());
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
            wrapper.clear();
        } else {
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        }
        QByteArray output;
        QVERIFY2(passesInChild(test, environment, &output, wrapper), output.constData());
    }
};

TARNEL_TEST(TstKeyringWaits)

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    return TestRegistry::runRegisteredTests(argc, argv);
}

#include "tst_keyringwaits.moc"
