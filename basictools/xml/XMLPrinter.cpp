/*
 * Prints a rapidxml tree into a std::string. Print dispatches on the node type; PrintElement
 * writes the start tag and attributes, then a self-closing end, inline text, or the children one
 * level deeper followed by an indented closing tag. AppendEscaped handles every text and attribute
 * value, turning each UTF-8 sequence into a hexadecimal character reference. The stream overload
 * builds the whole text first and writes it in one go.
 */
#include "basictools/xml/XMLPrinter.h"

#include <utf8.h>

namespace Zentara::xml_tools {

namespace {

void Indent(std::string& out, int flags, int depth)
{
    if (!(flags & kPrintNoIndenting))
        out.append(static_cast<std::size_t>(depth), '\t');
}

void AppendHex(std::string& out, std::uint32_t codePoint)
{
    // Digits come out lowest first and are then written in reverse: 0xE9 gives "e9", 0 gives "0";
    // eight places hold any 32-bit value.
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = kDigits[codePoint & 0xf];
        codePoint >>= 4;
    } while (codePoint != 0);
    while (n > 0)
        out += buffer[--n];
}

void PrintAttributes(std::string& out, const XmlNode* node)
{
    for (const XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
        out += ' ';
        out.append(a->name(), a->name_size());
        out += '=';
        std::string_view value(a->value(), a->value_size());
        // A value holding a double quote goes between single quotes.
        char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
        out += quote;
        // The quote not used as delimiter is passed as `keep` and stays literal: He said "hi"
        // prints as 'He said "hi"', while a single quote in that value becomes &apos;.
        AppendEscaped(out, a->value(), a->value_size(), quote == '"' ? '\'' : '"');
        out += quote;
    }
}

void Print(std::string& out, const XmlNode* node, int flags, int depth);

void PrintChildren(std::string& out, const XmlNode* node, int flags, int depth)
{
    for (const XmlNode* child = node->first_node(); child; child = child->next_sibling())
        Print(out, child, flags, depth);
}

void PrintElement(std::string& out, const XmlNode* node, int flags, int depth)
{
    Indent(out, flags, depth);
    out += '<';
    out.append(node->name(), node->name_size());
    PrintAttributes(out, node);
    const XmlNode* child = node->first_node();
    // No value and no children give a self-closing tag, such as <item id="1"/>.
    if (node->value_size() == 0 && !child) {
        out += "/>";
        return;
    }
    out += '>';
    if (!child) {
        AppendEscaped(out, node->value(), node->value_size(), 0);
    } else if (!child->next_sibling() && child->type() == rapidxml::node_data) {
        AppendEscaped(out, child->value(), child->value_size(), 0);
    } else {
        // Element or mixed content starts on a new line, and the closing tag is indented at the
        // element's own depth.
        if (!(flags & kPrintNoIndenting))
            out += '\n';
        PrintChildren(out, node, flags, depth + 1);
        Indent(out, flags, depth);
    }
    out += "</";
    out.append(node->name(), node->name_size());
    out += '>';
}

void Print(std::string& out, const XmlNode* node, int flags, int depth)
{
    switch (node->type()) {
    case rapidxml::node_document:
        // The document node prints no tag of its own; its children stay at the same depth.
        PrintChildren(out, node, flags, depth);
        break;
    case rapidxml::node_element:
        PrintElement(out, node, flags, depth);
        break;
    case rapidxml::node_data:
        Indent(out, flags, depth);
        AppendEscaped(out, node->value(), node->value_size(), 0);
        break;
    case rapidxml::node_cdata:
        Indent(out, flags, depth);
        out += "<![CDATA[";
        // CDATA and comment contents are written raw, without escaping.
        out.append(node->value(), node->value_size());
        out += "]]>";
        break;
    case rapidxml::node_comment:
        Indent(out, flags, depth);
        out += "<!--";
        out.append(node->value(), node->value_size());
        out += "-->";
        break;
    case rapidxml::node_declaration:
        Indent(out, flags, depth);
        out += "<?xml";
        PrintAttributes(out, node);
        out += "?>";
        break;
    case rapidxml::node_doctype:
        Indent(out, flags, depth);
        out += "<!DOCTYPE ";
        out.append(node->value(), node->value_size());
        out += '>';
        break;
    case rapidxml::node_pi:
        Indent(out, flags, depth);
        out += "<?";
        out.append(node->name(), node->name_size());
        out += ' ';
        out.append(node->value(), node->value_size());
        out += "?>";
        break;
    }
    if (!(flags & kPrintNoIndenting))
        out += '\n';
}

}  // namespace

void AppendEscaped(std::string& out, const char* text, std::size_t size, char keep)
{
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A byte of 0x80 or above starts a multi-byte sequence that utf8::next consumes whole, so
        // this branch continues without the ++p below; "é" (C3 A9) becomes "&#xe9;".
        if (c >= 0x80) {
            std::uint32_t codePoint = utf8::next(p, end);   // advances p; raises on malformed input
            out += "&#x";
            AppendHex(out, codePoint);
            out += ';';
            continue;
        }
        char ch = static_cast<char>(c);
        if (ch == keep && keep != 0) {
            out += ch;
        } else {
            switch (ch) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Line feeds inside texts are escaped, so the only raw line feeds in the output are
            // the printer's own.
            case '\n': out += "&#10;"; break;
            default: out += ch; break;
            }
        }
        ++p;
    }
}

void PrintNode(std::string& out, const XmlNode* node, int flags, int depth)
{
    if (node)
        Print(out, node, flags, depth);
}

void PrintNode(std::ostream& out, const XmlNode* node, int flags, int depth)
{
    // Printing goes to a local string first, so the stream receives a single write, holding the
    // partial text on an error.
    std::string text;
    try {
        PrintNode(text, node, flags, depth);
    } catch (...) {
        out << text;
        throw;
    }
    out << text;
}

std::string NodeToString(const XmlNode* node)
{
    std::string text;
    // Flags 0: indented from depth 0, ending with a line feed.
    PrintNode(text, node, 0, 0);
    return text;
}

}  // namespace Zentara::xml_tools
