#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One installed system voice: its engine name and its language as a BCP 47
// tag ("fr-FR", "en-GB").
struct SpeechVoice
{
    QString name;
    QString language;

    bool operator==(const SpeechVoice &) const = default;
};

// The system's speech synthesiser, one utterance at a time. Main thread only.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    struct Utterance
    {
        QString text;
        QString language;  // BCP 47 tag or bare code; the engine's default voice for it when no voice is named
        QString voiceName; // an installed voice's name, or empty
        double rate = 0.0; // -1 (slowest) .. 0 (normal) .. 1 (fastest)
    };

    using QObject::QObject;

    // Every installed voice, in the engine's order. Empty until ready().
    virtual QList<SpeechVoice> voices() const = 0;
    // Whether the engine has finished starting (successfully or not).
    virtual bool isReady() const = 0;

    // Speaks `utterance`, cutting off the one sounding. utteranceEnded()
    // follows when it ends by itself, fails or cannot start (an engine that
    // is missing never speaks and reports the end at once).
    virtual void speak(const Utterance &utterance) = 0;
    // Silences the utterance sounding, at once. No utteranceEnded() for it.
    virtual void stop() = 0;

    // The speech-dispatcher engine. It starts on a thread of its own, as
    // starting it takes seconds; voices() fills in when it is ready.
    static std::unique_ptr<SpeechSynthesizer> create(QObject *parent = nullptr);

signals:
    void ready();
    void utteranceEnded();
};
