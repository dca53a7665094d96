// The content loader: the read once per file, the document's root, includes,
// conditions, constants, mapping tables and value mappings.

#include "ContentLoaderFixture.h"

#include "ZentaraProcessor/ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
using ::testing::HasSubstr;

namespace {

ContentLoader::MappingAttributes MappingAttributesOf(const XmlNode* node)
{
    ContentLoader::MappingAttributes a;
    a.mMapping = node->first_attribute("mapping");
    a.mMin = node->first_attribute("mapping-min");
    a.mMax = node->first_attribute("mapping-max");
    a.mPrecision = node->first_attribute("mapping-precision");
    a.mPrecisionFinetune = node->first_attribute("mapping-precision-finetune");
    a.mFlipped = node->first_attribute("mapping-flipped");
    a.mTable = node->first_attribute("mapping-table");
    return a;
}

class ContentLoaderDocumentTest : public ContentLoaderTest {
protected:
    void SetUp() override
    {
        ContentLoaderTest::SetUp();
        CLog::GetInstance()->SetCategoryLevel("description", kLogDebug);
        CLog::GetInstance()->SetCategoryLevel("timing", kLogDebug);
    }
};

} // namespace

// ---- The read once per file ---------------------------------------------------------

TEST_F(ContentLoaderDocumentTest, SecondLoadReturnsStoredResultWithoutReading)
{
    const std::string ok = Write("ok.xml", Description("<param name=\"Gain\"/>"));
    const std::string bad = Write("bad.xml", "<rootnode version=\"128.0.0\"/>");
    for (const auto& [path, expected] : {std::pair{ok, kContentReadOk}, std::pair{bad, kContentReadFailed}}) {
        SCOPED_TRACE(path);
        mLog.Clear();
        CSingleton<ProcessorDescriptors>::Destroy();
        ContentLoader first(++mInstrumentId, true, {});
        EXPECT_EQ(first.Load(path, ""), expected);
        ContentLoader second(mInstrumentId, true, {});
        EXPECT_EQ(second.Load(path, ""), expected);
        int parses = 0;
        for (const std::string& line : mLog.Lines())
            parses += line.find("Parsing processor contents file " + path) != std::string::npos ? 1 : 0;
        EXPECT_EQ(parses, 1);
        EXPECT_TRUE(Logged("Read Parameter XML " + std::filesystem::path(path).filename().string() + " : "));
    }
}

TEST_F(ContentLoaderDocumentTest, ConcurrentInstancesReadOnce)
{
    const std::string path = Write("shared.xml", Description("<param name=\"Gain\"/>"));
    const std::uint32_t id = ++mInstrumentId;
    std::vector<int> results(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            ContentLoader loader(id, true, {});
            results[i] = loader.Load(path, "");
        });
    for (std::thread& t : threads)
        t.join();
    for (int result : results)
        EXPECT_EQ(result, kContentReadOk);
    int parses = 0;
    for (const std::string& line : mLog.Lines())
        parses += line.find("Parsing processor contents file " + path) != std::string::npos ? 1 : 0;
    EXPECT_EQ(parses, 1);
    EXPECT_TRUE(InstrumentParamDescArray::GetInstance()->Get(id).FindParameterId("Gain").has_value());
}

TEST_F(ContentLoaderDocumentTest, EmptyPathIsRefused)
{
    ContentLoader loader(++mInstrumentId, true, {});
    EXPECT_EQ(loader.Load("", ""), kContentReadFailed);
    EXPECT_TRUE(Logged("[XML] File not initialized, unlock and exit."));
}

TEST_F(ContentLoaderDocumentTest, RootAttributesAreRead)
{
    const std::string sections = std::string(kMainProcessor) + "<vst>" + kMandatoryVst + "</vst><internal/>";
    ASSERT_EQ(Load("<rootnode version=\"127.127.127\" instrument_version_generated=\"g-7\">" + sections +
                   "</rootnode>"),
              kContentReadOk)
        << Error();
    EXPECT_EQ(Table().mInstrumentVersion.mMajor, 127);
    EXPECT_EQ(Table().mInstrumentVersion.mMinor, 127);
    EXPECT_EQ(Table().mInstrumentVersion.mBugfix, 127);
    EXPECT_EQ(Table().mInstrumentVersionGenerated, "g-7");

    ASSERT_EQ(Load("<rootnode version=\"3.2.1\">" + sections + "</rootnode>"), kContentReadOk) << Error();
    EXPECT_EQ(Table().mInstrumentVersion.mMajor, 3);
    EXPECT_EQ(Table().mInstrumentVersion.mMinor, 2);
    EXPECT_EQ(Table().mInstrumentVersion.mBugfix, 1);
    EXPECT_EQ(Table().mInstrumentVersionGenerated, "");
}

// Documents that fail, with the message that ends the read ("%F" stands for the
// test's folder).
TEST_F(ContentLoaderDocumentTest, FailingDocumentsGiveTheirMessages)
{
    const std::string proc = kMainProcessor;
    const std::string mandatory = kMandatoryVst;
    const struct {
        std::string xml;
        std::string message;
    } cases[] = {
        {"<rootnode version=\"128.0.0\"/>", "Version major should be inferior to 127"},
        {"<rootnode version=\"1.128.0\"/>", "Version minor should be inferior to 127"},
        {"<rootnode version=\"1.0.128\"/>", "Version bugfix should be inferior to 127"},
        {"<rootnode/>", "Attribute (version) required not defined"},
        {"<root version=\"1.0.0\"/>", "Node (rootnode) required not defined "},
        {"<rootnode version=\"1.0.0\" midi-assignable-by-default=\"yes\"/>",
         "Invalid argument for attribute midi-assignable-by-default in node rootnode: required one of 0, false, 1, "
         "true instead of : yes"},
        {"<rootnode version=\"1.0.0\">" + proc + "<internal/></rootnode>", "Node (vst) required not defined "},
        {"<rootnode version=\"1.0.0\">" + proc + "<vst/><vst/><internal/></rootnode>", "Only one vst node is allowed"},
        {"<rootnode version=\"1.0.0\">" + proc + "<vst/></rootnode>", "Node (internal) required not defined "},
        {"<rootnode version=\"1.0.0\">" + proc + "<vst/><internal/><internal/></rootnode>",
         "Only one internal node is allowed"},
        {Description("<if constant=\"2\"><param name=\"A\"/></if>"), "<if>: constant must evaluate to 0 or 1."},
        {Description("<if><param name=\"A\"/></if>"), "if: Attribute (constant) required not defined"},
        {Description("<xmlfile_parameters/>"), "Attribute (filename) required not defined"},
        {Description("<xmlfile_parameters filename=\"nothere.xml\"/>"), "xml file '%F/nothere.xml' not found."},
        {Description("<xmlfile_parameters filename=\"empty.xml\"/>"), "Failed to parse xml file '%F/empty.xml'"},
        {Description("<color name=\"x\"/>"), "Node not enabled color under parent vst"},
        {Description("", "", "<constants><color name=\"c\"/></constants>"),
         "[Param XML] Couldn't parse constants node."},
        {Description("", "", "", "",
                     proc + "<processor instance=\"main\" libname=\"b\" libpath=\"x\" libpath64=\"y\"/>"),
         "Duplicate processor name main"},
        {Description("", "", "", "", "<processor instance=\"main\" libname=\"a\" libpath=\"x\"/>"),
         "Attribute (libpath64) required not defined"},
        {"<rootnode version=\"1.0.0\"><processor instance=\"one\" libname=\"a\" libpath=\"x\" libpath64=\"y\"/>"
         "<processor instance=\"two\" libname=\"b\" libpath=\"x\" libpath64=\"y\"/><vst>"
         "<param name=\"VST3_CtrlAllNotesOff\" processor_instance=\"one\"/></vst><internal/></rootnode>",
         "No main processor !"},
    };
    Write("empty.xml", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        CSingleton<ProcessorDescriptors>::Destroy();
        EXPECT_EQ(Load(c.xml), kContentReadFailed);
        std::string expected = c.message;
        if (const std::size_t at = expected.find("%F"); at != std::string::npos)
            expected.replace(at, 2, mFolder.string());
        EXPECT_EQ(Error(), expected);
    }
    EXPECT_TRUE(Logged("ProcessorDescriptors: main processor not found."));
}

// ---- Conditions --------------------------------------------------------------------

TEST_F(ContentLoaderDocumentTest, IfTruncatesItsConstantTowardZero)
{
    const std::string top = R"(<constants><double name="Low" value="0.9"/><double name="High" value="1.5"/>
        <string name="Flag" value="High"/></constants>)";
    ASSERT_EQ(Load(Description(R"(<if constant="Low"><param name="Skipped"/></if>
                                   <if constant="High"><param name="Taken"/></if>
                                   <if constant="Flag"><param name="ByString"/></if>)",
                               "", top)),
              kContentReadOk)
        << Error();
    EXPECT_FALSE(Table().FindParameterId("Skipped").has_value());
    EXPECT_EQ(*Table().FindParameterId("Taken"), 0u);
    EXPECT_EQ(*Table().FindParameterId("ByString"), 1u);
}

// ---- Includes ----------------------------------------------------------------------

TEST_F(ContentLoaderDocumentTest, IncludesResolveAgainstTheIncludingFile)
{
    Write("sub/consts.xml", R"(<root><constants><xmlfile filename="deeper/more.xml"/>
        <double name="Quarter" value="Eighth*2"/></constants></root>)");
    Write("sub/deeper/more.xml", R"(<root><constants><double name="Eighth" value="0.125"/></constants></root>)");
    Write("sub/params.xml", R"(<root><item_list name="OnOff"><item text="Off"/><item text="On"/></item_list>
        <param name="FromFile" defaultvalnormeval="Quarter"/>
        <xmlfile_parameters filename="deeper/params2.xml"/></root>)");
    Write("sub/deeper/params2.xml", R"(<root><param name="Nested"><item_list name="OnOff"/></param></root>)");
    const std::string top = R"(<constants><xmlfile filename="sub/consts.xml"/></constants>)";
    ASSERT_EQ(Load(Description(R"(<xmlfile_parameters filename="sub/params.xml"/>)", "", top)), kContentReadOk)
        << Error();
    EXPECT_FLOAT_EQ(Param("FromFile").mDefaultValue.GetFloat(), 0.25f);
    EXPECT_EQ(Param("Nested").GetItemList().mTexts, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(*Table().FindParameterId("Nested"), 1u);
}

TEST_F(ContentLoaderDocumentTest, TwoSpellingsOfOneFileShareOneDocument)
{
    Write("sub/a.xml", "<root/>");
    const std::string description = Write("main.xml", "<rootnode/>");
    Snippet s(R"(<x><i filename="sub/a.xml"/><i filename="sub/../sub/./a.xml"/><i filename="sub/b.xml"/></x>)");
    s.context.mCurrentFile = description;
    const XmlNode* first = s.Root()->first_node();
    const auto one = ContentLoader::IncludeXmlFile(first, s.context);
    const auto two = ContentLoader::IncludeXmlFile(first->next_sibling(), s.context);
    EXPECT_EQ(one.mRoot, two.mRoot);
    EXPECT_EQ(one.mPath, two.mPath);
    EXPECT_EQ(s.context.mIncludedDocuments.size(), 1u);
    try {
        ContentLoader::IncludeXmlFile(first->next_sibling()->next_sibling(), s.context);
        ADD_FAILURE() << "a missing file must fail";
    } catch (const CException& e) {
        EXPECT_EQ(MessageOf(e), "xml file '" + (mFolder / "sub/b.xml").string() + "' not found.");
    }
}

TEST_F(ContentLoaderDocumentTest, IncludeCyclesFailInsteadOfRecursing)
{
    Write("sub/self.xml", R"(<root><constants><xmlfile filename="self.xml"/></constants></root>)");
    Write("sub/ping.xml", R"(<root><param name="Ping"/><xmlfile_parameters filename="pong.xml"/></root>)");
    Write("sub/pong.xml", R"(<root><xmlfile_parameters filename="ping.xml"/></root>)");
    const std::string self = (mFolder / "sub/self.xml").string();
    const std::string ping = (mFolder / "sub/ping.xml").string();
    const struct {
        std::string xml;
        std::string message;
    } cases[] = {
        {Description("", "", R"(<constants><xmlfile filename="sub/self.xml"/></constants>)"),
         "xml file '" + self + "' includes itself (include cycle)."},
        {Description(R"(<xmlfile_parameters filename="sub/ping.xml"/>)"),
         "xml file '" + ping + "' includes itself (include cycle)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(Load(c.xml), kContentReadFailed);
        EXPECT_EQ(Error(), c.message);
    }
    // The description itself counts as being read.
    EXPECT_EQ(Load(Description("", "", R"(<constants><xmlfile filename="loop.xml"/></constants>)"), true, {},
                   "loop"),
              kContentReadFailed);
    EXPECT_EQ(Error(), "xml file '" + (mFolder / "loop.xml").string() + "' includes itself (include cycle).");
}

// ---- Constants ---------------------------------------------------------------------

TEST(ContentLoaderConstants, DefinitionsAndTheirErrors)
{
    const struct {
        const char* body;
        const char* message; // empty: parses
    } cases[] = {
        {R"(<double name="A" value="2"/><double name="B" value="A*3"/>)", ""},
        {R"(<double name="A" value="2"/><double name="A" value="3"/>)", "Arithmetic constant \"A\" already exists !"},
        {R"(<double name="A" value="2"/><double name="A" value="3" ignore-if-exists="1"/>)", ""},
        {R"(<double name="A" value="2"/><double name="A" value="3" ignore-if-exists="true"/>)",
         "Arithmetic constant \"A\" already exists !"},
        {R"(<double name="-A" value="1"/>)", "Constants can't begin with a '-' or a number: -A"},
        {R"(<double name="9A" value="1"/>)", "Constants can't begin with a '-' or a number: 9A"},
        {R"(<double name="" value="1"/>)", "Constants can't begin with a '-' or a number: "},
        {R"(<double name="A B" value="1"/>)",
         "Invalid arithmetic constant name \"A B\": contains reserved characters ( ()*/\\%+-<>=!&|)"},
        {R"(<double name="_a9" value="1"/>)", ""},
        {R"(<double value="1"/>)", "Attribute (name) required not defined"},
        {R"(<double name="A"/>)", "Attribute (value) required not defined"},
        {R"(<string name="COL" value="red"/><string name="COLOR" value="x"/>)",
         "Conflict in constant names (one is a substring of the other): COLOR vs COL "},
        {R"(<string name="X" value="x"/><double name="X" value="1"/>)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Snippet s(std::string("<root><constants>") + c.body + "</constants></root>");
        try {
            EXPECT_TRUE(ContentLoader::ParseConstants(s.Root(), s.context));
            EXPECT_STREQ(c.message, "");
        } catch (const CException& e) {
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
}

TEST(ContentLoaderConstants, ValuesAndTextSubstitution)
{
    Snippet s(R"(<root><constants><double name="A" value="2"/><double name="B" value="A*3"/>
        <double name="A" value="5" ignore-if-exists="1"/>
        <string name="P" value="abc"/><string name="Q" value="P1P"/><string name="R" value="P"/>
        <double name="X" value="7"/><string name="X_" value="text"/></constants></root>)");
    ASSERT_TRUE(ContentLoader::ParseConstants(s.Root(), s.context));
    EXPECT_EQ(s.context.mArithmeticConstants.at("A"), 2.0);
    EXPECT_EQ(s.context.mArithmeticConstants.at("B"), 6.0);
    EXPECT_EQ(s.context.mStringConstants.at("Q"), "abc1abc");
    EXPECT_EQ(s.context.mStringConstants.at("R"), "abc");
}

TEST_F(ContentLoaderDocumentTest, UnknownConstantKindEndsOnlyAnIncludedFile)
{
    Write("colours.xml", R"(<root><constants><double name="Before" value="1"/><color name="Red"/>
        <double name="After" value="2"/></constants></root>)");
    Snippet s(R"(<root><constants><xmlfile filename="colours.xml"/><double name="Next" value="3"/></constants></root>)");
    s.context.mCurrentFile = (mFolder / "main.xml").string();
    EXPECT_TRUE(ContentLoader::ParseConstants(s.Root(), s.context));
    EXPECT_TRUE(s.context.mArithmeticConstants.contains("Before"));
    EXPECT_FALSE(s.context.mArithmeticConstants.contains("After"));
    EXPECT_TRUE(s.context.mArithmeticConstants.contains("Next"));
    EXPECT_TRUE(Logged("[XML] Constants Node not supported in param xml: color title = Red"));
}

// ---- Mapping tables and value mappings -------------------------------------------------

TEST(ContentLoaderMappings, MappingTables)
{
    const struct {
        const char* values;
        std::vector<float> points; // empty: fails with the message
        const char* message;
    } cases[] = {
        {"0, 0.5f, 1", {0.0f, 0.5f, 1.0f}, ""},
        {"0\t1 2,3", {0, 1, 2, 3}, ""},
        {"0, 0.5; 1", {}, "mapping-table 'T': Can't convert value to float: ; 1"},
        // Shipped files wrap tables and end them with a line break.
        {"\n  0, 10,\r\n  20\r\n", {0, 10, 20}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Snippet s(std::string("<root><mapping-table name=\"T\" values=\"") + c.values + "\"/></root>");
        try {
            ContentLoader::ReadMappingTables(s.Root(), s.context);
            ASSERT_TRUE(s.table.mMappingTables.contains("T"));
            const auto& table = dynamic_cast<const MappingTools::TablePotardMapping&>(*s.table.mMappingTables.at("T"));
            ASSERT_EQ(table.GetPointCount(), c.points.size());
            EXPECT_EQ(table.GetLowestValue(), c.points.front());
            EXPECT_EQ(table.GetHighestValue(), c.points.back());
        } catch (const CException& e) {
            EXPECT_TRUE(c.points.empty());
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
    Snippet twice(R"(<root><mapping-table name="T" values="0 1"/><mapping-table name="T" values="0 2"/></root>)");
    try {
        ContentLoader::ReadMappingTables(twice.Root(), twice.context);
        ADD_FAILURE();
    } catch (const CException& e) {
        EXPECT_EQ(MessageOf(e), "Custom mapping 'T' already defined");
    }
}

TEST(ContentLoaderMappings, ParamMappings)
{
    const struct {
        const char* param;
        const char* message; // empty: read
        float plainAt0, plainAt1;
        int precision, finePrecision;
        bool reversed;
        std::size_t records;
    } cases[] = {
        {R"(<param mapping-min="20" mapping-max="20000"/>)", "", 20, 20000, -1, -1, false, 0},
        {R"(<param mapping="linear" mapping-min="Low" mapping-max="Low*10"/>)", "", 2, 20, -1, -1, false, 0},
        {R"(<param mapping-min="20"/>)", "P: Attribute (mapping-max) required not defined", 0, 0, 0, 0, false, 0},
        {R"(<param mapping-table="T" mapping-max="2"/>)",
         "mapping-table is not compatible with mapping, mapping-min, and mapping-max.", 0, 0, 0, 0, false, 0},
        {R"(<param mapping-table="Nope"/>)", "mapping-table 'Nope' not found.", 0, 0, 0, 0, false, 0},
        {R"(<param mapping-table="T"/>)", "", 1, 9, -1, -1, false, 0},
        {R"x(<param mapping="Harmonic(24)"/>)x", "", -2, -2, -1, -1, false, 0}, // covers its range: no min/max
        {R"(<param mapping-precision="2" mapping-flipped="1"/>)", "", 0, 1, -1, -1, false, 0},
        {R"(<param mapping-min="0" mapping-max="1" mapping-precision="2"/>)", "", 0, 1, 2, 2, false, 0},
        {R"(<param mapping-min="0" mapping-max="1" mapping-precision="2" mapping-precision-finetune="3"/>)", "", 0,
         1, 2, 3, false, 0},
        {R"(<param mapping-min="0" mapping-max="1" mapping-precision="2" mapping-precision-finetune="-1"/>)", "", 0,
         1, 2, 2, false, 0},
        {R"(<param mapping-min="0" mapping-max="1" mapping-flipped="1"/>)", "", 1, 0, -1, -1, true, 0},
        {R"(<param mapping-min="0" mapping-max="1"><mapping version="1.0.0" mapping-min="0" mapping-max="2"/></param>)",
         "P: can't have <mapping> child node if the param already has mapping attributes", 0, 0, 0, 0, false, 0},
        {R"(<param><mapping version="1.0.0" mapping-min="0" mapping-max="10"/>
                   <mapping version="2.0.0" mapping-min="0" mapping-max="20"/></param>)",
         "", 0, 20, -1, -1, false, 2},
        {R"(<param><mapping version="1.0.0" mapping-min="0" mapping-max="10"/>
                   <mapping version="1.0.0" mapping-min="0" mapping-max="20"/></param>)",
         "", 0, 20, -1, -1, false, 2},
        {R"(<param><mapping version="2.0.0" mapping-min="0" mapping-max="10"/>
                   <mapping version="1.0.0" mapping-min="0" mapping-max="20"/></param>)",
         "Versionned mappings must be ordered by version number", 0, 0, 0, 0, false, 0},
        {R"(<param><mapping version="1.0.0"/></param>)", "P: missing mapping info in <mapping> child node.", 0, 0, 0, 0, false, 0},
        {R"(<param><mapping mapping-min="0" mapping-max="1"/></param>)",
         "P: Attribute (version) required not defined", 0, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        Snippet s(std::string("<root><mapping-table name=\"T\" values=\"1 5 9\"/>") + c.param + "</root>");
        s.context.mArithmeticConstants.emplace("Low", 2.0);
        ContentLoader::ReadMappingTables(s.Root(), s.context);
        const XmlNode* param = s.Root()->first_node("param");
        ParamDescriptor d;
        d.mName = "P";
        try {
            ContentLoader::ReadParamMapping(param, MappingAttributesOf(param), d, s.context);
            ASSERT_STREQ(c.message, "");
            if (c.plainAt0 != -2) {
                EXPECT_FLOAT_EQ(d.mValueMapping.ToPlain(0.0f), c.plainAt0);
                EXPECT_FLOAT_EQ(d.mValueMapping.ToPlain(1.0f), c.plainAt1);
            } else {
                EXPECT_TRUE(d.mValueMapping.CoversRange());
            }
            EXPECT_EQ(d.mValueMapping.GetPrecision(), c.precision);
            EXPECT_EQ(d.mValueMapping.GetFinePrecision(), c.finePrecision);
            EXPECT_EQ(d.mValueMapping.IsReversed(), c.reversed);
            EXPECT_EQ(d.mVersionedValues.size(), c.records);
        } catch (const CException& e) {
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
}

// ---- A failed read is not kept for a retrying caller -------------------------------

TEST_F(ContentLoaderDocumentTest, RetryingCallerReadsAFixedFileAgain)
{
    const std::string processor = "<processor instance=\"RetryMain\" libname=\"p\" libpath=\".\" libpath64=\".\"/>";
    // Broken after the processor and the first parameters were taken in.
    const std::string path =
        Write("retry.xml", Description("<param name=\"Gain\"/><param name=\"Bad\" mapping-table=\"none\"/>", {}, {},
                                       {}, processor));
    const std::uint32_t id = ++mInstrumentId;
    ContentLoader first(id, true, {});
    ASSERT_EQ(first.LoadRetryingFailure(path, ""), kContentReadFailed);
    // A plain Load keeps the failure.
    ContentLoader plain(id, true, {});
    EXPECT_EQ(plain.Load(path, ""), kContentReadFailed);

    Write("retry.xml", Description("<param name=\"Gain\"/><param name=\"Pan\"/>", {}, {}, {}, processor));
    ContentLoader second(id, true, {});
    ASSERT_EQ(second.LoadRetryingFailure(path, ""), kContentReadOk);
    const InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(id);
    EXPECT_TRUE(table.FindParameterId("Pan").has_value());
    EXPECT_EQ(*table.FindParameterId("Gain"), 0u);   // a fresh table, not the failed read's
    EXPECT_TRUE(ProcessorDescriptors::GetInstance()->Contains("RetryMain"));

    // Success stays kept: the file is not read again.
    Write("retry.xml", "<broken");
    ContentLoader third(id, true, {});
    EXPECT_EQ(third.LoadRetryingFailure(path, ""), kContentReadOk);
}
