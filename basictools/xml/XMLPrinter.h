#pragma once
// The system's XML printer: tab indentation, a line feed after every node, attribute
// values in double quotes, and every non-ASCII character and line feed in texts and
// values as a numeric character reference, so printed files are pure ASCII.

#include "basictools/xml/XMLDocument.h"

#include <ostream>
#include <string>

namespace Zentara::xml_tools {

constexpr int kPrintNoIndenting = 1;   // flags bit 0

// Prints the node and its subtree. Malformed UTF-8 raises the UTF-8 library's error
// (utf8::exception); what was printed before stays in the output.
void PrintNode(std::string& out, const XmlNode* node, int flags, int depth);
void PrintNode(std::ostream& out, const XmlNode* node, int flags, int depth);

// The node printed with indenting from depth 0; empty for no node.
std::string NodeToString(const XmlNode* node);

// The escapes of texts and attribute values. `keep` is a character written as it is
// (the quote character not used to delimit an attribute value), or 0.
void AppendEscaped(std::string& out, const char* text, std::size_t size, char keep);

}  // namespace Zentara::xml_tools
