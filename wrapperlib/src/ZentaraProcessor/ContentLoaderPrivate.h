#pragma once
// Shared by the content loader's source files: the error source, attribute
// access and expression helpers.

#include "ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

#include <string>
#include <string_view>

namespace Zentara::WrapperLib::content {

// Exceptions of the loader name its source file rather than the build path.
inline constexpr const char* kSource = "wrapperlib/src/ZentaraProcessor/ContentLoader";

[[noreturn]] inline void Fail(const std::string& message, int line)
{
    throw CException(message, kSource, line);
}

inline const XmlAttribute* FindAttr(const XmlNode* node, std::string_view name)
{
    return node->first_attribute(name.data(), name.size());
}

inline std::string ValueOf(const XmlAttribute* attribute)
{
    return std::string(attribute->value(), attribute->value_size());
}

inline std::string NameOf(const XmlNode* node)
{
    return std::string(node->name(), node->name_size());
}

inline bool IsNamed(const XmlNode* node, std::string_view name)
{
    return std::string_view(node->name(), node->name_size()) == name;
}

// "Attribute (<name>) required not defined", with "<context>: " in front when given.
inline std::string MissingAttributeMessage(std::string_view name, std::string_view context = {})
{
    std::string message;
    if (!context.empty()) {
        message.append(context);
        message.append(": ");
    }
    message.append("Attribute (");
    message.append(name);
    message.append(") required not defined");
    return message;
}

inline std::string MissingElementMessage(std::string_view name)
{
    return "Node (" + std::string(name) + ") required not defined ";
}

inline std::string RequiredValue(const XmlNode* node, std::string_view name, int line,
                                 std::string_view context = {})
{
    const XmlAttribute* attribute = FindAttr(node, name);
    if (attribute == nullptr)
        Fail(MissingAttributeMessage(name, context), line);
    return ValueOf(attribute);
}

inline double Evaluate(const std::string& text, const ContentLoader::ParsingContext& context)
{
    return ArithmeticExpression::Evaluate(text, context.mArithmeticConstants);
}

inline std::int32_t EvaluateInt(const std::string& text, const ContentLoader::ParsingContext& context)
{
    return TruncateToInt32(Evaluate(text, context), text);
}

// Child elements only (text and CDATA nodes are passed over).
template <class Function>
void ForEachChildElement(const XmlNode* node, Function&& function)
{
    for (XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            function(child);
}

// The first top-level element of a parsed document, whatever its name.
inline XmlNode* FirstElement(XmlDocument& document)
{
    for (XmlNode* node = document.first_node(); node != nullptr; node = node->next_sibling())
        if (node->type() == rapidxml::node_element)
            return node;
    return nullptr;
}

// Makes an included file the current file while it is read, refusing a file
// that is already being read further out (an include cycle would never end).
class CurrentFileScope {
public:
    CurrentFileScope(ContentLoader::ParsingContext& context, const std::string& canonicalPath);
    ~CurrentFileScope();
    CurrentFileScope(const CurrentFileScope&) = delete;
    CurrentFileScope& operator=(const CurrentFileScope&) = delete;

private:
    ContentLoader::ParsingContext& mContext;
    std::string mSaved;
};

// The host code of the running process (Studio One is 38).
int CurrentHostType();

} // namespace Zentara::WrapperLib::content
