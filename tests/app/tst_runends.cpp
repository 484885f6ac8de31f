#include "FakeHttpServer.h"
#include "core/KeychainHelper.h"
#include "platform/desktop/LibsecretStore.h"
#include "LockedKeyring.h"
#include "PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "SpawnedServer.h"
#include "TestRegistry.h"
#include "XTestKeyboard.h"

#include <tarnel/BuildConfig.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <memory>

// A running Tarnel ended the ways a desktop session ends it while a
// dictation waits for its text: SIGTERM at a logout, SIGHUP when its
// terminal or session goes, SIGKILL when a stop takes too long, or its X
// server going away (Qt then ends the process at once). The logout then
// empties the runtime folder, as the system does when the user's last
// session ends. The next run must hold the dictation's speech, kept for a
// retry. Each row runs the real app against a fake transcription server, on
// an X server of its own, with its key in a real keyring.
namespace {

enum class End { Terminate, HangUp, Kill, XServerGone, TerminateWhileAgentListens };

constexpr int kBytesPerSecond = 16000 * 2; // 16 kHz mono, 16-bit
constexpr qint64 kHeaderBytes = 44;
const QList<QByteArray> kXvfb{"Xvfb", "-displayfd", "%fd", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
const QString kTranscriptions = QStringLiteral("/v1/audio/transcriptions");

// The folder layout of one session's app, all under one root.
struct Home
{
    QString root;
    QString path(const QString &name) const { return root + QLatin1Char('/') + name; }
    QString runtime() const { return path(QStringLiteral("run")); }
    QString kept() const { return path(QStringLiteral("data/Tarnel/failed-recording.wav")); }
    // Where recordings are made: Tarnel's folder in the runtime folder, or
    // in the state folder, which a logout leaves alone. Both are watched.
    QStringList recordingFolders() const
    {
        return {runtime() + QStringLiteral("/tarnel"), path(QStringLiteral("state/Tarnel/recordings"))};
    }
    QStringList recordings() const
    {
        QStringList found;
        for (const QString &folder : recordingFolders()) {
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden);
            for (const QFileInfo &file : files)
                found << file.absoluteFilePath();
        }
        return found;
    }
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file part of a transcription request's multipart body.
QByteArray uploadedWav(const FakeHttpServer::Request &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    const QByteArray &body = request.body;
    const qsizetype part = body.indexOf("name=\"file\"");
    const qsizetype start = part < 0 ? -1 : body.indexOf("\r\n\r\n", part);
    const qsizetype end = start < 0 ? -1 : body.indexOf("\r\n--" + boundary, start);
    return end < 0 ? QByteArray() : body.mid(start + 4, end - start - 4);
}

// The real app started on `display`, its stderr collected; ended with the
// object.
class LaunchedTarnel
{
public:
    LaunchedTarnel(const Home &home, const QUrl &transcriptionServer, const QByteArray &display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path(QStringLiteral("state")));
        // The suite's audio server is found through the suite's runtime
        // folder, not the app's own.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!environment.contains(QStringLiteral("PULSE_SERVER")) && !runtime.isEmpty())
            environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtime());
        environment.insert(QStringLiteral("TARNEL_OPENAI_URL"), transcriptionServer.toString());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(TARNEL_BINARY), QStringList());
    }
    ~LaunchedTarnel()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished();
        }
        if (QTest::currentTestFailed())
            qInfo().noquote() << "The app said:\n" + QString::fromUtf8(m_log);
    }

    QByteArray log() const { return m_log; }
    bool said(const QByteArray &text) const { return m_log.contains(text); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    bool waitForEnd() { return m_process.waitForFinished(30000); }

private:
    QProcess m_process;
    QByteArray m_log;
};

bool typeOn(const QByteArray &display, quint32 keysym)
{
    const ScopedEnvironment onDisplay("DISPLAY", display);
    return XTestKeyboard::typeChord({XK_Alt_L, keysym});
}

} // namespace

Q_DECLARE_METATYPE(End)

class TstRunEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The app's key, in a keyring of this bus's own that it reaches.
        m_keyring.start();
        if (QTest::currentTestFailed())
            return;
        const KeychainHelper keychain(std::make_shared<LibsecretStore>(QString::fromLatin1(BuildConfig::keychainService)));
        QVERIFY(keychain.save(QStringLiteral("openai_api_key"), QStringLiteral("sk-run-ends")));
    }

    void keepsTheDictationsSpeech_data()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("SIGTERM during the transcription") << End::Terminate;
        QTest::newRow("SIGHUP during the transcription") << End::HangUp;
        QTest::newRow("SIGKILL during the transcription") << End::Kill;
        QTest::newRow("X server gone during the transcription") << End::XServerGone;
        QTest::newRow("SIGTERM while an agent utterance records, a dictation kept") << End::TerminateWhileAgentListens;
    }

    void keepsTheDictationsSpeech()
    {
        QFETCH(End, end);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const Home home{root.path()};
        for (const char *folder : {"home", "config/Tarnel", "data", "cache", "state", "run"})
            QVERIFY(QDir().mkpath(home.path(QLatin1String(folder))));
        QVERIFY(QFile::setPermissions(home.runtime(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QFile settings(home.path(QStringLiteral("config/Tarnel/Tarnel.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"onboarding_completed": true, "has_chosen_paste_mode": true, "paste_mode_direct": false})");
        settings.close();

        FakeHttpServer server;
        QVERIFY(server.isListening());
        auto xServer = std::make_unique<SpawnedServer>();
        const QByteArray display = ':' + xServer->start(kXvfb);
        QVERIFY(display.size() > 1);

        // Whether a recording that was not there before comes to hold
        // `seconds` of audio.
        const auto newRecordingHolds = [&home](const QStringList &before, double seconds) {
            return QTest::qWaitFor(
                [&] {
                    const QStringList now = home.recordings();
                    return std::any_of(now.cbegin(), now.cend(), [&](const QString &file) {
                        return !before.contains(file)
                            && QFileInfo(file).size() > kHeaderBytes + seconds * kBytesPerSecond;
                    });
                },
                20000);
        };

        QByteArray uploaded;
        {
            LaunchedTarnel app(home, server.baseUrl(), display);
            QTRY_VERIFY2_WITH_TIMEOUT(app.said("Tarnel is running"), "the app did not start", 30000);
            const bool agent = end == End::TerminateWhileAgentListens;
            // The dictation's upload fails for the agent's row (its speech is
            // kept then), and is held for the others.
            server.on(QStringLiteral("POST"), kTranscriptions,
                      agent ? FakeHttpServer::Response::reply(500, R"({"error": {"message": "overloaded"}})",
                                                              "application/json")
                            : FakeHttpServer::Response::held());
            // Past the shortest dictation and the press taken as a slip.
            QVERIFY(typeOn(display, XK_space));
            QVERIFY2(newRecordingHolds({}, 2.5), "no recording grew");
            QVERIFY(typeOn(display, XK_space));
            QVERIFY(server.waitForRequests(1, 30000));
            uploaded = uploadedWav(server.requests().first());
            QVERIFY(uploaded.size() > kHeaderBytes + 2 * kBytesPerSecond);

            if (agent) {
                QTRY_COMPARE_WITH_TIMEOUT(contents(home.kept()), uploaded, 30000);
                // Agent mode starts once the keyring answered. A press made
                // while the dictation still ends is ignored (the app says
                // so): it is made again.
                int presses = 0;
                const auto agentModeOn = [&] {
                    if (app.said("Agent mode on"))
                        return true;
                    if (app.log().count("Agent key ignored") == presses && typeOn(display, XK_a))
                        ++presses;
                    return false;
                };
                QTRY_VERIFY_WITH_TIMEOUT(agentModeOn(), 30000);
                const QStringList before = home.recordings();
                QVERIFY(typeOn(display, XK_space));
                QVERIFY2(newRecordingHolds(before, 2), "no utterance grew");
            }

            switch (end) {
            case End::Terminate:
            case End::TerminateWhileAgentListens:
                app.signal(SIGTERM);
                break;
            case End::HangUp:
                app.signal(SIGHUP);
                break;
            case End::Kill:
                app.signal(SIGKILL);
                break;
            case End::XServerGone:
                xServer.reset();
                break;
            }
            QVERIFY2(app.waitForEnd(), "the app did not end");
        }
        // The bus has seen the app go: the next one is not taken for a
        // second instance.
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus()
                                      .interface()
                                      ->isServiceRegistered(QString::fromLatin1(BuildConfig::appId))
                                      .value(),
                                 20000);

        // The logout.
        for (const QFileInfo &entry : QDir(home.runtime()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                         | QDir::NoDotAndDotDot)) {
            QVERIFY(entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                        : QFile::remove(entry.absoluteFilePath()));
        }

        QByteArray nextDisplay = display;
        if (!xServer) {
            xServer = std::make_unique<SpawnedServer>();
            nextDisplay = ':' + xServer->start(kXvfb);
            QVERIFY(nextDisplay.size() > 1);
        }
        LaunchedTarnel next(home, server.baseUrl(), nextDisplay);
        QTRY_VERIFY2_WITH_TIMEOUT(next.said("Tarnel is running"), "the app did not start again", 30000);
        // Launch starts keeping what the last run left before it says it
        // runs; the copy, on a worker, is given a few seconds more (waited
        // for once: a failed QTRY would wait three times as long).
        const bool kept = QTest::qWaitFor([&] { return contents(home.kept()) == uploaded; }, 10000);
        QVERIFY2(kept,
                 qPrintable(QFile::exists(home.kept())
                                ? QStringLiteral("the kept recording (%1 bytes) is not the uploaded one (%2 bytes)")
                                      .arg(QFileInfo(home.kept()).size())
                                      .arg(uploaded.size())
                                : QStringLiteral("no recording is kept")));
        const bool emptied = QTest::qWaitFor([&] { return home.recordings().isEmpty(); }, 10000);
        QVERIFY2(emptied, qPrintable(QStringLiteral("left in the recordings folder: ")
                                     + home.recordings().join(QStringLiteral(", "))));
        QVERIFY(next.running());
    }

private:
    LockedKeyring m_keyring;
};

// Offscreen itself, on a session bus of its own where its keyring waits for
// the app; the app gets an X server of each row's own.
TARNEL_TEST_IN_GROUP(TstRunEnds, kPrivateBusGroup)
#include "tst_runends.moc"
