/*
 * Converts between the normalised 0..1 values of stepped catalogue parameters and the numbers
 * shown to the user, and formats those numbers as text. NormalizedToDisplay and
 * DisplayToNormalized look up the record's group and index in group. ToDisplayUnits and
 * FromDisplayUnits then dispatch to a per-group function that picks, by index, a linear scale, a
 * decibel law or a lookup curve. Curves are read through CurveValue and inverted through
 * CurveIndex. FormatDisplayValue takes the decimal count for the same group and index from
 * DecimalPlaces and writes the text with FormatNumber into a 32-byte buffer.
 */
#include "model/DisplayConversions.h"

#include <cmath>
#include <cstring>

#include "catalogue/ParameterTable.h"
#include "model/ValueCurves.h"
#include "voices/Pitch.h"

namespace Orvanel {
namespace {

using Group = EngineParameterGroup;

// log2(10): dividing a base-2 logarithm by it gives a base-10 one, and ToDecibels and FromDecibels
// both rely on it.
constexpr float kLog2Of10 = 3.32192809f;
// Timbre index 45 shows round(5·x), so 0.4 displays as 2, and TimbreFromDisplay turns 2 back into
// 0.4.
constexpr float kPatternCount = 5.0f;

// Treats the N entries as N−1 equal intervals over 0..1. A resolution of 0 leaves the result
// unrounded.
template <std::size_t N>
float Value(const std::array<float, N>& curve, float x, float resolution)
{
    return CurveValue(x, curve.data(), static_cast<float>(N - 1), resolution);
}

// Inverse of Value: the interpolated normalised position of value on the curve.
template <std::size_t N>
float Index(const std::array<float, N>& curve, float value)
{
    return CurveIndex(value, curve.data(), static_cast<int>(N), true);
}

float R(float v, float k) { return RoundToResolution(v, k); }
float ToDecibels(float g) { return 20.0f * Log2(g) / kLog2Of10; }
float FromDecibels(float d) { return PowerOfTwo(kLog2Of10 * d * 0.05f); }

// ---- shared laws, normalised → display ----

float GainToDisplay(float x, bool current)
{
    const float g = Value(kGainCurve, x, 0.0f);
    // Outside current units the curve gain itself is shown, rounded to 4 decimals.
    if (!current) return R(g, 10000.0f);
    if (static_cast<double>(g) > 0.01) return R(ToDecibels(g), 1000.0f);
    // At or below gain 0.01 a linear segment replaces decibels so that silence stays finite: g = 0
    // shows −50 and g = 0.01 shows −40, the boundary GainFromDisplay tests.
    return R(g * 1000.0f - 50.0f, 1000.0f);
}

float NoiseToDisplay(float x, bool current)
{
    const float n = Value(kNoiseCurve, x, 0.0f);
    if (!current) return R(n, 10000.0f);
    if (n > 0.00001f) return R(ToDecibels(n), 100.0f);
    // Same scheme as gain, with the boundary at noise 0.00001: n = 0 shows −101 and n = 0.00001
    // shows −100. This branch is left unrounded.
    return n * 100000.0f - 101.0f;
}

float TrimToDisplay(float x, bool current)
{
    const float t = Value(kTrimCurve, x, 0.0f);
    return current ? R(ToDecibels(t), 100.0f) : R(t, 10000.0f);
}

// Current units span −63..63 (x = 0.25 → −31.5); otherwise −1..1 at 5 decimals.
float PanToDisplay(float x, bool current) { return current ? R((x - 0.5f) * 126.0f, 1000.0f) : R((x - 0.5f) * 2.0f, 100000.0f); }

// Current units multiply the curve level by scale before rounding. Callers pair scale 100 with
// resolution 1000, and 1000 with 100.
float LevelToDisplay(float x, bool current, float scale, float resolution)
{
    const float l = Value(kLevelCurve, x, 0.0f);
    return current ? R(l * scale, resolution) : R(l, 100000.0f);
}

// Current units map 0..1 to −1..1; otherwise x is returned as it is.
float BipolarToDisplay(float x, bool current) { return current ? R((x - 0.5f) * 2.0f, 100000.0f) : x; }

// ---- shared laws, display → normalised ----

float GainFromDisplay(float d, bool current)
{
    if (!current) return Index(kGainCurve, d);
    // Mirrors GainToDisplay: above −40 the display is decibels, at or below it the linear segment,
    // so −45 becomes gain 0.005 before the curve search.
    const float g = d > -40.0f ? FromDecibels(d) : (d + 50.0f) * 0.001f;
    return Index(kGainCurve, g);
}

float NoiseFromDisplay(float d, bool current)
{
    if (!current) return Index(kNoiseCurve, d);
    // −100 splits decibels from the linear segment; for example, −100.5 gives noise 0.000005.
    const float n = d > -100.0f ? FromDecibels(d) : (d + 101.0f) * 0.00001f;
    return Index(kNoiseCurve, n);
}

float TrimFromDisplay(float d, bool current) { return Index(kTrimCurve, current ? FromDecibels(d) : d); }
// Inverse of PanToDisplay: 63 gives 1 in current units, and −1 gives 0 otherwise.
float PanFromDisplay(float d, bool current) { return current ? d / 126.0f + 0.5f : d * 0.5f + 0.5f; }
// scale is the reciprocal of the factor LevelToDisplay used, e.g. 0.01 for displays made with
// ×100.
float LevelFromDisplay(float d, bool current, float scale) { return Index(kLevelCurve, current ? d * scale : d); }
float BipolarFromDisplay(float d, bool current) { return current ? d * 0.5f + 0.5f : d; }

bool In(int i, int first, int last) { return i >= first && i <= last; }

// ---- per group ----

float OverallToDisplay(int i, float x, bool cur)
{
    // Offset from the centre for the symmetric laws. For example, indices 3 and 7..18 show (x −
    // 0.5)·250, so x = 0.6 displays 25.
    const float a = x - 0.5f;
    if (i == 0) return GainToDisplay(x, cur);
    if (i == 1) return PanToDisplay(x, cur);
    if (i == 2) return R(x * 2.5f, 10000.0f);
    if (i == 3 || In(i, 7, 18)) return R(a * 250.0f, 100.0f);
    if (i == 4) return R(a * 48.0f, 1000.0f);
    if (i == 5) return NoiseToDisplay(x, cur);
    // These indices show x rounded to 0 or 1.
    if (i == 6 || i == 34 || In(i, 36, 40)) return R(x, 1.0f);
    if (In(i, 19, 30)) return R(x * 11.0f, 1000.0f);
    if (i == 31) return R(x * 3.0f, 1.0f);
    if (i == 32) return R(x * 10.0f, 1.0f);
    if (i == 33) return R(x * 6.0f, 1.0f);
    if (i == 35) return R(x * 2.0f, 1.0f);
    if (i == 41 || i == 42) return R(x * 127.0f, 100.0f);
    if (i == 43) return R(x * 99.0f, 100.0f);
    if (i == 44) return TrimToDisplay(x, cur);
    // Unlisted indices pass through unchanged, as they do in OverallFromDisplay.
    return x;
}

// Each branch inverts the matching one in OverallToDisplay. Indices that are only rounded on the
// way out (6, 34, 36..40) return d unchanged.
float OverallFromDisplay(int i, float d, bool cur)
{
    if (i == 0) return GainFromDisplay(d, cur);
    if (i == 1) return PanFromDisplay(d, cur);
    if (i == 2) return d * 0.4f;
    // 0.004 is 1/250, so display 25 returns to 0.6.
    if (i == 3 || In(i, 7, 18)) return d * 0.004f + 0.5f;
    if (i == 4) return d / 48.0f + 0.5f;
    if (i == 5) return NoiseFromDisplay(d, cur);
    if (In(i, 19, 30)) return d / 11.0f;
    if (i == 31) return d / 3.0f;
    if (i == 32) return d * 0.1f;
    if (i == 33) return d / 6.0f;
    if (i == 35) return d * 0.5f;
    if (i == 41 || i == 42) return d / 127.0f;
    if (i == 43) return d / 99.0f;
    if (i == 44) return TrimFromDisplay(d, cur);
    return d;
}

float TimbreToDisplay(int i, float x, bool cur)
{
    const float a = x - 0.5f;
    if (i == 0) return GainToDisplay(x, cur);
    if (i == 1 || i == 36 || i == 37 || In(i, 40, 42)) return R(x, 1.0f);
    if (i == 2) return PanToDisplay(x, cur);
    if (i == 3 || i == 10) return R(x * 2.5f, 10000.0f);
    if (i == 4 || In(i, 11, 22)) return R(a * 250.0f, 100.0f);
    if (i == 5 || In(i, 23, 34)) return R(a * 48.0f, 1000.0f);
    if (i == 6) return R(x * 16.0f, 1000.0f);
    // (x − 0.5)·0.2 spans −0.1..0.1 at 5 decimals; TimbreFromDisplay multiplies by 5.
    if (i == 7 || i == 9) return R(a * 0.2f, 100000.0f);
    if (i == 8) return R(x * 4.0f, 10000.0f);
    // Curve-valued indices read their curve at the given resolution; polyphony is rounded to whole
    // numbers.
    if (i == 35) return Value(kPolyphonyCurve, x, 1.0f);
    if (i == 38) return Value(kTimeCurve, x, 10000.0f);
    if (i == 39) return Value(kBendCurve, x, 1000.0f);
    if (i == 43) return Value(kRateCurve, x, 1000.0f);
    if (i == 44) return Value(kBeatFractions, x, 10000.0f);
    if (i == 45) return R(kPatternCount * x, 1.0f);
    if (i == 46) return R(x * 11.0f, 1.0f);
    if (i == 47) return R(x * 7.0f, 1.0f);
    if (i == 48) return R(x * 2.0f, 1.0f);
    if (i == 49) return NoiseToDisplay(x, cur);
    if (In(i, 50, 55)) return BipolarToDisplay(x, cur);
    // Index 56 shows 0..3 only in current units; otherwise x itself.
    if (i == 56) return cur ? R(x * 3.0f, 1.0f) : x;
    return x;
}

// Inverse of TimbreToDisplay branch by branch. The indices shown as 0 or 1 (1, 36, 37, 40..42)
// fall through to d.
float TimbreFromDisplay(int i, float d, bool cur)
{
    if (i == 0) return GainFromDisplay(d, cur);
    if (i == 2) return PanFromDisplay(d, cur);
    if (i == 3 || i == 10) return d * 0.4f;
    if (i == 4 || In(i, 11, 22)) return d * 0.004f + 0.5f;
    if (i == 5 || In(i, 23, 34)) return d / 48.0f + 0.5f;
    if (i == 6) return d * 0.0625f;
    if (i == 7 || i == 9) return d * 5.0f + 0.5f;
    if (i == 8) return d * 0.25f;
    if (i == 35) return Index(kPolyphonyCurve, d);
    if (i == 38) return Index(kTimeCurve, d);
    if (i == 39) return Index(kBendCurve, d);
    if (i == 43) return Index(kRateCurve, d);
    if (i == 44) return Index(kBeatFractions, d);
    if (i == 45) return d / 5.0f;
    if (i == 46) return d / 11.0f;
    if (i == 47) return d / 7.0f;
    if (i == 48) return d * 0.5f;
    if (i == 49) return NoiseFromDisplay(d, cur);
    if (In(i, 50, 55)) return BipolarFromDisplay(d, cur);
    if (i == 56) return cur ? d / 3.0f : d;
    return d;
}

float PartialToDisplay(int i, float x, bool cur)
{
    const float a = x - 0.5f;
    // Indices past 77 have no law and no entry in kPartialDecimals, so they pass through.
    if (i > 77) return x;
    if (i == 0) return GainToDisplay(x, cur);
    // These indices show x rounded to 0 or 1.
    if (i == 1 || i == 2 || i == 5 || i == 31 || In(i, 38, 43) || In(i, 50, 54) || i == 64 || i == 65 || i == 72 ||
        i == 73 || i == 77)
        return R(x, 1.0f);
    if (i == 3) return PanToDisplay(x, cur);
    if (i == 4 || i == 16) return R(x * 2.5f, 10000.0f);
    if (i == 6 || i == 9) return R(a * 250.0f, 100.0f);
    if (i == 7) return R(a * 48.0f, 1000.0f);
    if (i == 8) return Value(kOctaveFrequencies, x, 1000.0f);
    if (i == 10 || In(i, 55, 62)) return R(x * 127.0f, 100.0f);
    if (i == 11) return TrimToDisplay(x, cur);
    if (i == 12 || i == 14) return R(x * 16.0f, 1000.0f);
    if (i == 13 || i == 15) return R(a * 0.2f, 100000.0f);
    if (In(i, 17, 20) || In(i, 24, 27) || i == 33 || i == 45) return Value(kTimeCurve, x, 10000.0f);
    // Levels 21 and 22 use ×100 at 3 decimals, and 28 and 29 use ×1000 at 2 decimals.
    // PartialFromDisplay multiplies by 0.01 and 0.001.
    if (i == 21 || i == 22) return LevelToDisplay(x, cur, 100.0f, 1000.0f);
    if (i == 23) return Value(kVolumeAdjustCurve, x, 10000.0f);
    if (i == 28 || i == 29) return LevelToDisplay(x, cur, 1000.0f, 100.0f);
    if (i == 30) return Value(kIndexAdjustCurve, x, 10000.0f);
    if (i == 32) return R(x * 5.0f, 1.0f);
    if (i == 34 || i == 46) return Value(kRateCurve, x, 1000.0f);
    if (i == 35 || i == 47) return Value(kBeatFractions, x, 10000.0f);
    if (i == 36 || i == 37) return Value(kBendCurve, x, 1000.0f);
    if (i == 44 || i == 66 || i == 74) return R(x * 2.0f, 1.0f);
    if (i == 48) return Value(kPercentCurve, x, 1000.0f);
    if (i == 49) return Value(kDegreeCurve, x, 100.0f);
    if (i == 63) return R(x * 100.0f, 1.0f);
    // 67..71 keep six decimals of x itself. Their decimal-table entries are 7, which FormatNumber
    // caps at 6.
    if (In(i, 67, 71)) return R(x, 1000000.0f);
    if (i == 75 || i == 76) return R(x * 99.0f, 1.0f);
    return x;
}

// Inverse of PartialToDisplay. The indices shown as 0 or 1, 67..71, and everything past 77 fall
// through to d.
float PartialFromDisplay(int i, float d, bool cur)
{
    if (i == 0) return GainFromDisplay(d, cur);
    if (i == 3) return PanFromDisplay(d, cur);
    if (i == 4 || i == 16) return d * 0.4f;
    if (i == 6 || i == 9) return d * 0.004f + 0.5f;
    if (i == 7) return d / 48.0f + 0.5f;
    if (i == 8) return Index(kOctaveFrequencies, d);
    if (i == 10 || In(i, 55, 62)) return d / 127.0f;
    if (i == 11) return TrimFromDisplay(d, cur);
    if (i == 12 || i == 14) return d / 16.0f;
    if (i == 13 || i == 15) return d * 5.0f + 0.5f;
    if (In(i, 17, 20) || In(i, 24, 27) || i == 33 || i == 45) return Index(kTimeCurve, d);
    if (i == 21 || i == 22) return LevelFromDisplay(d, cur, 0.01f);
    if (i == 23) return Index(kVolumeAdjustCurve, d);
    if (i == 28 || i == 29) return LevelFromDisplay(d, cur, 0.001f);
    if (i == 30) return Index(kIndexAdjustCurve, d);
    if (i == 32) return d * 0.2f;
    if (i == 34 || i == 46) return Index(kRateCurve, d);
    if (i == 35 || i == 47) return Index(kBeatFractions, d);
    if (i == 36 || i == 37) return Index(kBendCurve, d);
    if (i == 44 || i == 66 || i == 74) return d * 0.5f;
    if (i == 48) return Index(kPercentCurve, d);
    if (i == 49) return Index(kDegreeCurve, d);
    if (i == 63) return d * 0.01f;
    if (i == 75 || i == 76) return d / 99.0f;
    return d;
}

float FrameToDisplay(int i, float x, bool cur)
{
    if (i == 1 || i == 2) return Value(kTimeCurve, x, 10000.0f);
    // ±48 around the centre: x = 0.75 shows 24.
    if (i == 4) return R((x - 0.5f) * 96.0f, 1000.0f);
    if (i == 5) return R((x - 0.5f) * 250.0f, 100.0f);
    if (i == 6) return LevelToDisplay(x, cur, 100.0f, 1000.0f);
    if (i == 7) return LevelToDisplay(x, cur, 1000.0f, 100.0f);
    if (i == 10) return R(x * 99.0f, 1.0f);
    if (i == 0 || i == 3 || i == 8 || i == 9 || i == 11) return R(x, 1.0f);
    return x;
}

// Inverse of FrameToDisplay. Indices 0, 3, 8, 9 and 11 fall through to d.
float FrameFromDisplay(int i, float d, bool cur)
{
    if (i == 1 || i == 2) return Index(kTimeCurve, d);
    if (i == 4) return d / 96.0f + 0.5f;
    if (i == 5) return d * 0.004f + 0.5f;
    if (i == 6) return LevelFromDisplay(d, cur, 0.01f);
    if (i == 7) return LevelFromDisplay(d, cur, 0.001f);
    if (i == 10) return d / 99.0f;
    return d;
}

// Decimal places by index for the groups with a per-index table.
constexpr signed char kOverallDecimals[45] = {3, 3, 4, 2, 3, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3,
                                              3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 2, 2};
constexpr signed char kTimbreDecimals[57] = {3, 0, 3, 4, 2, 3, 3, 5, 4, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2,
                                             2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0,
                                             4, 3, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 0};
constexpr signed char kPartialDecimals[78] = {
    3, 0, 0, 3, 4, 0, 2, 3, 3, 2, 2, 2, 3, 5, 3, 5, 4, 4, 4, 4, 4, 3, 3, 4, 4, 4, 4, 4, 2, 2, 4, 0, 0, 4, 3, 4,
    3, 3, 0, 0, 0, 0, 0, 0, 0, 4, 3, 4, 3, 2, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 7, 7, 7, 7, 7,
    0, 0, 0, 0, 0, 0};
// Frame 13..15 take the decimals of the same quantities in their own groups.
constexpr signed char kFrameDecimals[16] = {0, 4, 4, 0, 3, 2, 4, 4, 0, 0, 0, 0, 0, 2, 3, 2};

// Indices outside the table get 0 decimals, which covers Frame indices 16 and above and Partial
// indices 78 and above.
template <std::size_t N>
int TableDecimals(const signed char (&table)[N], int index)
{
    return (index >= 0 && index < static_cast<int>(N)) ? table[index] : 0;
}

// A catalogue index whose record converts: inside the catalogue and not continuous.
const EngineParameterDescriptor* ConvertibleRecord(std::int32_t index)
{
    // Index 0, out-of-range indices and records with steps 0 have no display law, so the public
    // conversions return their input unchanged.
    if (index <= 0 || index >= kEngineParameterCount) return nullptr;
    const EngineParameterDescriptor& d = kEngineParameterTable[index];
    return d.steps != 0 ? &d : nullptr;
}

// 0 counts as one digit, matching the single '0' PutDigits writes for it.
int DigitCount(std::uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Appends to a bounded text; remembers whether anything did not fit.
struct TextOut {
    char* text;
    std::size_t capacity;
    std::size_t length = 0;
    bool overflow = false;
    void Put(char c)
    {
        // One byte is always kept for the terminating NUL, so a 32-byte buffer holds at most 31
        // characters. Once a character is refused, overflow stays set.
        if (length + 1 < capacity) text[length++] = c;
        else overflow = true;
    }
    void PutDigits(std::uint64_t v)
    {
        // 24 bytes cover the 20 digits of the largest 64-bit value. Digits are collected lowest
        // first and emitted in reverse, and 0 yields "0".
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) Put(digits[--n]);
    }
};

}  // namespace

// Rounds half away from zero to a multiple of 1/k. For example, v = −1.25 with k = 10 gives
// trunc(−13)/10 = −1.3, and 1.25 gives 1.3.
float RoundToResolution(float v, float k) noexcept
{
    return v >= 0.0f ? std::trunc(v * k + 0.5f) / k : std::trunc(v * k - 0.5f) / k;
}

// n is the last entry's index as a float, so the curve has n + 1 entries. For example, with five
// entries (n = 4) and x = 0.3: t = 1.2, i = 1, and the result is curve[1] + 0.2·(curve[2] −
// curve[1]).
float CurveValue(float x, const float* curve, float n, float resolution) noexcept
{
    const int last = static_cast<int>(n);
    // x of 1 or more returns the last entry exactly, without rounding.
    if (x >= 1.0f) return curve[last];
    if (!(x > 0.0f)) x = 0.0f;                       // below the curve (and NaN): its first entry
    const float t = x * n;
    int i = static_cast<int>(t);
    // Keeps i + 1 inside the curve if x·n rounds up to n for x just below 1.
    if (i >= last) i = last - 1;
    const float v = curve[i] + (curve[i + 1] - curve[i]) * (t - static_cast<float>(i));
    return resolution == 0.0f ? v : RoundToResolution(v, resolution);
}

// Searches for the entry closest to value, starting at the largest power of two below count. With
// halving steps it tries best − step and then best + step; a move left skips the right try for
// that step, and an exact match returns at once. Example, curve {0,1,2,4,8} and value 3: the
// search starts at 4 (distance 5), moves to 0 (distance 3) and then to 2 (distance 1), and step 1
// finds nothing closer. The result is (2 + (3 − 2)/2)/4 = 0.625, which CurveValue maps back to 3.
float CurveIndex(float value, const float* curve, int count, bool interpolate) noexcept
{
    // Fewer than two entries give 0, and nothing is read.
    if (count < 2) return 0.0f;
    const float scale = static_cast<float>(count - 1);
    int b = 1;
    while (b * 2 < count) b *= 2;
    if (count <= 2) b = 1;
    int best = b;
    float bestDistance = std::fabs(curve[b] - value);
    if (bestDistance == 0.0f) return static_cast<float>(b) / scale;
    for (int step = b; step != 0; step /= 2) {
        const int j = best - step;
        if (j >= 0 && std::fabs(curve[j] - value) < bestDistance) {
            best = j;
            bestDistance = std::fabs(curve[j] - value);
            if (bestDistance == 0.0f) return static_cast<float>(j) / scale;
            continue;
        }
        const int k = best + step;
        if (k < count && std::fabs(curve[k] - value) < bestDistance) {
            best = k;
            bestDistance = std::fabs(curve[k] - value);
            if (bestDistance == 0.0f) return static_cast<float>(k) / scale;
        }
    }
    if (!interpolate) return static_cast<float>(best) / scale;
    // If value lies below the closest entry, best steps down one so that value sits between best
    // and best + 1. Below the first entry the result is 0.
    if (value < curve[best]) {
        if (best == 0) return 0.0f;
        --best;
    }
    // The last entry has no upper neighbour, so the result is the top, 1.
    if (best == count - 1) return 1.0f;
    const float span = curve[best + 1] - curve[best];
    // Equal neighbours would divide by zero, so the lower position is returned.
    if (span == 0.0f) return static_cast<float>(best) / scale;
    return (static_cast<float>(best) + (value - curve[best]) / span) / scale;
}

float ToDisplayUnits(EngineParameterGroup group, int index, float x, bool currentUnits) noexcept
{
    switch (group) {
    case Group::Overall: return OverallToDisplay(index, x, currentUnits);
    case Group::Timbre: return TimbreToDisplay(index, x, currentUnits);
    case Group::Partial: return PartialToDisplay(index, x, currentUnits);
    case Group::CarrierCoefficient:
    case Group::ModulatorCoefficient: return LevelToDisplay(x, currentUnits, 100.0f, 1000.0f);
    case Group::CarrierPhase:
    case Group::ModulatorPhase: return Value(kDegreeCurve, x, 100.0f);
    case Group::Frame: return FrameToDisplay(index, x, currentUnits);
    // Routing values show as whole numbers 0..64, e.g. 0.0625 → 4; FromDisplayUnits divides by 64.
    case Group::ModulationRouting: return R(x * 64.0f, 1.0f);
    case Group::ModulationPartial: return BipolarToDisplay(x, currentUnits);
    default: return x;
    }
}

float FromDisplayUnits(EngineParameterGroup group, int index, float d, bool currentUnits) noexcept
{
    switch (group) {
    case Group::Overall: return OverallFromDisplay(index, d, currentUnits);
    case Group::Timbre: return TimbreFromDisplay(index, d, currentUnits);
    case Group::Partial: return PartialFromDisplay(index, d, currentUnits);
    case Group::CarrierCoefficient:
    case Group::ModulatorCoefficient: return LevelFromDisplay(d, currentUnits, 0.01f);
    case Group::CarrierPhase:
    case Group::ModulatorPhase: return Index(kDegreeCurve, d);
    case Group::Frame: return FrameFromDisplay(index, d, currentUnits);
    case Group::ModulationRouting: return d / 64.0f;
    case Group::ModulationPartial: return BipolarFromDisplay(d, currentUnits);
    default: return d;
    }
}

// ModulationRouting and other unlisted groups get 0 decimals.
int DecimalPlaces(EngineParameterGroup group, int index) noexcept
{
    switch (group) {
    case Group::Overall: return TableDecimals(kOverallDecimals, index);
    case Group::Timbre: return TableDecimals(kTimbreDecimals, index);
    case Group::Partial: return TableDecimals(kPartialDecimals, index);
    case Group::CarrierCoefficient:
    case Group::ModulatorCoefficient: return 3;
    case Group::CarrierPhase:
    case Group::ModulatorPhase: return 2;
    case Group::Frame: return TableDecimals(kFrameDecimals, index);
    case Group::ModulationPartial: return 5;
    default: return 0;
    }
}

// Returns the text length, or −1 with an empty text when the value cannot be formatted or does not
// fit in capacity.
int FormatNumber(char* text, std::size_t capacity, float value, int width, int decimals, int fractionWidth,
                 bool padWithSpaces) noexcept
{
    if (text == nullptr || capacity == 0) return -1;
    text[0] = 0;
    static constexpr std::uint64_t kPowers[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // Decimals are clamped to 0..6 because kPowers stops at 10^6.
    const int d = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
    // Scaled in single precision as the text has always been computed; guarded so
    // that the conversion to a 64-bit integer is always defined.
    const float scaled = std::fabs(value) * static_cast<float>(kPowers[d]) + 0.5f;
    if (!(scaled < 9.0e18f)) return -1;                 // NaN, infinities, beyond 64 bits
    const std::uint64_t e = static_cast<std::uint64_t>(scaled);
    const std::uint64_t whole = e / kPowers[d];
    std::uint64_t fraction = e % kPowers[d];
    // The sign appears only when something nonzero is printed. For example, −0.0004 at 3 decimals
    // scales to 0.9, truncates to 0 and prints without a minus.
    const bool negative = value < 0.0f && e != 0;

    TextOut out{text, capacity};
    // width counts only the sign and the whole digits; shorter numbers get leading spaces.
    const int n = DigitCount(whole) + (negative ? 1 : 0);
    for (int i = n; i < width; ++i) out.Put(' ');
    if (negative) out.Put('-');
    out.PutDigits(whole);
    // limit is the total length to pad to: width, one for the point, and fractionWidth.
    const long long limit = static_cast<long long>(width) + 1 + fractionWidth;
    const char fill = padWithSpaces ? ' ' : '0';
    if (d != 0) {
        out.Put('.');
        if (fraction > 0) {
            // Restores the zeros between the point and the first fraction digit: 0.0625 at 4
            // decimals has fraction 625, one zero is put, and the text becomes 0.0625. Trailing
            // zeros are then dropped, so 1.5 at 3 decimals prints 1.5.
            for (std::uint64_t v = fraction; v < kPowers[d - 1]; v *= 10) out.Put('0');
            while (fraction % 10 == 0) fraction /= 10;
        }
        // A zero fraction still prints one '0' after the point. Padding then fills to limit, so
        // 1.5 with width 3 and fractionWidth 2 becomes "  1.50" with zeros or "  1.5 " with
        // spaces.
        out.PutDigits(fraction);
        while (static_cast<long long>(out.length) < limit && !out.overflow) out.Put(fill);
    } else if (static_cast<long long>(out.length) < limit) {
        // With no decimals, zero padding adds a point first: 7 with width 2 and fractionWidth 1
        // gives " 7.0", while space padding gives " 7  ".
        if (!padWithSpaces) out.Put('.');
        while (static_cast<long long>(out.length) < limit && !out.overflow) out.Put(fill);
    }
    // Any refused character clears the whole text rather than leaving a truncated number.
    if (out.overflow) {
        text[0] = 0;
        return -1;
    }
    text[out.length] = 0;
    return static_cast<int>(out.length);
}

// Always uses current units; indices without a display law return the input.
float NormalizedToDisplay(std::int32_t index, float normalised) noexcept
{
    const EngineParameterDescriptor* d = ConvertibleRecord(index);
    return d != nullptr ? ToDisplayUnits(d->group, d->indexInGroup, normalised, true) : normalised;
}

float DisplayToNormalized(std::int32_t index, float display) noexcept
{
    const EngineParameterDescriptor* d = ConvertibleRecord(index);
    return d != nullptr ? FromDisplayUnits(d->group, d->indexInGroup, display, true) : display;
}

void FormatDisplayValue(std::int32_t index, char* text32, float display, std::int32_t width,
                        std::int32_t fractionWidth, bool padWithSpaces) noexcept
{
    constexpr std::size_t kSlotText = 32;
    if (text32 == nullptr) return;
    // Cleared first, so every early return leaves an empty text.
    std::memset(text32, 0, kSlotText);
    // Unlike the conversions, this accepts index 0 and continuous records and formats them with
    // their group's decimals.
    if (index < 0 || index >= kEngineParameterCount) return;
    const EngineParameterDescriptor& d = kEngineParameterTable[index];
    char text[kSlotText];
    const int length = FormatNumber(text, sizeof text, display, width, DecimalPlaces(d.group, d.indexInGroup),
                                    fractionWidth, padWithSpaces);
    // Texts of 32 characters or more are dropped: only shorter ones fit with their NUL.
    if (length >= 0) std::memcpy(text32, text, static_cast<std::size_t>(length) + 1);
}

}  // namespace Orvanel
