// Value texts with automatic and configured precision, the combined two-precision
// text, hardware-display texts and the curved interpolation.

#include "Params/ValueFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zentara::WrapperLib;
using Zentara::MappingTools::ValueMapping;

TEST(ValueFormatting, FormatFloatFollowsPrecisionTable)
{
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {0.0001, -1, "0.00"},   // below 0.0005: 2 decimals
        {0.5, -1, "0.500"},     // below 1: 3
        {5.0, -1, "5.00"},      // below 10: 2
        {50.0, -1, "50.0"},     // below 100: 1
        {500.0, -1, "500"},     // 0
        {-50.0, -1, "-50.0"},   // by magnitude
        {0.0005, -1, "0.001"},  // the bound itself belongs to the next row
        {99.96, -1, "100.0"},   // row chosen before rounding
        {-0.0004, 2, "0.00"},   // no minus sign for a value that rounds to zero
        {2.5, 0, "3"},          // halves away from zero
        {-2.5, 0, "-3"},
        {1.25, 1, "1.3"},
        {123.456, 2, "123.46"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.precision);
        EXPECT_EQ(FormatFloat(c.value, c.precision), c.text);
    }
}

TEST(ValueFormatting, FormatFloatStaysWithinItsBuffer)
{
    EXPECT_LE(FormatFloat(3.0e38, 60).size(), 63u);
    EXPECT_EQ(FormatFloat(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
}

TEST(ValueFormatting, FormatValueCoarseFineAndCombined)
{
    ValueMapping mapping;
    mapping.SetPrecisions(1, 3);
    const struct {
        float value;
        ValueTextKind which;
        const char* text;
    } cases[] = {
        {2.5f, ValueTextKind::Combined, "2.5"},
        {2.525f, ValueTextKind::Combined, "2.525"},
        {3.0f, ValueTextKind::Combined, "3.0"},   // zeros cut to the coarse precision, no further
        {2.525f, ValueTextKind::Coarse, "2.5"},
        {2.525f, ValueTextKind::Fine, "2.525"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatValue(mapping, c.value, c.which), c.text);
    }

    mapping.SetPrecisions(1, 4);
    EXPECT_EQ(FormatValue(mapping, 1.25f, ValueTextKind::Combined), "1.2500");
    EXPECT_EQ(FormatValue(mapping, 1.5f, ValueTextKind::Combined), "1.5");
    mapping.SetPrecisions(0, 2);
    EXPECT_EQ(FormatValue(mapping, 7.0f, ValueTextKind::Combined), "7");   // the "." goes too
    mapping.SetPrecisions(3, 1);
    EXPECT_EQ(FormatValue(mapping, 7.0f, ValueTextKind::Combined), "7.000");   // coarse >= fine
    mapping.SetPrecisions(-1, -1);
    EXPECT_EQ(FormatValue(mapping, 0.5f, ValueTextKind::Combined), "0.500");
}

TEST(ValueFormatting, DisplayTextOfItemsAndValues)
{
    ItemList items;
    items.mTexts = {"Sine", "Saw", "Square"};
    items.mProcessorValues = {0, 1, 2};
    ParamDescriptor withItems;
    withItems.mItemList = &items;
    withItems.mUnit = "wave";
    EXPECT_EQ(FormatParamValueForDisplay(withItems, ParamValue(0.0f), false), "Sine");
    EXPECT_EQ(FormatParamValueForDisplay(withItems, ParamValue(0.5f), false), "Saw");       // trunc(1.5)
    EXPECT_EQ(FormatParamValueForDisplay(withItems, ParamValue(1.0f), false), "Square");    // limited to n - 1
    EXPECT_EQ(FormatParamValueForDisplay(withItems, ParamValue(-0.2f), true), "Sine wave");

    ParamDescriptor plain;
    plain.mValueMapping = ValueMapping(0.0f, 200.0f, 1, 0.0f);   // linear 0..200
    plain.mValueMapping.SetPrecisions(1, 2);
    plain.mUnit = "Hz";
    EXPECT_EQ(FormatParamValueForDisplay(plain, ParamValue(0.25f), false), "50.0");
    EXPECT_EQ(FormatParamValueForDisplay(plain, ParamValue(0.25f), true), "50.0 Hz");
    plain.mUnit.clear();
    EXPECT_EQ(FormatParamValueForDisplay(plain, ParamValue(0.25f), true), "50.0");
}

TEST(ValueFormatting, MapRangeWithCurve)
{
    // Curve c > 0 at the midpoint: 1 - (e^(-c/2) - 1) / (e^(-c) - 1) = 1 / (1 + e^(c/2)).
    const float bend4 = 1.0f / (1.0f + std::exp(2.0f));   // 0.1192
    const struct {
        float x0, y0, x1, y1, x, curve, expected;
    } cases[] = {
        {0, 0, 1, 1, 0.5f, 4.0f, bend4},
        {0, 0, 1, 1, 0.5f, -4.0f, 1.0f - bend4},
        {0, 0, 1, 1, 0.0f, 4.0f, 0.0f},          // ends are met
        {0, 0, 1, 1, 1.0f, 4.0f, 1.0f},
        {0, 0, 1, 1, 0.3f, 1000.0f, 0.0f},       // steps
        {0, 0, 1, 1, 0.9f, 1000.0f, 0.0f},
        {0, 0, 1, 1, 0.1f, -1000.0f, 1.0f},
        {2, 4, 2, 8, 5.0f, 3.0f, 6.0f},          // x0 = x1: midpoint
        {0, 0, 1, 10, 1.5f, 0.0f, 15.0f},        // straight line, not clamped
        {0, 0, 1, 1, 2.0f, 4.0f, 1.0f},          // curves are clamped
        {0, 10, 1, 0, 0.5f, 4.0f, 10.0f * (1.0f - bend4)},   // falling range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " curve " << c.curve);
        EXPECT_NEAR(MapRangeWithCurve(c.x0, c.y0, c.x1, c.y1, c.x, c.curve), c.expected, 1e-5f);
    }
    EXPECT_NEAR(bend4, 0.119f, 0.0005f);
}
