// The processor interface's base-class behaviour: records, defaults, slot order.
#include "processor/IProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zentara::Processor;

namespace {

// The least a processor must supply; everything else keeps the base's default.
class MinimalProcessor : public IProcessor_V9 {
public:
    using IProcessor_V9::Process;
    // The information object passed here goes to the base; with none, the base supplies its own
    // record.
    explicit MinimalProcessor(Info_V5* info = nullptr) : IProcessor_V9(info) {}
    bool SetSampleRate(const float*) override { return true; }
    bool GetParameter(std::uint32_t, float*) override { return false; }
    bool SetParameter(std::uint32_t, float) override { return false; }
    // Only index 0 has a descriptor, so a lookup at any other index misses.
    bool GetParameterDescriptor(std::uint32_t index, ParameterDescriptor* d) override
    {
        if (index != 0)
            return false;
        std::strcpy(d->mName, "only");
        return true;
    }
    // Seven parameters, a count unlike the records' defaults, so the copies that Init writes can
    // be recognised.
    std::int32_t GetParameterCount() override { return 7; }
    // The version-6 overload fails and the newest one succeeds, which keeps them distinguishable
    // from the base's own overloads.
    bool Process(ZentaraProcessData_V6*) override { return false; }
    bool Process(ZentaraProcessData*) override { return true; }
    bool InitParameters() override
    {
        // Counts calls so that the Init test can check it runs exactly once.
        ++initParametersCalls;
        return true;
    }
    int initParametersCalls = 0;
};

}  // namespace

TEST(IProcessorTest, RecordsStartWithTheirVersionsAndBlockSize)
{
    MinimalProcessor p;
    EXPECT_EQ(p.mInfoV3.mVersion, 3);
    EXPECT_EQ(p.mInfoV4.mVersion, 4);
    EXPECT_EQ(p.mInfoV5.mVersion, 5);
    // The three base records and the object behind mInfo all start with block size 32 and the same
    // counts.
    for (const Info* info : {static_cast<const Info*>(&p.mInfoV3), static_cast<const Info*>(&p.mInfoV4),
                             static_cast<const Info*>(&p.mInfoV5), static_cast<const Info*>(p.mInfo)}) {
        EXPECT_EQ(info->mBlockSize, 32);
        EXPECT_EQ(info->mFirstCount, 2);
        EXPECT_EQ(info->mSecondCount, 0);
        EXPECT_EQ(info->mThirdCount, 0);
    }
    // Without a record of its own, the version-7 base makes an Info_V5 of version 7.
    ASSERT_NE(p.GetInfo_V5(), nullptr);
    EXPECT_EQ(p.GetVersion(), 7);
    EXPECT_EQ(p.GetInfo_V6(), nullptr);
}

TEST(IProcessorTest, DerivedRecordIsTheInformationObject)
{
    // An Info_V6 passed in becomes the object that every accessor returns, and its version, 9,
    // becomes the processor's; the rates checked are the ones it starts with.
    auto* info = new Info_V6(9);
    MinimalProcessor p(info);
    EXPECT_EQ(p.GetInfo_V5(), info);
    EXPECT_EQ(p.GetInfo_V6(), info);
    EXPECT_EQ(&p.GetInfo(), static_cast<Info*>(info));
    EXPECT_EQ(p.GetVersion(), 9);
    EXPECT_FLOAT_EQ(info->mFirstRate, 44100.0f);
    EXPECT_FLOAT_EQ(info->mSecondRate, 384000.0f);
    // A host of version 9 writes the block size into the object: latency follows it.
    info->mBlockSize = 64;
    EXPECT_EQ(p.GetLatencySamples(), 64);
}

TEST(IProcessorTest, InitStoresHandlerAndWritesCountIntoAllRecords)
{
    MinimalProcessor p(new Info_V6(9));
    // A handler whose methods do nothing; only its address is checked.
    struct Handler : IProcessorHandler {
        void Log(std::int32_t, const char*) override {}
        void DumpData(const char*, const void*, std::uint64_t) override {}
    } handler;
    // Init keeps the handler, calls InitParameters once and writes GetParameterCount, 7, into
    // every record.
    EXPECT_TRUE(p.Init(&handler));
    EXPECT_EQ(p.mHandler, &handler);
    EXPECT_EQ(p.initParametersCalls, 1);
    EXPECT_EQ(p.mInfoV3.mParameterNumber, 7);
    EXPECT_EQ(p.mInfoV4.mParameterNumber, 7);
    EXPECT_EQ(p.mInfoV5.mParameterNumber, 7);
    EXPECT_EQ(p.GetInfo().mParameterNumber, 7);
}

TEST(IProcessorTest, BaseDefaults)
{
    MinimalProcessor p(new Info_V6(9));
    // The older Process overloads fail in the base, while the state, event and lifecycle defaults
    // succeed.
    EXPECT_FALSE(p.Process(static_cast<ZentaraProcessData_V1*>(nullptr)));
    EXPECT_FALSE(p.Process(static_cast<ZentaraProcessData_V2*>(nullptr)));
    EXPECT_FALSE(p.Process(static_cast<ZentaraProcessData_V3*>(nullptr)));
    EXPECT_FALSE(p.Process(static_cast<ZentaraProcessData_V4*>(nullptr)));
    EXPECT_FALSE(p.GetParameterData(0, nullptr, nullptr));
    EXPECT_FALSE(p.SetParameterData(0, nullptr, nullptr));
    EXPECT_FALSE(p.Reserved());
    EXPECT_FALSE(p.IsLoading());
    EXPECT_TRUE(p.SetState(nullptr, 0));
    EXPECT_TRUE(p.ProcessEvent(nullptr));
    EXPECT_TRUE(p.OnTerminate());
    EXPECT_TRUE(p.Terminate());
    EXPECT_TRUE(p.BeginParameterChanges());
    EXPECT_TRUE(p.EndParameterChanges());
    EXPECT_EQ(p.GetAdditionalLatency(), 0);
    // Latency and buffer size both equal the block size, 32, whatever the rate.
    EXPECT_EQ(p.GetLatencySamples(), 32);
    for (float rate : {22050.0f, 44100.0f, 192000.0f})
        EXPECT_EQ(p.GetBufferSize(rate), 32);

    // Empty lists: null pointer, count 0, true.
    int dummy = 0;
    // Non-null pointers and a count of 5 before each call make it visible that the base overwrites
    // them with null and 0.
    OutputParameterChange* values = reinterpret_cast<OutputParameterChange*>(&dummy);
    OutputParameterDataChange* data = reinterpret_cast<OutputParameterDataChange*>(&dummy);
    ZentaraMIDIPacket* midi = reinterpret_cast<ZentaraMIDIPacket*>(&dummy);
    std::int32_t count = 5;
    EXPECT_TRUE(p.GetOutputParameterChanges(&values, &count));
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0);
    count = 5;
    EXPECT_TRUE(p.GetOutputParameterDataChanges(&data, &count));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0);
    count = 5;
    EXPECT_TRUE(p.GetMidiOutEvents(&midi, &count));
    EXPECT_EQ(midi, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(IProcessorTest, DescriptorAndIdLeavesIdUntouchedOnMiss)
{
    MinimalProcessor p;
    ParameterDescriptor d{};
    std::int32_t id = -42;
    // A miss returns false and leaves id at -42; a hit sets id to the index, here 0, and fills the
    // descriptor.
    EXPECT_FALSE(p.GetParameterDescriptorAndId(3, &id, &d));
    EXPECT_EQ(id, -42);
    EXPECT_TRUE(p.GetParameterDescriptorAndId(0, &id, &d));
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(d.mName, "only");
}
