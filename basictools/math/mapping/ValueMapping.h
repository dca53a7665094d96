#pragma once
// A knob curve with the plain range it spans, an optional reversal and the
// display precisions: converts between a normalized position and a plain value.
// Holds its curve by value, so copies never allocate.

#include "PotardMappingHolder.h"

#include <cstdint>

namespace Zentara::MappingTools {

class ValueMapping {
public:
    // Linear over 0..1, automatic precisions.
    ValueMapping();
    // Curve from the one-shape factory (second shape 0.5). Type id 0 forces the
    // range to 0..1 whatever is given; type 1 keeps it.
    ValueMapping(float rangeLow, float rangeHigh, int typeId, float shape);
    ValueMapping(const PotardMappingHolder& curve, float rangeLow, float rangeHigh);

    ValueMapping(const ValueMapping& other);
    ValueMapping& operator=(const ValueMapping& other);
    // The source is left linear (and bound).
    ValueMapping(ValueMapping&& other) noexcept;
    ValueMapping& operator=(ValueMapping&& other) noexcept;
    ~ValueMapping() = default;

    // Points the active curve at the held or referenced curve and caches its covers-range answer.
    void BindMapping();

    // Normalized (0..1) to plain; the input is clamped, NaN gives the value at 0.
    float ToPlain(float normalized) const;
    // Plain to normalized, clamped to 0..1 (NaN gives 0).
    float ToNormalized(float plain) const;

    const IPotardMapping& GetMapping() const { return *mActive; }
    const PotardMappingHolder& GetHolder() const { return mHolder; }
    void SetMapping(const PotardMappingHolder& curve);
    // References a custom mapping owned by the instrument's mapping tables.
    void SetCustomMapping(const IPotardMappingCustom& custom);

    float GetRangeLow() const { return mRangeLow; }
    float GetRangeHigh() const { return mRangeHigh; }
    void SetRange(float low, float high)
    {
        mRangeLow = low;
        mRangeHigh = high;
    }
    // Display precisions in decimals; -1 = automatic.
    std::int32_t GetPrecision() const { return mPrecision; }
    std::int32_t GetFinePrecision() const { return mFinePrecision; }
    void SetPrecisions(std::int32_t coarse, std::int32_t fine)
    {
        mPrecision = coarse;
        mFinePrecision = fine;
    }
    bool CoversRange() const { return mCoversRange; }
    bool IsReversed() const { return mReversed; }
    void SetReversed(bool reversed) { mReversed = reversed; }

private:
    const IPotardMapping* mActive = nullptr;
    PotardMappingHolder mHolder;
    float mRangeLow = 0.0f;
    float mRangeHigh = 1.0f;
    std::int32_t mPrecision = -1;
    std::int32_t mFinePrecision = -1;
    bool mCoversRange = false;
    bool mReversed = false;
};

} // namespace Zentara::MappingTools
