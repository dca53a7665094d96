/*
 * Implements Map, Unmap and MapBlock for the knob curves. Most curves are closed forms over pow,
 * exp, log or their base-2 forms, using shape values stored at construction. The two time curves
 * interpolate fixed tables of evenly spaced points through MapPoints and invert them through
 * UnmapPoints. Each MapBlock here routes through MapEach, which calls the curve's virtual Map once
 * per element. Only the Inverse constructor throws, on a range it cannot map.
 */
#include "PotardMappings.h"

#include "basictools/CException.h"

#include <array>
#include <cmath>

namespace Zentara::MappingTools {

namespace {

// Block forms apply the exact Map to every value: glibc's expf, logf and powf
// outrun a portable polynomial approximation here (measured), and the block then
// equals Map element by element, the values after the last group of four included.
void MapEach(const IPotardMapping& curve, float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = curve.Map(values[i]);
}

// Piecewise-linear curve over `points` spaced evenly on 0..1.
template <std::size_t N>
float MapPoints(const std::array<float, N>& points, float x)
{
    // For the 10-point mixer table and x = 0.5: b = 4.5, i = 4, f = 0.5, giving the midpoint of
    // 0.019222703 and 0.038420729, which is 0.028821716. Callers keep x inside [0, 1) so that i
    // indexes the table.
    constexpr float segments = static_cast<float>(N - 1);
    const float b = x * segments;
    std::size_t i = static_cast<std::size_t>(b);
    if (i > N - 2) // rounding of x just below 1
        i = N - 2;
    const float f = b - static_cast<float>(i);
    return (1.0f - f) * points[i] + f * points[i + 1];
}

template <std::size_t N>
float UnmapPoints(const std::array<float, N>& points, float y, float step)
{
    // Finds the first segment whose upper point reaches y, falling back to the last segment.
    // `step` is 1 / (N - 1). Mixer y = 0.028821716 stops at i = 4, and (4 + 0.5) * 0.11111111
    // returns 0.5.
    std::size_t i = 0;
    while (i < N - 2 && !(y <= points[i + 1]))
        ++i;
    return (static_cast<float>(i) + (y - points[i]) / (points[i + 1] - points[i])) * step;
}

// 21 points make 20 segments of width 0.05, the step UnmapPoints gets.
constexpr std::array<float, 21> kEnveloppeTimes = {
    0.0f,         0.000275076f, 0.001050289f, 0.002175598f, 0.003550977f, 0.005501513f, 0.008077221f,
    0.01192828f,  0.017554827f, 0.025682062f, 0.037835404f, 0.049538624f, 0.077971444f, 0.092250369f,
    0.150191307f, 0.197279245f, 0.298081964f, 0.379829466f, 0.533371687f, 0.685788572f, 1.0f};

constexpr std::array<float, 10> kMixerTimes = {0.0f,         0.001406539f, 0.004194941f, 0.008587291f,
                                               0.019222703f, 0.038420729f, 0.091795191f, 0.28584823f,
                                               0.552621841f, 1.0f};

} // namespace

// ---- Reverse ------------------------------------------------------------------

void ReversePotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- Polynomial ---------------------------------------------------------------

float PolynomialPotardMapping::Map(float x) const { return std::pow(x, mPower); }
// Inverse through the reciprocal power: with power 2, Map(0.5) = 0.25 and Unmap(0.25) = 0.5.
float PolynomialPotardMapping::Unmap(float y) const { return std::pow(y, 1.0f / mPower); }

void PolynomialPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- InvPolynomial ------------------------------------------------------------

float InvPolynomialPotardMapping::Map(float x) const { return 1.0f - std::pow(1.0f - x, mPower); }
// The polynomial mirrored through (1, 1): power 2 gives Map(0.5) = 0.75.
float InvPolynomialPotardMapping::Unmap(float y) const { return 1.0f - std::pow(1.0f - y, 1.0f / mPower); }

void InvPolynomialPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- Exponential --------------------------------------------------------------

ExponentialPotardMapping::ExponentialPotardMapping(float steepness)
    : mSteepness(steepness), mScale(1.0f / (std::exp(steepness) - 1.0f))
{
}

// With steepness 3, the scale is 1 / (e^3 - 1) ≈ 0.0524, so Map(0.5) = (e^1.5 - 1) * 0.0524 ≈
// 0.182 and Map(1) = 1. Unmap solves the same formula for x.
float ExponentialPotardMapping::Map(float x) const { return (std::exp(mSteepness * x) - 1.0f) * mScale; }
float ExponentialPotardMapping::Unmap(float y) const { return std::log(y / mScale + 1.0f) / mSteepness; }

void ExponentialPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- BipolarExp ---------------------------------------------------------------

float BipolarExpPotardMapping::Map(float x) const
{
    // Each half applies the exponential to the distance from 0.5, mirrored about the centre. x =
    // 0.5 takes the lower branch and gives exactly 0.5.
    if (x > 0.5f)
        return ((std::exp((2.0f * x - 1.0f) * mSteepness) - 1.0f) * mScale + 1.0f) * 0.5f;
    return (1.0f - (std::exp((1.0f - 2.0f * x) * mSteepness) - 1.0f) * mScale) * 0.5f;
}

float BipolarExpPotardMapping::Unmap(float y) const
{
    if (y > 0.5f)
        return (std::log((2.0f * y - 1.0f) / mScale + 1.0f) / mSteepness + 1.0f) * 0.5f;
    return (1.0f - std::log((1.0f - 2.0f * y) / mScale + 1.0f) / mSteepness) * 0.5f;
}

void BipolarExpPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- BipolarPolynomial --------------------------------------------------------

float BipolarPolynomialPotardMapping::Map(float x) const
{
    const float d = 2.0f * x - 1.0f;
    // The explicit sign keeps d = 0 at 0, so the centre maps to 0.5. With power 2, x = 0.75 gives
    // 0.625 and x = 0.25 gives 0.375.
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    return (sign * std::pow(std::fabs(d), mPower) + 1.0f) * 0.5f;
}

float BipolarPolynomialPotardMapping::Unmap(float y) const
{
    const float d = 2.0f * y - 1.0f;
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    return (sign * std::pow(std::fabs(d), 1.0f / mPower) + 1.0f) * 0.5f;
}

void BipolarPolynomialPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- BipolarVariableCenterInvPow ----------------------------------------------

namespace {
// Both branches reach c at x = c. With c = 0.5 and p = 2, x = 0.25 gives 0.125 and x = 0.75 gives
// 0.875. Each branch solved for x is the same branch with power 1/p, which is why Unmap reuses it.
float CentredPower(float x, float c, float p)
{
    if (x > c)
        return (1.0f - std::pow(1.0f - (x - c) / (1.0f - c), p)) * (1.0f - c) + c;
    return std::pow(x / c, p) * c;
}
} // namespace

float BipolarVariableCenterInvPowPotardMapping::Map(float x) const { return CentredPower(x, mCentre, mPower); }
float BipolarVariableCenterInvPowPotardMapping::Unmap(float y) const
{
    return CentredPower(y, mCentre, 1.0f / mPower);
}

void BipolarVariableCenterInvPowPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- EnveloppeTime ------------------------------------------------------------

float EnveloppeTimeMapping::Map(float x) const
{
    // Clamping outside (0, 1) keeps MapPoints on the table; the ends map to its first and last
    // points.
    if (x >= 1.0f)
        return 1.0f;
    if (!(x > 0.0f)) // NaN included
        return 0.0f;
    return MapPoints(kEnveloppeTimes, x);
}

float EnveloppeTimeMapping::Unmap(float y) const
{
    if (y >= 1.0f)
        return 1.0f;
    if (!(y > 0.0f))
        return 0.0f;
    return UnmapPoints(kEnveloppeTimes, y, 0.05f);
}

void EnveloppeTimeMapping::MapBlock(float* values, std::size_t count) const { MapEach(*this, values, count); }

// ---- MixerTime ----------------------------------------------------------------

float MixerTimeMapping::Map(float x) const
{
    if (x >= 1.0f)
        return 1.0f;
    // Unlike EnveloppeTime, x = 0 goes through the table, whose first point gives 0 anyway.
    if (!(x >= 0.0f)) // a NaN would otherwise index the table
        return 0.0f;
    return MapPoints(kMixerTimes, x);
}

float MixerTimeMapping::Unmap(float y) const
{
    if (y >= 1.0f)
        return 1.0f;
    if (!(y >= 0.0f))
        return 0.0f;
    return UnmapPoints(kMixerTimes, y, 0.11111111f);
}

void MixerTimeMapping::MapBlock(float* values, std::size_t count) const { MapEach(*this, values, count); }

// ---- VuMeter ------------------------------------------------------------------

float VuMeterMapping::Unmap(float y) const
{
    // y spans three decades of gain; the meter scale is piecewise linear in log10(gain).
    const float level = -3.0f * y;
    // Example: y = 0.2 gives level -0.6 and a gain of about 0.251, above 0.1, so v = 0.7 and the
    // result is 0.3. The last linear piece reaches 0 at level -3.5.
    const float gain = std::pow(10.0f, level);
    float v;
    if (gain > 0.1f)
        v = 0.5f * level + 1.0f;
    else if (gain > 0.031622775f)
        v = 0.4f * level + 0.9f;
    else if (gain > 0.01f)
        v = 0.3f * level + 0.75f;
    else if (gain > 0.0031622776f)
        v = 0.15f * level + 0.45f;
    else if (gain > 0.001f)
        v = 0.05f * level + 0.2f;
    else if (gain > 0.00031622776f)
        v = 0.1f * level + 0.35f;
    else
        v = 0.0f;
    return 1.0f - v;
}

void VuMeterMapping::MapBlock(float* values, std::size_t count) const { MapEach(*this, values, count); }

// ---- Harmonic -----------------------------------------------------------------

float HarmonicMapping::Map(float x) const
{
    // Below the centre, a reciprocal rising from 1 / mRatio at x = 0 to 1 at 0.5; above it, a line
    // from 1 to mRatio at x = 1. With ratio 4, Map(0.25) = 1 / 2.5 = 0.4, and Unmap(0.4) gives
    // back 0.25.
    if (x < 0.5f)
        return 1.0f / (2.0f * x * (1.0f - mRatio) + mRatio);
    if (x == 0.5f)
        return 1.0f;
    return (2.0f * x - 1.0f) * (mRatio - 1.0f) + 1.0f;
}

float HarmonicMapping::Unmap(float y) const
{
    if (y < 1.0f)
        return 0.5f / (1.0f - mRatio) * (1.0f / y - mRatio);
    if (y == 1.0f)
        return 0.5f;
    return 0.5f / (mRatio - 1.0f) * (y - 1.0f) + 0.5f;
}

void HarmonicMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- PiecewiseLinear ----------------------------------------------------------

float PiecewiseLinearPotardMapping::Map(float x) const
{
    // The first three quarters rise linearly to mKnee, and the last quarter rises from mKnee to 1.
    // With knee 0.2, Map(0.375) = 0.1 and Map(0.875) = 0.6.
    if (x >= 0.75f)
        return (x - 0.75f) * 4.0f * (1.0f - mKnee) + mKnee;
    return x * 1.3333334f * mKnee;
}

float PiecewiseLinearPotardMapping::Unmap(float y) const
{
    float x = y >= mKnee ? (y - mKnee) / (1.0f - mKnee) * 0.25f + 0.75f : y / mKnee * 0.75f;
    // The result is clamped to [0, 1]; a NaN fails the second test and becomes 0.
    if (x > 1.0f)
        x = 1.0f;
    if (!(x >= 0.0f))
        x = 0.0f;
    return x;
}

void PiecewiseLinearPotardMapping::MapBlock(float* values, std::size_t count) const
{
    MapEach(*this, values, count);
}

// ---- Inverse ------------------------------------------------------------------

InversePotardMapping::InversePotardMapping(float low, float high)
{
    // Both bounds must share a sign so that their reciprocals exist and no value between them is
    // 0, and low must be below high; otherwise the constructor throws.
    if (!((low > 0.0f && high > 0.0f) || (low < 0.0f && high < 0.0f)))
        throw CException("Inverse Mapping range should not cross 0 value", __FILE__, __LINE__);
    if (!(low < high))
        throw CException("Max value must be bigger than min value", __FILE__, __LINE__);
    mLow = low;
    mInvHigh = 1.0f / high;
    mHigh = high;
    mInvLow = 1.0f / low;
}

float InversePotardMapping::Map(float x) const
{
    // Interpolates linearly between the reciprocals, then normalizes. With low 1 and high 2:
    // Map(0) = 1, Map(0.5) = 1 / 0.75 - 1 ≈ 0.333, and Map(1) = 0. Unmap reverses each step.
    return (1.0f / ((mInvLow - mInvHigh) * x + mInvHigh) - mLow) / (mHigh - mLow);
}

float InversePotardMapping::Unmap(float y) const
{
    return (1.0f / ((mHigh - mLow) * y + mLow) - mInvHigh) / (mInvLow - mInvHigh);
}

void InversePotardMapping::MapBlock(float* values, std::size_t count) const { MapEach(*this, values, count); }

// ---- SemiToneToFreq -----------------------------------------------------------

SemiToneToFreqMapping::SemiToneToFreqMapping(float base, float b)
    : mBase(base), mSpan(b - 1.0f), mOneTwelfth(1.0f / 12.0f), mInvBase(1.0f / base), mInvSpan(1.0f / (b - 1.0f))
{
}

// With base 440 and b = 13 the span is 12 semitones: Map(0.5) = 440 * 2^0.5 ≈ 622.3 and Map(1) =
// 880, and Unmap(880) gives 1.
float SemiToneToFreqMapping::Map(float x) const { return mBase * std::exp2(x * mSpan * mOneTwelfth); }
float SemiToneToFreqMapping::Unmap(float y) const { return 12.0f * std::log2(y * mInvBase) * mInvSpan; }

void SemiToneToFreqMapping::MapBlock(float* values, std::size_t count) const { MapEach(*this, values, count); }

} // namespace Zentara::MappingTools
