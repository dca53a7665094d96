#pragma once
// Typed readers of XML attributes: booleans, integers and floats written as arithmetic
// expressions over named constants, and texts with constant expansion.

#include "basictools/stlutils/StringHelpers.h"
#include "basictools/xml/XMLDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Zentara {

namespace XMLUtils {

// The node's attribute of that name (empty name: its first), else the fallback's; null
// when neither has it. A null node raises "Node null when accessing to attribute <name>".
const XmlAttribute* GetAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback = nullptr);
// The attribute evaluated as an expression over an empty table; nullopt when absent.
std::optional<double> EvaluateAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback = nullptr);
// The first attribute of that name (any for an empty name) and a copy of the name.
std::pair<const XmlAttribute*, std::string> FindChildNode(const XmlNode* node, std::string_view name);

// Numbers: absent -> default; a value above the maximum raises
// "attribute <name> too big: <value> (max <max>)". Integer readers truncate toward zero
// and refuse NaN, infinities and values outside the integer range with the same error.
std::int32_t GetIntAttributeMax(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                                std::int32_t defaultValue, std::int32_t maximum);
std::int32_t GetIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                             std::int32_t defaultValue, const NumericConstants& constants, std::int32_t maximum);
// Truncated to a 64-bit integer of which the low 32 bits are kept (-1 -> 4294967295).
std::uint32_t GetUIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                               std::uint32_t defaultValue, const NumericConstants& constants, std::uint32_t maximum);
float GetFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback, float defaultValue,
                        const NumericConstants& constants, float maximum);
// Absent raises "<context>: Attribute (<name>) required not defined"; too big raises
// "<context>: attribute ..." (also with an empty context).
float GetRequiredFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallback,
                                const NumericConstants& constants, const std::string& context, float maximum);

// The text constants and syntax flag of the description being read (the UI builder's
// shared state supplies them).
struct TextExpansion {
    const TextConstants& constants;
    bool syntaxFlag = false;   // "${name}" references when set, older aliases otherwise
};

// Expanded strictly (unknown references raise) or by aliases; the fallback node is used
// when the node lacks the attribute. Absent raises the required-attribute error.
std::string GetStringAttribute(const TextExpansion& expansion, std::string_view name, const XmlNode* node,
                               const XmlNode* fallback, const std::string& context);
// On the node alone; unknown references are kept as written.
std::string GetStringAttributeLenient(const TextExpansion& expansion, std::string_view name, const XmlNode* node,
                                      const std::string& context);

}  // namespace XMLUtils

namespace xml_tools {

// "0"/"false" -> false, "1"/"true" -> true (exact); anything else raises
// "Invalid argument for attribute <attr> in node <node>: required one of 0, false, 1, true instead of : <value>".
bool ParseBool(std::string_view value, std::string_view nodeName, std::string_view attributeName);
// The item's value (an attribute, or an element holding the flag as its text).
bool ReadBoolAttribute(const rapidxml::xml_base<char>* item, std::string_view nodeName);
// A value naming a numeric constant (bare or as "${name}") reads the constant rounded.
bool ParseBoolOrConstant(std::string_view value, std::string_view nodeName, std::string_view attributeName,
                         const NumericConstants& constants);
bool ReadBoolAttributeOrConstant(const XmlAttribute* attribute, std::string_view nodeName,
                                 const NumericConstants& constants);
bool GetBoolAttribute(const XmlAttribute* attribute, std::string_view nodeName, const NumericConstants& numeric,
                      const TextConstants& texts, bool syntaxFlag);

}  // namespace xml_tools

}  // namespace Zentara
