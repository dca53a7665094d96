// Value mappings: range scaling, reversal, clamping, copies and custom tables.

#include "basictools/math/mapping/PotardMappingFactory.h"
#include "basictools/math/mapping/TablePotardMapping.h"
#include "basictools/math/mapping/ValueMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

using namespace Zentara::MappingTools;

TEST(ValueMapping, DefaultIsLinearOverUnitRange)
{
    const ValueMapping mapping;
    EXPECT_EQ(mapping.GetHolder().GetKind(), PotardMappingKind::Linear);
    EXPECT_FLOAT_EQ(mapping.GetRangeLow(), 0.0f);
    EXPECT_FLOAT_EQ(mapping.GetRangeHigh(), 1.0f);
    EXPECT_EQ(mapping.GetPrecision(), -1);
    EXPECT_EQ(mapping.GetFinePrecision(), -1);
    EXPECT_FALSE(mapping.IsReversed());
    EXPECT_FLOAT_EQ(mapping.ToPlain(0.25f), 0.25f);
}

TEST(ValueMapping, ExponentialFrequencyRange)
{
    // Type 4 is the exponential kind, as CopyBindsToItsOwnCurve checks; 3.0 is the curve value
    // used in the expected fraction below.
    const ValueMapping mapping(20.0f, 20000.0f, 4, 3.0f);
    EXPECT_NEAR(mapping.ToPlain(0.0f), 20.0f, 1e-4f);
    EXPECT_NEAR(mapping.ToPlain(1.0f), 20000.0f, 0.02f);
    // (e^1.5 - 1) / (e^3 - 1) of the way from 20 to 20000.
    EXPECT_NEAR(mapping.ToPlain(0.5f), 20.0f + 0.1824255f * 19980.0f, 0.05f);
    // Plain values outside 20 to 20000 clamp to the ends of the normalized range.
    EXPECT_FLOAT_EQ(mapping.ToNormalized(30000.0f), 1.0f);
    EXPECT_FLOAT_EQ(mapping.ToNormalized(5.0f), 0.0f);
    EXPECT_NEAR(mapping.ToNormalized(mapping.ToPlain(0.3f)), 0.3f, 1e-5f);
}

TEST(ValueMapping, ClampsAndNaN)
{
    // Type 1 is linear, so 0 sits midway between -10 and 10 and gives 0.5. NaN falls to the low
    // end in both directions.
    const ValueMapping mapping(-10.0f, 10.0f, 1, 1.0f);
    EXPECT_FLOAT_EQ(mapping.ToPlain(-0.5f), -10.0f);
    EXPECT_FLOAT_EQ(mapping.ToPlain(1.5f), 10.0f);
    EXPECT_FLOAT_EQ(mapping.ToPlain(NAN), -10.0f);
    EXPECT_FLOAT_EQ(mapping.ToNormalized(NAN), 0.0f);
    EXPECT_FLOAT_EQ(mapping.ToNormalized(0.0f), 0.5f);
}

TEST(ValueMapping, EmptyRangeGivesUnmapOfZero)
{
    // With low equal to high, every input unmaps to the same end: 0 for type 1 and 1 for type 13.
    const ValueMapping linear(10.0f, 10.0f, 1, 1.0f);
    const ValueMapping reverse(10.0f, 10.0f, 13, 1.0f);
    for (float v : {-5.0f, 10.0f, 50.0f}) {
        EXPECT_FLOAT_EQ(linear.ToNormalized(v), 0.0f);
        EXPECT_FLOAT_EQ(reverse.ToNormalized(v), 1.0f);
    }
}

TEST(ValueMapping, ReversedAndDescendingRanges)
{
    ValueMapping reversed(0.0f, 1.0f, 1, 1.0f);
    reversed.SetReversed(true);
    // Reversal mirrors the normalized side: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(reversed.ToPlain(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(reversed.ToNormalized(0.75f), 0.25f);

    const ValueMapping descending(100.0f, 0.0f, 1, 1.0f);
    // A high-to-low range works without reversal: 100 + 0.25 × (0 - 100) = 75. 150 lies past the
    // low end, so it clamps to 0.
    EXPECT_FLOAT_EQ(descending.ToPlain(0.25f), 75.0f);
    EXPECT_FLOAT_EQ(descending.ToNormalized(75.0f), 0.25f);
    EXPECT_FLOAT_EQ(descending.ToNormalized(150.0f), 0.0f);
}

TEST(ValueMapping, TypeZeroForcesUnitRange)
{
    // Type 0 discards the given range, while type 1 below keeps it: 5 + 0.4 × 45 = 23.
    const ValueMapping typeZero(5.0f, 50.0f, 0, 1.0f);
    EXPECT_FLOAT_EQ(typeZero.GetRangeLow(), 0.0f);
    EXPECT_FLOAT_EQ(typeZero.GetRangeHigh(), 1.0f);
    EXPECT_FLOAT_EQ(typeZero.ToPlain(0.4f), 0.4f);

    const ValueMapping typeOne(5.0f, 50.0f, 1, 1.0f);
    EXPECT_FLOAT_EQ(typeOne.ToPlain(0.4f), 23.0f);
}

TEST(ValueMapping, CurveThatCoversRangeIsNotScaled)
{
    // For type 12 with 8, the curve's own output (0.125 to 8) is returned, and the 100 to 200
    // range is not applied.
    const ValueMapping harmonic(100.0f, 200.0f, 12, 8.0f);
    EXPECT_TRUE(harmonic.CoversRange());
    EXPECT_FLOAT_EQ(harmonic.ToPlain(1.0f), 8.0f);
    EXPECT_FLOAT_EQ(harmonic.ToPlain(0.0f), 0.125f);
    EXPECT_FLOAT_EQ(harmonic.ToNormalized(1.0f), 0.5f);
}

TEST(ValueMapping, CopyBindsToItsOwnCurve)
{
    // The source is held in a unique_ptr so it can be destroyed while both copies are still in
    // use.
    auto source = std::make_unique<ValueMapping>(20.0f, 20000.0f, 4, 3.0f);
    source->SetPrecisions(2, 3);
    source->SetReversed(true);
    const ValueMapping copy(*source);
    ValueMapping assigned;
    assigned = *source;
    const float expected = source->ToPlain(0.3f);
    source.reset(); // the copies must not point into the destroyed source
    for (const ValueMapping* m : {&copy, static_cast<const ValueMapping*>(&assigned)}) {
        EXPECT_EQ(m->GetHolder().GetKind(), PotardMappingKind::Exponential);
        // Each copy's mapping is the curve in its own holder, not the one in the destroyed source.
        EXPECT_EQ(&m->GetMapping(), &m->GetHolder().Get());
        EXPECT_FLOAT_EQ(m->ToPlain(0.3f), expected);
        EXPECT_EQ(m->GetPrecision(), 2);
        EXPECT_EQ(m->GetFinePrecision(), 3);
        EXPECT_TRUE(m->IsReversed());
    }
}

TEST(ValueMapping, MoveLeavesSourceLinear)
{
    // A moved-from mapping is expected to fall back to an identity linear curve.
    ValueMapping source(0.0f, 1.0f, 12, 8.0f);
    ValueMapping moved(std::move(source));
    EXPECT_EQ(moved.GetHolder().GetKind(), PotardMappingKind::Harmonic);
    EXPECT_TRUE(moved.CoversRange());
    EXPECT_EQ(source.GetHolder().GetKind(), PotardMappingKind::Linear); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(source.CoversRange());
    EXPECT_FLOAT_EQ(source.ToPlain(0.3f), 0.3f);

    ValueMapping target;
    target = std::move(moved);
    EXPECT_FLOAT_EQ(target.ToPlain(1.0f), 8.0f);
    EXPECT_EQ(moved.GetHolder().GetKind(), PotardMappingKind::Linear); // NOLINT(bugprone-use-after-move)

    // A self-move through a reference must leave the harmonic curve in place.
    ValueMapping& self = target;
    target = std::move(self);
    EXPECT_EQ(target.GetHolder().GetKind(), PotardMappingKind::Harmonic);
}

TEST(ValueMapping, CustomTableIsReferencedNotCopied)
{
    // Three points give two segments. 0.75 × 2 = 1.5 lands midway between 10 and 100, so the
    // result is 55.
    const TablePotardMapping table({0.0f, 10.0f, 100.0f});
    ValueMapping mapping;
    mapping.SetCustomMapping(table);
    mapping.SetRange(table.GetLowestValue(), table.GetHighestValue());
    const ValueMapping copy(mapping);
    EXPECT_EQ(copy.GetHolder().GetKind(), PotardMappingKind::Custom);
    // The copy holds the address of the caller's table, so the table has to outlive the mapping
    // and every copy of it.
    EXPECT_EQ(&copy.GetMapping(), &table);
    EXPECT_TRUE(copy.CoversRange());
    EXPECT_FLOAT_EQ(copy.ToPlain(0.75f), 55.0f);
    EXPECT_FLOAT_EQ(copy.ToNormalized(55.0f), 0.75f);
    EXPECT_FLOAT_EQ(copy.ToNormalized(1000.0f), 1.0f);
}
