#pragma once

#include "platform/audio/SpeechSynthesizer.h"

#include <QList>
#include <QMetaObject>

// A synthesiser that makes no sound: it records what it was asked to say and
// ends an utterance when the test says so (or at once with `endsAtOnce`).
// With `startsReady` false it is ready only after becomeReady().
class FakeSpeechSynthesizer : public SpeechSynthesizer
{
public:
    explicit FakeSpeechSynthesizer(QList<SpeechVoice> installed = {}, bool startsReady = true)
        : m_voices(std::move(installed))
        , m_ready(startsReady)
    {
    }

    QList<SpeechVoice> voices() const override { return m_ready ? m_voices : QList<SpeechVoice>(); }
    bool isReady() const override { return m_ready; }

    void speak(const Utterance &utterance) override
    {
        spoken.append(utterance);
        speaking = true;
        if (endsAtOnce)
            QMetaObject::invokeMethod(this, [this] { endUtterance(); }, Qt::QueuedConnection);
    }

    void stop() override
    {
        ++stopCount;
        speaking = false;
    }

    void becomeReady()
    {
        m_ready = true;
        emit ready();
    }

    // The utterance sounding reaches its end.
    void endUtterance()
    {
        if (!speaking)
            return;
        speaking = false;
        emit utteranceEnded();
    }

    QList<Utterance> spoken;
    bool speaking = false;
    bool endsAtOnce = false;
    int stopCount = 0;

private:
    QList<SpeechVoice> m_voices;
    bool m_ready;
};
