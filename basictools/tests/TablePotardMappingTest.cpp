// Table mappings: interpolation, inverse by search, clamping and refused tables.

#include "basictools/math/mapping/TablePotardMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using Zentara::MappingTools::TablePotardMapping;

namespace {

// Returns the invalid_argument text from the constructor, or a marker when nothing is thrown.
std::string InvalidArgumentText(std::vector<float> points)
{
    try {
        TablePotardMapping table(std::move(points));
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(TablePotardMapping, InterpolatesEvenlySpacedPoints)
{
    const TablePotardMapping table({0.0f, 10.0f, 100.0f});
    const struct {
        float x, expected;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 5.0f}, {0.5f, 10.0f}, {0.75f, 55.0f}, {1.0f, 100.0f},
                 {1.5f, 100.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(table.Map(c.x), c.expected);
    }
    EXPECT_TRUE(table.CoversRange());
    EXPECT_FLOAT_EQ(table.GetLowestValue(), 0.0f);
    EXPECT_FLOAT_EQ(table.GetHighestValue(), 100.0f);
    EXPECT_EQ(table.GetPointCount(), 3u);
    // A table reports both shapes as 0.
    EXPECT_FLOAT_EQ(table.GetFirstShape(), 0.0f);
    EXPECT_FLOAT_EQ(table.GetSecondShape(), 0.0f);
}

TEST(TablePotardMapping, UnmapFindsThePosition)
{
    const TablePotardMapping table({0.0f, 10.0f, 100.0f});
    const struct {
        float y, expected;
    } cases[] = {{55.0f, 0.75f}, {10.0f, 0.5f}, {5.0f, 0.25f}, {0.0f, 0.0f}, {-1.0f, 0.0f},
                 {100.0f, 1.0f}, {1000.0f, 1.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_FLOAT_EQ(table.Unmap(c.y), c.expected);
    }
}

TEST(TablePotardMapping, OnePointTable)
{
    // With one point, Map is constant. Unmap gives 0 at or below the point and 1 above it.
    const TablePotardMapping table({5.0f});
    EXPECT_FLOAT_EQ(table.Map(0.0f), 5.0f);
    EXPECT_FLOAT_EQ(table.Map(0.5f), 5.0f);
    EXPECT_FLOAT_EQ(table.Map(2.0f), 5.0f);
    EXPECT_FLOAT_EQ(table.Unmap(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(table.Unmap(4.0f), 0.0f);
    EXPECT_FLOAT_EQ(table.Unmap(6.0f), 1.0f);
}

TEST(TablePotardMapping, MapBlockEqualsMap)
{
    const TablePotardMapping table({-3.0f, 0.5f, 2.0f, 40.0f, 41.0f});
    // Counts from 0 to 11, several of them not multiples of 4, each check MapBlock element by
    // element against Map.
    for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 11u}) {
        SCOPED_TRACE(count);
        std::vector<float> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = -0.2f + 1.4f * static_cast<float>(i) / 10.0f; // includes values outside 0..1
        std::vector<float> block = values;
        table.MapBlock(block.data(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_FLOAT_EQ(block[i], table.Map(values[i])) << "index " << i;
    }
}

TEST(TablePotardMapping, RefusesBadTables)
{
    EXPECT_EQ(InvalidArgumentText({}), "TablePotardMapping: empty table.");
    // Duplicate points, a decrease and a NaN all give the same message, matched verbatim.
    EXPECT_EQ(InvalidArgumentText({0.0f, 0.0f, 1.0f}), "TablePotardMapping: table is not striclty increasing.");
    EXPECT_EQ(InvalidArgumentText({0.0f, 2.0f, 1.0f}), "TablePotardMapping: table is not striclty increasing.");
    EXPECT_EQ(InvalidArgumentText({0.0f, NAN, 1.0f}), "TablePotardMapping: table is not striclty increasing.");
}
