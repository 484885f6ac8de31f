#include "dictation/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace AudioLevel {

float fromRms(float rms)
{
    const float level = (20.0f * std::log10(std::max(rms, 0.000001f)) + 60.0f) / 60.0f;
    if (std::isnan(level) || level < 0.0f)
        return 0.0f;
    return std::min(level, 1.0f);
}

std::optional<float> ofPcm16(const qint16 *samples, qsizetype frames, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return std::nullopt;
    float sum = 0.0f;
    for (qsizetype i = 0; i < frames; ++i) {
        const float value = float(samples[i * channels]) / 32768.0f;
        sum += value * value;
    }
    return fromRms(std::sqrt(sum / float(frames)));
}

} // namespace AudioLevel
