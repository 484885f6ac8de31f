#pragma once

// Decides when the voice-interrupt monitor hears the user: a few loud buffers
// in a row, so a single click or cough does not cut the agent off.
class VoiceInterruptCounter
{
public:
    static constexpr int kRequiredLoudBuffers = 3;

    explicit VoiceInterruptCounter(float threshold)
        : m_threshold(threshold)
    {
    }

    // Takes the level of the next buffer; true when it completes a run of
    // loud buffers, after which counting starts again. A level equal to the
    // threshold is quiet.
    bool addLevel(float level)
    {
        if (!(level > m_threshold)) {
            m_loudInARow = 0;
            return false;
        }
        if (++m_loudInARow < kRequiredLoudBuffers)
            return false;
        m_loudInARow = 0;
        return true;
    }

private:
    float m_threshold;
    int m_loudInARow = 0;
};
