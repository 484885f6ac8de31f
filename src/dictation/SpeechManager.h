#pragma once

#include "dictation/SpeechKeeper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class MediaKeys;
class MicrophoneManager;
class PausedMedia;
class UserDefaults;
class WavWriter;

// Records the microphone into a temporary WAV file for one dictation or one
// agent utterance: reports a level per captured buffer, keeps the elapsed
// time, says when the maximum duration is reached, and can pause the media
// that is playing while it records. Used on the main thread, where it makes
// all its calls; capture itself runs on a thread of its own, whose results
// cross to the main thread in here and nowhere else.
class SpeechManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)

public:
    // recordingDuration moves in steps of this timer, so the minimum-length
    // checks of the callers see whole steps.
    static constexpr int kDurationTickMs = 500;
    // Players paused for a recording play again this long after it stops.
    static constexpr int kMediaResumeDelayMs = 300;

    // What a manager works with. The settings are required; other empty
    // members take the desktop's own. The microphone list and the media keys
    // are reached only at the first recording, so a manager that has not
    // recorded yet has reached neither the audio server nor the session bus:
    // without `microphones`, the manager then makes a list of its own over
    // `defaults`.
    struct Parts
    {
        std::function<std::unique_ptr<AudioInput>()> makeInput;
        std::function<MicrophoneManager &()> microphones;
        MediaKeys *mediaKeys = nullptr;
        UserDefaults *defaults = nullptr;
        std::function<double()> clock; // seconds on a clock that never goes back
        std::function<std::unique_ptr<WavWriter>()> makeWriter;
        // Names the recordings and deletes those that hold no speech; the
        // manager's own keeper when none.
        SpeechKeeper *keeper = nullptr;
        int durationTickMs = kDurationTickMs;
        int mediaResumeDelayMs = kMediaResumeDelayMs;
    };

    explicit SpeechManager(Parts parts, QObject *parent = nullptr);
    ~SpeechManager() override;

    // The level (0..1) of every captured buffer, on the main thread.
    std::function<void(float)> onLevelUpdate;
    // Called once per recording, on the main thread, when its duration reaches
    // the maximum. Capture goes on until stopRecording().
    std::function<void()> onMaxDurationReached;
    // Called once per recording, on the main thread, when the file stops
    // taking the captured sound (a full disk), with the text to show the
    // user. Nothing more is written; what was written stays in the file,
    // which stopRecording() hands over as usual.
    std::function<void(const QString &description)> onRecordingFailed;

    // Called once per recording, on the main thread, when the input that
    // startRecording() began to open cannot open after all, with the text to
    // show the user. The recording is over by then: nothing runs, its file is
    // gone, media paused for it play again, and stopRecording() finds nothing.
    std::function<void(const QString &description)> onStartFailed;

    // Starts recording `road`'s speech into a new file of Tarnel's
    // recordings folder (a dictation's is "tarnel_<UUID>.wav"), from the
    // chosen microphone. A maximum of 0 or less
    // means no limit. Returns without waiting on the audio server: the input
    // opens behind, and onStartFailed says when it cannot. Throws SpeechError
    // when the file cannot be created or capture cannot start at all;
    // nothing is left running then, and media paused for it play again. Not
    // to be called while recording.
    void startRecording(double maxDuration, SpeechKeeper::Road road = SpeechKeeper::Road::Dictation);

    // Stops capture, completes the file and hands it over: the caller tells
    // the keeper what becomes of it. Empty when no recording was started
    // since the last stop, and when the input never opened: a file without a
    // sound in it is dropped here.
    QUrl stopRecording();

    // The current recording's input has not opened: the audio server has
    // not answered yet, or its refusal is still on its way. Stopped then,
    // the recording heard nothing, and the user is told openFailure()
    // rather than that no words were found.
    bool isInputOpening() const;
    QString openFailure() const;
    // Stops the recording when its input has not opened, and gives what to
    // tell the user; nothing, and the recording goes on, otherwise.
    std::optional<QString> stopUnopened();

    // Seconds recorded, as of the last timer step or stop.
    double recordingDuration() const { return m_recordingDuration; }

    // Calls `completion` on the main thread with whether the application may
    // capture audio.
    static void requestMicrophoneAccess(std::function<void(bool granted)> completion);

    // Listens to the default input, apart from any recording, and calls
    // `onVoice` on the main thread each time the level stays above
    // `threshold` for a few buffers in a row. A monitor that cannot start
    // never calls. Returns the function that stops it; calling that again
    // does nothing, and no call comes after it.
    static std::function<void()> startVoiceInterruptMonitor(float threshold, std::function<void()> onVoice);

signals:
    void recordingDurationChanged();

private slots:
    void onDurationTick();

private:
    MicrophoneManager &microphones();
    SpeechKeeper &keeper();
    MediaKeys &mediaKeys();
    void setRecordingDuration(double seconds);
    void discardFailedStart();
    void openFailed(quint64 recording, const QString &reason);
    void writeFailed(quint64 recording, const QString &reason);
    void resumeMediaLater(PausedMedia *paused);

    Parts m_parts;
    MicrophoneManager *m_ownMicrophones = nullptr; // a child, made without Parts::microphones
    std::unique_ptr<AudioInput> m_input;
    QPointer<PausedMedia> m_pausedMedia;
    // Players of stopped recordings still to play again; the quit plays them
    // at once, as their timers end with this object.
    QList<QPointer<PausedMedia>> m_mediaToResume;
    std::shared_ptr<WavWriter> m_writer;
    // How the current recording's input opened, written on the capture
    // thread.
    struct InputOpening;
    std::shared_ptr<InputOpening> m_opening;
    QUrl m_fileUrl;
    std::optional<double> m_recordingStartTime;
    QTimer m_durationTimer;
    double m_recordingDuration = 0.0;
    double m_maxDuration = 0.0;
    // Names the current recording, so that word of a failed write still on
    // its way from an earlier one is not taken for this one's.
    quint64 m_recording = 0;
};
