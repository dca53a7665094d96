// The built-in curves: values from their formulas and fixed tables, inverses,
// and the block form against the scalar form.

#include "basictools/math/mapping/PotardMappingFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Zentara::MappingTools;

namespace {

// One curve evaluation: the type id, two shape values, the input x, and the expected output within
// a tolerance.
struct MapCase {
    int typeId;
    // p and q are passed to MakePotardMapping as the first and second shape.
    float p, q;
    float x;
    // Some cases use tolerance 0: clamped ends and NaN inputs must give exactly 0 or 1.
    float expected;
    float tolerance;
};

// Expected values from the curve formulas and fixed tables, worked out by hand.
const MapCase kMapCases[] = {
    {0, 1.0f, 0.5f, 0.3f, 0.3f, 1e-7f},
    {1, 1.0f, 0.5f, 0.7f, 0.7f, 1e-7f},
    {2, 2.0f, 0.5f, 0.5f, 0.25f, 1e-6f},
    {3, 2.0f, 0.5f, 0.5f, 0.75f, 1e-6f},
    {4, 3.0f, 0.5f, 0.0f, 0.0f, 1e-7f},
    {4, 3.0f, 0.5f, 1.0f, 1.0f, 1e-6f},
    {4, 3.0f, 0.5f, 0.5f, 0.1824255f, 1e-6f},       // (e^1.5 - 1) / (e^3 - 1)
    {5, 3.0f, 0.5f, 0.5f, 0.5f, 1e-6f},
    {5, 3.0f, 0.5f, 0.75f, 0.5912128f, 1e-6f},
    {5, 3.0f, 0.5f, 0.25f, 0.4087872f, 1e-6f},
    {5, 3.0f, 0.5f, 1.0f, 1.0f, 1e-6f},
    {6, 2.0f, 0.5f, 0.75f, 0.625f, 1e-6f},
    {6, 2.0f, 0.5f, 0.25f, 0.375f, 1e-6f},
    {7, 2.0f, 0.3f, 0.15f, 0.075f, 1e-6f},
    {7, 2.0f, 0.3f, 0.3f, 0.3f, 1e-6f},
    {7, 2.0f, 0.3f, 0.65f, 0.825f, 1e-6f},
    {8, 1.0f, 0.5f, 0.5f, 0.0984342f, 1e-5f},      // fixed k = 4.429489 whatever the shape
    {8, 7.0f, 3.0f, 0.5f, 0.0984342f, 1e-5f},
    {9, 0.0f, 0.5f, 0.05f, 0.000275076f, 1e-8f},
    // floor(20 x) = 10: halfway between points 10 and 11 (0.037835404 and 0.049538624)
    {9, 0.0f, 0.5f, 0.525f, 0.043687014f, 1e-7f},
    {9, 0.0f, 0.5f, 0.575f, 0.063755034f, 1e-7f},  // halfway between points 11 and 12
    {9, 0.0f, 0.5f, 1.5f, 1.0f, 0.0f},
    {9, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f},
    {9, 0.0f, 0.5f, NAN, 0.0f, 0.0f},
    {10, 0.0f, 0.5f, 1.0f / 9.0f, 0.001406539f, 1e-7f},
    {10, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
    {10, 0.0f, 0.5f, -0.1f, 0.0f, 0.0f},
    {10, 0.0f, 0.5f, NAN, 0.0f, 0.0f},
    {11, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
    {11, 0.0f, 0.5f, 0.99f, 0.0f, 0.0f},
    {12, 8.0f, 0.5f, 0.0f, 0.125f, 1e-7f},
    {12, 8.0f, 0.5f, 0.25f, 1.0f / 4.5f, 1e-6f},
    {12, 8.0f, 0.5f, 0.5f, 1.0f, 0.0f},
    {12, 8.0f, 0.5f, 0.75f, 4.5f, 1e-6f},
    {12, 8.0f, 0.5f, 1.0f, 8.0f, 1e-6f},
    {13, 0.0f, 0.5f, 0.2f, 0.8f, 1e-7f},
    {14, 0.5f, 0.5f, 0.375f, 0.25f, 1e-6f},
    {14, 0.5f, 0.5f, 0.875f, 0.75f, 1e-6f},
    {15, 1.0f, 10.0f, 0.0f, 1.0f, 1e-6f},
    {15, 1.0f, 10.0f, 1.0f, 0.0f, 1e-6f},
    {15, 1.0f, 10.0f, 0.5f, 1.0f / 11.0f, 1e-6f},  // (1/0.55 - 1) / 9
    {16, 440.0f, 13.0f, 0.0f, 440.0f, 1e-3f},
    {16, 440.0f, 13.0f, 0.5f, 622.25397f, 1e-3f},  // half an octave
    {16, 440.0f, 13.0f, 1.0f, 880.0f, 1e-3f},
};

std::string Describe(const MapCase& c)
{
    return "type " + std::to_string(c.typeId) + " (" + std::to_string(c.p) + ", " + std::to_string(c.q) +
           ") x=" + std::to_string(c.x);
}

} // namespace

TEST(PotardMappings, MapGivesTheCurveValues)
{
    // Worked cases. Type 6 with p = 2 gives 0.5 + 0.5 · ((0.75 − 0.5) / 0.5)² = 0.625 at 0.75.
    // Type 7 with center 0.3 gives 0.3 · (0.15 / 0.3)² = 0.075 below the center, and 0.3 + 0.7 ·
    // (1 − (1 − 0.35 / 0.7)²) = 0.825 above it. Type 8 gives (e^(4.429489 / 2) − 1) / (e^4.429489
    // − 1) ≈ 0.0984 at 0.5.
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(Describe(c));
        // Type 12 with p = 8 gives 1/8, 1/4.5, 1, 4.5 and 8 at x = 0, 0.25, 0.5, 0.75 and 1. The
        // cases fit 1 + (8 − 1)(2x − 1) above the middle, with its reciprocal at the mirrored
        // point below. Type 16 with 440 and 13 spans 13 − 1 = 12 semitones, so 0.5 lands on 440 ·
        // 2^(6/12) ≈ 622.25.
        const PotardMappingHolder curve = MakePotardMapping(c.typeId, c.p, c.q);
        EXPECT_NEAR(curve->Map(c.x), c.expected, c.tolerance);
    }
}

TEST(PotardMappings, UnmapOfFixedTables)
{
    const struct {
        int typeId;
        float y, expected, tolerance;
    } cases[] = {
        {9, 0.5f, 0.88913f, 1e-4f},          // between points 17 and 18
        {9, 0.000275076f, 0.05f, 1e-6f},
        {9, 2.0f, 1.0f, 0.0f},
        {9, -1.0f, 0.0f, 0.0f},
        {9, NAN, 0.0f, 0.0f},
        {10, 0.28584823f, 0.77777778f, 1e-6f}, // 7 x 0.11111111
        {10, 1.0f, 1.0f, 0.0f},
        {10, NAN, 0.0f, 0.0f},
        {11, 0.0f, 0.0f, 1e-7f},               // v = 1
        {11, 1.0f, 0.95f, 1e-5f},              // L = -3: v = 0.05
        {11, 0.5f, 0.7f, 1e-5f},               // L = -1.5: v = 0.3 on both neighbouring pieces
        {11, 2.0f, 1.0f, 0.0f},                // below -3.5 decades: v = 0
    };
    // Unmap clamps as Map does: y beyond the top of a table gives 1, and y below the table or NaN
    // gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.typeId) + " y=" + std::to_string(c.y));
        EXPECT_NEAR(MakePotardMapping(c.typeId, 1.0f)->Unmap(c.y), c.expected, c.tolerance);
    }
}

TEST(PotardMappings, UnmapInvertsMap)
{
    const struct {
        int typeId;
        float p, q;
    } curves[] = {{1, 1, 0.5f},  {2, 3, 0.5f},  {3, 2.5f, 0.5f}, {4, 3, 0.5f},  {5, 4, 0.5f},
                  {6, 3, 0.5f},  {7, 2, 0.3f},  {8, 1, 0.5f},    {9, 0, 0.5f},  {10, 0, 0.5f},
                  {12, 8, 0.5f}, {13, 0, 0.5f}, {14, 0.3f, 0.5f}, {15, 2, 20},  {16, 100, 25}};
    // The round trip must come back within 2e-5 at both ends and inside the range, including type
    // 7's center at 0.3 and the middle of the bipolar curves.
    for (const auto& c : curves) {
        const PotardMappingHolder curve = MakePotardMapping(c.typeId, c.p, c.q);
        for (float x : {0.0f, 0.1f, 0.3f, 0.5f, 0.62f, 0.9f, 1.0f}) {
            SCOPED_TRACE("type " + std::to_string(c.typeId) + " x=" + std::to_string(x));
            EXPECT_NEAR(curve->Unmap(curve->Map(x)), x, 2e-5f);
        }
    }
}

TEST(PotardMappings, ReportedShapesAndCoversRange)
{
    const struct {
        int typeId;
        float p, q;
        float first, second;
        bool coversRange;
        PotardMappingKind kind;
    } cases[] = {
        {0, 3, 0.2f, 0, 0, false, PotardMappingKind::Linear},
        {1, 3, 0.2f, 0, 0, false, PotardMappingKind::Linear},
        {2, 3, 0.2f, 3, 0, false, PotardMappingKind::Polynomial},
        {3, 3, 0.2f, 3, 0, false, PotardMappingKind::InvPolynomial},
        {4, 3, 0.2f, 3, 0, false, PotardMappingKind::Exponential},
        {5, 3, 0.2f, 3, 0, false, PotardMappingKind::BipolarExp},
        {6, 3, 0.2f, 3, 0, false, PotardMappingKind::BipolarPolynomial},
        {7, 3, 0.2f, 3, 0.2f, false, PotardMappingKind::BipolarVariableCenterInvPow},
        {8, 3, 0.2f, 4.429489f, 0, false, PotardMappingKind::Exponential},
        {9, 3, 0.2f, 0, 0, false, PotardMappingKind::EnveloppeTime},
        {10, 3, 0.2f, 0, 0, false, PotardMappingKind::MixerTime},
        {11, 3, 0.2f, 0, 0, false, PotardMappingKind::VuMeter},
        {12, 3, 0.2f, 3, 0, true, PotardMappingKind::Harmonic},
        {13, 3, 0.2f, 0, 0, false, PotardMappingKind::Reverse},
        {14, 3, 0.2f, 3, 0, false, PotardMappingKind::PiecewiseLinear},
        {15, 0.1f, 0.2f, 0.1f, 0.2f, false, PotardMappingKind::Inverse},
        {16, 3, 0.2f, 3, 0.2f, true, PotardMappingKind::SemiToneToFreq},
    };
    // The reported shapes depend on the type. Linear, reverse and table curves report none,
    // single-shape curves report p and 0, and types 7, 15 and 16 report both. Type 8 reports its
    // fixed constant whatever p is. Among these, only Harmonic and SemiToneToFreq report
    // CoversRange.
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.typeId));
        const PotardMappingHolder curve = MakePotardMapping(c.typeId, c.p, c.q);
        EXPECT_EQ(curve.GetKind(), c.kind);
        EXPECT_FLOAT_EQ(curve->GetFirstShape(), c.first);
        EXPECT_FLOAT_EQ(curve->GetSecondShape(), c.second);
        EXPECT_EQ(curve->CoversRange(), c.coversRange);
    }
}

TEST(PotardMappings, MapBlockEqualsMapForEveryCurveAndLength)
{
    const struct {
        int typeId;
        float p, q;
    } curves[] = {{0, 1, 0.5f},   {1, 1, 0.5f},  {2, 3, 0.5f},    {2, 0.4f, 0.5f}, {3, 2.5f, 0.5f},
                  {4, 3, 0.5f},   {4, -2, 0.5f}, {5, 4, 0.5f},    {6, 3, 0.5f},    {7, 2, 0.3f},
                  {7, 0.5f, 0.7f}, {8, 1, 0.5f}, {9, 0, 0.5f},    {10, 0, 0.5f},   {11, 0, 0.5f},
                  {12, 8, 0.5f},  {13, 0, 0.5f}, {14, 0.3f, 0.5f}, {15, 2, 20},    {16, 100, 25}};
    for (const auto& c : curves) {
        const PotardMappingHolder curve = MakePotardMapping(c.typeId, c.p, c.q);
        // The lengths include the empty case and sizes such as 13 and 67 that are not whole
        // multiples of small group widths, so MapBlock's handling of leftover elements is compared
        // too.
        for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 64u, 67u}) {
            SCOPED_TRACE("type " + std::to_string(c.typeId) + " p=" + std::to_string(c.p) +
                         " count=" + std::to_string(count));
            std::vector<float> values(count);
            for (std::size_t i = 0; i < count; ++i) // spread over 0..1, both ends included
                values[i] = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.37f;
            if (count > 5)
                values[3] = 1.0f; // full scale inside a group, for the meter curve
            std::vector<float> block = values;
            curve->MapBlock(block.data(), count);
            for (std::size_t i = 0; i < count; ++i) {
                const float expected = curve->Map(values[i]);
                // The block result must match Map to within 4 units in the last place.
                EXPECT_FLOAT_EQ(block[i], expected) << "index " << i;
            }
        }
    }
}

TEST(PotardMappings, BlockFormOfExponentialKeepsAccuracyOverWideRange)
{
    // exp(p ln x) across many decades, where a poor log approximation would show.
    const PotardMappingHolder curve = MakePotardMapping(2, 2.7f);
    std::vector<float> values;
    // About 53 inputs from 1e-30 up to 1, each 3.7 times the last. The smallest powers fall below
    // the float range, and both forms must agree there as well.
    for (float x = 1e-30f; x <= 1.0f; x *= 3.7f)
        values.push_back(x);
    std::vector<float> block = values;
    curve->MapBlock(block.data(), block.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_FLOAT_EQ(block[i], curve->Map(values[i])) << values[i];
}
