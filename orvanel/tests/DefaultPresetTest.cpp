// The default preset: the user's own file, the featured list, the factory folder.

#include "VST3/DefaultPreset.h"

#include "TestEnvironment.h"
#include "LogCapture.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Zentara::Orvanel {
namespace {

namespace fs = std::filesystem;
using WrapperLib::FindDefaultPresetPath;
using WrapperLib::Testing::LogCapture;

// Each test builds its own preset root under the test root and removes the app-data folder, so a
// user default left by an earlier run cannot win.
class DefaultPresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = Testing::TestRoot() / "presets";
        fs::remove_all(root);
        fs::create_directories(root / "Orvanel V");
        fs::remove_all(Platform::GetKnownFolder(Platform::KnownFolder::AppData) / "Zentara");
    }
    void TearDown() override { fs::remove_all(root); }
    // Parent folders are created first; the file holds "x" unless a text is given.
    void Write(const fs::path& path, const std::string& text = "x")
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string Find(const std::string& bank)
    {
        // Product "Orvanel V" under root with the featured list's file name; an empty bank means
        // any bank.
        return FindDefaultPresetPath("Orvanel V", root.string(), "presets.featured.xml", bank);
    }
    fs::path root;
};

TEST_F(DefaultPresetTest, FoundByTheRules)
{
    // Without a product name, or with no preset anywhere, the answer is an empty string.
    EXPECT_EQ(FindDefaultPresetPath("", root.string(), "presets.featured.xml", ""), "");
    EXPECT_EQ(Find(""), "");

    // The factory folder of the bank: the first regular file that is not hidden.
    Write(root / "Orvanel V/Factory/Factory/.hidden");
    // The hidden file and the folder are skipped; the answer is relative to root with forward
    // slashes. No factory folder exists for Stereo.
    Write(root / "Orvanel V/Factory/Factory/Bells.preset");
    fs::create_directories(root / "Orvanel V/Factory/Factory/A folder");
    EXPECT_EQ(Find(""), "Orvanel V/Factory/Factory/Bells.preset");
    EXPECT_EQ(Find("Stereo"), "");

    // The featured list wins over the folder; the bank is the third part of a path.
    Write(root / "Orvanel V/presets.featured.xml",
          "<list><item path=\"Other\\Factory\\Stereo\\x.preset\"/>"
          "<item path=\"Orvanel V\\\\Factory\\Mono\\Pad.preset\"/>"
          "<item path=\"Orvanel V/Factory/Stereo/Wide.preset\"/></list>");
    // Items of another product are skipped, and backslashes become forward slashes, so the doubled
    // one leaves an empty part and Mono is still the bank. With an empty bank the first item of
    // the product is taken.
    EXPECT_EQ(Find(""), "Orvanel V//Factory/Mono/Pad.preset");   // empty parts are not counted
    EXPECT_EQ(Find("Stereo"), "Orvanel V/Factory/Stereo/Wide.preset");
    EXPECT_EQ(Find("Mono"), "Orvanel V//Factory/Mono/Pad.preset");

    // The user's own default of the bank comes first.
    const std::string user = WrapperLib::GetDefaultPresetPath("Orvanel V", "Stereo");
    Write(user);
    // The user's file is returned as GetDefaultPresetPath gives it, not relative to root.
    EXPECT_EQ(Find("Stereo"), user);
}

TEST_F(DefaultPresetTest, LoadingFailuresAreLogged)
{
    LogCapture capture;
    JuceZentaraLib::PresetData record;
    // An empty path, a missing file and a file that is not an archive each return false and log
    // their own line.
    EXPECT_FALSE(WrapperLib::LoadDefaultPresetFile("", root.string(), record));
    EXPECT_FALSE(WrapperLib::LoadDefaultPresetFile("Orvanel V/none.preset", root.string(), record));
    Write(root / "Orvanel V/broken.preset", "not an archive");
    EXPECT_FALSE(WrapperLib::LoadDefaultPresetFile("Orvanel V/broken.preset", root.string(), record));
    const auto lines = capture.Lines();
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Load default preset failed - init preset path empty"));
    EXPECT_TRUE(has("Load preset failed [File not found] "));
    EXPECT_TRUE(has("Read preset failed : "));
}

TEST_F(DefaultPresetTest, ReadsAPresetRelativeToTheRoot)
{
    JuceZentaraLib::PresetData written;
    written.id.name = "Bells";
    written.id.bank = "Factory";
    written.parameterValues["Volume"] = 0.5f;
    Write(root / "Orvanel V/Factory/Factory/Bells.preset", JuceZentaraLib::PresetData::WriteArchive(written));
    JuceZentaraLib::PresetData read;
    // Find gives a path relative to root, and LoadDefaultPresetFile resolves it against root
    // before reading.
    ASSERT_TRUE(WrapperLib::LoadDefaultPresetFile(Find(""), root.string(), read));
    EXPECT_EQ(read.id.name, "Bells");
    EXPECT_FLOAT_EQ(read.parameterValues["Volume"], 0.5f);
}

} // namespace
} // namespace Zentara::Orvanel
