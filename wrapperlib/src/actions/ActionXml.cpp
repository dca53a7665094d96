/*
 * These are thin helpers over rapidxml nodes for the action parsers: iterating child elements,
 * viewing a node's name, and reading string and boolean attributes with the file's constants
 * applied.
 */
#include "actions/ActionXml.h"

#include "basictools/xml/XMLUtils.h"

namespace Zentara::WrapperLib {

void ForEachActionChild(const XmlNode* node, const std::function<void(const XmlNode&)>& callback)
{
    if (node == nullptr)
        return;
    // Only element nodes reach the callback; text, comment and other node types are skipped.
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            callback(*child);
}

std::string_view NodeName(const XmlNode& node)
{
    // The view points into the node's own storage, so it must not outlive the XML document.
    return {node.name(), node.name_size()};
}

std::string ReadActionString(const XmlNode& node, std::string_view name, const ActionConstants& constants,
                             const std::string& context)
{
    XMLUtils::TextExpansion expansion{constants.mTexts, constants.mSyntaxFlag};
    return XMLUtils::GetStringAttribute(expansion, name, &node, nullptr, context);
}

std::string ReadActionString(const XmlNode& node, std::string_view name, const ActionConstants& constants,
                             const std::string& context, const std::string& fallback)
{
    // Absence is checked first so the fallback is returned instead of the other overload's
    // missing-attribute exception.
    if (XMLUtils::GetAttribute(name, &node) == nullptr)
        return fallback;
    return ReadActionString(node, name, constants, context);
}

bool ReadActionBool(const XmlNode& node, std::string_view name, const ActionConstants& constants, bool fallback)
{
    const XmlAttribute* attribute = XMLUtils::GetAttribute(name, &node);
    if (attribute == nullptr)
        return fallback;
    // Both the numeric and the string constants are passed, so the value may be a constant
    // reference rather than a literal.
    return xml_tools::GetBoolAttribute(attribute, NodeName(node), constants.mNumeric, constants.mTexts,
                                       constants.mSyntaxFlag);
}

} // namespace Zentara::WrapperLib
