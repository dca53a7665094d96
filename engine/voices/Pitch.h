#pragma once
// Pitch in the engine's own unit and the small table-driven DSP functions every
// voice stage uses. Pitch unit: 1/1024 octave; 0 is C0 (16.3516 Hz), 4864 is
// A4 (440 Hz); key k (MIDI numbering) sits untuned at (k − 12)·1024/12.
// All functions are free of allocation and locks.

#include <array>
#include <cstdint>

namespace Orvanel {

struct OverallSettings;
struct Timbre;

inline constexpr float kPitchA4 = 4864.0f;
inline constexpr float kPitchPerSemitone = 1024.0f / 12.0f;   // 85.333336
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr int kHistoricPitchCount = 10241;              // pitches 0..10240
inline constexpr int kSineTableSize = 65536;                   // plus one guard entry

namespace PitchTables {
extern const std::array<std::int32_t, 128> kKeyOctave;        // k / 12
extern const std::array<std::int32_t, 128> kKeyPitchClass;    // k mod 12
extern const std::array<float, 11> kOctavePitch;              // (o − 1)·1024
extern const std::array<float, 12> kClassPitch;               // c·1024/12
extern const std::array<float, 1002> kPowerFraction;          // 2^(i/1000), last repeats 2
extern const std::array<float, 33> kPowerOctave;              // 2^(j − 16)
extern const std::array<float, 1002> kLogFraction;            // log2(1 + i/1000), last repeats 1
extern const std::array<double, kSineTableSize + 1> kSine;    // sin(2π i/65536); entry 65536 is 0
extern const std::array<float, kHistoricPitchCount> kHistoricFrequency;  // Hz, as the emulated instrument plays
extern const std::array<float, 17> kOctaveFactorsBelow;       // 2^−16 .. 2^0
extern const std::array<float, 17> kOctaveFactorsAbove;       // 2^0 .. 2^16
}  // namespace PitchTables

// 2^x by 1001-segment linear interpolation, any x.
float PowerOfTwo(float x) noexcept;
// log2(x) for x ≥ 0; 0 gives −100.
float Log2(float x) noexcept;
// ω/(ω + rate) with ω = 2πf: the coefficient of a one-pole smoother.
float OnePoleCoefficient(float frequency, float rate) noexcept;
// 2^((96 − key)·adjust) and 2^((key − 60)·adjust).
float DecayKeyFactor(float adjust, int key) noexcept;
float IndexKeyFactor(float adjust, int key) noexcept;

float PitchToFrequency(float pitch) noexcept;       // 440·2^((p − 4864)/1024)
float FrequencyToPitch(float frequency) noexcept;   // 4864 for f ≤ 0
int PitchToKey(float pitch) noexcept;               // nearest key, halves away from zero
float UntunedKeyPitch(int key) noexcept;            // keys 0..127

// Pitch of key 0..127 under the engine's scale and the timbre's octave ratio and scale.
float TunedKeyPitch(const OverallSettings& settings, const Timbre& timbre, int key) noexcept;
// Pitch of any key relative to a note's glide target (pitch units), keys folded
// into 0..127 by octaves. 2^(result/1024) is the vibrato factor of a key offset.
float RelativeKeyPitch(const OverallSettings& settings, const Timbre& timbre, float glideTarget,
                       int key) noexcept;

// The frequency of pitch q (rounded) as the emulated instrument plays it; pitches
// outside 0..10240 repeat the outermost octave shifted by octaves.
float HistoricFrequency(int q) noexcept;
// Oscillator frequency of a pitch: historic table (pitch rounded) or exact.
float OscillatorFrequency(float pitch, bool historicIntonation) noexcept;

// The sine table linearly interpolated at real index x (0..65536).
double SineAt(double x) noexcept;
// Equal-power pan law, h clamped to 0..1: the cosine and sine quarter period.
float PanLeft(float h) noexcept;
float PanRight(float h) noexcept;

// Interpolation kernels: 49 kernels of 513 rows (fraction j/512) × 4 taps.
inline constexpr int kKernelCount = 49;
inline constexpr int kKernelRows = 513;
using InterpolationKernel = std::array<std::array<float, 4>, kKernelRows>;
const InterpolationKernel& InterpolationKernelAt(int number) noexcept;
// The kernel for a 32.32 sample increment (Catmull-Rom at one sample per sample
// and above; kernels that hold the nearer sample longer for slower increments).
const InterpolationKernel& KernelForIncrement(std::uint64_t increment, bool aliasFilter) noexcept;
int KernelNumberForIncrement(std::uint64_t increment) noexcept;

// What an oscillator derives from its carrier and modulator pitches (the frame
// pitch, glide and offsets already added): table phase increments of a
// 65536-entry wave per sample and the 32.32 file increment, before vibrato, and
// the interpolation kernel for that increment.
struct OscillatorRates {
    float carrierFrequency;
    float modulatorFrequency;
    double sampleIncrement;
    const InterpolationKernel* kernel;
};
OscillatorRates OscillatorRatesFor(float carrierPitch, float modulatorPitch, bool historicIntonation, float carrierGain,
                                   float modulatorGain, float fileRatio, double waveSetRateRatio, float sampleRate,
                                   bool aliasFilter) noexcept;
// The vibrato-scaled 32.32 sample position increment: truncated, top 16 bits
// cleared (at most 65535 file frames per output frame).
std::uint64_t VibratoSampleIncrement(float carrierFactor, double sampleIncrement) noexcept;

}  // namespace Orvanel
