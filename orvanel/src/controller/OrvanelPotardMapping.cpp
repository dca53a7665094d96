/*
 * Defines the fixed value tables of the emulated instrument's controls and the mapping that reads
 * them. Each table is filled during static initialisation from breakpoints by MakeTable, and
 * GetOrvanelTableMappings pairs the tables with names and output ranges. Map turns a normalized
 * value into a table position, interpolates, rescales the result to 0..1 over the table's span and
 * then onto the range; Unmap inverts this by searching the table. Two entries share kTable4 with
 * different ranges.
 */
#include "OrvanelPotardMapping.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace Zentara::Orvanel {

namespace {

struct Breakpoint {
    int index;
    double value;
};

// Values rise by equal steps between consecutive breakpoints; stored as 32-bit floats.
template <std::size_t N, std::size_t B>
std::array<float, N + 1> MakeTable(const Breakpoint (&points)[B])
{
    std::array<float, N + 1> table{};
    // Each pair of neighbouring breakpoints fills its index span inclusively, so a shared index is
    // written twice with the same value; every table's last breakpoint index equals N, so the
    // whole array is filled.
    for (std::size_t b = 0; b + 1 < B; ++b) {
        const Breakpoint& from = points[b];
        const Breakpoint& to = points[b + 1];
        // For kT1's first segment the step is (5.0 - 0.0) / 500 = 0.01 per index.
        const double step = (to.value - from.value) / (to.index - from.index);
        for (int i = from.index; i <= to.index; ++i)
            table[static_cast<std::size_t>(i)] = static_cast<float>(from.value + step * (i - from.index));
    }
    return table;
}

constexpr Breakpoint kT1[] = {{0, 0.0}, {500, 5.0}, {750, 10.0}, {950, 20.0}, {1250, 50.0}};
constexpr Breakpoint kT2[] = {{0, 1.0}, {1250, 2.25}};
constexpr Breakpoint kT3[] = {{0, 0.375}, {625, 1.0}, {1250, 2.25}};
constexpr Breakpoint kT4[] = {{0, 0.0}, {320, 0.08}, {560, 0.2}, {800, 0.5}, {1000, 1.0}};
constexpr Breakpoint kT5[] = {{0, 0.0}, {500, 1.0}, {900, 5.0}, {1200, 20.0}, {1250, 25.0}};
constexpr Breakpoint kT6[] = {{0, 0.0},    {250, 0.05},  {375, 0.1},   {475, 0.2},    {625, 0.5},   {750, 1.0},
                              {850, 2.0},  {950, 4.0},   {1100, 10.0}, {1200, 20.0},  {1250, 30.0}};

const std::array<float, 1251> kTable1 = MakeTable<1250>(kT1);
const std::array<float, 1251> kTable2 = MakeTable<1250>(kT2);
const std::array<float, 1251> kTable3 = MakeTable<1250>(kT3);
const std::array<float, 1001> kTable4 = MakeTable<1000>(kT4);
const std::array<float, 1251> kTable5 = MakeTable<1250>(kT5);
const std::array<float, 1251> kTable6 = MakeTable<1250>(kT6);

} // namespace

const std::array<OrvanelTableMapping, 7>& GetOrvanelTableMappings()
{
    static const std::array<OrvanelTableMapping, 7> mappings = {{
        {"Orv50Herz", kTable1.data(), 1250, 0.0f, 50.0f},
        {"OrvDecayAdjust", kTable2.data(), 1250, 1.0f, 2.25f},
        {"OrvHarmonic", kTable3.data(), 1250, 0.375f, 2.25f},
        {"Orv100_0", kTable4.data(), 1000, 0.0f, 100.0f},
        {"Orv25_000Semitones", kTable5.data(), 1250, 0.0f, 25.0f},
        {"Orv30_000", kTable6.data(), 1250, 0.0f, 30.0f},
        {"Orv1000_5", kTable4.data(), 1000, 0.0f, 1000.0f},
    }};
    return mappings;
}

OrvanelPotardMapping::OrvanelPotardMapping(const float* table, float intervals, float minimum, float maximum)
    : mTable(table), mIntervals(intervals), mMinimum(minimum), mMaximum(maximum)
{
}

float OrvanelPotardMapping::Map(float x) const
{
    float c = 0.0f;
    // Inputs at or above 1 give the maximum; zero, negatives and NaN keep c at 0 and give the
    // minimum.
    if (x >= 1.0f) {
        c = 1.0f;
    } else if (x > 0.0f) {   // also false for NaN
        // Example with kTable1 (Orv50Herz): x = 0.4 gives position 500, entry 5.0, c = 5.0 / 50.0
        // = 0.1 and an output of 5.0 on the 0..50 range.
        const float position = mIntervals * x;
        const auto i = static_cast<std::size_t>(position);
        const float f = position - static_cast<float>(i);
        const float v = mTable[i] + (mTable[i + 1] - mTable[i]) * f;
        const auto last = static_cast<std::size_t>(mIntervals);
        // Dividing by the table's span makes c independent of the table's own units, which lets
        // kTable4, spanning 0..1, serve both the 0..100 and the 0..1000 range.
        c = (v - mTable[0]) / (mTable[last] - mTable[0]);
    }
    return mMinimum + (mMaximum - mMinimum) * c;
}

float OrvanelPotardMapping::Unmap(float y) const
{
    // A zero-width range makes u 0, so Unmap then returns 0.
    const float u = mMaximum == mMinimum ? 0.0f : (y - mMinimum) / (mMaximum - mMinimum);
    if (u >= 1.0f)
        return 1.0f;
    if (!(u > 0.0f))
        return 0.0f;
    const auto last = static_cast<std::int64_t>(mIntervals);
    const float target = mTable[0] + (mTable[last] - mTable[0]) * u;

    // Nearest entry by halving steps from the largest power of two not above N.
    std::int64_t g = 1;
    // For 1250 intervals the search starts at 1024, for 1000 at 512.
    while (g * 2 <= last)
        g *= 2;
    float distance = std::fabs(mTable[g] - target);
    if (distance == 0.0f)
        return static_cast<float>(g) / mIntervals;
    // Each round tries the entry step below, then the one step above, moving only on a strictly
    // smaller distance; an exact hit returns at once. The descent relies on the table rising
    // steadily.
    for (std::int64_t step = g; step >= 1; step /= 2) {
        if (g - step >= 0) {
            const float d = std::fabs(mTable[g - step] - target);
            if (d < distance) {
                g -= step;
                distance = d;
                if (distance == 0.0f)
                    return static_cast<float>(g) / mIntervals;
                continue;
            }
        }
        if (g + step <= last) {
            const float d = std::fabs(mTable[g + step] - target);
            if (d < distance) {
                g += step;
                distance = d;
                if (distance == 0.0f)
                    return static_cast<float>(g) / mIntervals;
            }
        }
    }
    // Steps back so that mTable[g] <= target < mTable[g + 1] before interpolating; a target below
    // the first entry returns 0.
    if (target < mTable[g]) {
        if (g == 0)
            return 0.0f;
        --g;
    }
    // The target lies below the last entry (u < 1), so g + 1 exists.
    const float fraction = (target - mTable[g]) / (mTable[g + 1] - mTable[g]);
    // Example with kTable2 (1.0 to 2.25 in steps of 0.001): y = 1.6255 gives target about 1.6255,
    // g = 625, fraction about 0.5 and a result of about 625.5 / 1250 = 0.5004.
    return (static_cast<float>(g) + fraction) / mIntervals;
}

void OrvanelPotardMapping::MapBlock(float* values, std::size_t count) const
{
    // Maps the values in place, one Map call each.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = Map(values[i]);
}

} // namespace Zentara::Orvanel
