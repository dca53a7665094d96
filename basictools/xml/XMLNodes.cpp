/*
 * Works on rapidxml trees in two ways. The builders and readers act on nodes: every name and value
 * passed as std::string is copied into the document's pool, because rapidxml keeps only pointers
 * and sizes, and CopyNode repeats that copy through a subtree. The raw-text functions search a
 * file's text instead: FindNodeSpanInText locates an element by its title attribute, and
 * ReplaceNodeInFile splices the freshly printed element over that span, leaving the rest of the
 * file as written.
 */
#include "basictools/xml/XMLNodes.h"

#include "basictools/CException.h"
#include "basictools/PathHelpers.h"
#include "basictools/SharedKeys.h"
#include "basictools/xml/XMLPrinter.h"

#include <string>

namespace Zentara::xml_tools {

namespace {

const XmlAttribute* FindAttribute(const XmlNode* node, std::string_view name)
{
    // An empty name matches the first attribute; with duplicate names the first one wins.
    for (const XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
        if (name.empty() || std::string_view(a->name(), a->name_size()) == name)
            return a;
    return nullptr;
}

char* PoolCopy(XmlDocument& document, const std::string& text)
{
    // Copies the terminating zero too, so pool strings serve both as sized and as zero-terminated
    // text.
    return document.allocate_string(text.c_str(), text.size() + 1);
}

}  // namespace

const char* AttributeNameForId(int id)
{
    switch (id) {
    case 0: return "item";
    case 1: return "path";
    case 2: return "id";
    case 3: return "name";
    default: ZENTARA_THROW("Attribute name not defined for id " + std::to_string(id));
    }
}

std::string GetRequiredAttribute(const XmlNode* node, const std::string& name)
{
    const XmlAttribute* a = FindAttribute(node, name);
    if (!a)
        ZENTARA_THROW("Attribute (" + name + ") required not defined");
    return std::string(a->value(), a->value_size());
}

void ReadVersionAttribute(const XmlNode* node, std::int32_t& major, std::int32_t& minor, std::int32_t& patch)
{
    std::string value = GetRequiredAttribute(node, "version");
    // For "2.10.3" the dots are at 1 and 4, giving 2, substr(2, 2) = "10" and substr(5) = "3";
    // "1.2" fails the second search.
    std::size_t first = value.find('.');
    if (first == std::string::npos)
        ZENTARA_THROW("Version without . : " + value);
    std::size_t second = value.find('.', first + 1);
    if (second == std::string::npos)
        ZENTARA_THROW("Version without 2 . : " + value);
    // std::stoi raises std::invalid_argument / std::out_of_range as the standard conversion does.
    major = std::stoi(value.substr(0, first));
    minor = std::stoi(value.substr(first + 1, second - first - 1));
    // std::stoi skips leading spaces and stops at the first non-digit, so "1.2.3b" gives patch 3.
    patch = std::stoi(value.substr(second + 1));
}

XmlAttribute* AppendAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value)
{
    XmlAttribute* a =
        document.allocate_attribute(PoolCopy(document, name), PoolCopy(document, value), name.size(), value.size());
    node->append_attribute(a);
    return a;
}

XmlNode* AppendNode(XmlDocument& document, const std::string& name, XmlNode* parent)
{
    XmlNode* node = document.allocate_node(rapidxml::node_element, PoolCopy(document, name), nullptr, name.size(), 0);
    if (parent)
        parent->append_node(node);
    return node;
}

XmlNode* CopyNode(XmlDocument& document, const std::string& name, XmlNode* parent, const XmlNode* source)
{
    // Only the top copy takes `name`; child elements keep their own names, and non-element
    // children are skipped.
    XmlNode* node = AppendNode(document, name, parent);
    for (const XmlAttribute* a = source->first_attribute(); a; a = a->next_attribute())
        AppendAttribute(document, node, std::string(a->name(), a->name_size()),
                        std::string(a->value(), a->value_size()));
    for (const XmlNode* child = source->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            CopyNode(document, std::string(child->name(), child->name_size()), node, child);
    return node;
}

std::string GetPredefinedStyleName(const XmlNode* node)
{
    if (!node)
        return {};
    std::string_view name(node->name(), node->name_size());
    // <predefined-style title="Dark"> and <button predefined-style="Dark"> both give "Dark"; a
    // missing attribute gives the empty string.
    const XmlAttribute* a = FindAttribute(node, name == "predefined-style" ? "title" : "predefined-style");
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

std::optional<std::size_t> FindAttributeInText(std::string_view text, std::string_view name)
{
    // Patterns are tried in their stored order and the first one found anywhere wins, even if a
    // later pattern matches earlier in the text.
    for (std::string_view pattern : kXmlAttributeValuePatterns) {
        std::string needle = std::string(name) + std::string(pattern);
        std::size_t pos = text.find(needle);
        if (pos != std::string_view::npos)
            return pos;
    }
    return std::nullopt;
}

std::string GetAttributeValueFromText(std::string_view text, std::string_view name, bool stopAtColon)
{
    if (text.empty() || name.empty())
        return {};
    std::optional<std::size_t> at = FindAttributeInText(text, name);
    if (!at)
        return {};
    // The value lies between the first two double quotes after the match; with no closing quote it
    // runs to the end of the text. With stopAtColon, "a:b" gives "a".
    std::size_t open = text.find('"', *at);
    if (open == std::string_view::npos)
        return {};
    std::size_t close = text.find('"', open + 1);
    std::string_view value = text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                    : close - open - 1);
    if (stopAtColon)
        value = value.substr(0, value.find(':'));
    return std::string(value);
}

std::optional<std::pair<std::size_t, std::size_t>> FindNodeSpanInText(std::string_view text, const XmlNode* element,
                                                                        std::size_t from)
{
    const XmlAttribute* title = FindAttribute(element, "title");
    if (!title)
        return std::nullopt;
    // The title is matched as raw text, so the element found is the first after `from` whose tag
    // holds exactly this attribute.
    std::string needle = "title=\"" + std::string(title->value(), title->value_size()) + "\"";
    std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t start = text.rfind('<', at);
    if (start == std::string_view::npos)
        return std::nullopt;
    // With element children, the span ends at the first '>' after the last child's span, the end
    // of this element's closing tag; without them the element must close with "/>". In <a
    // title="x"><b title="y"/></a> the child spans [13, 27) and the parent [0, 31).
    const XmlNode* lastChild = element->first_node() ? element->last_node() : nullptr;
    while (lastChild && lastChild->type() != rapidxml::node_element)
        lastChild = lastChild->previous_sibling();
    if (lastChild) {
        auto child = FindNodeSpanInText(text, lastChild, start + 1);
        if (!child)
            return std::nullopt;
        std::size_t close = text.find('>', child->second);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::make_pair(start, close + 1);
    }
    std::size_t selfClose = text.find("/>", start);
    if (selfClose == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(start, selfClose + 2);
}

bool ReplaceNodeInFile(const std::string& path, const XmlNode* element)
{
    std::string text = ReadFileToString(path);
    if (text.empty())
        return false;
    auto span = FindNodeSpanInText(text, element, 0);
    if (!span)
        return false;
    // NodeToString ends with a line feed, which takes the place of the character after the span;
    // std::min keeps the length inside the text when the span reaches its end, as with the
    // 31-character example above.
    std::size_t length = std::min(span->second + 1, text.size()) - span->first;
    text.replace(span->first, length, NodeToString(element));
    return WriteFileAtomically(path, text);
}

}  // namespace Zentara::xml_tools
