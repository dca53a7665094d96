/*
 * Converts between pitch (1024 units per octave), frequency and keys, mostly by reading tables
 * built during static initialisation. PowerOfTwo and Log2 split their argument into whole octaves
 * and a fraction, and interpolate the fraction in 1/1000 steps. Key pitches come from octave and
 * pitch-class tables plus the tuning offsets in the settings and the timbre, and an alternative
 * intonation reads a fixed frequency table. OscillatorRatesFor ties it together: it turns pitches
 * into per-sample phase rates and a 32.32 sample step, and that step chooses an interpolation
 * kernel from a bank built once.
 */
#include "voices/Pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/OverallSettings.h"
#include "model/Timbre.h"

namespace Orvanel {
namespace PitchTables {
namespace {

// Fills an N-entry table with f(i) for each index, cast to T.
template <typename T, std::size_t N, typename F>
std::array<T, N> Build(F f)
{
    std::array<T, N> table{};
    for (std::size_t i = 0; i < N; ++i) table[i] = static_cast<T>(f(static_cast<int>(i)));
    return table;
}

// 1024 pitch units per octave around pitch 4864 at 440 Hz, so pitch 5888 gives 880 Hz.
double ExactFrequency(double pitch) { return 440.0 * std::exp2((pitch - 4864.0) / 1024.0); }

// The instrument's own frequencies: close to equal temperament (within 0.39 %),
// fixed at the rows known from it, and from C4 (pitch 4096) up each octave is the
// one below doubled.
std::array<float, kHistoricPitchCount> BuildHistoric()
{
    std::array<double, kHistoricPitchCount> f{};
    // Rows 0..5119 start from equal temperament rounded to three decimals; some are then
    // overwritten below.
    for (int p = 0; p < 5120; ++p) f[p] = std::round(ExactFrequency(p) * 1000.0) / 1000.0;
    f[0] = 16.35;
    f[1] = 16.367;
    f[2] = 16.378;
    f[3] = 16.378;
    f[1024] = 32.701;
    f[4096] = 4186.137 / 16.0;
    f[4864] = 439.99;
    f[4865] = 440.193;
    // Rows from 5120 up double the row one octave lower, so they inherit the overrides: f[5888] =
    // 2·439.99 = 879.98.
    for (int p = 5120; p < kHistoricPitchCount; ++p) f[p] = f[p - 1024] * 2.0;
    std::array<float, kHistoricPitchCount> table{};
    for (int p = 0; p < kHistoricPitchCount; ++p) table[p] = static_cast<float>(f[p]);
    return table;
}

}  // namespace

// Key 60 falls in octave 5, pitch class 0.
const std::array<std::int32_t, 128> kKeyOctave = Build<std::int32_t, 128>([](int k) { return k / 12; });
const std::array<std::int32_t, 128> kKeyPitchClass = Build<std::int32_t, 128>([](int k) { return k % 12; });
// Octave o starts at (o-1)·1024, so key 60 gives 4096 and key 69 gives 4096 + 9·1024/12 = 4864.
const std::array<float, 11> kOctavePitch = Build<float, 11>([](int o) { return (o - 1) * 1024.0; });
const std::array<float, 12> kClassPitch = Build<float, 12>([](int c) { return c * 1024.0 / 12.0; });
// 1002 entries so that reading i+1 stays in range at i = 1000; the last two entries are equal.
const std::array<float, 1002> kPowerFraction =
    Build<float, 1002>([](int i) { return std::exp2(std::min(i, 1000) / 1000.0); });
// 2^(j-16) for j 0..32 covers the whole octaves -16..16 of PowerOfTwo's reduced range.
const std::array<float, 33> kPowerOctave = Build<float, 33>([](int j) { return std::exp2(j - 16.0); });
const std::array<float, 1002> kLogFraction =
    Build<float, 1002>([](int i) { return std::log2(1.0 + std::min(i, 1000) / 1000.0); });
// One extra entry lets interpolation read i+1 at the last index; entries 0 and kSineTableSize are
// exact zeros.
const std::array<double, kSineTableSize + 1> kSine = Build<double, kSineTableSize + 1>(
    [](int i) { return (i % kSineTableSize) == 0 ? 0.0 : std::sin(2.0 * M_PI * i / kSineTableSize); });
const std::array<float, kHistoricPitchCount> kHistoricFrequency = BuildHistoric();
const std::array<float, 17> kOctaveFactorsBelow = Build<float, 17>([](int i) { return std::exp2(i - 16.0); });
const std::array<float, 17> kOctaveFactorsAbove = Build<float, 17>([](int i) { return std::exp2(i); });

}  // namespace PitchTables

using namespace PitchTables;

float PowerOfTwo(float x) noexcept
{
    if (!(x == x)) return x;                       // NaN
    // Values from 128 up give infinity, and values below -150 give 0.
    if (x >= 128.0f) return std::numeric_limits<float>::infinity();
    if (x < -150.0f) return 0.0f;
    int extra = 0;                                  // whole octaves outside the table's −16..17
    // Worked cases: x 20.3 gives extra 4 and x 16.3; x -20.3 gives extra -5 and x -15.3. Both
    // results lie inside the table's range.
    if (x >= 17.0f) {
        extra = static_cast<int>(x - 16.0f);
        x -= static_cast<float>(extra);
    } else if (x < -16.0f) {
        extra = -static_cast<int>(-16.0f - x) - 1;
        x -= static_cast<float>(extra);
    }
    const float shifted = x + 16.0f;
    int j = static_cast<int>(std::floor(shifted));
    float r = shifted - static_cast<float>(j);
    // Guard that keeps j on the last octave entry.
    if (j > 32) { j = 32; r = 0.0f; }
    const float scaled = 1000.0f * r;
    int i = static_cast<int>(scaled);
    if (i > 1000) i = 1000;
    // Worked case x = 0.5: shifted 16.5, j 16, r 0.5, i 500, result kPowerFraction[500]·2^0 ≈
    // 1.414.
    const float fraction = kPowerFraction[i] + (kPowerFraction[i + 1] - kPowerFraction[i]) * (scaled - static_cast<float>(i));
    const float result = fraction * kPowerOctave[j];
    // ldexp adds back the octaves removed above.
    return extra == 0 ? result : std::ldexp(result, extra);
}

float Log2(float x) noexcept
{
    // A non-positive argument gives -100 in place of negative infinity.
    if (!(x > 0.0f)) return -100.0f;               // 0 (and, defensively, negatives and NaN)
    if (std::isinf(x)) return 128.0f;
    int exponent = 0;
    float m = std::frexp(x, &exponent);            // x = m·2^e, m in [0.5, 1)
    // Rescales the mantissa to [1, 2) so it indexes kLogFraction; x = 3 gives m 1.5 and exponent
    // 1, so the result is ≈ 1.585.
    m *= 2.0f;
    exponent -= 1;
    const float t = (m - 1.0f) * 1000.0f;
    int i = static_cast<int>(t);
    if (i > 1000) i = 1000;
    return kLogFraction[i] + (kLogFraction[i + 1] - kLogFraction[i]) * (t - static_cast<float>(i)) +
           static_cast<float>(exponent);
}

float OnePoleCoefficient(float frequency, float rate) noexcept
{
    const float omega = kTwoPi * frequency;
    // For positive frequency and rate the coefficient lies strictly between 0 and 1.
    return omega / (omega + rate);
}

// Key 96 gives factor 1; with adjust 1/12, key 84 gives 2. IndexKeyFactor centres on key 60
// instead.
float DecayKeyFactor(float adjust, int key) noexcept { return PowerOfTwo(static_cast<float>(96 - key) * adjust); }
float IndexKeyFactor(float adjust, int key) noexcept { return PowerOfTwo(static_cast<float>(key - 60) * adjust); }

float PitchToFrequency(float pitch) noexcept { return 440.0f * PowerOfTwo((pitch - kPitchA4) / 1024.0f); }

float FrequencyToPitch(float frequency) noexcept
{
    // Non-positive or NaN frequencies map to kPitchA4.
    if (!(frequency > 0.0f)) return kPitchA4;
    return Log2(frequency / 440.0f) * 1024.0f + kPitchA4;
}

int PitchToKey(float pitch) noexcept
{
    const double keys = static_cast<double>(pitch) * 12.0 / 1024.0;
    const double clamped = std::clamp(keys, -1.0e6, 1.0e6);
    // Semitones from pitch 0 plus 12, so pitch 4096 gives key 60, the inverse of the key tables.
    return static_cast<int>(std::round(clamped)) + 12;  // std::round: halves away from zero
}

float UntunedKeyPitch(int key) noexcept
{
    key = std::clamp(key, 0, 127);
    return kClassPitch[kKeyPitchClass[key]] + kOctavePitch[kKeyOctave[key]];
}

float TunedKeyPitch(const OverallSettings& settings, const Timbre& timbre, int key) noexcept
{
    key = std::clamp(key, 0, 127);
    const int c = kKeyPitchClass[key];
    float p = kOctavePitch[kKeyOctave[key]] + settings.pitchClassShift[c];
    const float ratio = timbre.octaveRatio;
    // Stretches the distance from kPitchA4 by octaveRatio before the per-class scale offsets are
    // added, so those offsets are not stretched.
    if (ratio != 1.0f) p = (p - kPitchA4) * ratio + kPitchA4;
    return p + settings.scaleOffset[c] + timbre.scaleOffset[c];
}

float RelativeKeyPitch(const OverallSettings& settings, const Timbre& timbre, float glideTarget, int key) noexcept
{
    // Whole octaves into 0..11 from below or 116..127 from above, in one step.
    key = std::clamp(key, -1000000, 1000000);
    int octaves = 0;
    // Worked cases: key -5 gives octaves -1, key 7 and correction -1024; key 140 gives octaves 2,
    // key 116 and +1024.
    if (key < 0) octaves = -((11 - key) / 12);
    else if (key > 127) octaves = (key - 116) / 12;
    key -= 12 * octaves;
    const float correction = 1024.0f * static_cast<float>(octaves);
    // The result is relative to glideTarget, not an absolute pitch.
    return TunedKeyPitch(settings, timbre, key) - glideTarget + correction;
}

float HistoricFrequency(int q) noexcept
{
    if (q >= 0 && q <= 10240) return kHistoricFrequency[q];
    if (q > 10240) {
        // Worked case q = 11000: shift 1 and row 9216 + 760 = 9976, doubled.
        const int shift = std::min(16, q / 1024 - 9);
        return kHistoricFrequency[9216 + (q % 1024)] * kOctaveFactorsAbove[shift];
    }
    // Worked case q = -1: shift 1 and row 1023, because q & 1023 wraps negatives, halved. The
    // shift is capped at 16 octaves either way.
    const int shift = std::min(16, static_cast<int>((1023LL - q) / 1024));
    return kHistoricFrequency[q & 1023] * kOctaveFactorsBelow[16 - shift];
}

float OscillatorFrequency(float pitch, bool historicIntonation) noexcept
{
    if (!historicIntonation) return PitchToFrequency(pitch);
    const float clamped = std::clamp(pitch, -1.0e6f, 1.0e6f);   // keeps the conversion defined
    // Adding 0.5 before truncation rounds a non-negative pitch to the nearest row.
    return HistoricFrequency(static_cast<int>(clamped + 0.5f));
}

double SineAt(double x) noexcept
{
    // x is in table units; negative or NaN x gives 0, and x at or past the end gives the final
    // entry.
    if (!(x >= 0.0)) return 0.0;
    if (x >= kSineTableSize) return kSine[kSineTableSize];
    const int i = static_cast<int>(x);
    return kSine[i] + (kSine[i + 1] - kSine[i]) * (x - i);
}

namespace {
int PanIndex(float h) noexcept
{
    const float clamped = h > 0.0f ? (h < 1.0f ? h : 1.0f) : 0.0f;   // NaN gives 0
    // h 0..1 maps to index 0..16384.
    return static_cast<int>(16384.0f * clamped + 0.5f);
}
}  // namespace

// A quarter-period offset turns the sine into a cosine, so h = 0 gives left 1 and right 0.
float PanLeft(float h) noexcept { return static_cast<float>(kSine[PanIndex(h) + kSineTableSize / 4]); }
float PanRight(float h) noexcept { return static_cast<float>(kSine[PanIndex(h)]); }

// ---- interpolation kernels -------------------------------------------------

namespace {

// Weights for taps -1, 0, 1, 2 at fraction t; they always sum to 1, and t = 0 gives {0, 1, 0, 0}.
std::array<float, 4> CatmullRom(double t)
{
    const double t2 = t * t, t3 = t2 * t;
    return {static_cast<float>((-t3 + 2 * t2 - t) / 2), static_cast<float>((3 * t3 - 5 * t2 + 2) / 2),
            static_cast<float>((-3 * t3 + 4 * t2 + t) / 2), static_cast<float>((t3 - t2) / 2)};
}

// Kernel 0 is Catmull-Rom. Kernel k keeps the Catmull-Rom overshoot taps scaled
// by 7/(7 + k) and splits the rest between the two nearest samples at the warped
// fraction t^(1 + 0.13k), so higher kernels hold the earlier sample longer.
struct KernelBank {
    std::array<InterpolationKernel, kKernelCount> kernels{};
    std::array<std::uint8_t, 1024> selection{};
    KernelBank()
    {
        for (int k = 0; k < kKernelCount; ++k) {
            for (int j = 0; j < kKernelRows; ++j) {
                // Row j stands for the fraction j/512.
                const double t = j / 512.0;
                std::array<float, 4> row = CatmullRom(t);
                if (k > 0) {
                    const double outerScale = 7.0 / (7.0 + k);
                    const double w0 = row[0] * outerScale, w3 = row[3] * outerScale;
                    // The two inner weights take whatever the outer taps leave, so each row still
                    // sums to 1.
                    const double inner = 1.0 - w0 - w3;
                    // With k = 7 the outer taps are halved and t is raised to 1.91.
                    const double warped = std::pow(t, 1.0 + 0.13 * k);
                    row = {static_cast<float>(w0), static_cast<float>(inner * (1.0 - warped)),
                           static_cast<float>(inner * warped), static_cast<float>(w3)};
                }
                kernels[k][j] = row;
            }
        }
        // Slot i covers steps of i/1024 source samples. Steps up to 65/1024 use kernel 48, steps
        // from 995/1024 up use kernel 0, and the slots between ramp down; slot 500 gives 48 - 23 =
        // 25.
        for (int i = 0; i < 1024; ++i) {
            int number;
            if (i <= 65) number = 48;
            else if (i >= 995) number = 0;
            else if (i >= 940) number = 1;
            else number = 48 - static_cast<int>(std::lround((i - 65) * 47.0 / 875.0));
            selection[i] = static_cast<std::uint8_t>(i >= 995 ? 0 : std::clamp(number, 1, 48));
        }
    }
};

const KernelBank kKernelBank;

}  // namespace

const InterpolationKernel& InterpolationKernelAt(int number) noexcept
{
    return kKernelBank.kernels[static_cast<std::size_t>(std::clamp(number, 0, kKernelCount - 1))];
}

int KernelNumberForIncrement(std::uint64_t increment) noexcept
{
    // Steps of one source sample or more use Catmull-Rom.
    if (increment >= (1ULL << 32)) return 0;
    return kKernelBank.selection[increment >> 22];
}

const InterpolationKernel& KernelForIncrement(std::uint64_t increment, bool aliasFilter) noexcept
{
    // With aliasFilter set, Catmull-Rom is always used.
    return InterpolationKernelAt(aliasFilter ? 0 : KernelNumberForIncrement(increment));
}

// ---- oscillator rates ---------------------------------------------------------

namespace {
// Sample increments are 32.32 fixed point, so 2^32 means one source sample per output sample.
constexpr double kTwoTo32 = 4294967296.0;
constexpr std::uint64_t kLow48Bits = (1ULL << 48) - 1;

// A non-negative double as an unsigned 64-bit integer; NaN and negatives give 0,
// values beyond the range saturate (the conversion is otherwise undefined).
std::uint64_t ToIncrement(double v) noexcept
{
    if (!(v > 0.0)) return 0;
    // This is the largest double below 2^64.
    if (v >= 18446744073709549568.0) return ~0ULL;
    return static_cast<std::uint64_t>(v);
}
}  // namespace

OscillatorRates OscillatorRatesFor(float carrierPitch, float modulatorPitch, bool historicIntonation, float carrierGain,
                                   float modulatorGain, float fileRatio, double waveSetRateRatio, float sampleRate,
                                   bool aliasFilter) noexcept
{
    const float carrier = OscillatorFrequency(carrierPitch, historicIntonation);
    const float modulator = OscillatorFrequency(modulatorPitch, historicIntonation);
    // Phase is counted in 65536 units per cycle.
    const float phaseScale = 65536.0f / sampleRate;
    OscillatorRates rates;
    rates.carrierFrequency = carrier * carrierGain * phaseScale;
    rates.modulatorFrequency = modulator * modulatorGain * phaseScale;
    // Worked case: 440 Hz at 44100 Hz with both ratios 1 gives ≈ 4.285e7, slot 10 in the selection
    // table, and kernel 48.
    rates.sampleIncrement = static_cast<double>(carrier) * fileRatio * waveSetRateRatio * kTwoTo32 / sampleRate;
    rates.kernel = &KernelForIncrement(ToIncrement(rates.sampleIncrement), aliasFilter);
    return rates;
}

std::uint64_t VibratoSampleIncrement(float carrierFactor, double sampleIncrement) noexcept
{
    // The product is saturated to 64 bits, then only its low 48 bits are kept.
    return ToIncrement(static_cast<double>(carrierFactor) * sampleIncrement) & kLow48Bits;
}

}  // namespace Orvanel
