/*
 * Maps a position in 0..1 by linear interpolation between evenly spaced points, and maps a value
 * back with a binary search over the same points. The constructor checks the table and appends a
 * copy of the last point, so the interpolation in MapClamped can always read point i + 1.
 */
#include "TablePotardMapping.h"

#include <algorithm>
#include <stdexcept>

namespace Zentara::MappingTools {

TablePotardMapping::TablePotardMapping(std::vector<float> points) : mPoints(std::move(points))
{
    if (mPoints.empty())
        throw std::invalid_argument("TablePotardMapping: empty table.");
    for (std::size_t i = 1; i < mPoints.size(); ++i)
        if (!(mPoints[i - 1] < mPoints[i])) // NaN points are refused too
            throw std::invalid_argument("TablePotardMapping: table is not striclty increasing.");
    // Counted before the duplicate is appended, so it is the number of segments between the given
    // points: 5 points give 4.
    mSegments = static_cast<float>(mPoints.size() - 1);
    mPoints.push_back(mPoints.back());
}

float TablePotardMapping::MapClamped(float x) const
{
    // The negated test also sends NaN to 0.
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    const float b = mSegments * x;
    std::size_t i = static_cast<std::size_t>(b);
    // Index of the last given point. At x = 1, i reaches it and i + 1 reads the duplicate, whose
    // difference of 0 returns that point exactly. The clamp keeps i from going past it.
    const std::size_t last = mPoints.size() - 2;
    if (i > last)
        i = last;
    return mPoints[i] + (b - static_cast<float>(i)) * (mPoints[i + 1] - mPoints[i]);
}

float TablePotardMapping::Map(float x) const
{
    return MapClamped(x);
}

void TablePotardMapping::MapBlock(float* values, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = MapClamped(values[i]);
}

float TablePotardMapping::Unmap(float y) const
{
    const auto begin = mPoints.begin();
    const auto end = mPoints.end() - 1; // the given points only
    const auto it = std::lower_bound(begin, end, y);
    if (it == begin) // y at or below the first point, or NaN
        return 0.0f;
    if (it == end) // above the last point
        return 1.0f;
    const std::size_t j = static_cast<std::size_t>(it - begin);
    // lower_bound gives the first point not below y. The position is the segment index plus the
    // fraction inside it, over the segment count. With points {0, 10, 30} and y = 20: j = 2, (1 +
    // 10 / 20) / 2 = 0.75.
    return (static_cast<float>(j - 1) + (y - mPoints[j - 1]) / (mPoints[j] - mPoints[j - 1])) / mSegments;
}

} // namespace Zentara::MappingTools
