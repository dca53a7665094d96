#pragma once
// The value tables of the emulated instrument's controls: a normalized value goes
// through a fixed table with linear interpolation, and the table's span is scaled
// onto the mapping's range.

#include "basictools/math/mapping/IPotardMapping.h"

#include <array>
#include <cstddef>

namespace Zentara::Orvanel {

class OrvanelPotardMapping : public MappingTools::IPotardMappingCustom {
public:
    // `table` holds intervals + 1 strictly increasing values and outlives the mapping.
    OrvanelPotardMapping(const float* table, float intervals, float minimum, float maximum);

    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstShape() const override { return 0.0f; }
    float GetSecondShape() const override { return 0.0f; }
    void MapBlock(float* values, std::size_t count) const override;
    // The output already lies within minimum and maximum.
    bool CoversRange() const override { return true; }
    float GetLowestValue() const override { return mMinimum; }
    float GetHighestValue() const override { return mMaximum; }

private:
    const float* mTable;
    float mIntervals;
    float mMinimum;
    float mMaximum;
};

// One registered mapping: its name inside "OrvanelTable(...)", the table and range.
struct OrvanelTableMapping {
    const char* name;
    const float* table;
    std::size_t intervals;
    float minimum;
    float maximum;
};

// The seven mappings in registration order.
const std::array<OrvanelTableMapping, 7>& GetOrvanelTableMappings();

} // namespace Zentara::Orvanel
