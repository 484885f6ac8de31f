#pragma once

#include <QtGlobal>

#include <optional>

// The loudness of one captured buffer on a 0..1 scale, shared by the
// recording's level display and the voice-interrupt monitor: the RMS of the
// first channel in dBFS, with -60 dBFS and below at 0 and 0 dBFS at 1.
namespace AudioLevel {

// Maps an RMS amplitude (1.0 = full scale) to the scale; anything that is not
// a number gives 0.
float fromRms(float rms);

// The level of the first channel of `frames` interleaved frames of
// `channels` 16-bit samples each, a sample counting as value / 32768; none
// for an empty buffer.
std::optional<float> ofPcm16(const qint16 *samples, qsizetype frames, int channels);

} // namespace AudioLevel
