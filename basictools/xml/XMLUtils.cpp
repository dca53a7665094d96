/*
 * Reads typed values from rapidxml attributes. Each reader looks for the attribute on the node and
 * then on an optional fallback node. Numbers are evaluated as arithmetic expressions over a
 * constants table and checked against the caller's maximum. An absent optional value gives the
 * caller's default. Absent required values and out-of-range or malformed ones throw through
 * ZENTARA_THROW. Booleans accept exact literals or the name of a numeric constant that rounds to 0
 * or 1, and strings expand text constants in one of two syntaxes.
 */
#include "basictools/xml/XMLUtils.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/TextUtilities.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace Zentara {

namespace {

// rapidxml names and values are read through their explicit sizes, so no terminator is relied on
// and nothing is copied.
std::string_view NameOf(const rapidxml::xml_base<char>* item)
{
    return std::string_view(item->name(), item->name_size());
}

std::string_view ValueOf(const rapidxml::xml_base<char>* item)
{
    return std::string_view(item->value(), item->value_size());
}

// "%f" always prints six decimals, so a float maximum of 2.5 reads "2.500000" in the too-big
// message.
std::string FloatText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// Default stream formatting keeps six significant digits: 2.5 gives "2.5", 1e20 gives "1e+20", NaN
// and infinities print as the platform writes them.
std::string DoubleText(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// The prefix is either empty or "<context>: ", and the value and maximum arrive already formatted
// by the caller.
[[noreturn]] void TooBig(std::string_view prefix, std::string_view name, const std::string& value,
                         const std::string& maximum)
{
    ZENTARA_THROW(std::string(prefix) + "attribute " + std::string(name) + " too big: " + value + " (max " +
                  maximum + ")");
}

// A function-local static: built on first use and shared by every caller that evaluates without
// constants.
const NumericConstants& NoConstants()
{
    static const NumericConstants none;
    return none;
}

// The open range (-2147483649, 2147483648) is exactly the set of doubles whose truncation toward
// zero fits int32. For example, -2147483648.7 passes and becomes INT32_MIN, while 2147483648.0 is
// refused. Only the upper maximum is checked afterwards; there is no lower bound beyond the
// type's.
std::int32_t ToBoundedInt(std::string_view name, double value, std::int32_t maximum)
{
    // NaN fails both comparisons, so it is refused here too.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        TooBig("", name, DoubleText(value), std::to_string(maximum));
    std::int32_t result = static_cast<std::int32_t>(value);
    // The message shows the truncated value: 7.9 with maximum 5 reports "too big: 7 (max 5)".
    if (result > maximum)
        TooBig("", name, std::to_string(result), std::to_string(maximum));
    return result;
}

double EvaluateValue(const XmlAttribute* a, const NumericConstants& constants)
{
    return ArithmeticExpression::Evaluate(ValueOf(a), constants);
}

std::string RequiredMessage(const std::string& context, std::string_view name)
{
    std::string text = context.empty() ? std::string() : context + ": ";
    return text + "Attribute (" + std::string(name) + ") required not defined";
}

}  // namespace

namespace XMLUtils {

// A null node throws even when a fallback is given. The fallback is searched only if the node has
// no match, and an empty name returns the first attribute of whichever node has any.
const XmlAttribute* GetAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback)
{
    if (!node)
        ZENTARA_THROW("Node null when accessing to attribute " + std::string(name));
    for (const XmlNode* n : {node, fallback}) {
        if (!n)
            continue;
        for (const XmlAttribute* a = n->first_attribute(); a; a = a->next_attribute())
            if (name.empty() || NameOf(a) == name)
                return a;
    }
    return nullptr;
}

std::optional<double> EvaluateAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    if (!a)
        return std::nullopt;
    // No named constants are available to the expression here, unlike the readers that take a
    // constants table.
    return EvaluateValue(a, NoConstants());
}

// Searches the node's attributes, not its child elements, and dereferences node without a null
// check, so node must be non-null. The name copy is returned on a miss as well.
std::pair<const XmlAttribute*, std::string> FindChildNode(const XmlNode* node, std::string_view name)
{
    for (const XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
        if (name.empty() || NameOf(a) == name)
            return {a, std::string(name)};
    return {nullptr, std::string(name)};
}

std::int32_t GetIntAttributeMax(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                                std::int32_t defaultValue, std::int32_t maximum)
{
    std::optional<double> v = EvaluateAttribute(name, node, fallback);
    return v ? ToBoundedInt(name, *v, maximum) : defaultValue;
}

std::int32_t GetIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                             std::int32_t defaultValue, const NumericConstants& constants, std::int32_t maximum)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    return a ? ToBoundedInt(name, EvaluateValue(a, constants), maximum) : defaultValue;
}

std::uint32_t GetUIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                               std::uint32_t defaultValue, const NumericConstants& constants, std::uint32_t maximum)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    if (!a)
        return defaultValue;
    double value = EvaluateValue(a, constants);
    // The value must fit int64 first, so the casts below are defined. For example,
    // -9223372036854775808.0 passes and 9223372036854775808.0 is refused.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        TooBig("", name, DoubleText(value), std::to_string(maximum));
    // Keeping the low 32 bits wraps: -1 gives 4294967295 and 4294967296.0 gives 0, and only that
    // wrapped result is compared with the maximum.
    auto result = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    if (result > maximum)
        TooBig("", name, std::to_string(result), std::to_string(maximum));
    return result;
}

float GetFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback, float defaultValue,
                        const NumericConstants& constants, float maximum)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    if (!a)
        return defaultValue;
    // The value is narrowed to float before the comparison, and only an upper bound is enforced.
    float value = static_cast<float>(EvaluateValue(a, constants));
    if (value > maximum)
        TooBig("", name, FloatText(value), FloatText(maximum));
    return value;
}

float GetRequiredFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                                const NumericConstants& constants, const std::string& context, float maximum)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    if (!a)
        ZENTARA_THROW(RequiredMessage(context, name));
    float value = static_cast<float>(EvaluateValue(a, constants));
    if (value > maximum)
        TooBig(context + ": ", name, FloatText(value), FloatText(maximum));
    return value;
}

std::string GetStringAttribute(const TextExpansion& expansion, std::string_view name, const XmlNode* node,
                               const XmlNode* fallback, const std::string& context)
{
    const XmlAttribute* a = GetAttribute(name, node, fallback);
    if (!a)
        ZENTARA_THROW(RequiredMessage(context, name));
    // Copied out of the attribute's view because both expansion helpers take a std::string.
    std::string value(ValueOf(a));
    return expansion.syntaxFlag ? stlutils::ReplaceConstants(value, expansion.constants)
                                : stlutils::ReplaceAliases(value, expansion.constants);
}

std::string GetStringAttributeLenient(const TextExpansion& expansion, std::string_view name, const XmlNode* node,
                                      const std::string& context)
{
    // The fallback is deliberately not consulted; only the node itself is searched.
    const XmlAttribute* a = GetAttribute(name, node, nullptr);
    if (!a)
        ZENTARA_THROW(RequiredMessage(context, name));
    std::string value(ValueOf(a));
    return expansion.syntaxFlag ? ExpandConstantReferences(value, expansion.constants)
                                : stlutils::ReplaceAliases(value, expansion.constants);
}

}  // namespace XMLUtils

namespace xml_tools {

bool ParseBool(std::string_view value, std::string_view nodeName, std::string_view attributeName)
{
    // Comparison is exact and case-sensitive: "True", " 1" or "yes" all throw.
    if (value == "0" || value == "false")
        return false;
    if (value == "1" || value == "true")
        return true;
    ZENTARA_THROW("Invalid argument for attribute " + std::string(attributeName) + " in node " +
                  std::string(nodeName) + ": required one of 0, false, 1, true instead of : " + std::string(value));
}

// Takes xml_base so either an attribute or an element can be passed; the element's name then
// appears as the attribute name in errors.
bool ReadBoolAttribute(const rapidxml::xml_base<char>* item, std::string_view nodeName)
{
    if (!item)
        ZENTARA_THROW("Attribute empty for node " + std::string(nodeName));
    return ParseBool(ValueOf(item), nodeName, NameOf(item));
}

bool ParseBoolOrConstant(std::string_view value, std::string_view nodeName, std::string_view attributeName,
                         const NumericConstants& constants)
{
    std::string_view key = value;
    // The "${…}" wrapper is stripped only when both ends are present; "${}" leaves an empty key. A
    // bare name is looked up as written.
    if (key.size() >= 3 && key.starts_with("${") && key.ends_with("}"))
        key = key.substr(2, key.size() - 3);
    auto it = constants.find(key);
    // A miss parses the original text, not the stripped key, so an unknown "${x}" throws showing
    // "${x}".
    if (it == constants.end())
        return ParseBool(value, nodeName, attributeName);
    double rounded = std::round(it->second);   // halves away from zero
    // The integer path keeps the cast to long long in range. For example, 0.4 rounds to 0 and
    // reads false, 0.5 reads true, 2.0 gives "2" and throws, and huge or infinite values print
    // through DoubleText and also throw.
    std::string text = std::isfinite(rounded) && std::fabs(rounded) < 1e18
                           ? std::to_string(static_cast<long long>(rounded))
                           : DoubleText(rounded);
    return ParseBool(text, nodeName, attributeName);
}

bool ReadBoolAttributeOrConstant(const XmlAttribute* attribute, std::string_view nodeName,
                                 const NumericConstants& constants)
{
    if (!attribute)
        ZENTARA_THROW("Attribute empty for node " + std::string(nodeName));
    return ParseBoolOrConstant(ValueOf(attribute), nodeName, NameOf(attribute), constants);
}

bool GetBoolAttribute(const XmlAttribute* attribute, std::string_view nodeName, const NumericConstants& numeric,
                      const TextConstants& texts, bool syntaxFlag)
{
    if (!attribute)
        ZENTARA_THROW("Attribute empty for node " + std::string(nodeName));
    std::string_view value = ValueOf(attribute);
    // Plain literals skip text expansion entirely. Anything else is expanded with the selected
    // syntax and then parsed as a literal or numeric constant name.
    if (value == "0" || value == "1" || value == "true" || value == "false")
        return value == "1" || value == "true";
    std::string expanded = syntaxFlag ? ExpandConstantReferences(std::string(value), texts)
                                      : stlutils::ReplaceAliases(std::string(value), texts);
    return ParseBoolOrConstant(expanded, nodeName, NameOf(attribute), numeric);
}

}  // namespace xml_tools

}  // namespace Zentara
