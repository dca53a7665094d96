#pragma once
// Builds knob curves from mapping type ids and from their text form ("Exp(3)").

#include "PotardMappingHolder.h"

#include <string>

namespace Zentara::MappingTools {

// Type ids: 0 and 1 Linear, 2 X, 3 InvX, 4 Exp, 5 BipolarExp, 6 BipolarX,
// 7 BipolarVariableCenterInvPow, 8 PotA (fixed exponential), 9 EnveloppeTime,
// 10 MixerTime, 11 VuMeter, 12 Harmonic, 13 Reverse, 14 PiecewiseLinear,
// 15 Inverse, 16 SemiToneToFreq. Other ids throw CException "Potard Mapping not found.".
PotardMappingHolder MakePotardMapping(int typeId, float firstShape, float secondShape);
inline PotardMappingHolder MakePotardMapping(int typeId, float shape)
{
    return MakePotardMapping(typeId, shape, 0.5f);
}

// Makes `holder` a copy of `source` (a custom mapping stays referenced).
void ClonePotardMapping(PotardMappingHolder& holder, const PotardMappingHolder& source);

// Parses "Name", "Name(p)" or "Name(p,q)" (names are case-sensitive). Throws
// CException on an unknown name or a shape that is not a float.
PotardMappingHolder MakePotardMappingFromString(const std::string& text);

} // namespace Zentara::MappingTools
