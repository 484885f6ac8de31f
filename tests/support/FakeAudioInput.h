#pragma once

#include "platform/audio/AudioInput.h"

#include <QVector>

#include <cmath>
#include <utility>
#include <memory>

// Stands in for the audio server in tests that drive time and buffers by
// hand. The test keeps the Control and pushes buffers through its handler.
class FakeAudioInput : public AudioInput
{
public:
    struct Control
    {
        QString failure; // a start fails at once with this reason when not empty
        // A start leaves its open under way until the test calls finishOpen(),
        // as a slow or silent server does; otherwise the input opens at once.
        bool opensLater = false;
        QString deviceId;
        MissingInput ifMissing = MissingInput::Fails;
        BufferHandler handler; // set once the input is open
        bool running = false;   // started and not stopped or failed
        OpenHandler opened;     // the open under way, if any
        BufferHandler opening;  // the handler of the open under way

        // Ends the open under way: the input opens when `error` is empty,
        // otherwise it fails with that reason.
        void finishOpen(const QString &error)
        {
            running = error.isEmpty();
            if (running)
                handler = std::move(opening);
            opening = nullptr;
            if (OpenHandler said = std::exchange(opened, nullptr))
                said(error);
        }

        // Pushes `seconds` of an audible tone through the handler; an input
        // not open (yet) hears nothing.
        void feedTone(double seconds) const
        {
            if (!handler)
                return;
            QVector<qint16> tone(AudioInput::kFramesPerBuffer);
            for (int i = 0; i < tone.size(); ++i)
                tone[i] = qint16(8000 * std::sin(i * 0.17));
            for (int frames = 0; frames < seconds * AudioInput::kSampleRate; frames += tone.size())
                handler(tone.constData(), tone.size());
        }
    };

    explicit FakeAudioInput(std::shared_ptr<Control> control)
        : m_control(std::move(control))
    {
    }
    ~FakeAudioInput() override { stop(); }

    bool start(const QString &deviceId, MissingInput ifMissing, BufferHandler handler, OpenHandler opened,
               QString *error) override
    {
        m_control->deviceId = deviceId;
        m_control->ifMissing = ifMissing;
        if (!m_control->failure.isEmpty()) {
            *error = m_control->failure;
            return false;
        }
        m_control->running = true;
        m_control->opening = std::move(handler);
        m_control->opened = std::move(opened);
        if (!m_control->opensLater)
            m_control->finishOpen(QString());
        return true;
    }

    void stop() override
    {
        m_control->running = false;
        m_control->handler = nullptr;
        m_control->opening = nullptr;
        m_control->opened = nullptr;
    }

private:
    std::shared_ptr<Control> m_control;
};
