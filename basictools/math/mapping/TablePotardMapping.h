#pragma once
// A custom mapping through a list of points spaced evenly over 0..1; yields the
// plain value (covers its range). Owned by the instrument's mapping tables.

#include "IPotardMapping.h"

#include <vector>

namespace Zentara::MappingTools {

class TablePotardMapping : public IPotardMappingCustom {
public:
    // Takes the points over. Throws std::invalid_argument for an empty or a
    // not strictly increasing table.
    explicit TablePotardMapping(std::vector<float> points);

    // Positions are clamped to 0..1 (NaN gives the first point).
    float Map(float x) const override;
    // Values are clamped to 0..1: at or below the first point 0, above the last 1.
    float Unmap(float y) const override;
    void MapBlock(float* values, std::size_t count) const override;
    bool CoversRange() const override { return true; }
    float GetLowestValue() const override { return mPoints.front(); }
    float GetHighestValue() const override { return mPoints.back(); }

    // The given points (without the internal copy of the last one).
    std::size_t GetPointCount() const { return mPoints.size() - 1; }

private:
    float MapClamped(float x) const;

    // The given points, then a copy of the last one so Map(1) needs no branch.
    std::vector<float> mPoints;
    // Number of segments: given points minus one.
    float mSegments;
};

} // namespace Zentara::MappingTools
