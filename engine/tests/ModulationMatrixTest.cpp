/*
 * Runs ModulationAccumulator through a table of cases and checks the static destination and source
 * tables. Fold feeds each Term to Add, passing the case's raw flag, then folds the result with
 * Result(base, scale, limit). The cases show that offset terms add to the base and scale or
 * multiply terms multiply it. A limit of 0 leaves the result unclamped, while a limit of 1 clamps
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "voices/ModulationMatrix.h"

namespace Orvanel {
namespace {

// One routed term; the case names read storedDepth 1.0, 0.75 and 0.25 as depths 1, 0.5 and -0.5.
struct Term {
    int source;
    float value;
    float storedDepth;
    ModulationCurve curve;
    ModulationStyle style;
};

struct SumCase {
    std::string name;
    std::vector<Term> terms;
    float base, scale, limit;
    bool raw;
    float expected;
};

// Every term sees the same raw flag, which is taken from the case rather than from the term.
float Fold(const SumCase& c)
{
    ModulationAccumulator acc;
    for (const Term& t : c.terms)
        acc.Add(t.source, t.value, t.storedDepth, t.curve, t.style, c.raw);
    return acc.Result(c.base, c.scale, c.limit);
}

constexpr auto kLin = ModulationCurve::Linear;
constexpr auto kScale = ModulationStyle::Scale;
constexpr auto kOffset = ModulationStyle::Offset;
constexpr auto kMultiply = ModulationStyle::Multiply;
constexpr float kBase = 0.6f;

TEST(ModulationSumTest, CasesGiveTheirResults)
{
    // Worked example: offset with depth 1 and source 0.75 on base 0.2 gives 0.2 + 0.75 = 0.95.
    // Scale with depth 0.5 on 0.8 gives base * 0.4. Depth -0.5 uses 1 - 0.8, which gives base *
    // 0.5 * 0.2.
    const std::vector<SumCase> cases = {
        {"offset depth 1, source 0.75, base 0.2", {{ModSource::kVelocity, 0.75f, 1.0f, kLin, kOffset}}, 0.2f, 1, 1, false, 0.95f},
        {"scale depth 0.5 on 0.8", {{ModSource::kVelocity, 0.8f, 0.75f, kLin, kScale}}, kBase, 1, 1, false, kBase * 0.4f},
        {"scale depth -0.5 inverts the source", {{ModSource::kVelocity, 0.8f, 0.25f, kLin, kScale}}, kBase, 1, 1, false, kBase * 0.5f * 0.2f},
        {"two multiply terms of 0.5", {{ModSource::kVelocity, 0.5f, 1.0f, kLin, kMultiply}, {ModSource::kNoteNumber, 0.5f, 1.0f, kLin, kMultiply}}, kBase, 1, 1, false, kBase * 0.25f},
        {"scale term 0 gives 0", {{ModSource::kVelocity, 0.0f, 1.0f, kLin, kScale}}, kBase, 1, 1, false, 0.0f},
        {"empty list gives 0", {}, kBase, 1, 1, false, 0.0f},
        {"bend at rest adds nothing to tune", {{ModSource::kPitchBend, 0.5f, 1.0f, kLin, kOffset}}, 4864.0f, 170.66667f, 0, true, 4864.0f},
        {"bend fully up adds the bend depth", {{ModSource::kPitchBend, 1.0f, 1.0f, kLin, kOffset}}, 4864.0f, 170.66667f, 0, true, 4864.0f + 170.66667f},
        {"without a limit the result may go negative", {{ModSource::kPitchBend, 0.0f, 1.0f, kLin, kOffset}}, 0.1f, 1, 0, true, -0.9f},
        {"without a limit the result may pass 1", {{ModSource::kVelocity, 1.0f, 1.0f, kLin, kOffset}}, 0.5f, 1, 0, false, 1.5f},
        {"limit clamps above", {{ModSource::kVelocity, 1.0f, 1.0f, kLin, kOffset}}, 0.5f, 1, 1, false, 1.0f},
        {"square curve keeps the sign", {{ModSource::kVelocity, 1.0f, 0.25f, ModulationCurve::Square, kOffset}}, 0.5f, 1, 0, false, 0.25f},
        {"cube curve", {{ModSource::kVelocity, 1.0f, 0.75f, ModulationCurve::Cube, kScale}}, 1.0f, 1, 0, false, 0.125f},
        // A folded bipolar source: the vibrato below centre with a positive depth
        // scales by its magnitude.
        {"bipolar source folds into magnitude", {{ModSource::kVibrato, 0.25f, 1.0f, kLin, kScale}}, kBase, 1, 1, false, kBase * 0.5f},
        {"bipolar offset keeps the sign of the source", {{ModSource::kVibrato, 0.25f, 1.0f, kLin, kOffset}}, 0.5f, 1, 1, false, 0.0f},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is relative for results above 1 and absolute below it, so the 4864-sized
        // tune results get a proportionally wider band.
        EXPECT_NEAR(Fold(c), c.expected, 1e-5f * std::max(1.0f, std::fabs(c.expected)));
    }
}

// A NaN source must not leak through: with limit 1 the result is clamped to 0.
TEST(ModulationSumTest, NotANumberClampsToZeroWithALimit)
{
    ModulationAccumulator acc;
    acc.Add(ModSource::kVelocity, std::numeric_limits<float>::quiet_NaN(), 1.0f, kLin, kOffset, false);
    EXPECT_EQ(acc.Result(0.5f, 1.0f, 1.0f), 0.0f);
}

// Spot-checks the destination entries (name, limit, scale, update bit, raw flag, forced style) and
// the source name table. There are 31 destinations and 55 sources, and index 54 is the last source
// name.
TEST(ModulationSumTest, DestinationTableMatchesTheMatrix)
{
    EXPECT_EQ(kModulationDestinations.size(), 31u);
    EXPECT_STREQ(kModulationDestinations[ModDest::kVolume].name, "Volume");
    EXPECT_STREQ(kModulationDestinations[ModDest::kSustain].name, "Sustain");
    EXPECT_EQ(kModulationDestinations[ModDest::kVEnvIDecay].limit, 60.0f);
    EXPECT_EQ(kModulationDestinations[ModDest::kVibDepth].scale, 2048.0f);
    EXPECT_EQ(kModulationDestinations[ModDest::kFrameSpeed].updateBit, 0x10000u);
    EXPECT_EQ(kModulationDestinations[ModDest::kPortRate].updateBit, 0u);
    EXPECT_TRUE(kModulationDestinations[ModDest::kTune].raw);
    EXPECT_EQ(kModulationDestinations[ModDest::kFrameTune].forcedStyle, ModulationStyle::Scale);
    EXPECT_EQ(kModulationSourceNames.size(), 55u);
    EXPECT_STREQ(kModulationSourceNames[ModSource::kModWheel], "01ModWheel");
    EXPECT_STREQ(kModulationSourceNames[54], "5FEffects5");
}

}  // namespace
}  // namespace Orvanel
