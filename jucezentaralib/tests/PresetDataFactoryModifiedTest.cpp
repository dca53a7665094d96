/*
 * Checks the factory-modified record, a single liked flag in a text archive. The tests pin the
 * exact text it writes and show that reading ignores the class version but refuses a bad or
 * missing flag. They also check that Boost's own reader accepts the output. The side-file tests
 * check the helpers that write the record, read it back, and apply it to an identity. Applying it
 * overrides the favourite only for factory identities and only when the file is readable. Each
 * side-file test gets a fresh temporary folder from the fixture.
 */
#include "Preset/PresetDataFactoryModified.h"
#include "Preset/PresetDataId.h"
#include "Preset/TextArchive.h"

#include "BoostPresetMirror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace Zentara::JuceZentaraLib;
namespace fs = std::filesystem;

namespace {

class PresetSideFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random suffix keeps separate runs from sharing a folder. Only this folder is created,
        // not the subfolders that tests use.
        folder_ = fs::temp_directory_path() / ("orvanel-sidefile-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    // Removes the folder with every side file a test left behind.
    void TearDown() override { fs::remove_all(folder_); }

    void WriteRaw(const fs::path& path, const std::string& text)
    {
        // Binary mode writes the bytes exactly, with no newline translation. The temporary stream
        // closes at the end of the statement, so the file is complete before the next line runs.
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path folder_;
};

} // namespace

TEST(PresetDataFactoryModifiedTest, ArchiveForm)
{
    PresetDataFactoryModified record;
    record.liked = true;
    // The value just before the flag is the class version, 7. The flag itself is written as 1 or
    // 0.
    EXPECT_EQ(record.WriteArchive(), "22 serialization::archive 10 0 7 1\n");
    record.liked = false;
    EXPECT_EQ(record.WriteArchive(), "22 serialization::archive 10 0 7 0\n");
}

TEST(PresetDataFactoryModifiedTest, ReadsTheFlagWhateverTheClassVersion)
{
    EXPECT_TRUE(PresetDataFactoryModified::ReadArchive("22 serialization::archive 10 0 7 1\n").liked);
    EXPECT_FALSE(PresetDataFactoryModified::ReadArchive("22 serialization::archive 10 0 7 0\n").liked);
    // Class version 3 with no trailing newline still reads.
    EXPECT_TRUE(PresetDataFactoryModified::ReadArchive("22 serialization::archive 10 0 3 1").liked);
    // A flag of 2 and a missing flag both raise ArchiveError.
    EXPECT_THROW(PresetDataFactoryModified::ReadArchive("22 serialization::archive 10 0 7 2\n"), ArchiveError);
    EXPECT_THROW(PresetDataFactoryModified::ReadArchive("22 serialization::archive 10 0 7\n"), ArchiveError);
}

// The mirror declares class version 7, so this shows Boost's reader accepts the exact form written
// above.
TEST(PresetDataFactoryModifiedTest, BoostReadsIt)
{
    PresetDataFactoryModified record;
    record.liked = true;
    std::istringstream in(record.WriteArchive());
    boost::archive::text_iarchive boostIn(in);
    BoostMirror::FactoryModified mirror;
    boostIn >> mirror;
    EXPECT_TRUE(mirror.liked);
}

TEST_F(PresetSideFileTest, SideFileOverridesAFactoryPresetsFavouriteUntilDeleted)
{
    // The FactoryEdit/Bank subfolders do not exist yet, and the write is still expected to
    // succeed.
    const fs::path path = folder_ / "FactoryEdit" / "Bank" / "Lead.info";
    PresetDataId liked;
    liked.isFavorite = true;
    ASSERT_TRUE(PresetDataFactoryModified::WriteSideFile(path, liked));
    // No ".tmp" file may be left beside the side file after a write.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    PresetDataId fromFile;
    fromFile.isFactory = true;
    fromFile.isFavorite = false;
    PresetDataId id = fromFile;
    EXPECT_TRUE(PresetDataFactoryModified::ApplySideFile(path, id));
    EXPECT_TRUE(id.isFavorite);

    // With the file gone, the apply call reports false and the identity keeps the preset file's
    // value.
    fs::remove(path);
    id = fromFile;
    EXPECT_FALSE(PresetDataFactoryModified::ApplySideFile(path, id));
    EXPECT_FALSE(id.isFavorite);
}

TEST_F(PresetSideFileTest, UserPresetsAndUnreadableFilesKeepThePresetFilesValue)
{
    // The identity is not a factory one, so a file saying liked does not change it.
    const fs::path path = folder_ / "Lead.info";
    WriteRaw(path, "22 serialization::archive 10 0 7 1\n");
    PresetDataId user;
    EXPECT_FALSE(PresetDataFactoryModified::ApplySideFile(path, user));
    EXPECT_FALSE(user.isFavorite);

    // A flag of 2, an empty file and garbage text each leave a factory identity's favourite as it
    // was.
    for (const char* bad : {"22 serialization::archive 10 0 7 2\n", "", "garbage"}) {
        SCOPED_TRACE(bad);
        WriteRaw(path, bad);
        PresetDataId factory;
        factory.isFactory = true;
        factory.isFavorite = true;
        EXPECT_FALSE(PresetDataFactoryModified::ApplySideFile(path, factory));
        EXPECT_TRUE(factory.isFavorite);
    }
}

TEST_F(PresetSideFileTest, ReplacingKeepsOneFile)
{
    const fs::path path = folder_ / "Lead.info";
    PresetDataId id;
    id.isFavorite = true;
    ASSERT_TRUE(PresetDataFactoryModified::WriteSideFile(path, id));
    id.isFavorite = false;
    ASSERT_TRUE(PresetDataFactoryModified::WriteSideFile(path, id));
    EXPECT_EQ(PresetDataFactoryModified::ReadSideFile(path), std::optional<bool>(false));
    // The second write replaces the first, leaving exactly one entry in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}
