/*
 * Turns mapping type ids and their text form into PotardMappingHolder values. MakePotardMapping
 * switches each id to one curve type and passes the shape values only to curves that take them.
 * MakePotardMappingFromString splits the text at its last '(' into a name and its arguments, and
 * returns the four fixed curves by name before any argument is read. For other names it parses one
 * or two shapes, finds the id in a name table and defers to MakePotardMapping.
 */
#include "PotardMappingFactory.h"

#include "basictools/CException.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace Zentara::MappingTools {

namespace {

// Type 8 ("PotA"): a fixed exponential, e^k - 1 = 1 / s.
constexpr float kPotASteepness = 4.429489f;
// Passed as the scale so that Map(0) is 0 and Map(1) is (e^k - 1) * s = 1.
constexpr float kPotAScale = 0.012064393f;

} // namespace

PotardMappingHolder MakePotardMapping(int typeId, float p, float q)
{
    switch (typeId) {
    case 0:
    // Ids 0 and 1 both give the linear curve.
    case 1: return LinearPotardMapping{};
    case 2: return PolynomialPotardMapping{p};
    case 3: return InvPolynomialPotardMapping{p};
    case 4: return ExponentialPotardMapping{p};
    case 5: return BipolarExpPotardMapping{p};
    case 6: return BipolarPolynomialPotardMapping{p};
    case 7: return BipolarVariableCenterInvPowPotardMapping{p, q};
    case 8: return ExponentialPotardMapping{kPotASteepness, kPotAScale};
    case 9: return EnveloppeTimeMapping{};
    case 10: return MixerTimeMapping{};
    case 11: return VuMeterMapping{};
    case 12: return HarmonicMapping{p};
    case 13: return ReversePotardMapping{};
    case 14: return PiecewiseLinearPotardMapping{p};
    case 15: return InversePotardMapping{p, q};
    case 16: return SemiToneToFreqMapping{p, q};
    default: throw CException("Potard Mapping not found.", __FILE__, __LINE__);
    }
}

void ClonePotardMapping(PotardMappingHolder& holder, const PotardMappingHolder& source)
{
    // Copies the variant; for a custom mapping only the pointer is copied, so both holders refer
    // to the same table mapping.
    holder = source;
}

namespace {

[[noreturn]] void ThrowNotWellFormed(const std::string& text)
{
    throw CException("Not well formed mapping tag " + text +
                         " - Expected: Type(Order,Center), where order is a float and type can be "
                         "X,InvX,Exp,BipolarExp,BipolarX",
                     __FILE__, __LINE__);
}

// Reads a float the way the standard text-to-float conversion does: leading
// blanks skipped, trailing characters ignored, no digits or out of range refused.
float ReadShape(const std::string& shape, const std::string& text)
{
    // errno is cleared first because strtof sets it only on failure. "Exp(abc)" leaves end at
    // begin and throws, while "Exp(3x)" reads 3.
    const char* begin = shape.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE)
        ThrowNotWellFormed(text);
    return value;
}

struct NamedType {
    std::string_view name;
    int typeId;
};

constexpr NamedType kNamedTypes[] = {
    {"linear", 1},      {"X", 2},       {"InvX", 3},     {"Exp", 4},
    {"BipolarExp", 5},  {"BipolarX", 6}, {"BipolarVariableCenterInvPow", 7},
    {"Harmonic", 12},   {"reverse", 13}, {"PiecewiseLinear", 14},
    {"Inverse", 15},    {"StToFreq", 16},
};

} // namespace

PotardMappingHolder MakePotardMappingFromString(const std::string& text)
{
    // "Exp(3)" gives open = 3 and name "Exp"; without a '(' the whole text is the name.
    const std::size_t open = text.rfind('(');
    const std::string name = open == std::string::npos ? text : text.substr(0, open);

    // Fixed curves never parse their arguments, so "PotA(5)" gives the same curve as "PotA".
    if (name == "PotA")
        return MakePotardMapping(8, 1.0f);
    if (name == "EnveloppeTime")
        return MakePotardMapping(9, 1.0f);
    if (name == "MixerTime")
        return MakePotardMapping(10, 1.0f);
    if (name == "VuMeter")
        return MakePotardMapping(11, 1.0f);

    // Defaults when no parentheses are given: "X" alone builds a power of 1, and a one-argument
    // form keeps 0.5 as the second shape.
    float first = 1.0f;
    float second = 0.5f;
    if (open != std::string::npos) {
        std::string inner = text.substr(open + 1);
        // Drops the last character whatever it is. "Exp()" leaves an empty string, which ReadShape
        // refuses.
        if (!inner.empty())
            inner.pop_back(); // the closing parenthesis
        // The last comma splits the arguments: "Inverse(20,2000)" gives first 20 and second 2000.
        const std::size_t comma = inner.rfind(',');
        if (comma != std::string::npos) {
            first = ReadShape(inner.substr(0, comma), text);
            second = ReadShape(inner.substr(comma + 1), text);
        } else {
            first = ReadShape(inner, text);
        }
    }

    // Shapes are parsed before the lookup, so an unknown name with an unreadable shape throws the
    // not-well-formed message rather than "not found".
    for (const NamedType& entry : kNamedTypes)
        if (entry.name == name)
            return MakePotardMapping(entry.typeId, first, second);
    throw CException("Potard Mapping not found " + text, __FILE__, __LINE__);
}

} // namespace Zentara::MappingTools
