#pragma once
// Building, copying and reading rapidxml nodes, and replacing one element in the raw
// text of its file (widget editor).

#include "basictools/xml/XMLDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Zentara::xml_tools {

// 0 "item", 1 "path", 2 "id", 3 "name"; others raise "Attribute name not defined for id <n>".
const char* AttributeNameForId(int id);

// The attribute's value; missing raises "Attribute (<name>) required not defined".
std::string GetRequiredAttribute(const XmlNode* node, const std::string& name);

// The "version" attribute as three dot-separated integers.
void ReadVersionAttribute(const XmlNode* node, std::int32_t& major, std::int32_t& minor, std::int32_t& patch);

// Copies name and value into the document's pool and appends the attribute.
XmlAttribute* AppendAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value);
// A new element (name copied into the pool), appended to `parent` when given.
XmlNode* AppendNode(XmlDocument& document, const std::string& name, XmlNode* parent);
// A new element named `name` with copies of the source's attributes and, recursively, of
// its child elements (names, attributes and structure only).
XmlNode* CopyNode(XmlDocument& document, const std::string& name, XmlNode* parent, const XmlNode* source);

// For "predefined-style" elements their "title", otherwise their "predefined-style" attribute.
std::string GetPredefinedStyleName(const XmlNode* node);

// Raw-text lookups.
std::optional<std::size_t> FindAttributeInText(std::string_view text, std::string_view name);
std::string GetAttributeValueFromText(std::string_view text, std::string_view name, bool stopAtColon);
// The span [start, end) of the element in the text of its file, found by its "title".
std::optional<std::pair<std::size_t, std::size_t>> FindNodeSpanInText(std::string_view text, const XmlNode* element,
                                                                        std::size_t from);
// Replaces the element's span (and the character after it) in the file by the printed
// element; written through a temporary file. False when nothing was written.
bool ReplaceNodeInFile(const std::string& path, const XmlNode* element);

}  // namespace Zentara::xml_tools
