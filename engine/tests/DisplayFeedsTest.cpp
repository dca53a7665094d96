// The scope feeds: capture mode 1 hands out each rendered partial's output as
// "Audio_LC_n" / "Audio_RM_n" after every block, without changing the sound.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "render/DisplayFeeds.h"
#include "support/RenderTestEngine.h"

namespace Orvanel {
namespace {

// Frames per block in the capture tests. Each feed block is expected to hold exactly this many
// floats, 4 × kBlock bytes.
constexpr std::int32_t kBlock = 64;

// A quiet engine (no noise beds, whose seeds differ per engine), settled, holding one note
// unless asked not to.
std::unique_ptr<RenderTestEngine> MakeEngine(float captureMode, bool holdNote = true)
{
    auto engine = std::make_unique<RenderTestEngine>();
    // Returning nullptr instead of asserting lets each test ASSERT on the engine itself.
    if (!engine->Valid()) return nullptr;
    engine->Set("OverallNoise", 0.0f);
    engine->Set("TimbreNoise", 0.0f);
    // The capture mode and volumes are set before Settle, so the settled state already includes
    // them.
    engine->Set("AudioCaptureMode", captureMode);
    engine->Set("PartialVolume 1", 1.0f);
    engine->Set("PartialVolume 2", 0.7f);
    (*engine)->SetSampleRate(44100.0f);
    if (!engine->Settle()) return nullptr;
    if (holdNote) engine->Midi({0x90, 60, 100});
    return engine;
}

// Gathers feed samples per parameter index in arrival order, with each block's byte size kept
// separately to check block lengths.
struct Captured {
    std::map<std::int32_t, std::vector<float>> byIndex;   // concatenated blocks
    std::vector<std::int32_t> sizes;
};

void Collect(COrvanelWorker& e, Captured& out)
{
    const std::int32_t* indices = nullptr;
    const void* const* data = nullptr;
    const std::int32_t* sizes = nullptr;
    // Drains the change list up to 10 times. It stops when a call reports nothing or when
    // data-change flag 0 reads 0, so one Collect empties what a block published without spinning
    // forever.
    for (int call = 0; call < 10; ++call) {
        const std::int32_t n = e.GetChangedData(&indices, &data, &sizes);
        if (n == 0) break;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t first = e.GetParameterIndex("Audio_LC_1");
            // Only the 24 consecutive indices from Audio_LC_1 count as scope feeds; envelope data
            // and other changed data are skipped. The summing check below treats the first 12 as
            // the left side.
            if (indices[i] < first || indices[i] >= first + 24) continue;
            out.sizes.push_back(sizes[i]);
            const auto* f = static_cast<const float*>(data[i]);
            auto& v = out.byIndex[indices[i]];
            // sizes are in bytes, so sizes[i] / 4 floats are appended.
            v.insert(v.end(), f, f + sizes[i] / 4);
        }
        if (e.dataChangeFlags[0].load() == 0) break;
    }
}

TEST(DisplayFeedsTest, CaptureModeOneHandsOutEachBlockWithoutChangingTheSound)
{
    auto plain = MakeEngine(0.0f, false);
    auto captured = MakeEngine(0.5f, false);   // mode 1 of 0..2
    ASSERT_TRUE(plain && captured);
    // Both engines start the note after the same number of blocks.
    std::vector<float> discard, discardRight;
    // Settling can take different block counts per engine. The engine that settled in fewer
    // 32-frame blocks renders the difference, so both start the note at the same sample position.
    // The bit-exact comparison below depends on that.
    for (auto* e : {plain.get(), captured.get()}) {
        const auto other = (e == plain.get() ? captured : plain)->SettleBlocks();
        if (e->SettleBlocks() < other) e->Render(static_cast<std::int32_t>(32 * (other - e->SettleBlocks())), 32, discard, discardRight);
    }
    plain->Midi({0x90, 60, 100});
    captured->Midi({0x90, 60, 100});
    // With capture on, the note-on alone sets data-change flag 1 before any block renders.
    ASSERT_EQ((*captured)->dataChangeFlags[1].load(), 1);

    std::vector<float> plainLeft, plainRight, left, right;
    Captured feeds;
    const int blocks = 40;
    for (int b = 0; b < blocks; ++b) {
        plain->Render(kBlock, kBlock, plainLeft, plainRight);
        captured->Render(kBlock, kBlock, left, right);
        Collect(**captured, feeds);
    }
    // Exact equality: capturing must not change a single sample.
    EXPECT_EQ(left, plainLeft);
    EXPECT_EQ(right, plainRight);
    // The peak check keeps the comparison from passing on silence.
    ASSERT_GT(PeakOf(left), 0.01f);

    ASSERT_FALSE(feeds.byIndex.empty());
    for (std::int32_t size : feeds.sizes) EXPECT_EQ(size, 4 * kBlock);
    // The partials' left scopes add up to the left output, block by block.
    const std::int32_t first = (*captured)->GetParameterIndex("Audio_LC_1");
    std::vector<float> sum(left.size(), 0.0f);
    for (const auto& [index, samples] : feeds.byIndex) {
        // Indices from first + 12 on are the right-side feeds and stay out of the left sum.
        if (index >= first + 12) continue;
        // Each left feed needs one block per rendered block, or the per-sample sum would misalign.
        ASSERT_EQ(samples.size(), left.size()) << "a partial missed blocks";
        for (std::size_t k = 0; k < samples.size(); ++k) sum[k] += samples[k];
    }
    for (std::size_t k = 0; k < left.size(); ++k) ASSERT_NEAR(sum[k], left[k], 1e-6f) << k;
}

TEST(DisplayFeedsTest, AnUncollectedScopeStopsAtItsEndInsteadOfOverrunning)
{
    auto engine = MakeEngine(0.5f);
    ASSERT_TRUE(engine);
    std::vector<float> left, right;
    // This renders three scope lengths of frames in 256-frame blocks without collecting. Each
    // side's write position must stop at kScopeFrames rather than run past it.
    engine->Render(3 * kScopeFrames, 256, left, right);   // nobody collects
    for (const auto& sides : (*engine)->displayFeeds.writePosition) {
        EXPECT_LE(sides[0], kScopeFrames);
        EXPECT_LE(sides[1], kScopeFrames);
    }
    Captured feeds;
    Collect(**engine, feeds);
    // Collecting resets both sides of every write position to 0.
    for (const auto& sides : (*engine)->displayFeeds.writePosition) EXPECT_EQ(sides[0] + sides[1], 0);
    // Collected again, capture resumes with the next block.
    engine->Render(kBlock, kBlock, left, right);
    Captured next;
    Collect(**engine, next);
    // After collection the feeds fill again on the very next block.
    EXPECT_FALSE(next.byIndex.empty());
}

TEST(DisplayFeedsTest, AllPartialsModeReportsSilentPartialsWithZeros)
{
    auto engine = MakeEngine(0.5f);
    ASSERT_TRUE(engine);
    // With AudioCaptureAll set, all 24 feeds are listed even though only the held note plays, and
    // every block still has full length.
    engine->Set("AudioCaptureAll", 1.0f);
    std::vector<float> left, right;
    engine->Render(kBlock, kBlock, left, right);
    engine->Render(kBlock, kBlock, left, right);
    Captured feeds;
    Collect(**engine, feeds);
    EXPECT_EQ(feeds.byIndex.size(), 24u);
    for (std::int32_t size : feeds.sizes) EXPECT_EQ(size, 4 * kBlock);
}

}  // namespace
}  // namespace Orvanel

namespace Orvanel {
namespace {

TEST(DisplayFeedsTest, SliceFeedbackIsPublishedAtMostOncePer15Milliseconds)
{
    auto engine = MakeEngine(0.0f);
    ASSERT_TRUE(engine);
    // Both switches are set, envelope capture and sending, before the note's next block picks them
    // up.
    engine->Set("EnvelopeCapture", 1.0f);
    engine->Set("EnvelopeSend", 1.0f);
    COrvanelWorker& e = **engine;
    // The capture switch reaches the note with the next block's change bits.
    std::vector<float> left, right;
    const std::int32_t envelopeData = e.GetParameterIndex("EnvelopeData");
    int published = 0;
    float volumeStage = -1.0f;
    const int blocks = 200;   // 6,400 frames: 9.7 periods of 661
    for (int b = 0; b < blocks; ++b) {
        engine->Render(32, 32, left, right);
        const std::int32_t* indices = nullptr;
        const void* const* data = nullptr;
        const std::int32_t* sizes = nullptr;
        // The change list is read after every 32-frame block, so each publication is counted once.
        const std::int32_t n = e.GetChangedData(&indices, &data, &sizes);
        for (std::int32_t i = 0; i < n; ++i) {
            if (indices[i] != envelopeData) continue;
            ++published;
            EXPECT_EQ(sizes[i], 336);
            volumeStage = static_cast<const float*>(data[i])[0];
        }
    }
    // 8 to 10 publications over 6,400 frames allow for where the first one falls within its 15 ms
    // period.
    EXPECT_GE(published, 8);
    EXPECT_LE(published, 10);
    // The first float of the last publication must lie in (0, 1] while the note is held.
    EXPECT_GT(volumeStage, 0.0f);
    EXPECT_LE(volumeStage, 1.0f);
}

}  // namespace
}  // namespace Orvanel
