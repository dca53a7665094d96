// The preferences store and its file: path choice (beside the resources folder, or
// the user's folder when that cannot be written), load with its error paths,
// save through a temporary file, and round trips of values, GUI entries and data.

#include "Params/Preferences.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Zentara::WrapperLib;
using Zentara::WrapperLib::Testing::LogCapture;
using Zentara::WrapperLib::Testing::TempFolder;
using testing::HasSubstr;

namespace {

// Each test gets a fresh install folder that holds a "resources" subfolder, a log capture with
// "gui" at debug level, and mPrefs aimed at that folder under the name "Orvanel". The preferences
// path therefore resolves to tmp/plugin.pref.xml next to resources, unless a test makes tmp
// unwritable.
class PreferencesTest : public testing::Test {
protected:
    PreferencesTest()
    {
        std::filesystem::create_directories(mInstall.Path() / "resources");
        // Raising the "gui" category to debug is what lets the load and save messages that the
        // tests search for reach mLog.
        Zentara::CLog::GetInstance()->SetCategoryLevel("gui", Zentara::kLogDebug);
        // The resources folder exists before SetFilePath runs, but the tmp folder and the file
        // itself do not. They appear only when a test calls Save or WriteFile.
        mPrefs.SetFilePath((mInstall.Path() / "resources").string(), "Orvanel");
    }

    // This is the path expected whenever the install folder can be written. One test blocks "tmp"
    // to force the other choice.
    std::string FilePath() const { return (mInstall.Path() / "tmp" / "plugin.pref.xml").string(); }
    // Writes raw XML where Load will look. This lets the load tests feed hand-made documents,
    // including broken ones.
    void WriteFile(const std::string& body) { mInstall.Write("tmp/plugin.pref.xml", body); }

    // Matches a substring of each captured line, so a message is found whatever prefix the logger
    // puts in front of it.
    bool AnyLineHas(const std::string& text)
    {
        for (const std::string& line : mLog.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    TempFolder mInstall;
    // Members are built in declaration order, so the folder and the log capture already exist when
    // mPrefs is constructed, and they are destroyed after it.
    LogCapture mLog;
    Preferences mPrefs;
};

// Points ZENTARA_APPDATA at a folder for one test.
class ScopedAppData {
public:
    // Saves any earlier value before overwriting, so the destructor can put the environment back
    // as it was.
    explicit ScopedAppData(const std::string& folder)
    {
        if (const char* old = std::getenv("ZENTARA_APPDATA"))
            mOld = old;
        ::setenv("ZENTARA_APPDATA", folder.c_str(), 1);
    }
    ~ScopedAppData()
    {
        // A variable that was unset and one that was set to an empty string both end up unset
        // here, because both leave mOld empty.
        if (mOld.empty())
            ::unsetenv("ZENTARA_APPDATA");
        else
            ::setenv("ZENTARA_APPDATA", mOld.c_str(), 1);
    }

private:
    std::string mOld;
};

} // namespace

// With the install folder writable, the store picks tmp/plugin.pref.xml beside the resources
// folder, which is the path the fixture's FilePath builds.
TEST_F(PreferencesTest, FileLiesInTmpBesideTheResourcesFolder)
{
    EXPECT_EQ(mPrefs.GetFilePath(), FilePath());
}

// A plain file named "tmp" where the folder belongs makes the install location unwritable. The
// path then moves to ZENTARA_APPDATA/Zentara/Orvanel/plugin.pref.xml. A new Preferences object is
// needed because mPrefs chose its path in the fixture, before the blocking file existed.
TEST_F(PreferencesTest, UnwritableInstallFallsBackToTheUserFolder)
{
    TempFolder user;
    ScopedAppData appData(user.Str());
    mInstall.Write("tmp", "a file where the folder should be");
    Preferences prefs;
    prefs.SetFilePath((mInstall.Path() / "resources").string(), "Orvanel");
    const std::string expected = (user.Path() / "Zentara" / "Orvanel" / "plugin.pref.xml").string();
    EXPECT_EQ(prefs.GetFilePath(), expected);

    prefs.SetValuePref("Volume", 0.25f);
    // None of the Zentara/Orvanel folders exist under the user folder beforehand, so this Save
    // must create the whole chain.
    ASSERT_TRUE(prefs.Save());   // creates the user's folders
    // A second store fed the same resources folder must resolve the same fallback path and read
    // back the single saved value.
    Preferences again;
    again.SetFilePath((mInstall.Path() / "resources").string(), "Orvanel");
    again.Load();
    ASSERT_EQ(again.GetValuePrefs().size(), 1u);
    EXPECT_EQ(again.GetValuePrefs()[0].mValue, 0.25f);
}

// The expected order is value prefs in insertion order, then GUI values sorted by name ("alpha"
// comes before "zoom" although zoom was set first), then GUI texts, then data prefs. Floats are
// printed with six decimals, and data is written as base64 in a "data" attribute.
TEST_F(PreferencesTest, SaveWritesTheDocumentInOrder)
{
    mPrefs.SetValuePref("Volume", 0.5f);
    mPrefs.SetValuePref("Tune", -1.0f);
    mPrefs.SetGuiValue("zoom", 2.0f);
    mPrefs.SetGuiValue("alpha", 1.0f);
    mPrefs.SetGuiText("skin", "Dark");
    const std::uint8_t bytes[] = {'f', 'o', 'o'};
    // These three bytes appear as the four characters "Zm9v" in the expected document.
    mPrefs.SetDataPref("Blob", bytes, sizeof bytes);
    ASSERT_TRUE(mPrefs.Save());   // creates "tmp"

    const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rootnode>\n"
                                 "\t<param name=\"Volume\" value=\"0.500000\"/>\n"
                                 "\t<param name=\"Tune\" value=\"-1.000000\"/>\n"
                                 "\t<gui name=\"alpha\" value=\"1.000000\"/>\n"
                                 "\t<gui name=\"zoom\" value=\"2.000000\"/>\n"
                                 "\t<guiStr name=\"skin\" value=\"Dark\"/>\n"
                                 "\t<param name=\"Blob\" data=\"Zm9v\"/>\n"
                                 "</rootnode>\n"
                                 "\n";   // the printer ends the document node with its own line feed
    EXPECT_EQ(TempFolder::Read(FilePath()), expected);
    // Save writes through FilePath() + ".tmp", and that file must be gone once the save succeeds.
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
}

TEST_F(PreferencesTest, RoundTripKeepsValuesGuiEntriesAndData)
{
    // Truncating i * 7 to a byte spreads the 300 entries over many values. For example, i = 37
    // gives 259, which is stored as 3.
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    mPrefs.SetValuePref("A", 0.123456f);
    mPrefs.SetValuePref("B", 1.0f);
    mPrefs.SetGuiValue("scale", 1.5f);
    // The text mixes a two-byte UTF-8 character with <, >, & and quotes. Save must escape all of
    // them and Load must turn them back into the same bytes.
    mPrefs.SetGuiText("theme", "Caf\xC3\xA9 <night> & \"day\"");
    mPrefs.SetDataPref("Matrix", data.data(), data.size());
    // A null pointer with size zero must still produce an entry, and it loads back with no bytes.
    mPrefs.SetDataPref("Empty", nullptr, 0);
    ASSERT_TRUE(mPrefs.Save());

    Preferences loaded;
    loaded.SetFilePath((mInstall.Path() / "resources").string(), "Orvanel");
    loaded.Load();
    ASSERT_EQ(loaded.GetValuePrefs().size(), 2u);
    EXPECT_EQ(loaded.GetValuePrefs()[0].mName, "A");
    EXPECT_FLOAT_EQ(loaded.GetValuePrefs()[0].mValue, 0.123456f);   // six decimals kept
    EXPECT_EQ(loaded.GetValuePrefs()[1].mName, "B");
    EXPECT_EQ(loaded.GetGuiValues().at("scale"), 1.5f);
    EXPECT_EQ(loaded.GetGuiTexts().at("theme"), "Caf\xC3\xA9 <night> & \"day\"");
    ASSERT_EQ(loaded.GetDataPrefs().size(), 2u);
    EXPECT_EQ(loaded.GetDataPrefs()[0].mName, "Matrix");
    EXPECT_EQ(loaded.GetDataPrefs()[0].mBytes, data);
    EXPECT_TRUE(loaded.GetDataPrefs()[1].mBytes.empty());
}

// Text that is not valid UTF-8 makes Save fail. Because the write went to the temporary file, the
// file already on disk keeps Volume = 0.5, the temporary file is removed, and the error names the
// path.
TEST_F(PreferencesTest, InvalidUtf8LeavesThePreviousFileIntact)
{
    mPrefs.SetValuePref("Volume", 0.5f);
    ASSERT_TRUE(mPrefs.Save());
    const std::string before = TempFolder::Read(FilePath());

    mPrefs.SetValuePref("Volume", 0.75f);
    mPrefs.SetGuiText("bad", "\xFF\xFE");
    EXPECT_FALSE(mPrefs.Save());
    EXPECT_EQ(TempFolder::Read(FilePath()), before);
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
    EXPECT_TRUE(AnyLineHas("[XML] Error on write preferences file " + FilePath()));
}

// Load keeps duplicate names. SetValuePref then updates only the first entry with a matching name
// and appends a name it does not find. SetDataPref on an existing name replaces its bytes instead
// of adding a second entry.
TEST_F(PreferencesTest, SetReplacesTheFirstEntryOfAName)
{
    WriteFile("<rootnode><param name=\"X\" value=\"1\"/><param name=\"X\" value=\"2\"/></rootnode>");
    mPrefs.Load();
    ASSERT_EQ(mPrefs.GetValuePrefs().size(), 2u);   // duplicates are kept on load
    mPrefs.SetValuePref("X", 5.0f);
    EXPECT_EQ(mPrefs.GetValuePrefs()[0].mValue, 5.0f);
    EXPECT_EQ(mPrefs.GetValuePrefs()[1].mValue, 2.0f);
    mPrefs.SetValuePref("Y", 3.0f);
    EXPECT_EQ(mPrefs.GetValuePrefs().size(), 3u);

    const std::uint8_t one[] = {1}, two[] = {2, 2};
    mPrefs.SetDataPref("D", one, 1);
    mPrefs.SetDataPref("D", two, 2);
    ASSERT_EQ(mPrefs.GetDataPrefs().size(), 1u);
    EXPECT_EQ(mPrefs.GetDataPrefs()[0].mBytes, std::vector<std::uint8_t>({2, 2}));
}

// Load sorts entries by element name. A param element that has both value and data becomes a data
// pref only. A guiStr value stays text even when it starts with digits. An unknown element that
// has both name and value is skipped without error.
TEST_F(PreferencesTest, LoadReadsEntriesByElement)
{
    WriteFile("<?xml version=\"1.0\"?>\n<rootnode>"
              "<param name=\"Both\" value=\"3\" data=\"AQI=\"/>"   // data wins
              "<gui name=\"g\" value=\"0.5\"/>"
              "<guiStr name=\"s\" value=\"12abc\"/>"
              "<foo name=\"ignored\" value=\"1\"/>"
              "<param name=\"Bad\" data=\"AQ*D\"/>"
              "</rootnode>");
    // This entry exists before Load. It must be gone afterwards, which shows Load empties its
    // lists before reading.
    mPrefs.SetValuePref("stale", 1.0f);
    mPrefs.Load();
    EXPECT_TRUE(mPrefs.GetValuePrefs().empty());   // cleared first
    ASSERT_EQ(mPrefs.GetDataPrefs().size(), 2u);
    EXPECT_EQ(mPrefs.GetDataPrefs()[0].mBytes, std::vector<std::uint8_t>({1, 2}));
    EXPECT_EQ(mPrefs.GetDataPrefs()[1].mName, "Bad");   // kept with what decoded
    EXPECT_EQ(mPrefs.GetGuiValues().at("g"), 0.5f);
    EXPECT_EQ(mPrefs.GetGuiTexts().at("s"), "12abc");
    // "12abc" must not also be parsed into a GUI number.
    EXPECT_EQ(mPrefs.GetGuiValues().count("s"), 0u);
    EXPECT_TRUE(AnyLineHas(" Error while reading preference (bad data for data pref Bad)"));
}

// A missing required attribute ends parsing at that element. Entries read before it ("A") stay,
// and those after it ("C") are never read. The second case shows that an unknown element is still
// checked for a value attribute.
TEST_F(PreferencesTest, BadEntryStopsTheReadKeepingEarlierOnes)
{
    const struct {
        const char* body;
        std::size_t valuesKept;
        const char* message;
    } cases[] = {
        {"<rootnode><param name=\"A\" value=\"1\"/><param value=\"2\"/><param name=\"C\" value=\"3\"/></rootnode>", 1,
         "Attribute (name) required not defined"},
        {"<rootnode><param name=\"A\" value=\"1\"/><foo name=\"x\"/><param name=\"C\" value=\"3\"/></rootnode>", 1,
         "Attribute (value) required not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The log is cleared and the file rewritten for each case, so a message left over from an
        // earlier case cannot satisfy the checks. Reusing mPrefs works because Load clears it.
        mLog.Clear();
        WriteFile(c.body);
        mPrefs.Load();
        EXPECT_EQ(mPrefs.GetValuePrefs().size(), c.valuesKept);
        EXPECT_TRUE(AnyLineHas("[XML] Error on parse preferences file " + FilePath()));
        EXPECT_TRUE(AnyLineHas(c.message));
    }
}

// A missing file logs "not found". A wrong root element, truncated XML and an empty file all log
// the open error instead.
TEST_F(PreferencesTest, MissingOrMalformedFileLoadsNothing)
{
    mPrefs.Load();
    EXPECT_TRUE(AnyLineHas(" xml pref file not found : " + FilePath()));

    const char* bodies[] = {"<other><param name=\"A\" value=\"1\"/></other>", "<rootnode><param", ""};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        mLog.Clear();
        WriteFile(body);
        // Setting a stale value before every Load shows the lists are emptied even when the load
        // fails.
        mPrefs.SetValuePref("stale", 1.0f);
        mPrefs.Load();
        EXPECT_TRUE(mPrefs.GetValuePrefs().empty());
        EXPECT_TRUE(AnyLineHas(" Error on opening preferences XML file : " + FilePath()));
    }
}

// The copy must carry the file path and all four collections: values, GUI numbers, GUI texts and
// data.
TEST_F(PreferencesTest, CopyKeepsEveryField)
{
    mPrefs.SetValuePref("v", 1.0f);
    mPrefs.SetGuiValue("g", 2.0f);
    mPrefs.SetGuiText("t", "x");
    const std::uint8_t b[] = {7};
    mPrefs.SetDataPref("d", b, 1);
    const Preferences copy(mPrefs);
    EXPECT_EQ(copy.GetFilePath(), mPrefs.GetFilePath());
    EXPECT_EQ(copy.GetValuePrefs().size(), 1u);
    EXPECT_EQ(copy.GetGuiValues().at("g"), 2.0f);
    EXPECT_EQ(copy.GetGuiTexts().at("t"), "x");
    EXPECT_EQ(copy.GetDataPrefs()[0].mBytes[0], 7);
}
