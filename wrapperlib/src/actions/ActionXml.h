#pragma once
// Reading one element of the actions file: the file's constants, the name-to-id
// function of the slot whose file is read, and attribute readers that substitute
// the string constants.

#include "Params/ParamIds.h"

#include "basictools/stlutils/StringHelpers.h"
#include "basictools/xml/XMLDocument.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

// The constants of an actions file (its `constants` element and the included files).
struct ActionConstants {
    NumericConstants mNumeric;
    TextConstants mTexts;
    bool mSyntaxFlag = true;   // "${name}" references; older alias replacement when false
};

// Parameter name to global id; -1 for a name the slot does not know.
using ParamNameToId = std::function<std::int32_t(const std::string&)>;

// The global id of a name-to-id answer (-1 becomes kInvalidParamId).
inline ParamId ToParamId(std::int32_t id) { return static_cast<ParamId>(id); }

// Runs `callback` on each child element of `node`, in document order.
void ForEachActionChild(const XmlNode* node, const std::function<void(const XmlNode&)>& callback);

std::string_view NodeName(const XmlNode& node);

// The attribute with the string constants substituted; absent raises
// "[<context>: ]Attribute (<name>) required not defined".
std::string ReadActionString(const XmlNode& node, std::string_view name, const ActionConstants& constants,
                             const std::string& context = {});
// Absent gives the fallback.
std::string ReadActionString(const XmlNode& node, std::string_view name, const ActionConstants& constants,
                             const std::string& context, const std::string& fallback);
// Boolean attribute ("0", "1", "true", "false" or a constant); absent gives the fallback.
bool ReadActionBool(const XmlNode& node, std::string_view name, const ActionConstants& constants, bool fallback);

} // namespace Zentara::WrapperLib
