#include "app/AppContext.h"
#include "core/TextLanguage.h"
#include "app/AppDelegate.h"
#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "dictation/DictationController.h"
#include "DictationSupport.h"
#include "FakeAudioInput.h"
#include "FakeSpeechManager.h"
#include "PrivateXServer.h"
#include "app/Roads.h"
#include "core/StandardColors.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace {

const char kChild[] = "TARNEL_APP_NO_SESSION_BUS_CHILD";

} // namespace

// A session without a reachable D-Bus: no notification server and no
// keyring. The D-Bus connection is made once per process, so each case runs
// again in a child process whose bus address leads nowhere.
class TstWithoutSessionBus : public QObject
{
    Q_OBJECT

private:
    // Runs `function` again in a child process without a session bus; true
    // when it passed there.
    static bool passesInChild(const char *function, QByteArray *output)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/tarnel-test-bus"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QString::fromLatin1(kTestGroupVariable));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-class"), QStringLiteral("TstWithoutSessionBus"), QString::fromLatin1(function)});
        const bool finished = child.waitForFinished(60000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        *output = child.readAll();
        return finished && child.exitCode() == 0
            && output->contains(QByteArray("PASS   : TstWithoutSessionBus::") + function);
    }

private slots:
    // A dictation that cannot get the key says why on the level panel, in a
    // few words, then the panel leaves.
    void failedDictationShowsOnTheLevelPanel()
    {
        if (!qEnvironmentVariableIsSet(kChild)) {
            QByteArray output;
            QVERIFY2(passesInChild("failedDictationShowsOnTheLevelPanel", &output), output.constData());
            return;
        }
        AppContext appContext;
        useDictationSettings(appContext.settings());
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        auto input = std::make_shared<FakeAudioInput::Control>();
        double now = 1000.0;
        AppDelegate::Factories factories;
        factories.speechManager = fakeSpeechManagerFactory(input, [&now] { return now; });
        AppDelegate delegate(appContext, factories);
        delegate.applicationDidFinishLaunching();
        AudioLevelIndicatorState *panel = delegate.audioLevelIndicator()->state();

        Roads *roads = delegate.roads();
        roads->toggleRecording();
        QCOMPARE(roads->dictation()->state(), DictationController::State::Recording);
        input->feedTone(2.0);
        now += 2.0;
        QVERIFY(QMetaObject::invokeMethod(delegate.speechManager(), "onDurationTick"));
        roads->toggleRecording();

        QTRY_VERIFY(roads->dictation()->isIdle());
        QTRY_COMPARE(panel->status(), QStringLiteral("Keyring unavailable"));
        QCOMPARE(panel->statusColor(), StandardColors::red);
        QVERIFY(!panel->isProcessing());
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 20000);
        TextLanguage::setAppLanguage(std::nullopt);
    }
};

TARNEL_TEST(TstWithoutSessionBus)
#include "tst_withoutsessionbus.moc"
