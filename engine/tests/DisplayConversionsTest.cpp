/*
 * Checks the conversions between a parameter's normalised value and its display value, the curve
 * lookups beneath them, and the text formatting of display values. Each table-driven test looks
 * parameters up by name through Index, which also fails the test on an unknown name. Results are
 * compared within a per-row tolerance, and SCOPED_TRACE names the failing row. Indices outside the
 * table must pass values through unchanged or leave empty text. Formatting must refuse values that
 * have no finite text.
 */
#include "model/DisplayConversions.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/ParameterTable.h"
#include "model/ValueCurves.h"

using namespace Orvanel;

namespace {

// FindParameterIndex returns 0 for an unknown name, so a misspelt name in a case table fails here
// by name. Without this check it would only show up as a wrong value at index 0, which the tests
// below use as the pass-through case.
std::int32_t Index(const char* name)
{
    const std::int32_t i = FindParameterIndex(name);
    EXPECT_NE(i, 0) << name;
    return i;
}

TEST(DisplayConversionsTest, NormalizedToDisplay)
{
    // Each row gives the normalised input, the expected display value and the allowed error. A
    // tolerance of 0 demands an exact result, as for range ends and stepped values.
    const struct { const char* name; float normalised; float display; float tolerance; } cases[] = {
        {"OverallVolume", 0.88f, -6.0f, 1e-4f},
        {"OverallVolume", 0.0f, -50.0f, 0.0f},
        {"OverallVolume", 0.2f, -40.0f, 1e-3f},        // gain 0.01 is not above 0.01: the linear foot
        {"OverallPan", 1.0f, 63.0f, 0.0f},
        {"OverallTune", 0.0f, -125.0f, 0.0f},
        {"OverallNoise", 11.0f / 81.0f, -90.0f, 1e-3f},
        {"FileAuditionVolume", 0.5f, 6.0f, 1e-2f},
        {"TimbreNoise", 0.0f, -101.0f, 0.0f},
        {"TimbreNoise", 1.0f / 81.0f, -100.0f, 1e-3f},
        {"TimbreRepeatBPM", 0.5f, 1.0f, 0.0f},
        {"TimbrePortRate", 0.3f, 0.1f, 1e-6f},
        {"TimbreBendDepth", 0.48f, 2.0f, 1e-6f},
        {"PartialOctave", 0.75f, 440.0f, 0.0f},
        {"PartialFileKey", 69.0f / 127.0f, 69.0f, 1e-4f},
        {"PartialVEnvPeak", 1.0f, 100.0f, 0.0f},
        {"PartialIEnvPeak", 1.0f, 1000.0f, 0.0f},
        {"PartialTremoloPhase", 0.5f, 180.0f, 0.0f},
        {"Partial Frame Loop End", 1.0f, 99.0f, 0.0f},
        {"TimbreNormalize", 0.37f, 0.37f, 0.0f},       // continuous: never converted
    };
    for (const auto& c : cases) {
        // The trace carries the name and input, so a failure among rows sharing a name, such as
        // the three OverallVolume rows, still points to its row.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.normalised));
        EXPECT_NEAR(NormalizedToDisplay(Index(c.name), c.normalised), c.display, c.tolerance);
    }
    // Index 0, a negative index and kEngineParameterCount are not convertible parameters. Each
    // must hand the input back untouched rather than convert it.
    EXPECT_EQ(NormalizedToDisplay(0, 0.88f), 0.88f);
    EXPECT_EQ(NormalizedToDisplay(-1, 0.88f), 0.88f);
    EXPECT_EQ(NormalizedToDisplay(kEngineParameterCount, 0.88f), 0.88f);
}

TEST(DisplayConversionsTest, DisplayToNormalized)
{
    // This is the reverse table. Display values past the first or last entry of a curve clamp to 0
    // or 1, as the two PartialVEnvAttack rows show.
    const struct { const char* name; float display; float normalised; float tolerance; } cases[] = {
        {"OverallVolume", -6.0f, 0.88f, 1e-4f},
        {"OverallVolume", -45.0f, 0.1f, 1e-5f},
        {"OverallVolume", 0.0f, 1.0f, 0.0f},
        {"TimbreNoise", -101.0f, 0.0f, 0.0f},
        {"TimbreNoise", -100.0f, 1.0f / 81.0f, 1e-5f},
        {"TimbreNoise", -60.0f, 41.0f / 81.0f, 1e-4f},
        {"PartialOctave", 440.0f, 0.75f, 0.0f},
        {"TimbreRepeatBPM", 3.0f, 8.0f / 12.0f, 1e-6f},
        {"PartialVEnvAttack", 100.0f, 1.0f, 0.0f},      // beyond the curve's end
        {"PartialVEnvAttack", -1.0f, 0.0f, 0.0f},       // below its first entry
        {"OverallPan", -63.0f, 0.0f, 1e-6f},
        {"TimbreDynEnvSource", 2.0f, 2.0f / 3.0f, 1e-6f},
        {"FileAuditionVolume", 6.0f, 0.5f, 1e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.display));
        EXPECT_NEAR(DisplayToNormalized(Index(c.name), c.display), c.normalised, c.tolerance);
    }
    // Index 0 passes the display value through as is, mirroring the forward direction.
    EXPECT_EQ(DisplayToNormalized(0, -6.0f), -6.0f);
}

TEST(DisplayConversionsTest, RoundTripsOverEveryStepOfSteppedLaws)
{
    const char* names[] = {"OverallTran", "TimbreTune", "PartialFileKey", "PartialKBDEnvIn", "Partial Frame Loop Start"};
    for (const char* name : names) {
        const std::int32_t i = Index(name);
        // The step count comes straight from the catalogue row, so the loop covers however many
        // steps each listed law has.
        const int steps = kEngineParameterTable[i].steps;
        for (int s = 0; s < steps; ++s) {
            // Step s of a law with n steps sits at s/(n-1). For three steps that gives 0, 0.5 and
            // 1.
            const float x = static_cast<float>(s) / static_cast<float>(steps - 1);
            // The conversion normalised to display to normalised must land back on the same step.
            // ASSERT stops at the first bad step of a parameter, and 2e-5 leaves room for float
            // error from the curve maths.
            ASSERT_NEAR(DisplayToNormalized(i, NormalizedToDisplay(i, x)), x, 2e-5f) << name << " step " << s;
        }
    }
}

TEST(DisplayConversionsTest, CurveIndexFindsPositions)
{
    // CurveIndex returns a value's position in a 1251-entry curve as a fraction of the last index,
    // 1250. For example, 5.0 sits at entry 500, giving 0.4.
    EXPECT_FLOAT_EQ(CurveIndex(5.0f, kRateCurve.data(), 1251, true), 500.0f / 1250.0f);
    // Values beyond the last entry give 1, and values below the first entry give 0.
    EXPECT_FLOAT_EQ(CurveIndex(1000.0f, kRateCurve.data(), 1251, true), 1.0f);
    EXPECT_FLOAT_EQ(CurveIndex(-3.0f, kRateCurve.data(), 1251, true), 0.0f);
    // With the last argument true the position is interpolated: 0.0749 falls a quarter of the way
    // from entry 312 to 313. With it false, as on the next line, the lower entry 312 is taken.
    EXPECT_NEAR(CurveIndex(0.0749f, kTimeCurve.data(), 1251, true), 312.25f / 1250.0f, 1e-6f);
    EXPECT_FLOAT_EQ(CurveIndex(0.0749f, kTimeCurve.data(), 1251, false), 312.0f / 1250.0f);
    // On the five-entry polyphony curve, 2.0 is at index 2 of 4, giving 0.5. CurveValue maps 0.5
    // back across those 4 steps to 2.0.
    EXPECT_FLOAT_EQ(CurveIndex(2.0f, kPolyphonyCurve.data(), 5, true), 0.5f);
    EXPECT_FLOAT_EQ(CurveValue(0.5f, kPolyphonyCurve.data(), 4.0f, 1.0f), 2.0f);
    // RoundToResolution rounds to the nearest multiple of 1/resolution and keeps the sign. So
    // -2.345 at 100 gives -2.35, and 2.344 gives 2.34.
    EXPECT_FLOAT_EQ(RoundToResolution(-2.345f, 100.0f), -2.35f);
    EXPECT_FLOAT_EQ(RoundToResolution(2.344f, 100.0f), 2.34f);
}

TEST(DisplayConversionsTest, FormatNumber)
{
    // Each row gives value, width, decimals, fractionWidth, spaces and the expected text. Width
    // pads the integer part, sign included, on the left: "  -12.5" fills five places. A
    // fractionWidth fixes the fraction length with zeros, or with blanks in place of trailing
    // zeros when spaces is set. A small negative like -0.04 printed with one decimal loses its
    // sign.
    const struct { float value; int width, decimals, fractionWidth; bool spaces; const char* text; } cases[] = {
        {-6.0f, 0, 3, 0, false, "-6.0"},   {0.003f, 0, 4, 0, false, "0.003"}, {440.0f, 0, 3, 0, false, "440.0"},
        {5.0f, 0, 0, 0, false, "5"},       {5.0f, 1, 0, 2, false, "5.00"},    {5.0f, 1, 0, 2, true, "5   "},
        {2.5f, 4, 3, 3, false, "   2.500"}, {2.5f, 4, 3, 3, true, "   2.5  "}, {-0.04f, 0, 1, 0, false, "0.0"},
        {1.05f, 0, 2, 0, false, "1.05"},   {-12.5f, 5, 2, 0, false, "  -12.5"}, {0.5f, 0, 7, 0, false, "0.5"},
        {0.1234567f, 0, 7, 0, false, "0.123457"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[64];
        // The return value must equal the length of the written text, so a caller can use it
        // instead of scanning the buffer.
        EXPECT_EQ(FormatNumber(text, sizeof text, c.value, c.width, c.decimals, c.fractionWidth, c.spaces),
                  static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(DisplayConversionsTest, FormatNumberRefusesValuesWithoutAFiniteText)
{
    // NaN, both infinities and the two huge magnitudes must return -1. The buffer is seeded with
    // "x" so the next check proves it was actually emptied. 1e15 on the last line is still
    // printed, so refusal begins somewhere above that.
    const float values[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e19f};
    for (float v : values) {
        char text[64] = "x";
        EXPECT_EQ(FormatNumber(text, sizeof text, v, 0, 3, 0, false), -1) << v;
        EXPECT_STREQ(text, "");
    }
    char text[64];
    // At 0 decimals a large finite value is written digit by digit with no decimal point, so its
    // length is the digit count.
    EXPECT_EQ(FormatNumber(text, sizeof text, 1e15f, 0, 0, 0, false), 15);   // 999999986991104
}

TEST(DisplayConversionsTest, FormatDisplayValueSlotTexts)
{
    char text[32];
    // The two int arguments act as width and fractionWidth. Each text here matches the
    // FormatNumber row with the same settings, while the decimal count comes from the parameter
    // itself.
    FormatDisplayValue(Index("OverallVolume"), text, -6.0f, 0, 0, false);
    EXPECT_STREQ(text, "-6.0");
    FormatDisplayValue(Index("PartialVEnvAttack"), text, 0.003f, 0, 0, false);
    EXPECT_STREQ(text, "0.003");
    FormatDisplayValue(Index("TimbrePolyphony"), text, 5.0f, 1, 2, false);
    EXPECT_STREQ(text, "5.00");
    FormatDisplayValue(Index("OverallVolume"), text, 2.5f, 4, 3, false);
    EXPECT_STREQ(text, "   2.500");
    FormatDisplayValue(Index("OverallVolume"), text, 2.5f, 29, 0, false);   // 31 characters still fit
    EXPECT_EQ(std::strlen(text), 31u);
    // Each row must leave the 32-byte buffer all zeros. These are the two out-of-range indices,
    // plus widths 30 and 40, whose text would not fit with its terminator. The memset to 'x'
    // proves every byte is cleared, not just the first.
    const struct { std::int32_t index; int width; } empty[] = {
        {-1, 0}, {kEngineParameterCount, 0}, {Index("OverallVolume"), 30}, {Index("OverallVolume"), 40}};
    for (const auto& c : empty) {
        std::memset(text, 'x', sizeof text);
        FormatDisplayValue(c.index, text, 2.5f, c.width, 0, false);
        for (char ch : text) ASSERT_EQ(ch, 0) << c.index << " " << c.width;
    }
}

TEST(DisplayConversionsTest, DecimalPlaces)
{
    using G = EngineParameterGroup;
    // DecimalPlaces takes a group and a position within that group, not a table index. The rows
    // pin the count for chosen members, including 0 for the Selection group.
    EXPECT_EQ(DecimalPlaces(G::Overall, 0), 3);
    EXPECT_EQ(DecimalPlaces(G::Overall, 44), 2);
    EXPECT_EQ(DecimalPlaces(G::Timbre, 7), 5);
    EXPECT_EQ(DecimalPlaces(G::Timbre, 56), 0);
    EXPECT_EQ(DecimalPlaces(G::Partial, 70), 7);
    EXPECT_EQ(DecimalPlaces(G::Partial, 77), 0);
    EXPECT_EQ(DecimalPlaces(G::Partial, 78), 0);
    EXPECT_EQ(DecimalPlaces(G::Frame, 4), 3);
    EXPECT_EQ(DecimalPlaces(G::ModulationPartial, 3), 5);
    EXPECT_EQ(DecimalPlaces(G::Selection, 0), 0);
}

}  // namespace
