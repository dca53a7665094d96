// The sample folder table, the two path normalisations, resolution of stored
// references to files and reconstruction of folder-relative references.

#include "Params/FilePathIndexer.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Zentara::WrapperLib;
using Zentara::WrapperLib::Testing::TempFolder;
namespace fs = std::filesystem;

TEST(FilePathIndexer, LexicallyNormalPath)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {".", "."},
        {"a/./b//c/", "a/b/c"},
        {"a/b/../c", "a/c"},
        {"a/../../x.wav", "../x.wav"},
        {"../../a", "../../a"},
        {"a/..", ""},
        {"/lib/x/../y/./z", "/lib/y/z"},
        {"/../a", "/a"},   // nothing above the root
        {"/a/b/../../..", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(LexicallyNormalPath(c.in).generic_string(), c.out);
    }
}

TEST(FilePathIndexer, WeaklyCanonicalPath)
{
    TempFolder temp;
    const fs::path root = fs::canonical(temp.Path());
    temp.Write("lib/kick.wav", "x");
    fs::create_directory_symlink(root / "lib", root / "link");

    EXPECT_EQ(WeaklyCanonicalPath(root / "lib/../lib/./kick.wav"), root / "lib/kick.wav");
    EXPECT_EQ(WeaklyCanonicalPath(root / "link/kick.wav"), root / "lib/kick.wav");
    EXPECT_EQ(WeaklyCanonicalPath(root / "link/new/../missing.wav"), root / "lib/missing.wav");
    EXPECT_EQ(WeaklyCanonicalPath(""), fs::path());
    EXPECT_EQ(WeaklyCanonicalPath("no-such-folder-xyz/a"), fs::canonical(fs::current_path()) / "no-such-folder-xyz/a");
}

TEST(FilePathIndexer, AddFolderNormalisesAndReusesEntries)
{
    FilePathIndexer table;
    std::int32_t index = 99;
    ASSERT_TRUE(table.AddFolder("/samples/./factory/../factory/", index));
    EXPECT_EQ(index, 0);
    std::string text;
    EXPECT_EQ(table.GetFolderPath(0, text), FilePathIndexer::Success);
    EXPECT_EQ(text, "/samples/factory");

    ASSERT_TRUE(table.AddFolder("/samples//factory", index));   // same folder written otherwise
    EXPECT_EQ(index, 0);
    EXPECT_EQ(table.GetCount(), 1);

    for (const char* empty : {"", "a/.."}) {
        SCOPED_TRACE(empty);
        index = 5;
        EXPECT_FALSE(table.AddFolder(empty, index));
        EXPECT_EQ(index, -1);
        EXPECT_EQ(table.GetCount(), 1);
    }
    index = 5;
    EXPECT_FALSE(table.AddFolder("/" + std::string(258, 'a'), index));   // 259 characters
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(table.AddFolder("/" + std::string(257, 'a'), index));
}

TEST(FilePathIndexer, SeventeenthFolderIsRefusedAndFreeEntriesAreReused)
{
    FilePathIndexer table;
    std::int32_t index = 0;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(table.AddFolder("/s/" + std::to_string(i), index));
        EXPECT_EQ(index, i);
    }
    EXPECT_FALSE(table.AddFolder("/s/16", index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(table.AddFolder("/s/7", index));   // already there
    EXPECT_EQ(index, 7);

    ASSERT_TRUE(table.ReplaceFolder(9, ""));
    ASSERT_TRUE(table.ReplaceFolder(4, ""));
    EXPECT_TRUE(table.ReplaceFolder(4, ""));   // already free: the count stays right
    EXPECT_EQ(table.GetCount(), 14);
    std::string text;
    EXPECT_EQ(table.GetFolderPath(4, text), FilePathIndexer::PathNotFoundInIndexer);
    ASSERT_TRUE(table.AddFolder("/s/new", index));
    EXPECT_EQ(index, 4);
    ASSERT_TRUE(table.ReplaceFolder(9, "/s/x/../other"));
    EXPECT_EQ(table.GetCount(), 16);
    EXPECT_EQ(table.GetFolderPath(9, text), FilePathIndexer::Success);
    EXPECT_EQ(text, "/s/other");

    for (std::int32_t bad : {-1, 16})
        EXPECT_FALSE(table.ReplaceFolder(bad, "/s/z"));
    EXPECT_FALSE(table.ReplaceFolder(0, std::string(261, 'a')));
    EXPECT_EQ(table.GetFolderPath(-1, text), FilePathIndexer::PathNotFoundInIndexer);
    EXPECT_EQ(table.GetFolderPath(16, text), FilePathIndexer::PathNotFoundInIndexer);
}

TEST(FilePathIndexer, ErrorTexts)
{
    const char* texts[] = {"Success", "Internal error", "Indexer not found", "Path not found in indexer",
                           "Path doesn't exist on filesystem", "Invalid folder path format",
                           "File not found on filesystem", "Invalid filename format", "Invalid node dependency",
                           "Empty sample", "Path to sample file is too long"};
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(FilePathIndexerErrorToString(code), texts[code]) << code;
    EXPECT_EQ(FilePathIndexerErrorToString(11), "");
    EXPECT_EQ(FilePathIndexerErrorToString(-1), "");
}

class SampleResolution : public testing::Test {
protected:
    SampleResolution()
    {
        mTemp.Write("factory/drums/kick.WaV", "x");
        mTemp.Write("factory/drums/notes.txt", "x");
        mTemp.Write("user/drums/kick.WaV", "x");
        mTemp.Write("user/snare.wav", "x");
        mTemp.Write("user/loop.txt", "x");
        mTemp.Write("secret.wav", "x");
        mTemp.Write("plainfile", "x");
    }
    std::string Under(const std::string& relative) const { return (mTemp.Path() / relative).generic_string(); }
    std::int32_t Add(const std::string& relative)
    {
        std::int32_t index = -1;
        EXPECT_TRUE(mTable.AddFolder(Under(relative), index));
        return index;
    }

    TempFolder mTemp;
    FilePathIndexer mTable;
    const std::vector<std::string> mExtensions{".wav", ".aif"};
};

TEST_F(SampleResolution, RelativeReferencesTryFoldersInTableOrder)
{
    Add("factory");
    Add("user");
    const struct {
        std::string path;
        std::int32_t folderIndex;
        FilePathIndexer::Error result;
        std::string resolved;
    } cases[] = {
        {"drums/kick.WaV", 0, FilePathIndexer::Success, Under("factory/drums/kick.WaV")},   // lower entry wins
        {"snare.wav", 0, FilePathIndexer::Success, Under("user/snare.wav")},
        {"drums\\kick.WaV", 1, FilePathIndexer::Success, Under("factory/drums/kick.WaV")},  // written on Windows
        {"missing.wav", -1, FilePathIndexer::FileNotFound, Under("user/missing.wav")},      // last candidate
        {"drums/notes.txt", 0, FilePathIndexer::FileNotFound, Under("user/drums/notes.txt")},   // last result counts
        {"loop.txt", 0, FilePathIndexer::InvalidFilenameFormat, Under("user/loop.txt")},
        {"", 0, FilePathIndexer::EmptySample, ""},
        {"../secret.wav", 0, FilePathIndexer::InvalidFilenameFormat, "../secret.wav"},
        {"drums/../../secret.wav", -1, FilePathIndexer::InvalidFilenameFormat, "drums/../../secret.wav"},
        {Under("secret.wav"), -1, FilePathIndexer::Success, Under("secret.wav")},   // not relative, exists as is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved;
        EXPECT_EQ(ResolveSamplePath(&mTable, mExtensions, c.path, c.folderIndex, resolved), c.result);
        EXPECT_EQ(resolved, c.resolved);
    }
    std::string resolved;
    EXPECT_EQ(ResolveSamplePath(nullptr, mExtensions, "snare.wav", 0, resolved), FilePathIndexer::IndexerNotFound);
}

TEST_F(SampleResolution, FolderFaultsAndFreeEntries)
{
    std::string resolved;
    EXPECT_EQ(ResolveSamplePath(&mTable, mExtensions, "snare.wav", 0, resolved),
              FilePathIndexer::PathNotFoundInIndexer);

    std::int32_t index = -1;
    ASSERT_TRUE(mTable.AddFolder(Under("gone"), index));
    EXPECT_EQ(ResolveSamplePath(&mTable, mExtensions, "snare.wav", 0, resolved), FilePathIndexer::PathDoesNotExist);
    ASSERT_TRUE(mTable.ReplaceFolder(index, Under("plainfile")));
    EXPECT_EQ(ResolveSamplePath(&mTable, mExtensions, "snare.wav", 0, resolved),
              FilePathIndexer::InvalidFolderPathFormat);

    // A cleared low entry does not hide the folders above it.
    ASSERT_TRUE(mTable.ReplaceFolder(index, ""));
    Add("factory");
    Add("user");
    ASSERT_TRUE(mTable.ReplaceFolder(0, ""));
    EXPECT_EQ(ResolveSamplePath(&mTable, mExtensions, "snare.wav", 0, resolved), FilePathIndexer::Success);
    EXPECT_EQ(resolved, Under("user/snare.wav"));
}

TEST_F(SampleResolution, ReconstructionFindsTheHoldingFolder)
{
    Add("factory");
    const std::int32_t user = Add("user");
    const std::string canonicalUser = WeaklyCanonicalPath(Under("user")).generic_string();
    const std::string file = WeaklyCanonicalPath(Under("user/drums/kick.WaV")).generic_string();

    std::string folder, relative;
    std::int32_t index = 0;
    ASSERT_TRUE(FindFolderForPath(mTable, file, folder, relative, index));
    EXPECT_EQ(folder, canonicalUser);
    EXPECT_EQ(relative, "drums/kick.WaV");
    EXPECT_EQ(index, user);

    // A folder whose name only begins with a registered one is not under it.
    const std::string sibling = WeaklyCanonicalPath(Under("user2/x.wav")).generic_string();
    EXPECT_FALSE(FindFolderForPath(mTable, sibling, folder, relative, index));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(relative, sibling);
    EXPECT_EQ(index, -1);

    // Clearing the entry below it leaves the folder findable.
    ASSERT_TRUE(mTable.ReplaceFolder(0, ""));
    ASSERT_TRUE(FindFolderForPath(mTable, file, folder, relative, index));
    EXPECT_EQ(index, user);
    EXPECT_EQ(relative, "drums/kick.WaV");
}

TEST(SampleReconstruction, ARootFolderHoldsEveryAbsolutePath)
{
    FilePathIndexer table;
    std::int32_t index = -1;
    ASSERT_TRUE(table.AddFolder("/", index));
    std::string folder, relative;
    std::int32_t found = -1;
    ASSERT_TRUE(FindFolderForPath(table, "/lib/x.wav", folder, relative, found));
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(relative, "lib/x.wav");
    EXPECT_EQ(found, index);
}
