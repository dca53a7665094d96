#pragma once
// Owners and loaders of parsed XML files (rapidxml, parsed in place).

#include <rapidxml/rapidxml.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace Zentara {

using XmlDocument = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// Owns a parsed document, its memory pool and the text it was parsed from (which must
// outlive the nodes). Never copied or moved: owners hold it by pointer.
class XMLDocument {
public:
    // keepAll: full parse (declarations, comments, doctype and processing instructions kept,
    // closing tags checked); otherwise elements, text and CDATA only. A parse error
    // raises CException "Failed to parse file: <sourceName>...".
    XMLDocument(std::string text, bool keepAll, const std::string& sourceName);
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    XmlDocument& GetDocument() { return document_; }
    // The first top-level node, or the one after a leading XML declaration; null when empty.
    XmlNode* GetRoot() const { return root_; }

    // LoadXMLFile into the caller's document and text, then the top-level element
    // "rootnode"; null when loading failed or there is none.
    static XmlNode* GetRootNode(const std::string& path, XmlDocument& document, std::string& text);

private:
    XmlDocument document_;
    std::string text_;
    XmlNode* root_ = nullptr;
};

// Reads the whole file; an empty or unreadable file answers false and leaves the slot
// unchanged, as does a parse error (which propagates).
bool LoadXMLDocumentFromFile(const std::filesystem::path& path, std::unique_ptr<XMLDocument>& slot);

// The whole file in binary; empty when it cannot be opened. Short reads are logged.
std::string ReadFileToString(const std::string& path);
// The path with every backslash turned into a forward slash.
std::string ToForwardSlashes(const std::filesystem::path& path);

namespace xml_tools {

std::string ReadFileToString(const std::filesystem::path& path);

std::unique_ptr<XMLDocument> ParseXMLString(std::string text, bool keepAll);

// Reads the file into `text` and parses it in place into `document` (default parse).
// False when the file is empty or unreadable.
bool LoadXMLFile(const std::string& path, XmlDocument& document, std::string& text);

// Appends the declaration (version 1.0, encoding utf-8) and the element "rootnode".
XmlNode* CreateDocument(XmlDocument* document);

// Prints the document (indenting on) to memory, writes a temporary file beside the
// target and renames it over the target, so the old file stays whole on any error.
// False for a missing document or a file that cannot be written; malformed UTF-8
// raises the UTF-8 library's error.
bool SaveDocument(const std::string& path, const XmlDocument* document);

// Raises CException with the parse error's message and up to 100 characters of the text
// at the error position (stopping before a zero byte or line feed, after a ">").
[[noreturn]] void ThrowParseError(const rapidxml::parse_error& error, const char* textEnd,
                                  const std::string& sourceName);

}  // namespace xml_tools

}  // namespace Zentara
