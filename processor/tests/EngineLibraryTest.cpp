// Loading, counting and freeing of the engine library shared by a module's processors.
#include "EngineLibrary.h"
#include "basictools/CLog.h"
#include "fakeengine/FakeEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Zentara::Orvanel::EngineLibrary;

namespace {

// Each test gets its own temporary folder, and the fake engine's trace variable points at
// trace.txt inside it, so Trace() reads back, in order, the load and unload lines written there.
class EngineLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random suffix keeps repeated or parallel runs from sharing a folder and reading each
        // other's trace.
        mFolder = fs::temp_directory_path() / ("orvanel-enginelib-" + std::to_string(random()));
        fs::create_directories(mFolder);
        // The variable is set before any Acquire, with overwrite on, so the very first load
        // already writes into this test's file.
        setenv(FakeEngine::kTraceVariable, (mFolder / "trace.txt").c_str(), 1);
    }
    void TearDown() override
    {
        // The variable is unset before the folder is removed, so nothing later writes a trace into
        // a path that no longer exists.
        unsetenv(FakeEngine::kTraceVariable);
        fs::remove_all(mFolder);
    }

    // Returns an empty list when nothing was ever loaded: the file then does not exist, so the
    // stream yields no lines.
    std::vector<std::string> Trace() const
    {
        std::vector<std::string> lines;
        std::ifstream in(mFolder / "trace.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The first callable gives the engine file and the second a sound-file library path that does
    // not exist; the first test shows that an engine is still handed out with it.
    static EngineLibrary::Locations FakeLocations()
    {
        return {[] { return fs::path(FAKE_ENGINE_FILE); }, [] { return fs::path("/nowhere/libsndfile.so.1"); }};
    }

    fs::path mFolder;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(EngineLibraryTest, LoadedWithTheFirstAndFreedWithTheLast)
{
    EngineLibrary library(FakeLocations());
    COrvanel* first = library.Acquire();
    COrvanel* second = library.Acquire();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // A single "load" proves that the second Acquire reused the library that was already open.
    EXPECT_EQ(Trace(), Lines{"load"});
    EXPECT_EQ(library.LiveCount(), 2);

    library.Release(first);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(Trace(), Lines{"load"});
    library.Release(second);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(Trace(), (Lines{"load", "unload"}));

    // A later processor loads it again.
    library.Release(library.Acquire());
    EXPECT_EQ(Trace(), (Lines{"load", "unload", "load", "unload"}));
}

// An acquisition that finds no library returns null but still counts as live, so a library loaded
// by a later acquisition stays until that null one is released too.
TEST_F(EngineLibraryTest, ProcessorsWithoutEngineCountToo)
{
    bool present = false;
    // The lambda captures present by reference, so changing it makes later lookups find the file.
    EngineLibrary library({[&] { return present ? fs::path(FAKE_ENGINE_FILE) : fs::path(); }, {}});
    COrvanel* none = library.Acquire();   // library not there yet
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(library.LiveCount(), 1);
    EXPECT_FALSE(library.IsLoaded());

    present = true;
    COrvanel* engine = library.Acquire();
    ASSERT_NE(engine, nullptr);
    library.Release(engine);
    EXPECT_TRUE(library.IsLoaded());   // the engine-less processor is still live
    library.Release(none);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.LiveCount(), 0);
    EXPECT_EQ(Trace(), (Lines{"load", "unload"}));
}

// The second locator throws after the engine file has been loaded; Acquire unloads it again and
// leaves the count at zero before the exception reaches the caller.
TEST_F(EngineLibraryTest, FailureAfterLoadingLeavesNothingLoadedOrCounted)
{
    EngineLibrary library({[] { return fs::path(FAKE_ENGINE_FILE); },
                           []() -> fs::path { throw std::runtime_error("ERROR : unable to find libsndfile-2 folder"); }});
    EXPECT_THROW(library.Acquire(), std::runtime_error);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.LiveCount(), 0);
    EXPECT_EQ(Trace(), (Lines{"load", "unload"}));
}

TEST_F(EngineLibraryTest, MissingLibraryIsLogged)
{
    // The module's logger is off unless the process turns it on; turn it on here.
    struct Lines : Zentara::CLog::Output {
        void Receive(const std::string& line) override { text += line; }
        std::string text;
    } lines;
    { std::ofstream(mFolder / "log.conf") << "LogInRelease 1\nLogOutputColors 0\n"; }
    Zentara::CLog* log = Zentara::CLog::GetInstance();
    // Console output goes to /dev/null to keep the run quiet, while SetOutput captures the
    // message.
    std::FILE* sink = std::fopen("/dev/null", "w");
    log->SetConsoleStream(sink);
    log->Init((mFolder / "log.conf").string(), "", true);
    log->SetOutput(&lines);

    EngineLibrary library({[] { return fs::path(); }, {}});
    EXPECT_EQ(library.Acquire(), nullptr);
    library.Release(nullptr);

    // The receiver is detached before it goes out of scope, and stderr is restored before the sink
    // is closed, so no write reaches a closed file.
    log->SetOutput(nullptr);
    Zentara::CLog::Destroy();
    log->SetConsoleStream(stderr);
    std::fclose(sink);
    EXPECT_NE(lines.text.find("engine library not found: x64/COrvanelWin64.dll"), std::string::npos) << lines.text;
}

// A file that exists but cannot be loaded as a library gives a null engine and leaves nothing
// loaded, and its release brings the count back to zero.
TEST_F(EngineLibraryTest, UnloadableFileGivesNoEngine)
{
    { std::ofstream(mFolder / "broken.so") << "not a library"; }
    EngineLibrary library({[this] { return mFolder / "broken.so"; }, {}});
    EXPECT_EQ(library.Acquire(), nullptr);
    EXPECT_FALSE(library.IsLoaded());
    library.Release(nullptr);
    EXPECT_EQ(library.LiveCount(), 0);
}
