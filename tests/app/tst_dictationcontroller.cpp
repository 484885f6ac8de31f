/*
 * Drives dictation end to end through the test rig: the rig's roads start and stop recording,
 * speak() adds recorded time, and a fake HTTP server answers the transcription and rewriting
 * requests. The tests then read the clipboard, the tray icon colour, the level panel, the posted
 * notifications and the paste panels. Each test builds its own Rig, which puts kBefore on the
 * clipboard, so a dictation that is dropped or fails shows as a clipboard left unchanged. Tests
 * that need synthetic keystrokes are skipped without XTEST, and the escape, Wayland and shortcut
 * tests build an AppContext and controllers directly instead of a Rig.
 */
#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "platform/x11/Clipboard.h"
#include "core/CustomPromptStore.h"
#include "FakeApplications.h"
#include "app/HotKeyController.h"
#include "platform/x11/KeySynth.h"
#include "platform/network/LocalLanguageModel.h"
#include "core/Localization.h"
#include "PrivateXServer.h"
#include "RoadsRig.h"
#include "core/TextLanguage.h"
#include "ScopedEnvironment.h"
#include "dictation/SpeechError.h"
#include "core/StandardColors.h"
#include "TestRegistry.h"
#include "TextFieldApp.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using Response = FakeHttpServer::Response;
using State = DictationController::State;

namespace {

// Marker text: every check that nothing was pasted compares the clipboard against it.
const QString kBefore = QStringLiteral("what the clipboard held before");

// The roads with the clipboard holding something of the user's.
struct Rig : RoadsRig
{
    // Set in the constructor, so the clipboard already holds it before any dictation the test
    // starts.
    Rig() { Clipboard::setText(kBefore); }
};

} // namespace

class TstDictationController : public QObject
{
    Q_OBJECT

private slots:
    // A second press stops the recording only once a whole second has been
    // recorded; a dictation under a second and a half is dropped.
    void secondPressFollowsRecordedTime_data()
    {
        QTest::addColumn<double>("recorded");
        QTest::addColumn<QString>("outcome");
        // In this row the ignored press is followed by another second of speech, so 0.5 + 1.0 =
        // 1.5 s is recorded and the row ends in the transcribed branch, not in the dropped one.
        QTest::newRow("0.5 s: a slip, recording goes on") << 0.5 << "recording";
        QTest::newRow("1.0 s: stopped and dropped") << 1.0 << "dropped";
        QTest::newRow("1.4 s: stopped and dropped") << 1.4 << "dropped";
        QTest::newRow("1.5 s: stopped and transcribed") << 1.5 << "pasted";
    }

    void secondPressFollowsRecordedTime()
    {
        QFETCH(double, recorded);
        QFETCH(QString, outcome);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // The pasted text is expected to be "Hello world", so this row also shows that the heard
        // text was corrected before pasting.
        rig.services.transcribeAs(QStringLiteral("Hello wurld"));
        // Turned on before the first press so the check after it shows that starting a dictation
        // turns agent mode off.
        rig.appContext.settings().setValue(QStringLiteral("fab_agent_mode"), true);

        rig.roads->toggleRecording();
        QCOMPARE(rig.dictation()->state(), State::Recording);
        // Outside agent mode the button shows dictation from the first press.
        QCOMPARE(rig.appContext.settings().value(QStringLiteral("fab_agent_mode")), QVariant(false));
        QCOMPARE(rig.statusIconColor(), TrayController::kRecordingIconColor);
        QTRY_VERIFY(rig.levelState()->isVisible());
        QCOMPARE(rig.levelState()->statusColor(), StandardColors::red);
        // Adds exactly the row's duration to the recording, which is what the second press is
        // judged by.
        rig.speak(recorded);

        rig.roads->toggleRecording();
        if (outcome == QLatin1String("recording")) {
            QCOMPARE(rig.dictation()->state(), State::Recording);
            QVERIFY(rig.input->running);
            rig.speak(1.0);
            rig.roads->toggleRecording();
        }
        // Whatever the row, the recording is over after the last press and the tray icon is back
        // to idle.
        QVERIFY(rig.dictation()->state() != State::Recording);
        QCOMPARE(rig.statusIconColor(), TrayController::kIdleIconColor);

        if (outcome == QLatin1String("dropped")) {
            QTRY_VERIFY(rig.settled());
            // A dropped dictation posts a notice titled Tarnel with the too-short text, sends no
            // request to the server and leaves the clipboard alone.
            QTRY_COMPARE(rig.services.posted(),
                         (QList<QPair<QString, QString>>{{QStringLiteral("Tarnel"), L("recording_too_short")}}));
            QCOMPARE(rig.services.server.requestCount(), 0);
            QCOMPARE(Clipboard::text(), kBefore);
        } else {
            // Processing is reached at once on the stop, before the fake server answers; the QTRY
            // below waits for the paste.
            QCOMPARE(rig.dictation()->state(), State::Processing);
            QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello world"));
            QTRY_VERIFY(rig.settled());
            // Exactly one transcription request was made and no notice was posted on success.
            QCOMPARE(rig.services.server.requestCount(), 1);
            QVERIFY(rig.services.posted().isEmpty());
        }
    }

    // While dictating, the level panel names the rewriting profile in force.
    void levelPanelNamesTheProfile_data()
    {
        QTest::addColumn<QVariant>("profile");
        QTest::addColumn<QString>("status");
        // A throwaway settings file and prompt store exist only to read the expected profile
        // names, so the rows follow whatever names the store gives; the strings are copied into
        // the rows before the folder goes.
        QTemporaryDir folder;
        UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
        const CustomPromptStore prompts(settings);
        QTest::newRow("none chosen") << QVariant() << prompts.prompt(QStringLiteral("none"))->name;
        QTest::newRow("a built-in") << QVariant(QStringLiteral("mailer"))
                                    << prompts.prompt(QStringLiteral("mailer"))->name;
        // An id that no stored profile has: the panel falls back to the cleanup prompt's localized
        // label.
        QTest::newRow("a profile since deleted") << QVariant(QStringLiteral("6A1D7C3E-0000-4000-8000-00000000DEAD"))
                                                 << L(QStringLiteral("prompt_cleanup"));
    }

    void levelPanelNamesTheProfile()
    {
        QFETCH(QVariant, profile);
        QFETCH(QString, status);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // The first row stores an invalid QVariant, the case where no profile has been chosen.
        rig.appContext.settings().setValue(QStringLiteral("agent_profile"), profile);

        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.levelState()->isVisible());
        QCOMPARE(rig.levelState()->status(), status);
        // Speaking and stopping lets the dictation finish and settle before the rig is destroyed.
        rig.speak(1.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
    }

    // Every end of a transcription leaves nothing behind; only a text reaches
    // the clipboard, rewritten when the rewriting works and as corrected when
    // it fails.
    void transcriptionEnds_data()
    {
        QTest::addColumn<Response>("transcription");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<Response>("rewriting");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        const Response heard = Response::json(QJsonObject{{"text", "Hello wurld"}});
        const Response none;
        // Builds a chat completion body with one choice whose assistant message holds the given
        // content.
        const auto chat = [](const QString &content) {
            return Response::json(QJsonObject{{"choices", QJsonArray{QJsonObject{
                {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}});
        };
        // With provider none no rewriting is asked for, so the corrected transcription is pasted
        // as is.
        QTest::newRow("corrected by the vocabulary") << heard << "none" << none << "Hello world" << "" << "";
        QTest::newRow("rewritten") << heard << "appleIntelligence" << chat("Hello, world!") << "Hello, world!" << ""
                                   << "";
        // The rewriting answers 500: the corrected text is still pasted and an AI-failure notice
        // is posted.
        QTest::newRow("rewriting fails: corrected text")
            << heard << "appleIntelligence" << Response::reply(500) << "Hello world" << L("notif_error")
            << L("notif_ai_failed");
        // The heard text is blank once corrected, so nothing is pasted and the no-text notice
        // appears.
        QTest::newRow("blank after corrections")
            << Response::json(QJsonObject{{"text", "euh \n"}}) << "none" << none << kBefore << L("notif_no_text")
            << L("notif_no_text_desc");
        // A failed transcription posts its HTTP status as the notice body and keeps the clipboard
        // as it was.
        QTest::newRow("transcription fails") << Response::reply(500) << "none" << none << kBefore << L("notif_error")
                                             << "Transcription HTTP 500";
    }

    void transcriptionEnds()
    {
        QFETCH(Response, transcription);
        QFETCH(QString, provider);
        QFETCH(Response, rewriting);
        QFETCH(QString, clipboard);
        QFETCH(QString, title);
        QFETCH(QString, body);
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // Both routes are set in every row; rows with provider none never reach the chat route.
        rig.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path), transcription);
        rig.services.server.on(QStringLiteral("POST"), QStringLiteral("/v1/chat/completions"), rewriting);
        rig.appContext.settings().setValue(QStringLiteral("post_processing_provider"), provider);
        // Points the local language model's URL variable at the fake server's chat path, so a
        // rewriting request gets the row's rewriting response.
        ScopedEnvironment model(LocalLanguageModel::urlVariable,
                                rig.services.server.url(QStringLiteral("/v1/chat/completions")).toString().toUtf8());

        rig.roads->toggleRecording();
        // Two seconds is above the 1.5 s threshold, so every row reaches the transcription
        // request.
        rig.speak(2.0);
        rig.roads->toggleRecording();

        QTRY_VERIFY(rig.settled());
        QTRY_COMPARE(Clipboard::text(), clipboard);
        // The button's success state must match whether the clipboard changed: kBefore means
        // nothing was pasted.
        const bool pasted = clipboard != kBefore;
        QCOMPARE(rig.button()->showSuccess(), pasted);
        // An empty title means the row expects no notice at all.
        if (title.isEmpty())
            QVERIFY(rig.services.posted().isEmpty());
        else
            QTRY_COMPARE(rig.services.posted(), (QList<QPair<QString, QString>>{{title, body}}));
    }

    // Nothing starts while a dictation is being transcribed.
    void pressWhileTranscribingIsIgnored()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        bool checked = false;
        // The handler runs while the transcription request is in flight, so the press it makes
        // lands during Processing.
        rig.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                               [&](const FakeHttpServer::Request &) {
                                   rig.roads->toggleRecording();
                                   // Recorded here and checked after the paste: still processing,
                                   // microphone not restarted, icon still idle.
                                   checked = rig.dictation()->state() == State::Processing
                                          && !rig.input->running
                                          && rig.statusIconColor() == TrayController::kIdleIconColor;
                                   return Response::json(QJsonObject{{"text", "Hello"}});
                               });
        rig.roads->toggleRecording();
        rig.speak(2.0);
        rig.roads->toggleRecording();

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("Hello"));
        // Also proves the handler ran, since checked starts false.
        QVERIFY(checked);
        QTRY_VERIFY(rig.settled());
    }

    void recordingCannotStart()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // Makes the audio input fail to start with this message.
        rig.input->failure = QStringLiteral("no such device");

        rig.roads->toggleRecording();

        // A failed start never leaves Idle, and the notice body is the audio-engine error
        // description built from the device message.
        QCOMPARE(rig.dictation()->state(), State::Idle);
        QCOMPARE(rig.statusIconColor(), TrayController::kIdleIconColor);
        QTRY_VERIFY(rig.settled());
        QTRY_COMPARE(rig.services.posted(),
                     (QList<QPair<QString, QString>>{
                         {L("notif_error"), SpeechError::audioEngineError(QStringLiteral("no such device")).description()}}));
    }

    // The maximum length stops the recording and the dictation goes on.
    void maximumDuration()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        rig.services.transcribeAs(QStringLiteral("A long story"));

        rig.roads->toggleRecording();
        rig.speak(1.0);
        // Moves the rig's clock past the limit, then calls the tick slot directly instead of
        // waiting for its timer; invokeMethod returning true also shows the slot exists under that
        // name.
        rig.now += DictationController::kMaximumRecordingDuration;
        QVERIFY(QMetaObject::invokeMethod(rig.speech.get(), "onDurationTick"));

        QTRY_COMPARE(Clipboard::text(), QStringLiteral("A long story"));
        QTRY_VERIFY(rig.settled());
        // The automatic stop is announced with a notice titled Tarnel, and the dictation still
        // goes on to be transcribed and pasted.
        QTRY_COMPARE(rig.services.posted(),
                     (QList<QPair<QString, QString>>{{QStringLiteral("Tarnel"), L("recording_auto_stop")}}));
    }

    // Where the text goes once it is on the clipboard: the choosers, or
    // straight back to the window of the start (none here: the hint).
    void pasteRoads_data()
    {
        QTest::addColumn<QVariant>("hasChosen"); // absent when invalid
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QVariant>("chooserAnswer"); // the mode chooser's answer, if asked
        QTest::addColumn<bool>("modeChooser");
        QTest::addColumn<bool>("targetChooser");
        QTest::addColumn<bool>("hint");

        // No choice recorded: the mode chooser is shown and left unanswered, so no other panel
        // appears.
        QTest::newRow("first paste: the mode chooser decides")
            << QVariant() << false << QVariant() << true << false << false;
        // The chooser's answer true overwrites paste_mode_direct, and with no front window the
        // direct paste ends in the hint.
        QTest::newRow("chosen there: direct") << QVariant(false) << true << QVariant(true) << false << false << true;
        QTest::newRow("chosen there: targets")
            << QVariant(false) << true << QVariant(false) << false << true << false;
        // A recorded choice of targets shows the target chooser without asking for the mode.
        QTest::newRow("targets") << QVariant(true) << false << QVariant() << false << true << false;
        // No window was in front when the recording started.
        QTest::newRow("direct, nowhere to paste") << QVariant(true) << true << QVariant() << false << false << true;
    }

    void pasteRoads()
    {
        QFETCH(QVariant, hasChosen);
        QFETCH(bool, direct);
        QFETCH(QVariant, chooserAnswer);
        QFETCH(bool, modeChooser);
        QFETCH(bool, targetChooser);
        QFETCH(bool, hint);
        Rig rig;
        // Both settings are written before the paste, because pasteResult reads them to pick the
        // road.
        rig.appContext.settings().setValue(QStringLiteral("has_chosen_paste_mode"), hasChosen);
        rig.appContext.settings().setValue(QStringLiteral("paste_mode_direct"), direct);

        // Calls pasteResult directly, skipping recording and transcription; the text goes to the
        // clipboard on every road.
        rig.dictation()->pasteResult(QStringLiteral("Pasted text"));
        if (chooserAnswer.isValid()) {
            QVERIFY(rig.modeChooserShown());
            // Calls the mode chooser window's chosen member as a click would, with the row's
            // answer.
            QVERIFY(QMetaObject::invokeMethod(rig.modeChooser->window(), "chosen", Q_ARG(bool, chooserAnswer.toBool())));
            // The answer is stored as the direct-paste setting.
            QCOMPARE(rig.appContext.settings().value(QStringLiteral("paste_mode_direct")), chooserAnswer);
        }

        // Every road leaves the dictation idle with the success state shown.
        QVERIFY(rig.dictation()->isIdle());
        QCOMPARE(Clipboard::text(), QStringLiteral("Pasted text"));
        QCOMPARE(rig.modeChooserShown(), modeChooser);
        QCOMPARE(rig.targetChooserShown(), targetChooser);
        QVERIFY(rig.button()->showSuccess());
        QCOMPARE(rig.hintShown(), hint);
    }

    // A new recording clears what the last one left on screen.
    void startClosesTheLastDictationsPanels()
    {
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // All three panels are opened by hand so the start can be seen closing each one.
        rig.pasteHint->showPasteHint();
        rig.targetChooser->show(QStringLiteral("none"));
        rig.modeChooser->show([](bool) {});
        QVERIFY(rig.hintShown() && rig.targetChooserShown() && rig.modeChooserShown());

        // The first press alone closes them, before any speech.
        rig.roads->toggleRecording();
        QVERIFY(!rig.hintShown());
        QVERIFY(!rig.targetChooserShown());
        QVERIFY(!rig.modeChooserShown());
        rig.speak(1.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
    }

    // A new dictation drops the chooser's paste still waiting for the
    // chosen application's window: it would land in the new dictation.
    void startDropsTheChoosersPendingPaste()
    {
        // Skipped without XTEST, which the pending paste into another application needs.
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");
        FakeApplications apps;
        // Installs a desktop entry for the Notes application so the Notes target has something to
        // open.
        apps.install(QStringLiteral("org.gnome.Notes.desktop"), apps.recorderEntry(""));
        Rig rig;
        PasteActionController *chooser = rig.targetChooser.get();
        chooser->show(QStringLiteral("none"));
        QVERIFY(chooser->state()->isVisible());
        // Choosing Notes leaves a paste pending until that application's window appears.
        chooser->handleTarget(PasteTarget::withId(PasteTarget::kNotes));
        QVERIFY(chooser->isPastePending());

        rig.roads->toggleRecording();
        QCOMPARE(rig.dictation()->state(), State::Recording);
        // Starting to record drops that pending paste.
        QVERIFY(!chooser->isPastePending());
        rig.speak(1.0);
        rig.roads->toggleRecording();
        QTRY_VERIFY(rig.settled());
    }

    // A new dictation drops the direct paste the last one still had
    // pending: the window gets the new text only, once.
    void newDictationDropsThePendingPaste()
    {
        if (!KeySynth::isTrusted())
            QSKIP("Needs an X11 display with XTEST");
        TextFieldApp field;
        QVERIFY(field.start());
        Rig rig;
        QVERIFY(rig.services.notifications.ready());
        // The field's window stands for the window in front when recording starts, so the direct
        // paste targets it.
        rig.frontWindow = ActiveWindow(field.windowId());

        // The fake server hands out these answers in order, one per transcription request.
        QStringList answers{QStringLiteral("first"), QStringLiteral("second")};
        rig.services.server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                               [&](const FakeHttpServer::Request &) {
                                   return Response::json(QJsonObject{{"text", answers.takeFirst()}});
                               });
        rig.roads->toggleRecording();
        rig.speak(2.0);
        rig.roads->toggleRecording();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("first"));
        // The first paste waits on the paste delay and has not reached the field yet.
        QCOMPARE(rig.pasteDelay.pendingCount(), 1);

        rig.roads->toggleRecording();
        // The next press drops the queued first paste before anything is typed.
        QCOMPARE(rig.pasteDelay.pendingCount(), 0);
        rig.speak(2.0);
        rig.roads->toggleRecording();
        QTRY_COMPARE(Clipboard::text(), QStringLiteral("second"));
        // Advancing by one paste delay releases only the second paste, so the field ends with
        // second and never first.
        rig.pasteDelay.advance(DictationController::kPasteDelay);

        QTRY_COMPARE(field.text(), QStringLiteral("second"));
        QTRY_VERIFY(rig.settled());
        // No hint, because a front window was there to paste into.
        QVERIFY(!rig.hintShown());
    }

    // Escape in Tarnel's own windows goes no further while it is watched
    // (agent mode on); otherwise the window gets it.
    void escapeInTarnelsWindows_data()
    {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("escape, watched") << true << int(Qt::Key_Escape) << false;
        QTest::newRow("escape, not watched") << false << int(Qt::Key_Escape) << true;
        QTest::newRow("another key, watched") << true << int(Qt::Key_A) << true;
    }

    void escapeInTarnelsWindows()
    {
        QFETCH(bool, watched);
        QFETCH(int, key);
        QFETCH(bool, delivered);
        // Records each key it receives, to see whether the escape reached the window.
        struct KeyWindow : QWindow
        {
            QList<int> keys;
            void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
        } window;
        window.show();
        AppContext appContext;
        useDictationSettings(appContext.settings());
        DictationServices services;
        Notifier notifier(QStringLiteral("Tarnel"), QString(), QString());
        // Only the hot-key controller is built here; setup comes before the watch flag is set.
        HotKeyController hotKeys(appContext.settings(), &notifier);
        hotKeys.setup();
        hotKeys.setEscapeWatched(watched);
        QSignalSpy escapes(&hotKeys, &HotKeyController::escapePressed);

        QTest::keyClick(&window, Qt::Key(key));
        // A watched escape is swallowed and reported once through escapePressed; any other key, or
        // an unwatched escape, reaches the window with no signal.
        QCOMPARE(window.keys, delivered ? QList<int>{key} : QList<int>{});
        QCOMPARE(escapes.count(), delivered ? 0 : 1);
    }

    // A Wayland session is told once, at launch, what it lacks.
    void waylandSessionIsTold()
    {
        DictationServices services;
        QVERIFY(services.notifications.ready());
        // Makes the session report itself as Wayland for the rest of this test.
        ScopedEnvironment session("XDG_SESSION_TYPE", QByteArrayLiteral("wayland"));

        AppContext appContext(services.secrets);
        useDictationSettings(appContext.settings());
        // English is forced so the expected notice text matches, then cleared right after launch
        // so later tests get the default language.
        TextLanguage::setAppLanguage(QStringLiteral("en"));

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();
        TextLanguage::setAppLanguage(std::nullopt);

        QTRY_COMPARE(services.posted(),
                     (QList<QPair<QString, QString>>{
                         {QStringLiteral("Global shortcuts unavailable"),
                          QStringLiteral("Global shortcuts and automatic paste need an X11 session for now: choose "
                                         "one on the login screen. Dictated text stays on the clipboard.")}}));
    }

    // Launch stores the default shortcuts only where none is recorded.
    void shortcutsAtLaunch_data()
    {
        QTest::addColumn<QVariant>("recorded");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("none recorded") << QVariant() << 49 << ShortcutText::kOption;
        QTest::newRow("recorded in the settings")
            << QVariant(QStringLiteral(R"({"carbonKeyCode":2,"carbonModifiers":4352})")) << 2
            << (ShortcutText::kControl | ShortcutText::kCommand);
        // An unreadable stored value is treated like none: the default shortcut is stored.
        QTest::newRow("unreadable") << QVariant(QStringLiteral("garbage")) << 49 << ShortcutText::kOption;
    }

    void shortcutsAtLaunch()
    {
        QFETCH(QVariant, recorded);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        AppContext appContext;
        UserDefaults &settings = appContext.settings();
        useDictationSettings(settings);
        const QString key = ShortcutText::kDefaultsPrefix + ShortcutText::kToggleRecording;
        // The first row stores an invalid QVariant, standing for no shortcut recorded.
        settings.setValue(key, recorded);

        AppDelegate delegate(appContext);
        delegate.applicationDidFinishLaunching();

        QCOMPARE(ShortcutText::stored(settings, ShortcutText::kToggleRecording), (ShortcutText::Shortcut{keyCode, modifiers}));
        // The agent-mode shortcut is never recorded beforehand, so every row expects its default
        // of key code 0 with option.
        QCOMPARE(ShortcutText::stored(settings, ShortcutText::kToggleAgentMode),
                 (ShortcutText::Shortcut{0, ShortcutText::kOption}));
    }
};

// Its notifications must not reach the other executables' notification server.
TARNEL_TEST_IN_GROUP(TstDictationController, kPrivateDesktopGroup)
#include "tst_dictationcontroller.moc"
