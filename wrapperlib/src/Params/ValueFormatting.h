#pragma once
// Number-to-text conversion of parameter values with automatic precision, the
// two-precision text of a value mapping, the hardware-display text of a parameter
// value, and the curved interpolation used by mapping contributions and editors.

#include "ParamDescriptor.h"
#include "ParamValue.h"

#include "basictools/math/mapping/ValueMapping.h"

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

// Decimals shown for a value of this magnitude when no precision is configured:
// 2 below 0.0005, 3 below 1, 2 below 10, 1 below 100, 0 otherwise.
int AutomaticPrecision(double magnitude);

// The value with `precision` decimals (negative: automatic), rounded half away
// from zero; a result that rounds to (almost) zero prints without a minus sign.
std::string FormatFloat(double value, int precision);

// Which text of a value mapping FormatValue gives.
enum class ValueTextKind : std::int32_t { Coarse = 0, Fine = 1, Combined = 2 };

// The mapping's coarse or fine text of a plain value, or the combined form: fine
// decimals with trailing zeros beyond the coarse precision cut off (1.5000 with
// coarse 1 and fine 4 shows "1.5", 1.2500 stays "1.2500").
std::string FormatValue(const MappingTools::ValueMapping& mapping, float value, ValueTextKind which);

// Text of a normalized parameter value for a hardware-controller display: the
// item's text for a parameter with items, else the plain value at the mapping's
// coarse precision; with `withUnit`, " " and the unit when there is one.
std::string FormatParamValueForDisplay(const ParamDescriptor& descriptor, const ParamValue& value, bool withUnit);

// The value at x on a curve from (x0, y0) to (x1, y1). Curve 0 is a straight line
// (not clamped), |curve| >= 1000 a step, other values exponential bends (positive:
// slow start, negative: fast start), clamped between y0 and y1.
float MapRangeWithCurve(float x0, float y0, float x1, float y1, float x, float curve);

} // namespace Zentara::WrapperLib
