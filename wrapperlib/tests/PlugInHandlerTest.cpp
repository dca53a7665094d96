// The processor handler: module loading, initialisation, set-up, value scaling and
// running blocks by interface version.

#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInHandler.h"

#include "LogCapture.h"
#include "support/HandlerFixture.h"
#include "support/HostBlock.h"

#include "basictools/CException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <xmmintrin.h>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
using ::testing::HasSubstr;

namespace {

// Every category the handler writes, down to debug.
void Verbose()
{
    // Raises each listed category to debug so debug-level lines, such as the module name and async
    // load duration, reach the capture.
    for (const char* category : {"process", "timing", "external", "init", "internal", "parameters", "midi"})
        CLog::GetInstance()->SetCategoryLevel(category, kLogDebug);
}

// Answers whether any captured line contains the text; a partial match is enough.
bool AnyLine(LogCapture& log, const std::string& text)
{
    // Flushes the audio-thread log first, since lines written during Process reach the capture
    // only after a flush.
    AudioThreadLog::Get().Flush();
    for (const auto& line : log.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives the "Choice" descriptor `count` item texts. An empty processorValues vector makes the list
// automatic; otherwise item i maps to processorValues[i]. The list is referenced by pointer, so
// the caller's ItemList must outlive the descriptor.
ParamDescriptor WithItems(ItemList& list, std::size_t count, std::vector<std::int32_t> processorValues = {})
{
    list.mTexts.assign(count, "item");
    list.mProcessorValues = std::move(processorValues);
    list.mAutomatic = list.mProcessorValues.empty();
    ParamDescriptor d;
    d.mName = "Choice";
    d.mHasItemList = true;
    d.mItemList = &list;
    return d;
}

} // namespace

// Parameter "Gain" appears again at index 2, so initialisation throws the duplicate-name message
// and the handler stays uninitialised. The name lookup already answers id 2, because both maps
// were written before the throw.
TEST(PlugInHandler, DuplicateParameterNameFailsInitialisation)
{
    LogCapture log;
    FakeConfig config;
    // The second field of each entry is the parameter id, as the expected line "idx: 2, paramId:2"
    // shows.
    config.parameters = {{"Gain", 0}, {"Mode", 1}, {"Gain", 2}};
    // Passing false leaves initialisation to the test, so the throw can be caught here instead of
    // inside the helper.
    FakeHandler h(config, false);
    try {
        h.handler->Initialize(false);
        // Reached only if Initialize returns normally, which this configuration must not allow.
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_THAT(e.what(), HasSubstr("[PluginHandler] Duplicate param name found in processor during initialisation"));
    }
    EXPECT_FALSE(h.handler->IsInitialised());
    EXPECT_TRUE(AnyLine(log, "Duplicate param name: Gain, idx: 2, paramId:2"));
    // Both maps were filled before the throw; the later entry won the name.
    EXPECT_EQ(h.handler->FindParameterId("Gain"), 2u);
}

// Two parameters share id 0. The duplicate id is only logged and initialisation succeeds. The
// descriptor map keeps a single entry, the later "Mode", whose third field of 4 becomes its step
// count.
TEST(PlugInHandler, DuplicateParameterIdOnlyLogsAndTheLaterWins)
{
    LogCapture log;
    FakeConfig config;
    config.parameters = {{"Gain", 0}, {"Mode", 0, 4}};
    FakeHandler h(config);
    ASSERT_TRUE(h.initialised);
    EXPECT_TRUE(AnyLine(log, "Duplicate param id: 0 for param: Mode, idx: 1"));
    const auto& map = h.handler->GetProcessorParameterDescriptors(0);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_STREQ(map.at(0).mName, "Mode");
    EXPECT_EQ(h.handler->GetParameterSteps(0), 4);
}

// The processor's own block size must stay below 4096 for set-up to go ahead. 4095 and 32 are
// accepted; 4096 is refused with the buffer-size message and set-up is never done.
TEST(PlugInHandler, ProcessorBlockSizeMustStayBelow4096)
{
    struct Case {
        std::int32_t blockSize;
        bool accepted;
    };
    for (const Case c : {Case{4095, true}, Case{4096, false}, Case{32, true}}) {
        SCOPED_TRACE(c.blockSize);
        LogCapture log;
        FakeConfig config;
        config.blockSize = c.blockSize;
        FakeHandler h(config);
        ASSERT_TRUE(h.initialised);
        EXPECT_EQ(h.setUpDone, c.accepted);
        // The log text is fixed at 4096, so accepted cases expect it absent and the refused case
        // expects it present.
        EXPECT_EQ(AnyLine(log, "New buffer size (4096) is bigger than max allowed (4096)"), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(h.handler->GetInfo().mBlockSize, c.blockSize);
            // Once set-up is done, the processor has received 48000 as its sample rate.
            EXPECT_EQ(h.processor->mSampleRate, 48000.0f);
        }
    }
}

// Version 10 is refused: the processor is terminated once and the info keeps 0. Versions 9 and 4
// are accepted and recorded as they are. With versionOneOnly, version 9 is still accepted but the
// info reads 0, the same as for a processor that reports version 1.
TEST(PlugInHandler, InterfaceVersionIsCheckedAtInitialisation)
{
    struct Case {
        std::int32_t version;
        bool versionOneOnly;
        bool accepted;
        std::int32_t followed;   // the version in the handler's info
    };
    for (const Case c : {Case{10, false, false, 0}, Case{9, false, true, 9}, Case{4, false, true, 4},
                         Case{9, true, true, 0}, Case{1, false, true, 0}}) {
        SCOPED_TRACE(c.version);
        LogCapture log;
        FakeConfig config;
        config.version = c.version;
        FakeHandler h(config, false);
        // Initialize answers false for an unsupported version rather than throwing, unlike the
        // duplicate-name case.
        EXPECT_EQ(h.handler->Initialize(c.versionOneOnly), c.accepted);
        EXPECT_EQ(h.handler->GetInfo().mInterfaceVersion, c.followed);
        if (!c.accepted) {
            EXPECT_TRUE(AnyLine(log, "Processor interface version 10 is not supported"));
            EXPECT_EQ(h.processor->mTerminated, 1);
        }
    }
}

// Under version 1 the processor gets one call for the whole 100-sample block. No pieces are made
// and no parameter set calls happen even with a value change queued. The last output sample holds
// 99, so the output is not shifted.
TEST(PlugInHandler, VersionOneRunsTheWholeBlockInOneCall)
{
    FakeConfig config;
    config.version = 1;
    FakeHandler h(config);
    ASSERT_TRUE(h.setUpDone);
    HostBlock host(0, 2);
    host.Begin(100);
    host.Data().mValueChanges[0] = ParameterPacket{0, 0, 0.5f};
    host.Data().mNumValueChanges = 1;
    EXPECT_TRUE(h.handler->Process(host.Data()));
    EXPECT_EQ(h.processor->mVersionOneCalls, 1);
    EXPECT_TRUE(h.processor->mPieces.empty());
    EXPECT_EQ(h.processor->mSetCount, 0);   // no parameter brackets for version 1
    EXPECT_EQ(host.out[0][99], 99.0f);      // rendered without delay
}

TEST(PlugInHandler, ScalesItemListsToProcessorValues)
{
    struct Case {
        std::size_t items;
        std::vector<std::int32_t> processorValues;   // empty: automatic
        float normalized;
        std::int32_t steps;
        bool ok;
        float expected;
    };
    // A value is refused when it is negative, when it is not below the step count, or when the
    // selected item has no entry in a too-short value list.
    const Case cases[] = {
        {5, {}, 1.0f, 5, true, 1.0f},      // item 4 of 5 processor values
        {5, {}, 0.99f, 5, true, 1.0f},     // still item 4
        {5, {}, 0.2f, 5, true, 0.25f},     // item 1
        {5, {}, 0.2f, 0, true, 0.25f},     // steps from the list
        {3, {0, 4, 2}, 0.5f, 5, true, 1.0f},   // item 1 -> processor value 4 of 5
        {3, {0, 5, 2}, 0.5f, 5, false, 0.5f},  // value 5 is not below 5 steps
        {3, {0, -1, 2}, 0.5f, 5, false, 0.5f}, // negative values never map
        {3, {0}, 0.9f, 5, false, 0.9f},        // item 2 has no processor value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, x=" << c.normalized);
        ItemList list;
        const ParamDescriptor d = WithItems(list, c.items, c.processorValues);
        float out = -1.0f;
        // On failure the call returns false but still writes the input to out unchanged, which is
        // why 0.5 and 0.9 appear instead of the -1 start value.
        EXPECT_EQ(PlugInHandler::ScaleParamValueToIProcessor(d, c.normalized, c.steps, &out), c.ok);
        EXPECT_FLOAT_EQ(out, c.expected);
    }
    // A descriptor without an item list passes the value through unscaled.
    ParamDescriptor plain;
    float out = 0.0f;
    EXPECT_TRUE(PlugInHandler::ScaleParamValueToIProcessor(plain, 0.3f, 5, &out));
    EXPECT_FLOAT_EQ(out, 0.3f);

    // Back from processor values to the parameter's 0..1.
    ItemList list;
    const ParamDescriptor d = WithItems(list, 5);
    // The reverse direction maps a processor value back to an item's position in 0..1. A value
    // that matches no item's processor value answers 0.0, as in the sparse case below.
    EXPECT_DOUBLE_EQ(PlugInHandler::ScaleIProcessorValueToParam(d, 0.25f, 5), 0.25);
    EXPECT_DOUBLE_EQ(PlugInHandler::ScaleIProcessorValueToParam(d, 1.0f, 5), 1.0);
    ItemList sparse;
    const ParamDescriptor s = WithItems(sparse, 2, {0, 3});
    EXPECT_DOUBLE_EQ(PlugInHandler::ScaleIProcessorValueToParam(s, 0.5f, 4), 0.0);   // 2 is no item's value
    EXPECT_DOUBLE_EQ(PlugInHandler::ScaleIProcessorValueToParam(s, 0.8f, 4), 1.0);
}

// With "Mode" at 4 steps, x=0.5 selects item 1. That item's value 9 does not fit, so nothing is
// built and "couldnot map" is logged. x=0.9 selects item 2, value 2, which gives 2/(4-1), about
// 0.667, for id 1.
TEST(PlugInHandler, PacketsThatCannotBeScaledAreNotSent)
{
    LogCapture log;
    FakeHandler h;
    ItemList list;
    ParamDescriptor d = WithItems(list, 3, {0, 9, 2});
    d.mProcessorParamIndex = 1;   // "Mode", 4 steps
    ParameterPacket packet{};
    EXPECT_FALSE(h.handler->CreateParameterPacket(d, 0.5, &packet));
    EXPECT_TRUE(AnyLine(log, "couldnot map"));

    EXPECT_TRUE(h.handler->CreateParameterPacket(d, 0.9, &packet));
    EXPECT_EQ(packet.mId, 1u);
    EXPECT_FLOAT_EQ(packet.mValue, 2.0f / 3.0f);

    // An index missing from the processor's three-entry map is refused. The log line names the
    // descriptor, the map size and the handler name.
    d.mProcessorParamIndex = 42;
    EXPECT_FALSE(h.handler->CreateParameterPacket(d, 0.9, &packet));
    EXPECT_TRUE(AnyLine(log, "processor param id 42 (Choice) not found on audio engine (map size is 3) 'Fake'"));
}

// The processor emits 1100 MIDI packets in one block, but the host data holds only 1024. The first
// 1024 arrive in order: packet 1023's second byte is 1023 & 0x7F = 127. The other 76 are reported
// as lost in a single line.
TEST(PlugInHandler, MidiOutputBeyond1024PacketsIsDroppedAndCounted)
{
    LogCapture log;
    FakeConfig config;
    config.midiOutCount = 1100;
    FakeHandler h(config);
    HostBlock host(0, 2);
    host.Begin(64);
    ASSERT_TRUE(h.handler->Process(host.Data()));
    EXPECT_EQ(host.Data().mNumMidiOut, 1024u);
    EXPECT_EQ(host.Data().mMidiOut[1023].mBytes[1], 1023 & 0x7F);
    EXPECT_TRUE(AnyLine(log, "Failed to push Midi Output from engine, queue is full. 76 packets lost."));
}

TEST(PlugInHandler, FloatingPointModeIsTheCallersAfterABlock)
{
    const unsigned original = _mm_getcsr();
    // The two modes are the original with the same two control bits cleared and with them set, so
    // both settings are exercised.
    for (const unsigned mode : {original & ~0x8040u, original | 0x8040u}) {
        SCOPED_TRACE(mode);
        FakeHandler h;
        HostBlock host(0, 2);
        host.Begin(96);
        _mm_setcsr(mode);
        EXPECT_TRUE(h.handler->Process(host.Data()));
        // The control bits (rounding, masks, FTZ, DAZ); bits 0-5 are sticky exception flags.
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mode & ~0x3Fu);
    }
    // Restores the thread's starting MXCSR so later tests run in the mode they began with.
    _mm_setcsr(original);
}

// Once a fixed host block size is set, a block of another size is refused and its output cleared.
// The 48-sample block is begun filled with 3.0, so the zeros show the handler cleared it.
TEST(PlugInHandler, RefusedBlocksAreSilenced)
{
    LogCapture log;
    FakeHandler h;
    ASSERT_TRUE(h.handler->SetFixedHostBlockSize(64u));
    EXPECT_FALSE(h.handler->SetFixedHostBlockSize(4096u));
    // Sets 64 again after the refused 4096, so the mismatch below is checked against 64 whatever
    // the refused call left behind.
    ASSERT_TRUE(h.handler->SetFixedHostBlockSize(64u));
    HostBlock host(0, 2);
    host.Begin(48, 3.0f);
    EXPECT_FALSE(h.handler->Process(host.Data()));
    EXPECT_TRUE(AnyLine(log, "Standalone error: called setUpProcessing with a buffer size of 64, but called "
                             "process with a buffer size of 48."));
    for (std::uint32_t i = 0; i < 48; ++i)
        ASSERT_EQ(host.out[1][i], 0.0f) << i;

    // A handler that was never initialised refuses every block the same way.
    FakeHandler fresh({}, false);
    host.Begin(48, 3.0f);
    EXPECT_FALSE(fresh.handler->Process(host.Data()));
    EXPECT_EQ(host.out[0][47], 0.0f);
}

// The value change carrying kNoParameterId is dropped with a log line, and only the change for id
// 1 reaches the processor, inside its single piece.
TEST(PlugInHandler, PieceBracketsSkipInvalidIds)
{
    LogCapture log;
    FakeHandler h;
    HostBlock host(0, 2);
    host.Begin(32);
    ZentaraProcessData& d = host.Data();
    d.mValueChanges[0] = ParameterPacket{kNoParameterId, 0, 1.0f};
    d.mValueChanges[1] = ParameterPacket{1, 0, 0.75f};
    d.mNumValueChanges = 2;
    ASSERT_TRUE(h.handler->Process(d));
    ASSERT_EQ(h.processor->mPieces.size(), 1u);
    ASSERT_EQ(h.processor->mPieces[0].values.size(), 1u);
    EXPECT_EQ(h.processor->mPieces[0].values[0].mId, 1u);
    EXPECT_TRUE(AnyLine(log, "Trying to send param id -1 to engine"));
}

// The default handler reports the processor's loading flag: false, then true while loading, then
// false again. The end of the load logs its duration at debug level, which is why Verbose is
// called first. A handler at version 6 answers false even while its processor is loading.
TEST(PlugInHandler, AsyncLoadingIsFollowedFromVersion7)
{
    LogCapture log;
    Verbose();
    FakeHandler h;
    EXPECT_FALSE(h.handler->CheckAsyncLoading());
    h.processor->mLoading = true;
    EXPECT_TRUE(h.handler->CheckAsyncLoading());
    h.processor->mLoading = false;
    EXPECT_FALSE(h.handler->CheckAsyncLoading());
    EXPECT_TRUE(AnyLine(log, "Fake: async load duration: "));

    FakeConfig old;
    old.version = 6;
    FakeHandler six(old);
    six.processor->mLoading = true;
    EXPECT_FALSE(six.handler->CheckAsyncLoading());
}

// Terminate succeeds once and clears initialisation. A second Terminate fails with the
// initialize-first message, and SetupProcessing fails afterwards too.
TEST(PlugInHandler, TerminateNeedsInitialisation)
{
    LogCapture log;
    FakeHandler h;
    EXPECT_TRUE(h.handler->Terminate());
    EXPECT_FALSE(h.handler->IsInitialised());
    EXPECT_FALSE(h.handler->Terminate());
    EXPECT_TRUE(AnyLine(log, "ERROR : Handler is not initialized, always call initialize first"));
    const float rate = 44100.0f;
    EXPECT_FALSE(h.handler->SetupProcessing(&rate));
}

// ---- Module loading -------------------------------------------------------------------------

TEST(LoadProcessorFactories, LoadsAModuleByItsWrittenPath)
{
    LogCapture log;
    Verbose();
    DynamicLibrary module;
    // Written as resource files write it; the loader maps ".dll" to ".so".
    const std::string path = std::string(ORVANEL_FAKE_PROCESSOR_DIR) + "/fakeProcessor.dll";
    // The fake module yields a processor factory but no pre-processor factory. Its name and
    // version are logged at debug level.
    ProcessorFactories factories = LoadProcessorFactories(module, path);
    ASSERT_TRUE(factories.mProcessorFactory);
    EXPECT_FALSE(factories.mPreProcessorFactory);
    EXPECT_TRUE(AnyLine(log, " -- Name    : FakeModuleProcessor"));
    EXPECT_TRUE(AnyLine(log, " -- Version : 1.0.0"));

    // Takes the factory's name, instrument id 15, the factory and a null pointer. Once
    // initialised, the module's "Mode" parameter resolves to id 1.
    PlugInHandler handler(factories.mProcessorFactory->mNameText, 15, factories.mProcessorFactory.get(), nullptr);
    ASSERT_TRUE(handler.Initialize(false));
    EXPECT_EQ(handler.FindParameterId("Mode"), 1u);
}

// A missing path yields no processor factory and a "Library not found" line naming the path as
// written.
TEST(LoadProcessorFactories, FailuresAnswerAnEmptyPair)
{
    LogCapture log;
    DynamicLibrary module;
    EXPECT_FALSE(LoadProcessorFactories(module, "/nonexistent/orvanelProcessor.dll").mProcessorFactory);
    EXPECT_TRUE(AnyLine(log, "Library not found - Path = /nonexistent/orvanelProcessor.dll"));

    // A library without the entry point.
    const std::string libm = "/lib/x86_64-linux-gnu/libm.so.6";
    // The libm check runs only where that file exists; a library without the factory entry point
    // yields no factory and a create-error line.
    if (std::filesystem::exists(libm)) {
        EXPECT_FALSE(LoadProcessorFactories(module, libm).mProcessorFactory);
        EXPECT_TRUE(AnyLine(log, "Factory Create Error : "));
    }
}

// Runs the staged processor module when present. It must report version 9 and a block size of 32
// at 48000. Then eight 64-sample blocks run, the first carrying one MIDI packet, and every
// left-channel sample must be finite.
TEST(LoadProcessorFactories, RunsTheRealProcessorModule)
{
    const std::filesystem::path path = std::filesystem::path(ORVANEL_STAGE_DIR) / "orvanelProcessor.so";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no processor module at " << path;
    LogCapture log;
    DynamicLibrary module;
    ProcessorFactories factories = LoadProcessorFactories(module, path.string());
    ASSERT_TRUE(factories.mProcessorFactory);
    {
        PlugInHandler handler(factories.mProcessorFactory->mNameText, 15, factories.mProcessorFactory.get(), nullptr);
        ASSERT_TRUE(handler.Initialize(false));
        EXPECT_GT(handler.GetInfo().mParameterNumber, 0);
        EXPECT_EQ(handler.GetInfo().mInterfaceVersion, 9);
        const float rate = 48000.0f;
        ASSERT_TRUE(handler.SetupProcessing(&rate));
        EXPECT_EQ(handler.GetInfo().mBlockSize, 32);

        HostBlock host(0, 2);
        for (int b = 0; b < 8; ++b) {
            host.Begin(64);
            if (b == 0) {
                host.Data().mMidiPackets[0] = ZentaraMIDIPacket{{0x90, 60, 100, 0}, 0, 3};
                host.Data().mNumMidiPackets = 1;
            }
            ASSERT_TRUE(handler.Process(host.Data()));
            for (std::uint32_t i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(host.out[0][i]));
        }
    }
    // Releases the factories at this point, after the handler is gone and before the module object
    // is destroyed.
    factories = {};
}
