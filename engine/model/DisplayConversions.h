#pragma once
// Conversions between a parameter's normalised value and its display value
// (dB, cents, semitones, seconds, Hz, percent, degrees, keys, ratios), chosen
// by group and index in group, and the short text of a display value.
// `currentUnits` false selects the older linear units of old timbre texts.
// Allocation-free; any thread.

#include <cstddef>
#include <cstdint>

#include "COrvanel.h"

namespace Orvanel {

// The curve read at x (0..1) with linear interpolation; n is its last index;
// resolution 0 means no rounding.
float CurveValue(float x, const float* curve, float n, float resolution) noexcept;
// The normalised position of a value in an increasing curve of `count` entries.
float CurveIndex(float value, const float* curve, int count, bool interpolate) noexcept;
// v rounded half away from zero to a multiple of 1/k.
float RoundToResolution(float v, float k) noexcept;

float ToDisplayUnits(EngineParameterGroup group, int index, float x, bool currentUnits) noexcept;
float FromDisplayUnits(EngineParameterGroup group, int index, float d, bool currentUnits) noexcept;
int DecimalPlaces(EngineParameterGroup group, int index) noexcept;

// Writes the text of a number into `text` (capacity bytes, NUL-terminated) and
// returns its length; −1 when it does not fit or the value has no finite text
// (NaN, infinities and magnitudes beyond 64-bit integers), leaving text empty.
int FormatNumber(char* text, std::size_t capacity, float value, int width, int decimals, int fractionWidth,
                 bool padWithSpaces) noexcept;

// The slots' forms (index checked against the catalogue).
float NormalizedToDisplay(std::int32_t index, float normalised) noexcept;                  // slot 13
float DisplayToNormalized(std::int32_t index, float display) noexcept;                     // slot 14
void FormatDisplayValue(std::int32_t index, char* text32, float display, std::int32_t width,
                        std::int32_t fractionWidth, bool padWithSpaces) noexcept;          // slot 15

}  // namespace Orvanel
