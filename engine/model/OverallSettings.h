#pragma once
// The engine-wide settings (overall level and tuning, scale, default modes,
// capture and file-tuning preferences). One per engine object, made by the
// factory and freed by COrvanelDelete.

#include <atomic>
#include <cstdint>

#include "model/ModelIndices.h"
#include "model/Partial.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

struct OverallSettings {
    std::atomic<std::uint32_t> changeFlags{0};
    std::atomic<std::uint32_t> revision{0};             // + 1 when DefaultBitDepth or DefaultOversample changes
    RelaxedValue<float> values[OverallIndex::Count];    // normalised, by index in group
    char auditionPath[kTextBytes] = {};                 // FileAuditionPath
    std::atomic<std::uint8_t> auditionPathBusy{0};      // set while the path is written; the audition job waits

    RelaxedValue<float> volumeGain;                     // linear
    RelaxedValue<float> panOffset;                      // −0.5..0.5
    RelaxedValue<float> modulationDepth;                // 0..2.5
    RelaxedValue<float> noiseLevel;                     // linear
    RelaxedValue<float> auditionGain;                   // linear, includes volumeGain
    RelaxedValue<float> pitchClassShift[kScaleDegrees]; // pitch units, per degree C..B
    RelaxedValue<float> scaleOffset[kScaleDegrees];     // pitch units, per degree
    RelaxedValue<std::int32_t> polyphonyMode;           // 0..3
    RelaxedValue<std::int32_t> protocol;                // 0..2
    RelaxedValue<std::int32_t> audioCaptureMode;        // 0..2
    RelaxedValue<std::uint8_t> audioCaptureAll;
    RelaxedValue<std::uint8_t> envelopeCapture;
    RelaxedValue<std::uint8_t> envelopeSend;
    RelaxedValue<std::uint8_t> arpeggioMidiSend;

    OverallSettings() noexcept;                         // runs ConstructOverallSettings
};

// Default normalised value of overall value k.
float OverallDefault(int k) noexcept;

void ConstructOverallSettings(OverallSettings& settings) noexcept;  // change word ends at 0x3CC
void UpdateOverallGains(OverallSettings& settings) noexcept;        // 0x84
void UpdateOverallModulation(OverallSettings& settings) noexcept;   // 0x100
void UpdateOverallScale(OverallSettings& settings) noexcept;        // 0x208
void UpdateOverallModes(OverallSettings& settings) noexcept;        // 0x40
void BumpRevision(OverallSettings& settings) noexcept;

}  // namespace Orvanel
