// Export, hardware preparation and import of a preset's samples, and reading the
// export rules from an actions file.

#include "actions/SampleExportHelper.h"

#include "LogCapture.h"
#include "TempFolder.h"
#include "support/FakeActionController.h"

#include "Params/AudioSample.h"
#include "Preset/PresetData.h"
#include "basictools/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace Zentara::WrapperLib {
namespace {

namespace fs = std::filesystem;
using JuceZentaraLib::PresetData;
using Testing::ActionElement;
using Testing::LogCapture;
using Testing::TempFolder;
using Testing::ThrownMessage;

// Builds the string a preset stores for a sample parameter. The default index -1 leaves the path
// unindexed; with index 0 the helpers below resolve the relative path against rules.mSamplesRoot.
std::string Stored(const std::string& path, std::int32_t fileIndex = -1)
{
    AudioSample sample(path, 0);
    sample.fileIndex = fileIndex;
    return ISamplesManager::AudioSampleToString(sample);
}

// at() throws when the preset lacks the key, so a missing entry fails the test instead of parsing
// an empty string.
AudioSample Read(const PresetData& preset, const std::string& key)
{
    return ISamplesManager::AudioSampleFromString(preset.dataValues.at(key));
}

// mExportSubfolders has one entry for three names, so only S1 has a subfolder: exports of S1 go to
// User/S/<bank>/, while S2 and S3 have none. Each test gets a fresh temporary samples root.
class SampleExportHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rules.mSampleParamNames = {"S1", "S2", "S3"};
        rules.mExportSubfolders = {"S"};
        rules.mSamplesRoot = samples.Path().generic_string();
        preset.id.bank = "B";
    }

    TempFolder samples;
    SampleExportRules rules;
    PresetData preset;
};

// An absolute unindexed S1 is copied to User/S/B/ with an empty base, and its preset entry is
// rewritten to that relative path with index 0. An indexed factory path keeps its relative target
// and uses the samples root as both source folder and base.
TEST_F(SampleExportHelperTest, ExportTargetsUserFolderOrKeepsFactoryPaths)
{
    preset.dataValues["S1"] = Stored("C:/Some/Where/kick.wav");
    preset.dataValues["S2"] = Stored("Factory/Bass/sub.wav", 0);
    preset.dataValues["S3"] = Stored("");
    std::vector<SampleExportEntry> list;
    CollectSamplesToExport(preset, list, rules, "", false);

    // The empty S3 produces no entry, which leaves two.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mSource, fs::path("C:/Some/Where/kick.wav"));
    EXPECT_EQ(list[0].mTarget, fs::path("User/S/B/kick.wav"));
    EXPECT_TRUE(list[0].mBase.empty());
    EXPECT_EQ(Read(preset, "S1").GetPath(), "User/S/B/kick.wav");
    EXPECT_EQ(Read(preset, "S1").fileIndex, 0);

    EXPECT_EQ(list[1].mSource, samples.Path() / "Factory/Bass/sub.wav");
    EXPECT_EQ(list[1].mTarget, fs::path("Factory/Bass/sub.wav"));
    EXPECT_EQ(list[1].mBase, samples.Path());
}

// The .zrta file and the file in the Secret folder are exported only when the in-app flag and
// mFullInAppExport are both true. Each of the other three combinations drops both files.
TEST_F(SampleExportHelperTest, IgnoredExtensionsAndFoldersAreLeftOutUnlessFullInAppExport)
{
    rules.mIgnoredExportExtensions = {".zrta"};
    rules.mIgnoredExportFolders = {"Secret"};
    struct Case {
        bool inApp;
        bool full;
        std::size_t exported;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inApp) + std::to_string(c.full));
        // Both entries are reset on every round because collecting rewrites exported sample
        // entries in the preset.
        preset.dataValues["S1"] = Stored("/abs/pad.zrta");
        preset.dataValues["S2"] = Stored("User/Secret/x.wav");
        rules.mFullInAppExport = c.full;
        std::vector<SampleExportEntry> list;
        CollectSamplesToExport(preset, list, rules, "", c.inApp);
        EXPECT_EQ(list.size(), c.exported);
    }
}

// The second call appends to the same list, yet kick.wav, which S1 and S2 both name and both
// passes see, appears once. Hardware targets go to User/<bank>/ and ignore S1's export subfolder.
TEST_F(SampleExportHelperTest, HardwarePreparationListsNoFileTwice)
{
    preset.dataValues["S1"] = Stored("/abs/kick.wav");
    preset.dataValues["S2"] = Stored("/abs/kick.wav");
    preset.dataValues["S3"] = Stored("Factory/Bass/sub.wav", 0);
    // Each sending starts from the live preset again.
    const PresetData live = preset;
    std::vector<SampleExportEntry> list;
    PrepareSamplesForHardware(preset, list, rules, "");
    PresetData again = live;
    PrepareSamplesForHardware(again, list, rules, "");

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mSource, fs::path("/abs/kick.wav"));
    EXPECT_EQ(list[0].mTarget, fs::path("User/B/kick.wav"));
    EXPECT_EQ(list[1].mTarget, fs::path("Factory/Bass/sub.wav"));
    EXPECT_EQ(Read(preset, "S1").GetPath(), "User/B/kick.wav");
    EXPECT_EQ(Read(preset, "S3").GetPath(), "Factory/Bass/sub.wav");
}

// Each refused path makes the import return false, removes only its own file from the list and
// leaves S1 as stored. The well-formed User/S/B/ok.wav entry survives.
TEST_F(SampleExportHelperTest, ImportRefusesPathsLeavingTheSamplesRoot)
{
    LogCapture log;
    for (const std::string bad : {"../x.wav", "/etc/x.wav", "C:/x.wav", "User/../../x.wav"}) {
        SCOPED_TRACE(bad);
        preset.dataValues["S1"] = Stored(bad);
        std::vector<ImportedSampleFile> files{{bad, "RIFF"}, {"User/S/B/ok.wav", "RIFF"}};
        EXPECT_FALSE(ImportPresetSamples(preset, files, rules, ""));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].mPath, fs::path("User/S/B/ok.wav"));
        EXPECT_EQ(Read(preset, "S1").GetPath(), bad);
    }

    // A bank name that climbs out is refused too.
    preset.id.bank = "../../..";
    preset.dataValues["S1"] = Stored("Import/kick.aif");
    std::vector<ImportedSampleFile> files{{"Import/kick.aif", "RIFF"}};
    EXPECT_FALSE(ImportPresetSamples(preset, files, rules, ""));
    EXPECT_TRUE(files.empty());
}

TEST_F(SampleExportHelperTest, ImportPlacesFilesWithoutOverwritingDifferentOnes)
{
    samples.Write("User/S/B/lead.aif", "old");
    samples.Write("User/S/B/lead_1.aif", "older");
    samples.Write("User/S/B/pad.aif", "old");
    samples.Write("User/S/B/pad_1.aif", "new pad");
    samples.Write("User/S/B/kick.wav", "old kick");
    samples.Write("User/S/B/hat.aif", "old hat");
    rules.mSampleParamNames.push_back("S4");
    preset.dataValues["S4"] = Stored("User/S/B/hat.aif", 0);
    preset.dataValues["S1"] = Stored("User/S/B/lead.aif", 0);
    preset.dataValues["S2"] = Stored("User/S/B/pad.aif", 0);
    preset.dataValues["S3"] = Stored("User/S/B/kick.wav", 0);
    std::vector<ImportedSampleFile> files{
        {"User/S/B/lead.aif", "new lead"}, {"User/S/B/pad.aif", "new pad"}, {"User/S/B/kick.wav", "new kick"},
        {"User/S/B/hat.aif", "new hat"}};

    // Returned entries carry absolute destinations under the samples root, in input order.
    EXPECT_TRUE(ImportPresetSamples(preset, files, rules, ""));
    ASSERT_EQ(files.size(), 2u);   // pad reuses its identical copy, kick keeps the existing sample
    EXPECT_EQ(files[0].mPath, samples.Path() / "User/S/B/lead_2.aif");
    EXPECT_EQ(files[1].mPath, samples.Path() / "User/S/B/hat_1.aif");
    EXPECT_EQ(Read(preset, "S4").GetPath(), "User/S/B/hat_1.aif");
    EXPECT_EQ(Read(preset, "S1").GetPath(), "User/S/B/lead_2.aif");
    EXPECT_EQ(Read(preset, "S2").GetPath(), "User/S/B/pad_1.aif");
    EXPECT_EQ(Read(preset, "S3").GetPath(), "User/S/B/kick.wav");
}

// An indexed Factory path is kept under the root. Any other relative path is moved into
// User/<bank>/, with the parameter's export subfolder inserted when it has one.
TEST_F(SampleExportHelperTest, ImportRetargetsIntoTheBankOrKeepsFactoryPaths)
{
    preset.dataValues["S1"] = Stored("Factory/Bass/sub.wav", 0);
    preset.dataValues["S2"] = Stored("Elsewhere/hat.wav", 0);
    std::vector<ImportedSampleFile> files{{"Factory/Bass/sub.wav", "sub"}, {"Elsewhere/hat.wav", "hat"}};
    EXPECT_TRUE(ImportPresetSamples(preset, files, rules, ""));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].mPath, samples.Path() / "Factory/Bass/sub.wav");
    EXPECT_EQ(Read(preset, "S1").GetPath(), "Factory/Bass/sub.wav");
    EXPECT_EQ(files[1].mPath, samples.Path() / "User/B/hat.wav");   // S2 has no export subfolder
    EXPECT_EQ(Read(preset, "S2").GetPath(), "User/B/hat.wav");
}

// The number goes before the extension, or at the end when there is none. Containment resolves .
// and .. and answers empty for a path that is empty, reduces to nothing, climbs out, or is rooted
// (slash, drive letter with or without slash, UNC).
TEST(SampleExportHelperPathsTest, NumberedNamesAndContainment)
{
    EXPECT_EQ(MakeNumberedFileName("a/b/name.wav", 2), fs::path("a/b/name_2.wav"));
    EXPECT_EQ(MakeNumberedFileName("name", 1), fs::path("name_1"));
    EXPECT_EQ(ContainedRelativePath("User/./a/../b.wav"), fs::path("User/b.wav"));
    for (const char* bad : {"", ".", "..", "../a", "a/../../b", "/a", "C:/a", "C:a", "\\\\server\\a"})
        EXPECT_TRUE(ContainedRelativePath(bad).empty()) << bad;
}

// Points the program data folder at a temporary folder for one test.
class ProgramDataOverride {
public:
    // Records the previous value so that the destructor can put it back. An unset variable and one
    // set to an empty string are both restored as unset.
    ProgramDataOverride()
    {
        if (const char* old = std::getenv("ZENTARA_PROGRAMDATA"))
            mOld = old;
        ::setenv("ZENTARA_PROGRAMDATA", mFolder.Str().c_str(), 1);
    }
    ~ProgramDataOverride()
    {
        if (mOld.empty())
            ::unsetenv("ZENTARA_PROGRAMDATA");
        else
            ::setenv("ZENTARA_PROGRAMDATA", mOld.c_str(), 1);
    }
    const TempFolder& Folder() const { return mFolder; }

private:
    TempFolder mFolder;
    std::string mOld;
};

// Only the last samplesmanager element counts. ${SUB} is replaced from constants.mTexts. An empty
// item between two separators is kept, so ".zrta;;.x" gives three entries.
TEST(SampleExportRulesTest, ReadsTheLastSamplesManagerElement)
{
    ProgramDataOverride programData;
    LogCapture log;
    ActionConstants constants;
    constants.mTexts["SUB"] = "Osc";
    ActionElement root(R"(<rootnode>
        <samplesmanager><sample param="First" processor_param="P"/></samplesmanager>
        <other/>
        <samplesmanager extension=".wav;.aif;" ignore-export-ext=".zrta;;.x" full-inapp-export="1">
            <sample param="A" processor_param="PA" export-subfolder="${SUB}"/>
            <sample param="B" processor_param="PB"/>
        </samplesmanager>
        <xmlfile_actions filename="no_such_actions_file.xml"/>
    </rootnode>)");
    // The actions file named in xmlfile_actions does not exist, yet reading still succeeds. Only a
    // missing filename attribute throws, as checked below.
    const SampleExportRules rules = SampleExportHelper::ReadExportRules("", &root.Node(), constants, 15);
    EXPECT_TRUE(rules.mFound);
    EXPECT_EQ(rules.mSampleParamNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(rules.mProcessorParamNames, (std::vector<std::string>{"PA", "PB"}));
    EXPECT_EQ(rules.mExportSubfolders, (std::vector<std::string>{"Osc", ""}));
    EXPECT_EQ(rules.mIgnoredExportExtensions, (std::vector<std::string>{".zrta", "", ".x"}));
    EXPECT_TRUE(rules.mFullInAppExport);
    // The root is the ZENTARA_PROGRAMDATA folder set by the override, followed by Zentara/Samples
    // and the folder for instrument 15.
    EXPECT_EQ(rules.mSamplesRoot, (programData.Folder().Path() / "Zentara/Samples/Orvanel V").generic_string());

    ActionElement include(R"(<rootnode><xmlfile_actions/></rootnode>)");
    EXPECT_EQ(ThrownMessage([&] { SampleExportHelper::ReadExportRules("", &include.Node(), constants, 15); }),
              "Attribute (filename) required not defined");
}

// The file includes itself, so reading recurses until the depth limit throws.
TEST(SampleExportRulesTest, AnActionsFileIncludingItselfIsRefused)
{
    LogCapture log;
    TempFolder folder;
    std::ofstream(folder.Path() / "self_actions.xml") << R"(<rootnode><xmlfile_actions filename="self_actions.xml"/></rootnode>)";
    Resources* resources = Resources::GetInstance();
    const std::string previous = resources->GetResourcesFolder();
    resources->SetResourcesFolder(folder.Str());
    ActionElement root(R"(<rootnode><xmlfile_actions filename="self_actions.xml"/></rootnode>)");
    const std::string message =
        ThrownMessage([&] { SampleExportHelper::ReadExportRules("", &root.Node(), ActionConstants{}, 15); });
    // The resources folder is restored before the assertion, so a failure does not leave it
    // changed for later tests.
    resources->SetResourcesFolder(previous);
    EXPECT_EQ(message, "Actions files included too deeply");
}

} // namespace
} // namespace Zentara::WrapperLib
