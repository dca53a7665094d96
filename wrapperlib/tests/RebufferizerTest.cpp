// Host blocks of any length cut into the processor's fixed blocks: latency, direct
// mode, automation per processor block, MIDI re-timing and the latched transport.

#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/Rebufferizer.h"

#include "support/HandlerFixture.h"
#include "support/HostBlock.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>

using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;

namespace {

FakeConfig PassThrough(std::int32_t version = 9)
{
    FakeConfig c;
    c.version = version;
    c.inputs = 2;
    return c;
}

// Runs `blocks` host blocks of `n` frames whose input is the running host frame number;
// answers the left output of all blocks in order.
std::vector<float> RunRamp(PlugInHandler& handler, std::uint32_t n, int blocks)
{
    HostBlock host(2, 2);
    std::vector<float> heard;
    std::uint32_t t = 0;
    for (int b = 0; b < blocks; ++b) {
        host.Begin(n);
        for (std::uint32_t i = 0; i < n; ++i)
            host.in[0][i] = host.in[1][i] = static_cast<float>(t + i + 1);
        EXPECT_TRUE(handler.Process(host.Data()));
        heard.insert(heard.end(), host.out[0].begin(), host.out[0].begin() + n);
        t += n;
    }
    return heard;
}

} // namespace

TEST(Rebufferizer, DelaysOutputByOneProcessorBlock)
{
    FakeHandler h(PassThrough());
    ASSERT_TRUE(h.setUpDone);
    const std::vector<float> heard = RunRamp(*h.handler, 48, 4);
    // Input frame t (value t + 1) is heard at host frame t + 32; the first 32 frames are silence.
    for (std::size_t t = 0; t < heard.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(heard[t], t < 32 ? 0.0f : static_cast<float>(t - 32 + 1));
    }
    // The first host block completes one processor block and leaves 16 frames gathered.
    FakeHandler once(PassThrough());
    RunRamp(*once.handler, 48, 1);
    EXPECT_EQ(once.handler->GetRebufferizer().GetFill(), 16u);
    EXPECT_EQ(once.handler->GetRebufferizer().GetPiecesRun(), 1u);
}

TEST(Rebufferizer, FixedHostBlockSizeGivesNoDelay)
{
    FakeHandler h(PassThrough());
    ASSERT_TRUE(h.handler->SetFixedHostBlockSize(64u));
    const std::vector<float> heard = RunRamp(*h.handler, 64, 3);
    for (std::size_t t = 0; t < heard.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(heard[t], static_cast<float>(t + 1));
    }
    EXPECT_EQ(h.handler->GetRebufferizer().GetPiecesRun(), 2u);
}

TEST(Rebufferizer, AutomationRampGivesOneValuePerProcessorBlock)
{
    FakeHandler h;
    HostBlock host(0, 2);
    host.Begin(128);
    ZentaraProcessData& d = host.Data();
    d.mValueChanges[0] = ParameterPacket{0, 0, 0.0f};
    d.mValueChanges[1] = ParameterPacket{0, 64, 1.0f};
    d.mNumValueChanges = 2;
    ASSERT_TRUE(h.handler->Process(d));
    ASSERT_EQ(h.processor->mPieces.size(), 4u);
    const float expected[] = {0.0f, 0.5f, 1.0f};
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(h.processor->mPieces[p].values.size(), 1u);
        EXPECT_EQ(h.processor->mPieces[p].values[0].mId, 0u);
        EXPECT_FLOAT_EQ(h.processor->mPieces[p].values[0].mValue, expected[p]);
    }
    EXPECT_TRUE(h.processor->mPieces[3].values.empty());
}

TEST(Rebufferizer, ShortHostBlocksShareOneProcessorBlock)
{
    FakeHandler h;
    HostBlock host(0, 2);
    auto run = [&](std::uint32_t id, std::int32_t offset, float value) {
        host.Begin(16);
        host.Data().mValueChanges[0] = ParameterPacket{id, offset, value};
        host.Data().mNumValueChanges = 1;
        ASSERT_TRUE(h.handler->Process(host.Data()));
    };
    auto valueOf = [](const FakePiece& piece, std::uint32_t id) {
        std::optional<float> found;
        for (const auto& v : piece.values)
            if (v.mId == id)
                found = v.mValue;
        return found;
    };
    run(1, 3, 0.25f);
    EXPECT_TRUE(h.processor->mPieces.empty());
    run(0, 5, 0.75f);
    // One processor block over both host blocks; it starts with both parameters' values
    // at its start, and the values reached inside it are carried into the next block.
    ASSERT_EQ(h.processor->mPieces.size(), 1u);
    EXPECT_EQ(valueOf(h.processor->mPieces[0], 1), 0.0f);
    EXPECT_EQ(valueOf(h.processor->mPieces[0], 0), 0.0f);
    host.Begin(16);
    ASSERT_TRUE(h.handler->Process(host.Data()));
    host.Begin(16);
    ASSERT_TRUE(h.handler->Process(host.Data()));
    ASSERT_EQ(h.processor->mPieces.size(), 2u);
    EXPECT_EQ(valueOf(h.processor->mPieces[1], 1), 0.25f);
    EXPECT_EQ(valueOf(h.processor->mPieces[1], 0), 0.75f);
}

TEST(Rebufferizer, MidiIsRetimedIntoTheProcessorBlock)
{
    FakeHandler h;
    HostBlock host(0, 2);
    host.Begin(64);
    ZentaraProcessData& d = host.Data();
    d.mMidiPackets[0] = ZentaraMIDIPacket{{0x90, 60, 100, 0}, 40, 3};
    d.mMidiPackets[1] = ZentaraMIDIPacket{{0x80, 60, 0, 0}, 70, 3};   // past the block: its last frame
    d.mNumMidiPackets = 2;
    ASSERT_TRUE(h.handler->Process(d));
    ASSERT_EQ(h.processor->mPieces.size(), 2u);
    EXPECT_TRUE(h.processor->mPieces[0].midi.empty());
    ASSERT_EQ(h.processor->mPieces[1].midi.size(), 2u);
    EXPECT_EQ(h.processor->mPieces[1].midi[0].mSampleOffset, 8);
    EXPECT_EQ(h.processor->mPieces[1].midi[1].mSampleOffset, 31);
}

TEST(Rebufferizer, MoreHostInputsThanDeclaredAreRefusedAndSilenced)
{
    FakeHandler h(PassThrough());
    HostBlock host(3, 2);
    host.Begin(64, 7.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h.handler->Process(host.Data()));
    AudioThreadLog::Get().Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Data input (3) bigger than rebufferizer init (2)\n");
    for (std::uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(host.out[0][i], 0.0f);
}

TEST(Rebufferizer, TransportIsLatchedAndJumpsReported)
{
    FakeHandler h;
    HostBlock host(0, 2);
    ZentaraProcessData& d = host.Data();
    d.mTransport.mSampleRate = 48000.0f;
    d.mTransport.mTempo = 120.0f;
    d.mTransport.mPlaying = 1;
    // 48 frames from position 0: the second processor block starts 16 frames into the next call.
    host.Begin(48);
    d.mTransport.mSongPosition = 0.0f;
    ASSERT_TRUE(h.handler->Process(d));
    const float beatsPerFrame = 0.016666668f / 48000.0f * 120.0f;
    ASSERT_EQ(h.processor->mPieces.size(), 1u);
    EXPECT_FLOAT_EQ(h.processor->mPieces[0].position, 0.0f);
    EXPECT_TRUE(h.processor->mPieces[0].playing);
    // The host loops back to 4 quarter notes while 16 frames are gathered.
    host.Begin(48);
    d.mTransport.mSongPosition = 4.0f;
    ASSERT_TRUE(h.handler->Process(d));
    ASSERT_EQ(h.processor->mPieces.size(), 3u);
    const FakePiece& completed = h.processor->mPieces[1];
    EXPECT_FLOAT_EQ(completed.position, 32 * beatsPerFrame);
    EXPECT_EQ(completed.jumpOffset, 16);
    EXPECT_FLOAT_EQ(completed.jumpValue, 4.0f);
    // The next block starts at fill 0: latched from the new position, no jump.
    EXPECT_EQ(h.processor->mPieces[2].jumpOffset, 0);
    EXPECT_FLOAT_EQ(h.processor->mPieces[2].position, 4.0f + 16 * beatsPerFrame);
}
