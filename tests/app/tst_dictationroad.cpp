#include "platform/x11/ActiveWindow.h"
#include "core/TextLanguage.h"
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "AwaitTask.h"
#include "platform/x11/Clipboard.h"
#include "dictation/DictationController.h"
#include "app/HotKeyController.h"
#include "app/Roads.h"
#include "DictationSupport.h"
#include "FakeApplications.h"
#include "LockedKeyring.h"
#include "platform/x11/HotKeys.h"
#include "core/Localization.h"
#include "dictation/PasteActionController.h"
#include "dictation/PasteActionState.h"
#include "dictation/PasteHintState.h"
#include "PrivateXServer.h"
#include "dictation/ProcessingOverlayController.h"
#include "ScopedEnvironment.h"
#include "dictation/SpeechManager.h"
#include "core/KeychainHelper.h"
#include "core/OpenAIClient.h"
#include "TestRegistry.h"
#include "TextFieldApp.h"
#include "app/WindowManager.h"
#include "XTestKeyboard.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Response = FakeHttpServer::Response;

namespace {

const QString kBefore = QStringLiteral("what the clipboard held before");
// A second of 16 kHz 16-bit mono samples and the file's header.
constexpr qint64 kOneSecondOfAudio = 44 + 32000;

// The test plays the window manager, which tells which window is active.
void announceActiveWindow(quint32 window)
{
    Display *display = XOpenDisplay(nullptr);
    const unsigned long value = window;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
    XCloseDisplay(display);
}

// Where Tarnel keeps the user's secrets: in memory, or in the desktop's
// keyring as the app itself does.
enum class Secrets { InMemory, DesktopKeyring };

// Tarnel launched as the user starts it, beside another application whose
// text field has the keyboard.
struct Desktop
{
    explicit Desktop(Secrets secrets = Secrets::InMemory)
        : appContext(secrets == Secrets::InMemory ? services.secrets : nullptr)
    {
        useDictationSettings(appContext.settings());
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        if (!services.notifications.ready() || !field.start())
            return;
        announceActiveWindow(field.windowId());
        ready = true;
    }

    bool launch()
    {
        delegate.applicationDidFinishLaunching();
        Clipboard::setText(kBefore);
        return ready && delegate.hotKeys() && delegate.hotKeys()->hotKeys();
    }

    // The user presses Alt+Space; true once Tarnel has handled it.
    bool pressDictationKey()
    {
        QSignalSpy handled(delegate.hotKeys()->hotKeys(), &HotKeys::keyDown);
        return XTestKeyboard::typeChord({XK_Alt_L, XK_space}) && handled.wait();
    }

    // Speaks for about `seconds`: until the recorded time is there and the
    // microphone has delivered a second of sound.
    bool speak(double seconds)
    {
        const auto heard = [&] {
            const QStringList files = recordingsLeft();
            return delegate.speechManager()->recordingDuration() >= seconds && files.size() == 1
                && QFileInfo(Paths::recordingsDir() + QLatin1Char('/') + files.first()).size() >= kOneSecondOfAudio;
        };
        return QTest::qWaitFor(heard, 20000);
    }

    DictationController *dictation() const { return delegate.roads()->dictation(); }
    bool recording() const { return dictation()->state() == DictationController::State::Recording; }

    bool settled() const { return dictation()->isIdle() && recordingsLeft().isEmpty(); }

    DictationServices services;
    TextFieldApp field;
    AppContext appContext;
    AppDelegate delegate{appContext};
    bool ready = false;
};

bool holdsItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](QQuickItem *child) { return holdsItem(child, objectName); });
}

// What a text-field program started by someone else reported in its file:
// its window once ready, then its field's text.
struct ReportedField
{
    explicit ReportedField(const QString &file)
    {
        QFile report(file);
        if (!report.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : report.readAll().split('\n')) {
            if (line.startsWith("ready "))
                window = line.mid(6).toUInt();
            else if (line == "text" || line.startsWith("text "))
                text = QUrl::fromPercentEncoding(line.mid(5));
        }
    }
    quint32 window = 0;
    QString text;
};

} // namespace

class TstDictationRoad : public QObject
{
    Q_OBJECT

private slots:
    // Alt+Space, two seconds of speech, Alt+Space: the corrected transcript
    // is typed into the application that was in front, through the clipboard
    // and Ctrl+V, and the recording is gone. A press while the upload is
    // answered changes nothing.
    void dictationReachesTheApplicationInFront()
    {
        Desktop desktop;
        QVERIFY(desktop.launch());
        QByteArray upload;
        bool pressIgnored = false;
        desktop.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                                   [&](const FakeHttpServer::Request &request) {
                                       upload = request.body;
                                       pressIgnored = desktop.pressDictationKey()
                                                   && desktop.dictation()->state()
                                                          == DictationController::State::Processing
                                                   && recordingsLeft().size() == 1;
                                       return Response::json(QJsonObject{{"text", "Hello wurld"}});
                                   });

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.recording());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());

        QTRY_COMPARE_WITH_TIMEOUT(desktop.field.text(), QStringLiteral("Hello world"), 15000);
        QVERIFY(pressIgnored);
        QTRY_VERIFY(desktop.settled());
        QCOMPARE(desktop.services.server.requestCount(), 1);
        QVERIFY(upload.contains("filename=\"audio.wav\""));
        QVERIFY(upload.size() > kOneSecondOfAudio);
        QCOMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QVERIFY(desktop.services.posted().isEmpty());
    }

    // The key is behind a locked keyring: sending the dictation makes the
    // keyring ask for its password, and the user takes eight seconds to type
    // it, longer than the keyring's service is given to answer. The dictation
    // waits for them, then is sent with the key and typed in.
    void lockedKeyringPromptAnsweredLate()
    {
        LockedKeyring keyring;
        keyring.start();
        if (QTest::currentTestFailed())
            return;
        Desktop desktop(Secrets::DesktopKeyring);
        QCoro::Task<bool> saving =
            desktop.appContext.keychain().saveAsync(OpenAIClient::kKeyAccount, QStringLiteral("sk-behind-the-prompt"));
        QVERIFY(awaitTask(std::move(saving)).value.value_or(false));
        keyring.lock();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(desktop.launch());
        desktop.services.transcribeAs(QStringLiteral("Hello wurld"));

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());
        // The user finds the password.
        QVERIFY2(LockedKeyring::awaitAnswerTime(), "the unlock prompt did not show");
        QCOMPARE(desktop.services.posted(), (QList<QPair<QString, QString>>()));
        QCOMPARE(desktop.dictation()->state(), DictationController::State::Processing);
        QCOMPARE(desktop.services.server.requestCount(), 0);
        QVERIFY(LockedKeyring::typePassword());

        QTRY_COMPARE_WITH_TIMEOUT(desktop.field.text(), QStringLiteral("Hello world"), 15000);
        QCOMPARE(Clipboard::text(), QStringLiteral("Hello world"));
        QCOMPARE(desktop.services.server.requestCount(), 1);
        QCOMPARE(desktop.services.server.lastRequest().header("Authorization"), "Bearer sk-behind-the-prompt");
        QTRY_VERIFY(desktop.settled());
        QVERIFY(!LockedKeyring::promptShown());
    }

    void shortRecordingIsDropped()
    {
        Desktop desktop;
        QVERIFY(desktop.launch());

        QVERIFY(desktop.pressDictationKey());
        QTRY_VERIFY(desktop.delegate.speechManager()->recordingDuration() >= DictationController::kMinimumStopDuration);
        QVERIFY(desktop.pressDictationKey());

        QTRY_COMPARE(desktop.services.posted(),
                     (QList<QPair<QString, QString>>{{QStringLiteral("Tarnel"), L("recording_too_short")}}));
        QVERIFY(desktop.settled());
        QCOMPARE(desktop.services.server.requestCount(), 0);
        QCOMPARE(Clipboard::text(), kBefore);
        QCOMPARE(desktop.field.text(), QString());
    }

    void transcriptionErrorIsReported()
    {
        Desktop desktop;
        QVERIFY(desktop.launch());
        desktop.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                                   Response::reply(500));

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());

        QTRY_COMPARE_WITH_TIMEOUT(desktop.services.posted(),
                                  (QList<QPair<QString, QString>>{{L("notif_error"), QStringLiteral("Transcription HTTP 500")}}),
                                  10000);
        QTRY_VERIFY(desktop.settled());
        QCOMPARE(Clipboard::text(), kBefore);
        QCOMPARE(desktop.field.text(), QString());
    }

    // With no key stored, the failure says where the key goes, and its
    // notification (a button or a click on it) opens the settings there;
    // its retry button stays for once the key is in.
    void missingKeyLeadsToTheKeyPage_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("button") << QStringLiteral("open-settings");
        QTest::newRow("the notification itself") << QStringLiteral("default");
    }

    void missingKeyLeadsToTheKeyPage()
    {
        QFETCH(QString, clicked);
        Desktop desktop;
        desktop.services.secrets->items.clear();
        desktop.services.notifications.capabilities << QStringLiteral("actions");
        QVERIFY(desktop.launch());

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());

        QTRY_COMPARE_WITH_TIMEOUT(desktop.services.posted(),
                                  (QList<QPair<QString, QString>>{
                                      {L("notif_error"), QStringLiteral("OpenAI key missing. Enter it in Settings > API.")}}),
                                  10000);
        const FakeNotificationServer::Notification told = desktop.services.notifications.notifications.first();
        QCOMPARE(told.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open Settings"),
                                            QStringLiteral("open-settings"), QStringLiteral("Open Settings"),
                                            QStringLiteral("retry"), QStringLiteral("Retry")}));
        QVERIFY(!desktop.delegate.windows()->settingsWindow());

        desktop.services.notifications.invokeAction(told.id, clicked);
        QTRY_VERIFY(desktop.delegate.windows()->settingsWindow());
        QQuickWindow *settings = desktop.delegate.windows()->settingsWindow();
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->property("selectedTab").toString(), QStringLiteral("api"));
        QTRY_VERIFY(holdsItem(settings->contentItem(), QStringLiteral("apiPage")));
        QVERIFY(desktop.dictation()->isIdle());
        QCOMPARE(desktop.services.server.requestCount(), 0);
    }

    // A shortcut recorded in the settings replaces the old one at once.
    void recordedShortcutTakesOver()
    {
        Desktop desktop;
        QVERIFY(desktop.launch());
        ShortcutText::store(desktop.appContext.settings(), ShortcutText::kToggleRecording,
                            ShortcutText::Shortcut{2, ShortcutText::kControl | ShortcutText::kOption});

        QSignalSpy handled(desktop.delegate.hotKeys()->hotKeys(), &HotKeys::keyDown);
        QVERIFY(XTestKeyboard::typeChord({XK_Control_L, XK_Alt_L, XK_d}));
        QVERIFY(handled.wait());
        QVERIFY(desktop.recording());
        // Alt+Space is the text field's again.
        QVERIFY(XTestKeyboard::typeChord({XK_Alt_L, XK_space}));
        QTRY_COMPARE(desktop.field.text(), QStringLiteral(" "));
        QCOMPARE(handled.count(), 1);
    }

    // A shortcut another application holds does not fail silently.
    void shortcutHeldElsewhereIsReported()
    {
        Desktop desktop;
        QVERIFY(desktop.ready);
        Display *other = XOpenDisplay(nullptr);
        XGrabKey(other, XKeysymToKeycode(other, XK_space), Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(other, False);

        QVERIFY(desktop.launch());
        XCloseDisplay(other);

        QTRY_COMPARE(desktop.services.posted(),
                     (QList<QPair<QString, QString>>{
                         {QStringLiteral("Shortcut already in use"),
                          QStringLiteral("Alt+Space (Dictation) is already taken by another application. Choose "
                                         "another shortcut in Tarnel's settings.")}}));
    }

    // The direct paste brings back the window that was in front; when it
    // does not come back (closed, or the window manager says no), Ctrl+V
    // would land wherever the keyboard is: nothing is pressed, the text
    // waits on the clipboard and the hint says so.
    void directPasteNeedsTheWindowBack_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("activation refused") << false;
        QTest::newRow("window closed") << true;
    }

    void directPasteNeedsTheWindowBack()
    {
        QFETCH(bool, closed);
        auto dictatedInto = std::make_unique<TextFieldApp>();
        QVERIFY(dictatedInto->start());
        Desktop desktop; // its field comes later and has the keyboard
        QVERIFY(desktop.launch());
        announceActiveWindow(dictatedInto->windowId());
        // While the text is on its way, the window goes, or another one
        // comes to the front and stays there.
        desktop.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                                   [&](const FakeHttpServer::Request &) {
                                       announceActiveWindow(desktop.field.windowId());
                                       if (closed)
                                           dictatedInto.reset();
                                       return Response::json(QJsonObject{{"text", "Hello"}});
                                   });

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());

        QTRY_VERIFY_WITH_TIMEOUT(desktop.delegate.processingOverlay()->pasteHintState()->isVisible(), 15000);
        QCOMPARE(Clipboard::text(), QStringLiteral("Hello"));
        QCOMPARE(desktop.field.text(), QString());
        if (dictatedInto)
            QCOMPARE(dictatedInto->text(), QString());
    }

    // The chooser starts an application that takes three seconds to open
    // its window: the text lands in that window, not back in the one the
    // user dictated into.
    void chosenApplicationStartingSlowly()
    {
        Desktop desktop;
        FakeApplications apps;
        const QString report = apps.workFolder() + QStringLiteral("/notes.txt");
        // A program of its own name: the field in front runs the same one.
        const QString program = apps.workFolder() + QStringLiteral("/slow-notes");
        QVERIFY(QFile::link(TextFieldApp::program(), program));
        apps.install(QStringLiteral("org.gnome.Notes.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Slow notes\nExec=\""
                         + QFile::encodeName(program) + "\" --window-after 3000 --exit-after 60000 "
                         + "--output \"" + QFile::encodeName(report) + "\"\n");
        desktop.appContext.settings().setValue(QStringLiteral("paste_mode_direct"), false);
        QVERIFY(desktop.launch());
        PasteActionController *chooser = desktop.delegate.pasteActionController();

        desktop.dictation()->pasteResult(QStringLiteral("Hello"));
        QVERIFY(chooser->state()->isVisible());
        chooser->handleTarget(PasteTarget::withId(PasteTarget::kNotes));

        QTRY_COMPARE_WITH_TIMEOUT(ReportedField(report).text, QStringLiteral("Hello"), 15000);
        QCOMPARE(desktop.field.text(), QString());
        QVERIFY(!desktop.delegate.processingOverlay()->pasteHintState()->isVisible());
        if (const qint64 pid = ActiveWindow(ReportedField(report).window).processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }

    // Where synthetic keys do not reach other applications, the text waits
    // on the clipboard and the hint says how to paste it.
    void pasteWithoutSyntheticKeys()
    {
        Desktop desktop;
        QVERIFY(desktop.launch());
        std::optional<ScopedEnvironment> wayland;
        desktop.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                                   [&](const FakeHttpServer::Request &) {
                                       wayland.emplace("WAYLAND_DISPLAY", QByteArrayLiteral("wayland-0"));
                                       return Response::json(QJsonObject{{"text", "Hello"}});
                                   });

        QVERIFY(desktop.pressDictationKey());
        QVERIFY(desktop.speak(2.0));
        QVERIFY(desktop.pressDictationKey());

        QTRY_VERIFY_WITH_TIMEOUT(desktop.delegate.processingOverlay()->pasteHintState()->isVisible(), 15000);
        QCOMPARE(Clipboard::text(), QStringLiteral("Hello"));
        QCOMPARE(desktop.field.text(), QString());
    }
};

TARNEL_TEST_IN_GROUP(TstDictationRoad, kPrivateDesktopGroup)
#include "tst_dictationroad.moc"
