/*
 * Turns numbers into display text and maps values along curves. FormatFloat is the base: it
 * resolves a negative precision through AutomaticPrecision, rounds and prints. FormatValue and
 * FormatParamValueForDisplay take their precisions from a value mapping, or their text from an
 * item list, and build on it. MapRangeWithCurve is plain arithmetic.
 */
#include "ValueFormatting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Zentara::WrapperLib {

namespace {

// Below this a rounded value counts as zero (FLT_EPSILON), so -0.0004 at two
// decimals prints "0.00", not "-0.00".
constexpr double kZeroThreshold = 1.1920929e-7;

// A negative precision means automatic, chosen from the value's magnitude, so -3.2 with precision
// -1 gets 2 decimals.
int Resolve(int precision, double value)
{
    return precision < 0 ? AutomaticPrecision(std::fabs(value)) : precision;
}

} // namespace

int AutomaticPrecision(double magnitude)
{
    if (magnitude < 0.0005)
        return 2;
    if (magnitude < 1.0)
        return 3;
    if (magnitude < 10.0)
        return 2;
    if (magnitude < 100.0)
        return 1;
    return 0;
}

std::string FormatFloat(double value, int precision)
{
    // Capped at 60 decimals. Example: 1.25 at precision 1 gives 12.5, which rounds to 13 and then
    // to 1.3, printed "1.3".
    const int p = std::min(Resolve(precision, value), 60);
    const double scale = std::pow(10.0, p);
    double rounded = std::round(value * scale) / scale;   // std::round: halves away from zero
    if (std::fabs(rounded) < kZeroThreshold)
        rounded = 0.0;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", p, rounded);
    if (n < 0)
        return {};
    // std::snprintf returns the full length even when it cut the text, so the length is limited to
    // the 63 characters the buffer holds.
    return std::string(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}

std::string FormatValue(const MappingTools::ValueMapping& mapping, float value, ValueTextKind which)
{
    switch (which) {
    case ValueTextKind::Coarse:
        return FormatFloat(value, mapping.GetPrecision());
    case ValueTextKind::Fine:
        return FormatFloat(value, mapping.GetFinePrecision());
    case ValueTextKind::Combined:
        break;
    }
    // Each precision is resolved separately, so two automatic precisions come out equal and the
    // value prints at once.
    const int coarse = Resolve(mapping.GetPrecision(), value);
    const int fine = Resolve(mapping.GetFinePrecision(), value);
    if (coarse >= fine)
        return FormatFloat(value, coarse);
    std::string text = FormatFloat(value, fine);
    const std::size_t extra = static_cast<std::size_t>(fine - coarse);
    // Only the last fine-minus-coarse characters are checked. With coarse 0 and fine 4, 2.0 prints
    // "2.0000"; all four decimals are zeros, so the cut leaves "2." and the dot is dropped, giving
    // "2".
    if (text.size() > extra && text.find_first_not_of('0', text.size() - extra) == std::string::npos) {
        text.resize(text.size() - extra);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string FormatParamValueForDisplay(const ParamDescriptor& descriptor, const ParamValue& value, bool withUnit)
{
    std::string text;
    const ItemList& items = descriptor.GetItemList();
    const std::size_t count = items.GetCount();
    if (count > 0) {
        // With four items, value 0.6 gives trunc(2.4), item 2. Value 1.0 gives 4, which is clamped
        // to the last item, 3. NaN picks item 0.
        const double scaled = std::trunc(static_cast<double>(count) * value.GetFloat());
        const double clamped = std::clamp(std::isnan(scaled) ? 0.0 : scaled, 0.0, static_cast<double>(count - 1));
        text = items.mTexts[static_cast<std::size_t>(clamped)];
    } else {
        const MappingTools::ValueMapping& mapping = descriptor.mValueMapping;
        text = FormatFloat(mapping.ToPlain(value.GetFloat()), mapping.GetPrecision());
    }
    if (withUnit && !descriptor.mUnit.empty())
        text += " " + descriptor.mUnit;
    return text;
}

float MapRangeWithCurve(float x0, float y0, float x1, float y1, float x, float curve)
{
    // A zero-width range would divide by zero, so the midpoint of y0 and y1 is returned.
    if (x0 == x1)
        return (y0 + y1) / 2.0f;
    if (curve == 0.0f)
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    if (curve >= 1000.0f)
        return y0;
    if (curve <= -1000.0f)
        return y1;

    // E(u) = e^u - 1 with g = -|curve|: E(t g) / E(g) runs from 0 at t = 0 to 1 at t = 1.
    const float g = -std::fabs(curve);
    const float denominator = std::expm1(g);
    float y;
    // With g = -2 and t = 0.5, expm1(-1) / expm1(-2) is about 0.73, so a negative curve covers 73%
    // of the way at half the range. The positive branch measures t from x1 instead, which mirrors
    // this to about 27%.
    if (curve < 0.0f) {
        const float t = (x - x0) / (x1 - x0);
        y = y0 + (y1 - y0) * std::expm1(t * g) / denominator;
        // A NaN result falls back to an endpoint: y1 here, y0 in the other branch.
        if (std::isnan(y))
            y = y1;
    } else {
        const float t = (x1 - x) / (x1 - x0);
        y = y1 + (y0 - y1) * std::expm1(t * g) / denominator;
        if (std::isnan(y))
            y = y0;
    }
    return std::clamp(y, std::min(y0, y1), std::max(y0, y1));
}

} // namespace Zentara::WrapperLib
