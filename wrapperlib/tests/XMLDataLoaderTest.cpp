/*
 * Tests the loader that, when the discrete Algorithm parameter changes, reads the XML value file
 * at that value's index and writes a six-byte bit matrix to the Matrix data parameter. Each test
 * writes the value files to a temporary folder, builds the loader over them and drives it through
 * the fake controller. Edit reaches the loader's listener during the call, and the loader's writes
 * are read back from writes. Bad ids, missing attributes and unreadable files must write nothing,
 * and some must leave a given log text. Creation errors are thrown, and their messages are
 * compared without the location suffix.
 */
#include "actions/XMLDataLoader.h"

#include "LogCapture.h"
#include "basictools/CException.h"
#include "TempFolder.h"
#include "support/FakeActionController.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::ThrownMessage;

constexpr ParamId kAlgorithm = 1;
constexpr ParamId kMatrix = 2;

using Bytes = std::vector<std::uint8_t>;

// GetBytes gives a span into the value; copying it into a vector lets EXPECT_EQ compare and print
// the contents.
Bytes BytesOf(const ParamValue& value)
{
    auto span = value.GetBytes();
    return Bytes(span.begin(), span.end());
}

class XMLDataLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three items, so a loader needs exactly three child files; Matrix starts as six zero
        // bytes.
        controller.AddDiscrete(kAlgorithm, "Algorithm", 3);
        controller.AddData(kMatrix, "Matrix", Bytes(6, 0));
    }
    // Writes the three value files and builds a loader over them.
    std::unique_ptr<XMLDataLoader> MakeLoader(const std::string& file0, const std::string& file1,
                                              const std::string& file2)
    {
        // Each call overwrites the same three file names; paths keeps their full paths in child
        // order for the tests' checks.
        paths = {folder.Write("algo0.xml", file0), folder.Write("algo1.xml", file1),
                 folder.Write("algo2.xml", file2)};
        std::string xml = R"(<xml_data_loader src="Algorithm" dest="Matrix">)";
        for (const std::string& p : paths)
            xml += "<child path=\"" + p + "\"/>";
        xml += "</xml_data_loader>";
        ActionElement element(xml);
        // NameToId resolves the src and dest attribute names through the controller's name map.
        return XMLDataLoader::Create(element.Node(), "xml_data_loader", controller.NameToId(), &controller,
                                     constants);
    }
    // Matches any captured line containing text, so a message with a path or value appended still
    // matches.
    bool Logged(Testing::LogCapture& log, const std::string& text)
    {
        for (const std::string& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    Testing::TempFolder folder;
    FakeActionController controller;
    ActionConstants constants;
    std::vector<std::string> paths;
};

TEST_F(XMLDataLoaderTest, ValueFileBecomesTheMatrix)
{
    auto loader = MakeLoader(R"(<rootnode><dest id="1"><src id="1"/><src id="3"/></dest></rootnode>)",
                             R"(<rootnode><dest id="7"><src id="6"/></dest><dest id="0"><src id="1"/></dest></rootnode>)",
                             R"(<rootnode><other/></rootnode>)");
    // The loader listens on the source only; Matrix is written, not watched.
    EXPECT_EQ(loader->GetFiles(), paths);
    EXPECT_EQ(controller.ListenerCount(kAlgorithm), 1u);
    EXPECT_EQ(controller.ListenerCount(kMatrix), 0u);

    struct Case {
        float value;
        Bytes expected;
    };
    // The expected bytes fit bit dest x 6 + src - 1, counted from the lowest bit of the first
    // byte: dest 1 with src 1 and 3 gives bits 6 and 8, that is 0x40 in byte 0 and 0x01 in byte 1.
    // A value of 1.0 selects file 2, which has no dest element.
    const Case cases[] = {
        {0.0f, {0x40, 0x01, 0, 0, 0, 0}},       // dest 1: bits 6 and 8
        {0.5f, {0x01, 0, 0, 0, 0, 0x80}},       // bit 0 and bit 47
        {1.0f, {0, 0, 0, 0, 0, 0}},             // no dest: six zero bytes
        {0.34f, {0x01, 0, 0, 0, 0, 0x80}},      // 0.34 x 3 = 1.02: file 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        controller.writes.clear();
        controller.Edit(0, kAlgorithm, c.value);
        // ASSERT ends the case here, so the indexing below never reads an empty writes.
        ASSERT_EQ(controller.writes.size(), 1u);
        EXPECT_EQ(controller.writes[0].id, kMatrix);
        EXPECT_EQ(controller.writes[0].source, EditSource::kXmlDataLoader);
        EXPECT_EQ(BytesOf(controller.writes[0].value), c.expected);
    }
}

TEST_F(XMLDataLoaderTest, SameValueTwiceReadsOnce)
{
    auto loader = MakeLoader("<rootnode/>", "<rootnode/>", "<rootnode/>");
    controller.Edit(0, kAlgorithm, 0.5f);
    // Repeating 0.5, even from another edit source, brings no second write.
    controller.Edit(7, kAlgorithm, 0.5f);
    EXPECT_EQ(controller.writes.size(), 1u);
    // Edit ignores ids the controller does not hold, so no listener runs at all.
    controller.Edit(0, 99, 0.0f);   // not the source (and unknown): nothing
    EXPECT_EQ(controller.writes.size(), 1u);
}

TEST_F(XMLDataLoaderTest, BadFilesWriteNothing)
{
    Testing::LogCapture log;
    struct Case {
        const char* content;
        const char* logged;   // null: silent
    };
    // Out-of-range ids (dest 8 or -1, src 0 or 7), ids with trailing text and ids too large to
    // parse are logged as parse errors. A dest or src without an id drops the whole file, valid
    // pairs included, with no log. Malformed XML or a root other than rootnode is logged as an
    // opening error.
    const Case cases[] = {
        {R"(<rootnode><dest id="8"><src id="1"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="0"><src id="7"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="0"><src id="0"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="-1"><src id="6"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="1x"><src id="1"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="99999999999"><src id="1"/></dest></rootnode>)", "[XML] Error on parse XML data file "},
        {R"(<rootnode><dest id="1"><src id="1"/></dest><dest><src id="1"/></dest></rootnode>)", nullptr},
        {R"(<rootnode><dest id="1"><src/></dest></rootnode>)", nullptr},
        {R"(<rootnode><dest id="1"></rootnode>)", " Error on opening XML file : algorithm = "},
        {R"(<other/>)", " Error on opening XML file : algorithm = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Only file 0 varies, and files 1 and 2 are empty roots. The fixture's controller keeps
        // Algorithm at 0.0 from the previous case, whose loader is destroyed at the end of its
        // iteration.
        auto loader = MakeLoader(c.content, "<rootnode/>", "<rootnode/>");
        log.Clear();
        controller.writes.clear();
        controller.Edit(0, kAlgorithm, 0.5f);   // a value other than the one tested
        // The write from file 1 is discarded, so only the read of file 0 is checked.
        controller.writes.clear();
        controller.Edit(0, kAlgorithm, 0.0f);
        EXPECT_TRUE(controller.writes.empty());
        if (c.logged) {
            EXPECT_TRUE(Logged(log, c.logged));
            // The log line must also name the file that failed.
            EXPECT_TRUE(Logged(log, paths[0]));
        }
    }
}

TEST_F(XMLDataLoaderTest, FileRemovedAfterCreationIsLogged)
{
    Testing::LogCapture log;
    auto loader = MakeLoader("<rootnode/>", "<rootnode/>", "<rootnode/>");
    // The file list is fixed at creation; a file gone at read time is logged with its path and
    // writes nothing.
    std::filesystem::remove(paths[2]);
    controller.Edit(0, kAlgorithm, 1.0f);
    EXPECT_TRUE(controller.writes.empty());
    EXPECT_TRUE(Logged(log, "[XML] Error on parse algorithm file " + paths[2]));
}

TEST_F(XMLDataLoaderTest, CreationErrors)
{
    // Plain is a float parameter with no item list, so it cannot serve as the source.
    controller.AddFloat(5, "Plain", 0.0f);
    const std::string file = folder.Write("one.xml", "<rootnode/>");
    const std::string missing = (folder.Path() / "missing.xml").string();
    struct Case {
        std::string xml;
        std::string message;
    };
    // The nonexistent path is not counted as a child, so the count is 2 against Algorithm's three
    // values.
    const Case cases[] = {
        {R"(<xml_data_loader src="Plain" dest="Matrix"/>)", "[XMLDataLoader] SrcParam must be discrete: Plain"},
        {R"(<xml_data_loader src="Algorithm" dest="Matrix"><file path="x"/></xml_data_loader>)",
         "[XMLDataLoader] Unknown node file"},
        {R"(<xml_data_loader src="Algorithm" dest="Matrix"><child/></xml_data_loader>)",
         "Attribute (path) required not defined"},
        {R"(<xml_data_loader src="Algorithm" dest="Matrix"><child path=")" + file + R"("/><child path=")" + missing +
             R"("/><child path=")" + file + R"("/></xml_data_loader>)",
         "[XMLDataLoader] Number of child:  2 != Numbers of param values: 3"},
        {R"(<xml_data_loader dest="Matrix"/>)", "xml_data_loader: Attribute (src) required not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ActionElement element(c.xml);
        // The lambda drops the returned loader; only the thrown text matters, and a case that
        // throws nothing yields "<nothing thrown>" and fails.
        EXPECT_EQ(ThrownMessage([&] {
                      XMLDataLoader::Create(element.Node(), "xml_data_loader", controller.NameToId(), &controller,
                                            constants);
                  }),
                  c.message);
    }
}

TEST_F(XMLDataLoaderTest, MatrixBitsStayInsideTheSixBytes)
{
    // kMatrixBytes is 6, as the comparison with a six-byte array below needs.
    std::array<std::uint8_t, XMLDataLoader::kMatrixBytes> matrix{};
    XMLDataLoader::SetMatrixBit(matrix, 1, 1);
    XMLDataLoader::SetMatrixBit(matrix, 1, 3);
    // dest 7 with src 6 sets bit 47, the top bit of byte 5.
    XMLDataLoader::SetMatrixBit(matrix, 7, 6);
    EXPECT_EQ(matrix, (std::array<std::uint8_t, 6>{0x40, 0x01, 0, 0, 0, 0x80}));
    // Each pair lies outside dest 0..7 or src 1..6, the largest int included, and must throw
    // CException.
    for (auto [dest, src] : {std::pair{8, 1}, std::pair{0, 0}, std::pair{0, 7}, std::pair{-1, 6},
                             std::pair{0x7FFFFFFF, 1}})
        EXPECT_THROW(XMLDataLoader::SetMatrixBit(matrix, dest, src), CException) << dest << " " << src;
}

} // namespace
} // namespace Zentara::WrapperLib
