// The engine library as its caller sees it: loaded by path, entry points
// resolved by their plain names.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "COrvanel.h"
#include "platform/Platform.h"

namespace {

namespace P = Zentara::Platform;

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Loads the built library from the stage directory fixed at compile time. LoadModule's
        // error text is printed if loading fails.
        module_ = P::LoadModule(std::filesystem::path(ORVANEL_STAGE_DIR) / "x64/COrvanelWin64.so", &error);
        ASSERT_NE(module_, nullptr) << error;
        // Each entry point is resolved by its plain name and cast to its function type. SetUp
        // fails unless all four resolve.
        buildId_ = reinterpret_cast<COrvanelBuildIdFunction>(P::FindSymbol(module_, "COrvanelBuildId"));
        factory_ = reinterpret_cast<COrvanelFactoryFunction>(P::FindSymbol(module_, "COrvanelFactory"));
        delete_ = reinterpret_cast<COrvanelDeleteFunction>(P::FindSymbol(module_, "COrvanelDelete"));
        setPath_ = reinterpret_cast<COrvanelSetLibSndFilePathFunction>(P::FindSymbol(module_, "COrvanelSetLibSndFilePath"));
        ASSERT_TRUE(buildId_ && factory_ && delete_ && setPath_);
    }
    void TearDown() override
    {
        // SetUp can stop at a failed assertion before a module is loaded, so the handle is
        // checked.
        if (module_ != nullptr)
            P::FreeModule(module_);
    }

    P::ModuleHandle module_ = nullptr;
    COrvanelBuildIdFunction buildId_ = nullptr;
    COrvanelFactoryFunction factory_ = nullptr;
    COrvanelDeleteFunction delete_ = nullptr;
    COrvanelSetLibSndFilePathFunction setPath_ = nullptr;
};

TEST_F(ExportsTest, EveryEntryPointIsExportedUnderBothNames)
{
    // Each of the six entry points must resolve both by its plain name and by its mangled C++
    // name.
    for (const char* name : {"COrvanelBuildId", "COrvanelFactory", "COrvanelDelete", "COrvanelSetLibSndFilePath",
                             "COrvanelInitialize", "COrvanelFinalize", "_ZN8COrvanel15COrvanelFactoryEi",
                             "_ZN8COrvanel14COrvanelDeleteEPS_", "_ZN8COrvanel15COrvanelBuildIdEv",
                             "_ZN8COrvanel25COrvanelSetLibSndFilePathEPKDs", "_ZN8COrvanel18COrvanelInitializeEv",
                             "_ZN8COrvanel16COrvanelFinalizeEv"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(P::FindSymbol(module_, name), nullptr);
    }
}

TEST_F(ExportsTest, BuildTextNamesInterfaceFiftyAndCompilerDateAndTime)
{
    const std::string text = buildId_();
    // After "Build 50" the text must hold a month abbreviation, a space-padded day, a four-digit
    // year and hh:mm:ss, the layout of the compiler's date and time strings.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(Build 50 [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9])")))
        << text;
}

TEST_F(ExportsTest, FactoryAcceptsOnlyInterfaceFifty)
{
    // The versions on either side of the accepted one are refused with null.
    EXPECT_EQ(factory_(49), nullptr);
    EXPECT_EQ(factory_(51), nullptr);
    COrvanel* engine = factory_(kEngineInterfaceVersion);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetParameterCount(), 5672);
    EXPECT_EQ(engine->GetParameterIndex("OrvanelPanic"), 734);
    delete_(engine);
    // Deleting null must be accepted without effect.
    delete_(nullptr);
}

TEST_F(ExportsTest, PublicFieldsFollowTheTablePointer)
{
    COrvanel* engine = factory_(kEngineInterfaceVersion);
    ASSERT_NE(engine, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(engine);
    // The change flags start right after the table pointer, and secondsPerBeat lies 16 bytes
    // further on. Callers read these fields at fixed offsets.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&engine->valueChangeFlags[0]), bytes + sizeof(void*));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&engine->secondsPerBeat), bytes + sizeof(void*) + 16);
    // The default tempo values agree with each other: 120 beats per minute is 2 beats per second
    // and 0.5 seconds per beat.
    EXPECT_EQ(engine->beatsPerMinute.load(), 120.0f);
    EXPECT_EQ(engine->beatsPerSecond.load(), 2.0f);
    EXPECT_EQ(engine->secondsPerBeat.load(), 0.5f);
    EXPECT_EQ(engine->valueChangeFlags[0].load() | engine->valueChangeFlags[1].load() |
                  engine->dataChangeFlags[0].load() | engine->dataChangeFlags[1].load(),
              0);
    EXPECT_EQ(engine->midiOutCount.load(), 0);
    delete_(engine);
}

TEST_F(ExportsTest, InitializeAndFinalizeDoNothingInAnyOrder)
{
    auto init = reinterpret_cast<COrvanelInitializeFunction>(P::FindSymbol(module_, "COrvanelInitialize"));
    auto fini = reinterpret_cast<COrvanelFinalizeFunction>(P::FindSymbol(module_, "COrvanelFinalize"));
    // Finalize before Initialize, and Initialize twice, must still leave engine creation working.
    fini();
    init();
    init();
    fini();
    COrvanel* engine = factory_(kEngineInterfaceVersion);
    ASSERT_NE(engine, nullptr);
    delete_(engine);
}

}  // namespace
