// The module as the processor host sees it: loaded by path, its factory, the
// processors it makes and the engine library they share.
#include "support/ModuleHarness.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

using namespace Harness;
using namespace Zentara::Processor;
using Lines = std::vector<std::string>;

namespace {

// Processors report this many engine parameters plus 150 of their own.
constexpr int kFakeParameters = FakeEngine::kParameterCount;

}  // namespace

TEST(Orvanel2ProcessorFactoryTest, ModuleReportsItsIdentity)
{
    // Ready is asserted first, so a harness that failed to set up stops the test here.
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    IProcessorFactory& factory = module.Factory();
    EXPECT_EQ(factory.GetInterfaceVersion(), 9);
    EXPECT_STREQ(factory.mVersionText, "1.0.0");
    EXPECT_STREQ(factory.mVendorText, "Orvanel Digital");
    EXPECT_STREQ(factory.mNameText, "Orvanel II");

    // Calling the entry point again makes a separate factory with the same identity, which the
    // caller must delete.
    IProcessorFactory* second = module.Entry()();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, &factory);
    EXPECT_STREQ(second->mNameText, "Orvanel II");
    delete second;
}

TEST(Orvanel2ProcessorFactoryTest, ProcessorInformationRecords)
{
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    EXPECT_EQ(p->GetVersion(), 9);
    Info_V6* info = p->GetInfo_V6();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(static_cast<Info_V5*>(info), p->GetInfo_V5());
    EXPECT_EQ(info->mVersion, 9);
    EXPECT_EQ(info->mBlockSize, 32);
    EXPECT_FLOAT_EQ(info->mFirstRate, 44100.0f);
    EXPECT_FLOAT_EQ(info->mSecondRate, 384000.0f);
    // Older hosts read their own records in the base.
    EXPECT_EQ(p->mInfoV4.mVersion, 4);
    EXPECT_EQ(p->mInfoV4.mBlockSize, 32);
    EXPECT_EQ(p->mInfoV5.mVersion, 5);
    EXPECT_EQ(p->GetLatencySamples(), 32);
    EXPECT_EQ(p->GetBufferSize(96000.0f), 32);

    // The count is the fake engine's parameters plus 150. mParameterNumber stays 0 until Init
    // writes that count into the object and into the version-3 record.
    EXPECT_EQ(p->GetParameterCount(), kFakeParameters + 150);
    EXPECT_EQ(p->GetInfo().mParameterNumber, 0);   // until Init
    EXPECT_TRUE(p->Init(nullptr));
    EXPECT_EQ(p->GetInfo().mParameterNumber, kFakeParameters + 150);
    EXPECT_EQ(p->mInfoV3.mParameterNumber, kFakeParameters + 150);
    EXPECT_FALSE(p->IsLoading());
    EXPECT_FALSE(p->Reserved());
}

// Two processors share one load: LiveEngines drops as each one is destroyed, and the library
// unloads only with the last.
TEST(Orvanel2ProcessorFactoryTest, TwoProcessorsLoadTheLibraryOnceAndFreeItOnce)
{
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr first = module.Create();
    ProcessorPtr second = module.Create();
    EXPECT_EQ(module.Trace(), Lines{"load"});
    EXPECT_EQ(module.LiveEngines(), 2);
    first.reset();
    EXPECT_EQ(module.Trace(), Lines{"load"});
    EXPECT_EQ(module.LiveEngines(), 1);
    second.reset();
    EXPECT_EQ(module.Trace(), (Lines{"load", "unload"}));
}

TEST(Orvanel2ProcessorFactoryTest, SoundFileLibraryPathReachesTheEngine)
{
    // Skipped when the system has no libsndfile.so.1, because the expected path comes from that
    // lookup.
    const auto system = Zentara::Platform::FindSystemLibrary("libsndfile.so.1");
    if (system.empty())
        GTEST_SKIP() << "no libsndfile.so.1 on this system";
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    // The shared folders of the temporary tree hold no "libsndfile-2": the system's is taken.
    EXPECT_EQ(std::filesystem::path(module.SoundFilePath()), system);
}

// A file named libsndfile-2.so in the shared x64 folder under the temporary root is chosen over
// the system library; the choice rests only on the file being there.
TEST(Orvanel2ProcessorFactoryTest, SoundFileLibraryOfTheSharedFolderComesFirst)
{
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    const auto shared = module.Root() / "programdata" / "Zentara" / "Shared" / "x64";
    std::filesystem::create_directories(shared);
    { std::ofstream(shared / "libsndfile-2.so") << "stand-in"; }
    ProcessorPtr p = module.Create();
    EXPECT_EQ(std::filesystem::path(module.SoundFilePath()), shared / "libsndfile-2.so");
}

// Without an engine file a processor still exists, but it reports no parameters and turns input
// plus a MIDI event into silence. Every parameter and state call fails and sets its size to 0. The
// output-change list is empty yet returns true, and the empty trace shows the library was never
// loaded.
TEST(Orvanel2ProcessorFactoryTest, WithoutEngineLibraryTheProcessorIsSilentAndEmpty)
{
    ModuleHarness module(EngineKind::None);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    EXPECT_EQ(p->GetParameterCount(), 0);
    EXPECT_TRUE(p->Init(nullptr));
    EXPECT_EQ(p->GetInfo().mParameterNumber, 0);

    Block block(32, 1.0f);
    block.midi.push_back(Midi(0x90, 60, 100));
    EXPECT_TRUE(block.RunThrough(*p));
    for (std::size_t i = 0; i < block.left.size(); ++i) {
        ASSERT_EQ(block.left[i], 0.0f) << i;
        ASSERT_EQ(block.right[i], 0.0f) << i;
    }

    ParameterDescriptor d{};
    float value = 0.0f;
    std::int32_t size = 10;
    std::int64_t stateSize = 10;
    EXPECT_FALSE(p->GetParameterDescriptor(0, &d));
    EXPECT_FALSE(p->GetParameter(0, &value));
    EXPECT_FALSE(p->SetParameter(0, 1.0f));
    EXPECT_FALSE(p->GetParameterData(0, nullptr, &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(p->GetState(nullptr, &stateSize));
    EXPECT_EQ(stateSize, 0);
    EXPECT_FALSE(p->SetState("x", 1));
    OutputParameterChange* changes = nullptr;
    std::int32_t count = -1;
    EXPECT_TRUE(p->GetOutputParameterChanges(&changes, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(changes, nullptr);
    EXPECT_TRUE(module.Trace().empty());
}

TEST(Orvanel2ProcessorFactoryTest, EngineLessProcessorDoesNotPinTheLibrary)
{
    ModuleHarness module(EngineKind::None);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr without = module.Create();
    // Copying the fake engine into place between creations makes the second processor load the
    // library, which then stays until the engine-less processor is destroyed as well.
    std::filesystem::copy_file(FAKE_ENGINE_FILE, module.EngineFile());
    ProcessorPtr with = module.Create();
    EXPECT_EQ(with->GetParameterCount(), kFakeParameters + 150);
    EXPECT_EQ(module.Trace(), Lines{"load"});
    with.reset();
    EXPECT_EQ(module.Trace(), Lines{"load"});
    without.reset();
    EXPECT_EQ(module.Trace(), (Lines{"load", "unload"}));
}

// Eight threads each create, check, run and destroy 25 processors; failures are counted atomically
// and checked once all threads have joined.
TEST(Orvanel2ProcessorFactoryTest, ConcurrentCreationAndDestructionEndsUnloaded)
{
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ProcessorPtr p = module.Create();
                if (p->GetParameterCount() != kFakeParameters + 150)
                    ++failures;
                Block block(32);
                if (!block.RunThrough(*p))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    const Lines trace = module.Trace();
    ASSERT_FALSE(trace.empty());
    // Whatever the interleaving, the trace must end unloaded, with one unload for every load.
    EXPECT_EQ(trace.back(), "unload");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "load"), std::count(trace.begin(), trace.end(), "unload"));
}

TEST(Orvanel2ProcessorFactoryTest, RealEngineReportsItsCatalogueAndOurs)
{
    if (!ModuleHarness::RealEngineBuilt())
        GTEST_SKIP() << "the engine library is not built";
    ModuleHarness module(EngineKind::Real);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    // The engine has 5672 parameters, followed by 150 own ones, so index 5672 is the first own
    // parameter and 5672 + 149 the last.
    ASSERT_EQ(p->GetParameterCount(), 5672 + 150);
    ASSERT_TRUE(p->Init(nullptr));
    EXPECT_EQ(p->GetInfo().mParameterNumber, 5672 + 150);
    ParameterDescriptor d{};
    const struct {
        std::uint32_t index;
        const char* name;
    } names[] = {{734, "Panic"}, {5672, "Effect1_FXTYPE"}, {5672 + 52, "Effect2_Chorus_TypeEffet"},
                 {5672 + 149, "HostBPM"}};
    for (const auto& n : names) {
        ASSERT_TRUE(p->GetParameterDescriptor(n.index, &d));
        EXPECT_STREQ(d.mName, n.name);
    }
    // FindParameter gives -1 for a name that no parameter has.
    EXPECT_EQ(FindParameter(*p, "OrvanelPanic"), -1);
}

TEST(Orvanel2ProcessorFactoryTest, RealEngineStatePassesBetweenProcessors)
{
    if (!ModuleHarness::RealEngineBuilt())
        GTEST_SKIP() << "the engine library is not built";
    ModuleHarness module(EngineKind::Real);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    std::int64_t size = 0;
    // A null buffer asks only for the size; a run where the engine gives no state text is skipped.
    if (!p->GetState(nullptr, &size) || size <= 0)
        GTEST_SKIP() << "the engine gives no timbre text yet";
    std::string state(static_cast<std::size_t>(size), '\0');
    ASSERT_TRUE(p->GetState(state.data(), &size));
    // The string is trimmed to the size that the filling call reports.
    state.resize(static_cast<std::size_t>(size));
    ProcessorPtr second = module.Create();
    // A second processor given that state must hand back exactly the same text.
    ASSERT_TRUE(second->SetState(state.data(), static_cast<std::int32_t>(state.size())));
    std::int64_t secondSize = 0;
    ASSERT_TRUE(second->GetState(nullptr, &secondSize));
    std::string secondState(static_cast<std::size_t>(secondSize), '\0');
    ASSERT_TRUE(second->GetState(secondState.data(), &secondSize));
    secondState.resize(static_cast<std::size_t>(secondSize));
    EXPECT_EQ(secondState, state);
}
