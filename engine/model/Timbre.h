#pragma once
// The one timbre of an engine object: 57 stored values, three texts, 12 partials,
// 21 modulators and the derived values of the whole timbre.

#include <atomic>
#include <cstdint>

#include "model/Modulator.h"
#include "model/ModelIndices.h"
#include "model/Partial.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

inline constexpr std::size_t kNameBytes = 129;           // 128 + NUL
inline constexpr const char* kDefaultTimbreName = "*Unnamed Timbre*";

struct Timbre {
    std::atomic<std::uint32_t> changeFlags{0};
    std::atomic<std::uint32_t> revision{0};
    RelaxedValue<float> values[TimbreIndex::Count];     // normalised, by index in group
    char name[kNameBytes] = {};
    char description[kTextBytes] = {};
    char nullString[kNameBytes] = {};
    // Views into the installed render configuration: timbreRouted, timbreRoutedOffset
    // (31 bytes each) and the global route lists.
    RelaxedValue<const void*> configSlices[3];

    RelaxedValue<float> volumeGain;                      // linear
    RelaxedValue<float> panOffset;                       // −0.5..0.5
    RelaxedValue<float> noiseLevel;                      // linear
    RelaxedValue<float> modulationDepth;                 // 0..2.5
    RelaxedValue<float> octaveRatio;                     // 1 = a plain octave
    RelaxedValue<float> scaleOffset[kScaleDegrees];      // pitch units
    RelaxedValue<float> chorusPitch;                     // pitch units
    RelaxedValue<float> secondChorusPitch;               // held at 0
    RelaxedValue<std::uint8_t> volumeEnvelopeOffsetsOn;
    RelaxedValue<float> volumeEnvelopeOffsets[3];        // attack, initial decay, final decay: −1..1
    RelaxedValue<std::uint8_t> indexEnvelopeOffsetsOn;
    RelaxedValue<float> indexEnvelopeOffsets[3];
    RelaxedValue<std::int32_t> polyphonyMode;            // 0..4
    RelaxedValue<std::int32_t> portamentoMode;           // 0 off, 1 linear, 2 exponential
    RelaxedValue<float> portamentoTime;                  // s
    RelaxedValue<float> portamentoRate;                  // 1/s; 1 when the time is 0
    RelaxedValue<float> bendDepth;                       // pitch units
    RelaxedValue<std::uint8_t> repeatOn, arpeggiateOn, repeatSync, repeatOrArpeggiate;
    RelaxedValue<float> repeatRateHz;
    RelaxedValue<float> repeatBeats;
    RelaxedValue<float> repeatValue;                     // beats when synced, else Hz
    RelaxedValue<std::int32_t> arpeggioPattern;          // 0..5
    Partial partials[kPartialCount];
    Modulator modulators[kModulatorCount];
    RelaxedValue<std::uint64_t> oscillatorLayout;        // four bits per partial
    RelaxedValue<float> normalizeGain = 1.0f;

    Timbre() noexcept;                                   // runs ConstructTimbre
};

// Default normalised value of timbre value k.
float TimbreDefault(int k) noexcept;

void ConstructTimbre(Timbre& timbre) noexcept;
void ResetTimbreValues(Timbre& timbre) noexcept;
void UpdateTimbreGains(Timbre& timbre) noexcept;                   // 0x80, 0x4 when noise is or was on
void UpdateTimbreModulation(Timbre& timbre) noexcept;              // 0x100
void UpdateTimbreTuning(Timbre& timbre) noexcept;                  // 0x208
void UpdateTimbrePerformance(Timbre& timbre) noexcept;             // 0x10
void UpdateTimbreVolumeEnvelopeOffsets(Timbre& timbre) noexcept;   // 0x400
void UpdateTimbreIndexEnvelopeOffsets(Timbre& timbre) noexcept;    // 0x800
void UpdateTimbre(Timbre& timbre) noexcept;                        // all above, revision + 1, 0x18000
void UpdateNormalizeGain(Timbre& timbre) noexcept;
void UpdateOscillatorLayout(Timbre& timbre) noexcept;
void ResetModulators(Timbre& timbre) noexcept;
void BumpRevision(Timbre& timbre) noexcept;
void MarkTimbreFramesChanged(Timbre& timbre) noexcept;             // 0x18000 (frame speed)

}  // namespace Orvanel
