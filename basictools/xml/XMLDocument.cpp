/*
 * Reads XML files whole and parses them with rapidxml in place, which writes into the text buffer
 * and leaves the nodes pointing into it. The text is therefore kept beside the nodes, in
 * XMLDocument's member or in the caller's string for LoadXMLFile, and must not change or be freed
 * while they are used. Every parse goes through ParseInPlace, which turns a rapidxml error into a
 * CException carrying an excerpt of the text. Saving prints the whole tree to memory before the
 * file is written.
 */
#include "basictools/xml/XMLDocument.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/xml/XMLPrinter.h"

#include <fstream>
#include <sstream>

namespace Zentara {

namespace {

constexpr int kFullParse = rapidxml::parse_full;
constexpr int kDefaultParse = rapidxml::parse_default;

// Parses `text` in place; `text` must stay where it is for the document's lifetime.
void ParseInPlace(XmlDocument& document, std::string& text, bool keepAll, const std::string& sourceName)
{
    char* begin = text.data();   // zero-terminated since C++11
    try {
        if (keepAll)
            document.parse<kFullParse>(begin);
        else
            document.parse<kDefaultParse>(begin);
    } catch (const rapidxml::parse_error& e) {
        // Drops the nodes built before the error, so the document is left empty rather than half
        // filled.
        document.clear();
        // The end of the text bounds the excerpt scan in ThrowParseError.
        xml_tools::ThrowParseError(e, begin + text.size(), sourceName);
    }
}

std::string ReadWhole(const std::filesystem::path& path)
{
    // Opened at the end so tellg gives the file size; tellg answers -1 when that fails.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::streamoff size = in.tellg();
    if (size < 0)
        return {};
    in.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    if (in.gcount() != size) {
        if (in.eof())
            ZLOG("description", kLogError, "Unexpected end of file while reading: ", path.string());
        else if (in.bad() || in.fail())
            ZLOG("description", kLogError, "Error reading: ", path.string());
    }
    return text;
}

}  // namespace

XMLDocument::XMLDocument(std::string text, bool keepAll, const std::string& sourceName)
    : text_(std::move(text))
{
    // Parses the member, not the argument, so the buffer the nodes point into lives as long as
    // this object.
    ParseInPlace(document_, text_, keepAll, sourceName);
    root_ = document_.first_node();
    // A declaration node exists only under the full parse; the default parse drops it, so there
    // the first node is already the element.
    if (root_ && root_->type() == rapidxml::node_declaration)
        root_ = root_->next_sibling();
}

XmlNode* XMLDocument::GetRootNode(const std::string& path, XmlDocument& document, std::string& text)
{
    if (!xml_tools::LoadXMLFile(path, document, text))
        return nullptr;
    return document.first_node("rootnode");
}

bool LoadXMLDocumentFromFile(const std::filesystem::path& path, std::unique_ptr<XMLDocument>& slot)
{
    std::string text = xml_tools::ReadFileToString(path);
    if (text.empty())
        return false;
    auto document = std::make_unique<XMLDocument>(std::move(text), false, ToForwardSlashes(path));
    // Reached only after the constructor returned, so a parse error never replaces the slot's old
    // document.
    slot = std::move(document);
    return true;
}

std::string ReadFileToString(const std::string& path)
{
    return ReadWhole(std::filesystem::path(path));
}

std::string ToForwardSlashes(const std::filesystem::path& path)
{
    std::string s = path.string();
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

namespace xml_tools {

std::string ReadFileToString(const std::filesystem::path& path)
{
    return ReadWhole(path);
}

std::unique_ptr<XMLDocument> ParseXMLString(std::string text, bool keepAll)
{
    return std::make_unique<XMLDocument>(std::move(text), keepAll, "<string>");
}

bool LoadXMLFile(const std::string& path, XmlDocument& document, std::string& text)
{
    // Qualified to reach the std::string overload outside xml_tools.
    text = Zentara::ReadFileToString(path);
    if (text.empty())
        return false;
    // The text was just replaced, so nodes from an earlier parse would point into the old buffer;
    // clearing first keeps them out of the new tree.
    document.clear();
    ParseInPlace(document, text, false, path);
    return true;
}

XmlNode* CreateDocument(XmlDocument* document)
{
    if (!document)
        return nullptr;
    XmlNode* declaration = document->allocate_node(rapidxml::node_declaration);
    // Names and values are string literals, so rapidxml can keep pointers to them without copying
    // into the pool.
    declaration->append_attribute(document->allocate_attribute("version", "1.0"));
    declaration->append_attribute(document->allocate_attribute("encoding", "utf-8"));
    document->append_node(declaration);
    XmlNode* root = document->allocate_node(rapidxml::node_element, "rootnode");
    document->append_node(root);
    return root;
}

bool SaveDocument(const std::string& path, const XmlDocument* document)
{
    if (!document)
        return false;
    std::string printed;
    PrintNode(printed, document, 0, 0);   // raises on malformed UTF-8 before anything is written
    return WriteFileAtomically(path, printed);
}

void ThrowParseError(const rapidxml::parse_error& error, const char* textEnd, const std::string& sourceName)
{
    std::string location;
    if (const char* where = error.where<char>()) {
        // For an error at "<item a=1>\n<b>" the excerpt is "<item a=1>"; a long line stops after
        // 100 characters.
        for (const char* p = where; p < textEnd && location.size() < 100; ++p) {
            if (*p == '\0' || *p == '\n')
                break;
            location += *p;
            if (*p == '>')
                break;
        }
    }
    ZENTARA_THROW("Failed to parse file: " + sourceName + "\nwith message: \"" + error.what() +
                  "\"\nat location: " + location);
}

}  // namespace xml_tools

}  // namespace Zentara
