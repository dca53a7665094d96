// The timbre library jobs, driven through the Library buttons of a real
// engine with the program-data folder pointed at a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "api/COrvanelWorker.h"
#include "model/Timbre.h"
#include "support/RenderTestEngine.h"
#include "timbre/LibraryJobs.h"

namespace Orvanel {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    // Reads in binary, so the text compares byte for byte with the state text from GetState.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LibraryJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // entries. Any leftover folder is removed first.
        folder_ = fs::temp_directory_path() /
                  ("orvanel-library-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::setenv("ZENTARA_PROGRAMDATA", folder_.c_str(), 1);
        engine_ = std::make_unique<RenderTestEngine>();
        ASSERT_TRUE(engine_->Valid());
    }
    void TearDown() override
    {
        // The engine is destroyed before the variable is unset and the folder deleted.
        engine_.reset();
        ::unsetenv("ZENTARA_PROGRAMDATA");
        fs::remove_all(folder_);
    }

    fs::path EntryPath(int bank, int entry) const
    {
        // This layout is where the tests expect the engine to store bank <bank>, entry <entry>.
        // The checks read the files from here directly.
        return folder_ / "Orvanel" / "Timbres" / "Universe1" / "Domain1" / "Library1" /
               ("Bank" + std::to_string(bank)) / ("Entry" + std::to_string(entry) + ".txt");
    }

    // The first dereference goes through the unique_ptr, the second through RenderTestEngine, and
    // yields the worker.
    COrvanelWorker& E() { return **engine_; }
    // Library buttons act on every change of their state: a press flips it.
    void Press(const char* name)
    {
        const std::int32_t index = E().GetParameterIndex(name);
        // indexInGroup is the button's slot in libraryButtonLast, which records the state the
        // engine last saw.
        const int k = E().GetParameterDescriptor(index)->indexInGroup;
        // Writing the opposite of the recorded state guarantees a change, so the press is acted
        // on.
        engine_->Set(name, E().params.libraryButtonLast[k] != 0 ? 0.0f : 1.0f);
    }
    void SetOn(const char* name)
    {
        // Writing 0 and then 1 leaves the button on and makes it register a change even if it was
        // on already.
        engine_->Set(name, 0.0f);
        engine_->Set(name, 1.0f);
    }
    float Value(const char* name) { return E().GetParameterValue(E().GetParameterIndex(name)); }

    std::string StateText()
    {
        // 1 MiB buffer. GetState reduces size to the bytes it wrote, and the resize trims the
        // rest.
        std::int32_t size = 1 << 20;
        std::string text(static_cast<std::size_t>(size), '\0');
        EXPECT_TRUE(E().GetState(0, text.data(), &size));
        text.resize(static_cast<std::size_t>(size));
        return text;
    }

    // Polls the change lists as the caller would until the job indicator runs;
    // returns its blink count (0 when nothing came within five seconds).
    std::int32_t AwaitIndicator()
    {
        LibraryPanelState& lib = E().params.commands.library;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            const std::int32_t* indices = nullptr;
            const float* values = nullptr;
            const void* const* data = nullptr;
            const std::int32_t* sizes = nullptr;
            // Both change lists are drained the way a host would drain them before the indicator
            // is checked.
            while (E().GetChangedValues(&indices, &values) > 0) {}
            while (E().GetChangedData(&indices, &data, &sizes) > 0) {}
            if (lib.indicatorActive != 0) return lib.blinkCount;
            // Polls every 2 ms until the five-second deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    }

    void Save(int entryButton)
    {
        // Clearing the indicator first means AwaitIndicator reports this job, not an earlier one.
        E().params.commands.library.indicatorActive = 0;
        // With Write_Select on, an entry press saves the current state into that entry.
        SetOn("Write_Select");
        Press(("Entry_" + std::to_string(entryButton) + "_Select").c_str());
    }
    void Load(int entryButton)
    {
        // With Write_Select off, an entry press loads the entry instead.
        engine_->Set("Write_Select", 0.0f);
        // Drains value changes queued by the Write_Select write before the load starts.
        while (AwaitIndicatorQuiet()) {}
        E().params.commands.library.indicatorActive = 0;
        Press(("Entry_" + std::to_string(entryButton) + "_Select").c_str());
    }
    bool AwaitIndicatorQuiet()
    {
        const std::int32_t* indices = nullptr;
        const float* values = nullptr;
        // True while the changed-values list still returned entries.
        return E().GetChangedValues(&indices, &values) > 0;
    }

    fs::path folder_;
    std::unique_ptr<RenderTestEngine> engine_;
};

TEST_F(LibraryJobsTest, SaveWritesTheStateTextAndLoadRestoresIt)
{
    engine_->Set("TimbreVolume", 0.25f);
    const std::string saved = StateText();
    Save(1);
    EXPECT_EQ(AwaitIndicator(), kLibraryBlinkSuccess);
    ASSERT_TRUE(fs::is_regular_file(EntryPath(1, 1)));
    EXPECT_EQ(ReadWhole(EntryPath(1, 1)), saved);
    // The save goes through a ".tmp" file, and that file must be gone once the save succeeds.
    EXPECT_FALSE(fs::exists(EntryPath(1, 1).string() + ".tmp"));

    engine_->Set("TimbreVolume", 0.75f);
    // The volume was changed after the save, so reading 0.25 back proves the load applied the
    // file.
    Load(1);
    EXPECT_EQ(AwaitIndicator(), kLibraryBlinkSuccess);
    EXPECT_FLOAT_EQ(Value("TimbreVolume"), 0.25f);
}

TEST_F(LibraryJobsTest, ALaterSaveReplacesTheEntry)
{
    engine_->Set("TimbreVolume", 0.25f);
    Save(1);
    ASSERT_EQ(AwaitIndicator(), kLibraryBlinkSuccess);
    engine_->Set("TimbreVolume", 0.5f);
    const std::string second = StateText();
    Save(1);
    ASSERT_EQ(AwaitIndicator(), kLibraryBlinkSuccess);
    // The file now holds the second state, not the first.
    EXPECT_EQ(ReadWhole(EntryPath(1, 1)), second);
}

TEST_F(LibraryJobsTest, LoadingAMissingEntryBlinksFailureAndChangesNothing)
{
    engine_->Set("TimbreVolume", 0.75f);
    const std::string before = StateText();
    Load(3);
    EXPECT_EQ(AwaitIndicator(), kLibraryBlinkFailure);
    // The state text is unchanged, and the missing entry is not created.
    EXPECT_EQ(StateText(), before);
    EXPECT_FALSE(fs::exists(EntryPath(1, 3)));
}

// Each case makes the save fail at another step; the old entry must survive.
TEST_F(LibraryJobsTest, AFailingSaveBlinksFailureAndKeepsTheOlderEntry)
{
    engine_->Set("TimbreVolume", 0.25f);
    Save(1);
    ASSERT_EQ(AwaitIndicator(), kLibraryBlinkSuccess);
    const std::string older = ReadWhole(EntryPath(1, 1));
    engine_->Set("TimbreVolume", 0.5f);

    struct Case {
        const char* name;
        void (*obstruct)(const fs::path& entry);
        void (*clear)(const fs::path& entry);
    };
    const Case cases[] = {
        // The temporary file cannot be made: a folder holds its name.
        {"temporary name taken", [](const fs::path& p) { fs::create_directory(p.string() + ".tmp"); },
         [](const fs::path& p) { fs::remove_all(p.string() + ".tmp"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its obstruction before saving and removes it afterwards, so later cases
        // and steps start unobstructed.
        c.obstruct(EntryPath(1, 1));
        Save(1);
        EXPECT_EQ(AwaitIndicator(), kLibraryBlinkFailure);
        EXPECT_EQ(ReadWhole(EntryPath(1, 1)), older);
        c.clear(EntryPath(1, 1));
    }

    // The entry's folder replaced by a plain file: nothing can be written there.
    SetOn("Bank_Select");
    // With Bank_Select on, this press picks bank 2 rather than an entry, so the next save targets
    // bank 2.
    Press("Entry_2_Select");
    const fs::path bank2 = EntryPath(2, 1).parent_path();
    { std::ofstream plain(bank2); plain << "not a folder"; }
    Save(1);
    EXPECT_EQ(AwaitIndicator(), kLibraryBlinkFailure);
    // The blocking file is left as it was, and bank 1's entry is untouched.
    EXPECT_EQ(ReadWhole(bank2), "not a folder");
    EXPECT_EQ(ReadWhole(EntryPath(1, 1)), older);
}

TEST_F(LibraryJobsTest, AnEntryThatIsAFolderFailsTheRenameAndLeavesNoTemporaryFile)
{
    // A folder at the entry's own path makes the final rename onto it fail.
    fs::create_directories(EntryPath(1, 4));
    Save(4);
    EXPECT_EQ(AwaitIndicator(), kLibraryBlinkFailure);
    EXPECT_TRUE(fs::is_directory(EntryPath(1, 4)));
    // The failed rename must not leave the temporary file behind.
    EXPECT_FALSE(fs::exists(EntryPath(1, 4).string() + ".tmp"));
}

}  // namespace
}  // namespace Orvanel
