/*
 * Exercises the XML layer: parsing strings and files into XMLDocument, the text of parse errors,
 * printing nodes indented or flat with escaping to ASCII, and saving without losing the previous
 * file. It also covers the file loaders, XMLReader, and the xml_tools helpers for ids, versions,
 * copying, style names, raw-text attribute search and in-place node replacement. Files live in a
 * TempFolder per test and are read back whole with ReadFile.
 */
#include "basictools/xml/XMLDocument.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLNodes.h"
#include "basictools/xml/XMLPrinter.h"
#include "basictools/xml/XMLReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <cstring>

namespace Zentara {
namespace {

using TestSupport::ReadFile;
using TestSupport::TempFolder;

// Parses with the second argument false and returns the exception text, or "no error" when parsing
// succeeds.
std::string ParseErrorText(const std::string& xml)
{
    try {
        xml_tools::ParseXMLString(xml, false);
    } catch (const CException& e) {
        return e.what();
    }
    return "no error";
}

TEST(XMLDocumentTest, RootSkipsTheDeclaration)
{
    // The root is the first element after the declaration, a here, even though b follows it. Empty
    // input has no root.
    auto doc = xml_tools::ParseXMLString("<?xml version=\"1.0\"?><a x=\"1\"/><b/>", true);
    ASSERT_NE(doc->GetRoot(), nullptr);
    EXPECT_STREQ(doc->GetRoot()->name(), "a");
    EXPECT_EQ(xml_tools::ParseXMLString("", false)->GetRoot(), nullptr);
    EXPECT_STREQ(xml_tools::ParseXMLString("<c/>", false)->GetRoot()->name(), "c");
}

TEST(XMLDocumentTest, ParseErrorNamesSourceMessageAndLocation)
{
    EXPECT_EQ(ParseErrorText("<a><b></c></a>"), "no error");   // default parse: closing tags not checked
    // The unquoted value b=1 fails. The message names <string> as source, quotes the parser's
    // message, and shows text from the failure point, here cut just after the > in 1/>.
    std::string text = ParseErrorText("<a>\n<b x=1/> trailing text that is long\n</a>");
    EXPECT_TRUE(text.starts_with("Failed to parse file: <string>\nwith message: \"expected ' or \"\"\nat location: "
                                 "1/>("))
        << text;
    // At most 100 characters; stops after a ">" and before a line feed.
    auto location = [](const std::string& xml) {
        std::string text = ParseErrorText(xml);
        std::size_t at = text.find("at location: ");
        // 13 is the length of "at location: ". The substring ends at the last "(", where the
        // appended part of the message begins.
        return at == std::string::npos ? text : text.substr(at + 13, text.rfind('(') - at - 13);
    };
    // 150 characters of value are cut to 100. The next two cases stop just after > and just before
    // the line feed.
    EXPECT_EQ(location("<r>\n<a b=" + std::string(150, 'z') + ">\n</r>"), std::string(100, 'z'));
    EXPECT_EQ(location("<r>\n<a b=zz>tail</a>\n</r>"), "zz>");
    EXPECT_EQ(location("<r>\n<a b=zz\n/>\n</r>"), "zz");
    try {
        // The constructor with true checks closing tags, and its file name replaces <string> in
        // the message.
        XMLDocument full("<a><b></a>", true, "file.xml");
        ADD_FAILURE();
    } catch (const CException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Failed to parse file: file.xml\nwith message: ")) << e.what();
    }
}

TEST(XMLDocumentTest, PrinterFormat)
{
    auto doc = xml_tools::ParseXMLString(
        "<root a=\"x\"><one>text</one><two><c/></two><three>t<d/></three><e v='say \"hi\"'/></root>", false);
    // Each depth adds one tab. An element holding only text stays on one line, while mixed text
    // and elements go one per line. Each attribute keeps its original quote character.
    EXPECT_EQ(xml_tools::NodeToString(doc->GetRoot()),
              "<root a=\"x\">\n"
              "\t<one>text</one>\n"
              "\t<two>\n\t\t<c/>\n\t</two>\n"
              "\t<three>\n\t\tt\n\t\t<d/>\n\t</three>\n"
              "\t<e v='say \"hi\"'/>\n"
              "</root>\n");
    std::string flat;
    xml_tools::PrintNode(flat, doc->GetRoot(), xml_tools::kPrintNoIndenting, 3);
    EXPECT_EQ(flat, "<root a=\"x\"><one>text</one><two><c/></two><three>t<d/></three><e v='say \"hi\"'/></root>");
    // A null node prints as an empty string.
    EXPECT_EQ(xml_tools::NodeToString(nullptr), "");
}

TEST(XMLDocumentTest, EscapesMakeThePrintedFileAscii)
{
    XmlDocument doc;
    // CreateDocument adds the utf-8 declaration and a rootnode element and returns that element,
    // as the printed text below shows.
    XmlNode* root = xml_tools::CreateDocument(&doc);
    XmlNode* item = xml_tools::AppendNode(doc, "item", root);
    // In the expected output, the line feed becomes &#10;, the characters & < > become entities,
    // and non-ASCII bytes become hexadecimal references. The ' stays as is inside double quotes.
    xml_tools::AppendAttribute(doc, item, "v", "a\nb & \xc3\xa9 <'>");
    // This value contains double quotes, so it is printed between single quotes and its
    // apostrophes become &apos;.
    xml_tools::AppendAttribute(doc, item, "q", "say \"x\" & 'y'");
    XmlNode* text = xml_tools::AppendNode(doc, "t", root);
    text->value("\xe2\x82\xac\xf0\x9f\x8e\xb9\"");
    std::string printed = xml_tools::NodeToString(&doc);
    EXPECT_EQ(printed,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<rootnode>\n"
              "\t<item v=\"a&#10;b &amp; &#xe9; &lt;'&gt;\" q='say \"x\" &amp; &apos;y&apos;'/>\n"
              "\t<t>&#x20ac;&#x1f3b9;&quot;</t>\n"
              "</rootnode>\n\n");
    // Every printed byte must be below 0x80.
    for (char c : printed)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(XMLDocumentTest, MalformedUtf8Raises)
{
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xff", "\xed\xa0\x80", "a\xe2\x28\xa1"}) {
        SCOPED_TRACE(bad);
        std::string out;
        // Each input is expected to make AppendEscaped throw utf8::exception from the utf8
        // library.
        EXPECT_THROW(xml_tools::AppendEscaped(out, bad, std::strlen(bad), 0), utf8::exception);
    }
}

TEST(XMLDocumentTest, SaveDocumentWritesWholeOrKeepsTheOldFile)
{
    TempFolder t;
    const std::string path = t.Str() + "/saved.xml";
    XmlDocument doc;
    xml_tools::CreateDocument(&doc);
    ASSERT_TRUE(xml_tools::SaveDocument(path, &doc));
    // An empty document prints as the declaration, a self-closed rootnode and two line feeds.
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n");

    XmlNode* root = doc.first_node("rootnode");
    XmlNode* bad = xml_tools::AppendNode(doc, "bad", root);
    xml_tools::AppendAttribute(doc, bad, "v", "\xc3");
    // The bad value makes saving throw. The test then requires the earlier contents unchanged and
    // no path.tmp file left behind.
    EXPECT_THROW(xml_tools::SaveDocument(path, &doc), utf8::exception);
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A null document and a folder that does not exist both give false rather than an exception.
    EXPECT_FALSE(xml_tools::SaveDocument(path, nullptr));
    XmlDocument fresh;
    xml_tools::CreateDocument(&fresh);
    EXPECT_FALSE(xml_tools::SaveDocument(t.Str() + "/no/such/folder/x.xml", &fresh));
}

TEST(XMLDocumentTest, Loaders)
{
    TempFolder t;
    const std::string good = t.Write("good.xml", "<?xml version=\"1.0\"?>\n<rootnode v=\"2\"><p/></rootnode>\n");
    const std::string broken = t.Write("broken.xml", "<rootnode><p></rootnode");
    const std::string empty = t.Write("empty.xml", "");

    std::unique_ptr<XMLDocument> slot;
    // Empty and absent files give false and leave the slot null, and a good file fills it. A
    // broken file throws and keeps the earlier document, at the same address, in the slot.
    EXPECT_FALSE(LoadXMLDocumentFromFile(empty, slot));
    EXPECT_FALSE(LoadXMLDocumentFromFile(t.Str() + "/absent.xml", slot));
    EXPECT_EQ(slot, nullptr);
    ASSERT_TRUE(LoadXMLDocumentFromFile(good, slot));
    XMLDocument* first = slot.get();
    EXPECT_STREQ(slot->GetRoot()->name(), "rootnode");
    EXPECT_THROW(LoadXMLDocumentFromFile(broken, slot), CException);
    EXPECT_EQ(slot.get(), first);

    XmlDocument doc;
    std::string text;
    // GetRootNode parses into the caller's doc and text and returns the root, or null for an empty
    // file.
    XmlNode* root = XMLDocument::GetRootNode(good, doc, text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xml_tools::GetRequiredAttribute(root, "v"), "2");
    EXPECT_EQ(XMLDocument::GetRootNode(empty, doc, text), nullptr);

    XMLReader reader(good);
    EXPECT_TRUE(reader.IsOpened());
    ASSERT_NE(reader.GetRoot(), nullptr);
    EXPECT_NE(reader.GetRoot()->first_node("p"), nullptr);
    EXPECT_FALSE(XMLReader(t.Str() + "/absent.xml").IsOpened());
    // A well-formed file whose root is <other/> is not reported as opened, while good.xml with its
    // rootnode root is.
    EXPECT_FALSE(XMLReader(t.Write("other.xml", "<other/>")).IsOpened());

    EXPECT_EQ(ToForwardSlashes("a\\b/c\\d.xml"), "a/b/c/d.xml");
    // The whole file is read, so the string length equals the size on disk.
    EXPECT_EQ(ReadFileToString(good).size(), std::filesystem::file_size(good));
}

TEST(XMLNodesTest, AttributesVersionsAndIds)
{
    // Ids 0 to 3 have names; 4 raises a CException naming the id.
    EXPECT_STREQ(xml_tools::AttributeNameForId(0), "item");
    EXPECT_STREQ(xml_tools::AttributeNameForId(3), "name");
    try {
        xml_tools::AttributeNameForId(4);
        ADD_FAILURE();
    } catch (const CException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Attribute name not defined for id 4(")) << e.what();
    }

    struct Case {
        const char* xml;
        const char* error;   // null: 1.2.3
    };
    // The version needs exactly two dots. Fewer dots and a missing attribute each raise a
    // CException with its own text.
    const Case cases[] = {
        {"<n version=\"1.2.3\"/>", nullptr},
        {"<n version=\"1.2\"/>", "Version without 2 . : 1.2("},
        {"<n version=\"12\"/>", "Version without . : 12("},
        {"<n/>", "Attribute (version) required not defined("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto doc = xml_tools::ParseXMLString(c.xml, false);
        std::int32_t major = 0, minor = 0, patch = 0;
        if (!c.error) {
            xml_tools::ReadVersionAttribute(doc->GetRoot(), major, minor, patch);
            EXPECT_EQ(major, 1);
            EXPECT_EQ(minor, 2);
            EXPECT_EQ(patch, 3);
            continue;
        }
        try {
            xml_tools::ReadVersionAttribute(doc->GetRoot(), major, minor, patch);
            ADD_FAILURE();
        } catch (const CException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
    }
    auto doc = xml_tools::ParseXMLString("<n version=\"a.b.c\"/>", false);
    std::int32_t a, b, c;
    // Non-numeric parts raise std::invalid_argument, not CException.
    EXPECT_THROW(xml_tools::ReadVersionAttribute(doc->GetRoot(), a, b, c), std::invalid_argument);
}

TEST(XMLNodesTest, CopyNodeAndStyleNames)
{
    auto src = xml_tools::ParseXMLString(
        "<style title=\"s\" a=\"1\" b=\"2\"><inner c=\"3\"><deep/></inner>text<other/></style>", false);
    XmlDocument doc;
    XmlNode* root = xml_tools::CreateDocument(&doc);
    // CopyNode writes the source's attributes and element children under the new name. The
    // expected output drops the style's loose text child.
    xml_tools::CopyNode(doc, "copy", root, src->GetRoot());
    EXPECT_EQ(xml_tools::NodeToString(root),
              "<rootnode>\n\t<copy title=\"s\" a=\"1\" b=\"2\">\n\t\t<inner c=\"3\">\n\t\t\t<deep/>\n\t\t</inner>\n"
              "\t\t<other/>\n\t</copy>\n</rootnode>\n");

    auto styles = xml_tools::ParseXMLString(
        "<r><predefined-style title=\"big\"/><knob predefined-style=\"big\"/><plain/></r>", false);
    XmlNode* r = styles->GetRoot();
    // A predefined-style element gives its title, and other elements give their predefined-style
    // attribute. Anything else, including null, gives an empty string.
    EXPECT_EQ(xml_tools::GetPredefinedStyleName(r->first_node("predefined-style")), "big");
    EXPECT_EQ(xml_tools::GetPredefinedStyleName(r->first_node("knob")), "big");
    EXPECT_EQ(xml_tools::GetPredefinedStyleName(r->first_node("plain")), "");
    EXPECT_EQ(xml_tools::GetPredefinedStyleName(nullptr), "");
}

TEST(XMLNodesTest, RawTextAttributes)
{
    // Spaces around = are allowed, and with true the value ends at the first colon. An unclosed
    // quote runs to the end of the text, and a missing attribute gives an empty string.
    EXPECT_EQ(xml_tools::GetAttributeValueFromText("<a title = \"x:y\" />", "title", false), "x:y");
    EXPECT_EQ(xml_tools::GetAttributeValueFromText("<a title=\"x:y\" />", "title", true), "x");
    EXPECT_EQ(xml_tools::GetAttributeValueFromText("<a title =\"open", "title", false), "open");
    EXPECT_EQ(xml_tools::GetAttributeValueFromText("<a other=\"1\"/>", "title", false), "");
    EXPECT_EQ(xml_tools::FindAttributeInText("x title = \"", "title"), 2u);   // fourth pattern
    EXPECT_EQ(xml_tools::FindAttributeInText("title=\"", "title"), 0u);       // first pattern
    // FindAttributeInText returns an optional position, empty when no pattern matches.
    EXPECT_FALSE(xml_tools::FindAttributeInText("title:", "title"));
}

TEST(XMLNodesTest, ReplaceNodeInFile)
{
    TempFolder t;
    const std::string original =
        "<rootnode>\n"
        "\t<panel title=\"p1\">\n"
        "\t\t<knob title=\"k1\" x=\"1\"/>\n"
        "\t\t<knob title=\"k2\" x=\"2\"/>\n"
        "\t</panel>\n"
        "\t<panel title=\"p2\"/>\n"
        "</rootnode>\n";
    const std::string path = t.Write("gui.xml", original);

    auto edited = xml_tools::ParseXMLString("<knob title=\"k2\" x=\"5\"/>", false);
    // Nodes are matched by tag and title. Only the k2 line is replaced, keeping the file's
    // indentation and every other byte.
    ASSERT_TRUE(xml_tools::ReplaceNodeInFile(path, edited->GetRoot()));
    std::string expected = original;
    expected.replace(expected.find("<knob title=\"k2\""), std::string("<knob title=\"k2\" x=\"2\"/>\n").size(),
                     "<knob title=\"k2\" x=\"5\"/>\n");
    EXPECT_EQ(ReadFile(path), expected);

    auto panel = xml_tools::ParseXMLString("<panel title=\"p1\"><knob title=\"k2\"/></panel>", false);
    // Replacing panel p1 swaps its whole block, k1 included, for the new node printed at depth
    // zero. The new node goes after the tab that preceded the old element.
    ASSERT_TRUE(xml_tools::ReplaceNodeInFile(path, panel->GetRoot()));
    EXPECT_EQ(ReadFile(path), "<rootnode>\n\t<panel title=\"p1\">\n\t<knob title=\"k2\"/>\n</panel>\n"
                              "\t<panel title=\"p2\"/>\n</rootnode>\n");

    auto missing = xml_tools::ParseXMLString("<knob title=\"nope\"/>", false);
    // No matching title, no title attribute and an empty file each give false.
    EXPECT_FALSE(xml_tools::ReplaceNodeInFile(path, missing->GetRoot()));
    auto untitled = xml_tools::ParseXMLString("<knob/>", false);
    EXPECT_FALSE(xml_tools::ReplaceNodeInFile(path, untitled->GetRoot()));
    EXPECT_FALSE(xml_tools::ReplaceNodeInFile(t.Write("empty.xml", ""), edited->GetRoot()));
}

}  // namespace
}  // namespace Zentara
