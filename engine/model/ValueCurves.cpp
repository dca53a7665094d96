/*
 * Builds, at static initialisation, the lookup tables that turn a rounded step index into seconds,
 * Hz, semitones, linear gain from decibels, or pitch units of 1024 per octave. Some tables
 * interpolate between listed breakpoints and others evaluate a formula at each index.
 */
#include "model/ValueCurves.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Orvanel {
namespace {

using Breakpoint = std::pair<int, double>;

// Entries between two breakpoints step linearly.
template <std::size_t N>
std::array<float, N> Piecewise(std::initializer_list<Breakpoint> points)
{
    // Breakpoints must rise and lie below N. Entries outside the first and last points stay 0. In
    // kTimeCurve, entry 300 lies between 250 (0.05) and 375 (0.1), giving 0.05 + 0.05·50/125 =
    // 0.07.
    std::array<float, N> curve{};
    const Breakpoint* previous = nullptr;
    for (const Breakpoint& point : points) {
        if (previous == nullptr) {
            curve[static_cast<std::size_t>(point.first)] = static_cast<float>(point.second);
        } else {
            const int span = point.first - previous->first;
            for (int i = 0; i <= span; ++i) {
                const double v = previous->second + (point.second - previous->second) * i / span;
                curve[static_cast<std::size_t>(previous->first + i)] = static_cast<float>(v);
            }
        }
        // previous points into the initializer list's storage, which lives for the whole call.
        previous = &point;
    }
    return curve;
}

template <std::size_t N, typename F>
std::array<float, N> Generate(F f)
{
    std::array<float, N> curve{};
    for (std::size_t i = 0; i < N; ++i) curve[i] = static_cast<float>(f(static_cast<double>(i)));
    return curve;
}

double FromDecibels(double db) { return std::pow(10.0, db / 20.0); }

constexpr double kPitchPerCent = 1024.0 / 1200.0;
constexpr double kPitchPerSemitone = 1024.0 / 12.0;

}  // namespace

const std::array<float, 1251> kTimeCurve = Piecewise<1251>(
    {{0, 0.0}, {250, 0.05}, {375, 0.1}, {475, 0.2}, {625, 0.5}, {750, 1.0}, {850, 2.0}, {950, 4.0},
     {1100, 10.0}, {1200, 20.0}, {1250, 30.0}});
const std::array<float, 1251> kRateCurve = Piecewise<1251>({{0, 0.0}, {500, 5.0}, {750, 10.0}, {950, 20.0}, {1250, 50.0}});
const std::array<float, 1251> kBendCurve = Piecewise<1251>({{0, 0.0}, {500, 1.0}, {900, 5.0}, {1200, 20.0}, {1250, 25.0}});
const std::array<float, 1001> kLevelCurve = Piecewise<1001>({{0, 0.0}, {320, 0.08}, {560, 0.2}, {800, 0.5}, {1000, 1.0}});
const std::array<float, 1251> kVolumeAdjustCurve = Generate<1251>([](double i) { return 1.0 + 0.001 * i; });
const std::array<float, 1251> kIndexAdjustCurve = Piecewise<1251>({{0, 0.375}, {625, 1.0}, {1250, 2.25}});
// Linear up to index 100, which gives 0.01. That equals −40 dB, so the decibel part joins smoothly
// and reaches 1.0 at 500.
const std::array<float, 501> kGainCurve =
    Generate<501>([](double i) { return i <= 100 ? 0.0001 * i : FromDecibels(i / 10.0 - 50.0); });
// Index 0 is silence, and 81 gives −20 dB, which is 0.1.
const std::array<float, 82> kNoiseCurve =
    Generate<82>([](double i) { return i == 0 ? 0.0 : FromDecibels(i - 101.0); });
// Spans −12 dB to +24 dB, with 0 dB at index 120.
const std::array<float, 361> kTrimCurve = Generate<361>([](double i) { return FromDecibels(i / 10.0 - 12.0); });
const std::array<float, 251> kTuneCurve = Generate<251>([](double i) { return (i - 125.0) * kPitchPerCent; });
// ±125 cents in tenth-cent steps, centred at 1250.
const std::array<float, 2501> kFineTuneCurve =
    Generate<2501>([](double i) { return (i - 1250.0) * 0.1 * kPitchPerCent; });
const std::array<float, 49> kTransposeCurve = Generate<49>([](double i) { return (i - 24.0) * kPitchPerSemitone; });
const std::array<float, 97> kFrameTransposeCurve =
    Generate<97>([](double i) { return (i - 48.0) * kPitchPerSemitone; });
// Index 6 gives 0, so the range is six octaves down to two up.
const std::array<float, 9> kOctaveCurve = Generate<9>([](double i) { return (i - 6.0) * 1024.0; });
// Index 6 gives 440 Hz.
const std::array<float, 9> kOctaveFrequencies = Generate<9>([](double i) { return 6.875 * std::exp2(i); });
const std::array<float, 13> kBeatFractions = {1.0f / 8, 1.0f / 6, 1.0f / 5, 1.0f / 4, 1.0f / 3, 1.0f / 2, 1.0f,
                                              2.0f,     3.0f,     4.0f,     5.0f,     6.0f,     8.0f};
const std::array<float, 251> kPercentCurve =
    Piecewise<251>({{0, 0.0}, {30, 3.0}, {123, 49.5}, {127, 50.5}, {220, 97.0}, {250, 100.0}});
const std::array<float, 251> kDegreeCurve =
    Piecewise<251>({{0, 0.0}, {34, 34.0}, {89, 144.0}, {161, 216.0}, {216, 326.0}, {250, 360.0}});
// Index 1100 gives ratio 1, which is pitch 0, and 16100 gives ratio 16, which is 4096. Entries up
// to 100 hold −10240, ten octaves down.
const std::array<float, 16201> kRatioPitchCurve =
    Generate<16201>([](double i) { return i <= 100 ? -10240.0 : 1024.0 * std::log2(0.001 * (i - 100.0)); });
const std::array<float, 12> kPitchClassShift = Generate<12>([](double k) { return k * kPitchPerSemitone; });
const std::array<float, 5> kPolyphonyCurve = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};

}  // namespace Orvanel
