#pragma once

#include "platform/audio/AudioInput.h"

#include <QVector>

#include <cmath>
#include <memory>

// Stands in for the audio server in tests that drive time and buffers by
// hand. The test keeps the Control and pushes buffers through its handler.
class FakeAudioInput : public AudioInput
{
public:
    struct Control
    {
        QString failure; // a start fails with this reason when not empty
        QString deviceId;
        BufferHandler handler;
        bool running = false;

        // Pushes `seconds` of an audible tone through the handler.
        void feedTone(double seconds) const
        {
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

    bool start(const QString &deviceId, BufferHandler handler, QString *error) override
    {
        m_control->deviceId = deviceId;
        if (!m_control->failure.isEmpty()) {
            *error = m_control->failure;
            return false;
        }
        m_control->handler = std::move(handler);
        m_control->running = true;
        return true;
    }

    void stop() override
    {
        m_control->running = false;
        m_control->handler = nullptr;
    }

private:
    std::shared_ptr<Control> m_control;
};
