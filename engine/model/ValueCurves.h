#pragma once
// Constant value curves shared by the model's update operations and the display
// conversions. A curve C read at x·k means entry round(x·k) of C, no interpolation.

#include <array>
#include <cstddef>

namespace Orvanel {

extern const std::array<float, 1251> kTimeCurve;          // seconds, 0..30
extern const std::array<float, 1251> kRateCurve;          // hertz, 0..50
extern const std::array<float, 1251> kBendCurve;          // semitones, 0..25
extern const std::array<float, 1001> kLevelCurve;         // level 0..1
extern const std::array<float, 1251> kVolumeAdjustCurve;  // 1..2.25
extern const std::array<float, 1251> kIndexAdjustCurve;   // 0.375..2.25
extern const std::array<float, 501> kGainCurve;           // linear gain, −40 dB..0 dB above a linear foot
extern const std::array<float, 82> kNoiseCurve;           // linear gain, 0 then −100 dB..−20 dB
extern const std::array<float, 361> kTrimCurve;           // linear gain, −12 dB..+24 dB
extern const std::array<float, 251> kTuneCurve;           // pitch units, −125..+125 cents
extern const std::array<float, 2501> kFineTuneCurve;      // pitch units, 0.1-cent steps
extern const std::array<float, 49> kTransposeCurve;       // pitch units, −24..+24 semitones
extern const std::array<float, 97> kFrameTransposeCurve;  // pitch units, −48..+48 semitones
extern const std::array<float, 9> kOctaveCurve;           // pitch units, (i − 6) octaves
extern const std::array<float, 9> kOctaveFrequencies;     // hertz, 6.875·2^i
extern const std::array<float, 13> kBeatFractions;        // beats
extern const std::array<float, 251> kPercentCurve;        // percent
extern const std::array<float, 251> kDegreeCurve;         // degrees
extern const std::array<float, 16201> kRatioPitchCurve;   // pitch units of the ratio 0.001·(i − 100)
extern const std::array<float, 12> kPitchClassShift;      // pitch units, k semitones
extern const std::array<float, 5> kPolyphonyCurve;        // 0..4

// round(x·k) as the model uses it (x ≥ 0): the integer part of x·k + 0.5. Values
// are stored as received, so x may lie outside 0..1 (or be infinite): the result
// is clamped to 0..k, which keeps every curve read inside its table.
inline int RoundedIndex(float x, int k) noexcept
{
    if (!(x > 0.0f)) return 0;      // also NaN
    if (x >= 1.0f) return k;
    const int i = static_cast<int>(x * static_cast<float>(k) + 0.5f);
    return i > k ? k : i;
}

// Curve C at x·k (k = C.size() − 1 unless a caller reads a curve at another scale).
template <std::size_t N>
inline float CurveAt(const std::array<float, N>& curve, float x, int k = static_cast<int>(N) - 1) noexcept
{
    const int i = RoundedIndex(x, k);
    return curve[static_cast<std::size_t>(i < static_cast<int>(N) ? i : static_cast<int>(N) - 1)];
}

// round(x·k) for the integer modes (polyphony, wave, pattern, keys).
inline int RoundedMode(float x, int k) noexcept { return RoundedIndex(x, k); }

}  // namespace Orvanel
