/*
 * Exercises the Linux platform layer with GoogleTest: module path mapping, loading a module
 * through its Windows-style written path, known-folder overrides, the denormal guard, the clocks
 * and the system library search. Tests that change environment variables put the old value back
 * afterwards, with an empty old value restored as unset.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <fstream>

namespace P = Zentara::Platform;

TEST(ModulePath, MapsWrittenFormToDiskForm)
{
    struct Case { const char* written; const char* expected; };
    const Case cases[] = {
        {"x64/COrvanelWin64.dll", "x64/COrvanelWin64.so"},
        {"x64\\COrvanelWin64.DLL", "x64/COrvanelWin64.so"},
        {"orvanelProcessor.so", "orvanelProcessor.so"},
        {"plain", "plain"},
        {"a.dllx", "a.dllx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(P::MapModulePath(c.written).string(), c.expected);
    }
}

TEST(Modules, LoadsByWrittenRelativePathAndResolvesSymbols)
{
    std::string error;
    // The written path maps to x64/test_module.so under TEST_MODULE_DIR, the module whose
    // TestModuleAnswer returns 42.
    auto module = P::LoadModule(TEST_MODULE_DIR, "x64/test_module.dll", &error);
    ASSERT_NE(module, nullptr) << error;
    auto fn = reinterpret_cast<int (*)()>(P::FindSymbol(module, "TestModuleAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    // ModuleFileOf on a function's address names the module that holds it; only the file name is
    // compared.
    EXPECT_EQ(P::ModuleFileOf(reinterpret_cast<const void*>(fn)).filename(), "test_module.so");
    EXPECT_EQ(P::FindSymbol(module, "Missing"), nullptr);
    P::FreeModule(module);
}

TEST(Modules, MissingModuleReportsError)
{
    std::string error;
    EXPECT_EQ(P::LoadModule("/nonexistent/x.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(KnownFolders, FollowOverrides)
{
    struct Case { P::KnownFolder folder; const char* var; };
    const Case cases[] = {
        {P::KnownFolder::ProgramData, "ZENTARA_PROGRAMDATA"},
        {P::KnownFolder::AppData, "ZENTARA_APPDATA"},
        {P::KnownFolder::LocalAppData, "ZENTARA_APPDATA"},
        {P::KnownFolder::Documents, "ZENTARA_DOCUMENTS"},
        {P::KnownFolder::Desktop, "ZENTARA_DESKTOP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.var);
        std::string old = P::GetEnvironment(c.var);
        setenv(c.var, "/tmp/override-folder", 1);
        EXPECT_EQ(P::GetKnownFolder(c.folder), "/tmp/override-folder");
        if (old.empty()) unsetenv(c.var); else setenv(c.var, old.c_str(), 1);
    }
}

TEST(Denormals, GuardFlushesAndRestores)
{
    // FLT_MIN is the smallest normal float, so a quarter of it is denormal: it flushes to zero
    // under the guard and stays positive after the guard is gone. volatile keeps the division at
    // run time.
    volatile float tiny = FLT_MIN;
    {
        P::ScopedNoDenormals guard;
        volatile float r = tiny / 4.0f;
        EXPECT_EQ(r, 0.0f);
    }
    volatile float r = tiny / 4.0f;
    EXPECT_GT(r, 0.0f);
}

TEST(Time, CountersAdvance)
{
    auto a = P::HighResolutionCounter();
    P::SleepMs(2);
    // A 2 ms sleep must advance the counter by at least one millisecond's worth of ticks
    // (frequency / 1000).
    EXPECT_GE(P::HighResolutionCounter() - a, P::HighResolutionFrequency() / 1000);
    EXPECT_GT(P::WallClock100ns(), 16'000'000'000'000'000LL);  // after 2020
}

TEST(Modules, FindSystemLibraryFollowsLibraryPathThenSystemFolders)
{
    // The C library is in every system's library folders.
    EXPECT_EQ(P::FindSystemLibrary("libc.so.6").filename(), "libc.so.6");
    EXPECT_TRUE(P::FindSystemLibrary("no-such-library.so.9").empty());
    EXPECT_TRUE(P::FindSystemLibrary("").empty());
    EXPECT_TRUE(P::FindSystemLibrary("x64/libc.so.6").empty());   // names only, never paths

    const auto folder = std::filesystem::temp_directory_path() / "orvanel-findlib-test";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "libprivate.so.1") << "x"; }
    const std::string saved = P::GetEnvironment("LD_LIBRARY_PATH");
    // The nonexistent first entry must be passed over and the second folder searched.
    setenv("LD_LIBRARY_PATH", ("/nonexistent:" + folder.string()).c_str(), 1);
    EXPECT_EQ(P::FindSystemLibrary("libprivate.so.1"), folder / "libprivate.so.1");
    if (saved.empty())
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    std::filesystem::remove_all(folder);
}
