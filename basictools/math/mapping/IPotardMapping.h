#pragma once
// A knob curve on the unit interval: turns a control position (0..1) into the
// value it stands for, and back. Curves are small value objects: no allocation,
// no lock, safe on the audio thread.

#include <cstddef>

namespace Zentara::MappingTools {

class IPotardMapping {
public:
    virtual ~IPotardMapping() = default;
    // Position (0..1) to mapped value.
    virtual float Map(float x) const = 0;
    // Mapped value to position; the inverse of Map.
    virtual float Unmap(float y) const = 0;
    // Shape parameters the curve was built with (0 for curves without one).
    virtual float GetFirstShape() const { return 0.0f; }
    virtual float GetSecondShape() const { return 0.0f; }
    // Maps `count` values in place; every element ends up equal to Map of it.
    virtual void MapBlock(float* values, std::size_t count) const = 0;
    // True when Map already yields the plain value, so a ValueMapping must not
    // scale it into its range; false (the default) when Map yields a normalized 0..1 value.
    virtual bool CoversRange() const { return false; }
};

// Base of named custom mappings (table mappings), owned by the instrument's
// mapping tables and only referenced by value mappings.
class IPotardMappingCustom : public IPotardMapping {
public:
    virtual float GetLowestValue() const = 0;
    virtual float GetHighestValue() const = 0;
};

} // namespace Zentara::MappingTools
