/*
 * Copies, moves and rebinds ValueMapping's curve, and converts between normalized and plain
 * values. mActive is taken from mHolder by BindMapping, so every constructor, assignment and
 * setter that changes mHolder calls BindMapping last. ToPlain reverses, clamps, maps and then
 * scales into the range unless the curve covers its range itself; ToNormalized runs the same steps
 * backwards.
 */
#include "ValueMapping.h"

#include "PotardMappingFactory.h"

#include <algorithm>

namespace Zentara::MappingTools {

ValueMapping::ValueMapping()
{
    BindMapping();
}

ValueMapping::ValueMapping(float rangeLow, float rangeHigh, int typeId, float shape)
    : mHolder(MakePotardMapping(typeId, shape)), mRangeLow(typeId == 0 ? 0.0f : rangeLow),
      mRangeHigh(typeId == 0 ? 1.0f : rangeHigh)
{
    BindMapping();
}

ValueMapping::ValueMapping(const PotardMappingHolder& curve, float rangeLow, float rangeHigh)
    : mHolder(curve), mRangeLow(rangeLow), mRangeHigh(rangeHigh)
{
    BindMapping();
}

ValueMapping::ValueMapping(const ValueMapping& other)
    : mRangeLow(other.mRangeLow), mRangeHigh(other.mRangeHigh), mPrecision(other.mPrecision),
      mFinePrecision(other.mFinePrecision), mReversed(other.mReversed)
{
    ClonePotardMapping(mHolder, other.mHolder);
    BindMapping();
}

ValueMapping& ValueMapping::operator=(const ValueMapping& other)
{
    if (this != &other) {
        ClonePotardMapping(mHolder, other.mHolder);
        mRangeLow = other.mRangeLow;
        mRangeHigh = other.mRangeHigh;
        mPrecision = other.mPrecision;
        mFinePrecision = other.mFinePrecision;
        mReversed = other.mReversed;
        BindMapping();
    }
    return *this;
}

// Delegates to the copy, then resets the source to a linear curve and rebinds it, so the source
// still has a valid active curve.
ValueMapping::ValueMapping(ValueMapping&& other) noexcept : ValueMapping(static_cast<const ValueMapping&>(other))
{
    other.mHolder = LinearPotardMapping{};
    other.BindMapping();
}

ValueMapping& ValueMapping::operator=(ValueMapping&& other) noexcept
{
    if (this != &other) {
        *this = static_cast<const ValueMapping&>(other);
        other.mHolder = LinearPotardMapping{};
        other.BindMapping();
    }
    return *this;
}

void ValueMapping::BindMapping()
{
    mActive = &mHolder.Get();
    // Cached so that each conversion avoids a virtual call to ask this.
    mCoversRange = mActive->CoversRange();
}

void ValueMapping::SetMapping(const PotardMappingHolder& curve)
{
    mHolder = curve;
    BindMapping();
}

void ValueMapping::SetCustomMapping(const IPotardMappingCustom& custom)
{
    mHolder = PotardMappingHolder(custom);
    BindMapping();
}

float ValueMapping::ToPlain(float x) const
{
    // Reversal comes before the clamp: an input of 1.2 becomes -0.2 and then 0.
    if (mReversed)
        x = 1.0f - x;
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    const float mapped = mActive->Map(x);
    // Curves that do not cover their range return 0..1, which is scaled here: with range 20..200,
    // a mapped 0.5 gives 110.
    return mCoversRange ? mapped : mapped * (mRangeHigh - mRangeLow) + mRangeLow;
}

float ValueMapping::ToNormalized(float v) const
{
    float n = v;
    if (!mCoversRange) {
        // min and max let a descending range clamp too. Dividing by the signed difference keeps
        // rangeLow at 0: with low 10 and high 0, the value 2.5 gives 0.75.
        const float lo = std::min(mRangeLow, mRangeHigh);
        const float hi = std::max(mRangeLow, mRangeHigh);
        if (v < lo)
            v = lo;
        else if (v > hi)
            v = hi;
        // Equal bounds give 0 instead of a division by zero.
        n = mRangeHigh == mRangeLow ? 0.0f : (v - mRangeLow) / (mRangeHigh - mRangeLow);
    }
    float m = mActive->Unmap(n);
    if (mReversed)
        m = 1.0f - m;
    // The result is clamped again because Unmap of a curve covering its range may leave 0..1; NaN
    // gives 0.
    if (!(m >= 0.0f))
        return 0.0f;
    return m > 1.0f ? 1.0f : m;
}

} // namespace Zentara::MappingTools
