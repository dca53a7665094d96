/*
 * Exercises the engine's block renderer: refused or out-of-range render calls, the hand-over from
 * the 4096-frame mix ring, the requests served at a block start, per-block change bits, agreement
 * across block sizes, the floating-point mode and freedom from allocation on the audio thread.
 * Replacement global allocation operators count every allocation and release made by a thread that
 * has raised a thread-local flag. RenderAndMidiNeverAllocate raises that flag around its MIDI and
 * render calls, so allocations made on other threads are not counted. Each test builds its own
 * RenderTestEngine, sets a sample rate and, where it needs ready wave sets, waits with Settle
 * before sending notes.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "support/RenderTestEngine.h"

// Counting allocator: every allocation and release of the test executable goes
// through these; the thread that sets tCountAllocations sees its own counted.
namespace {
// Thread-local, so allocations by the engine's worker thread, such as a new block of partial
// voices, do not count.
thread_local bool tCountAllocations = false;
// Both allocations and releases add to this count.
std::atomic<int> gCountedAllocations{0};

void* CountedAllocate(std::size_t n, std::size_t alignment) noexcept
{
    if (tCountAllocations)
        gCountedAllocations.fetch_add(1);
    // malloc(0) may return null, which Allocate would turn into bad_alloc. Asking for one byte
    // keeps zero-size new valid.
    if (n == 0)
        n = 1;
    // Plain requests pass alignment 0 and go to malloc, as do alignments malloc already satisfies.
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 becomes 128.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(n);
    return std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
}

void CountedRelease(void* p) noexcept
{
    // Only non-null releases count. free serves blocks from both malloc and aligned_alloc.
    if (p != nullptr && tCountAllocations)
        gCountedAllocations.fetch_add(1);
    std::free(p);
}

// The throwing forms of new turn a null result into bad_alloc. The nothrow forms call
// CountedAllocate directly and may return null.
void* Allocate(std::size_t n, std::size_t alignment)
{
    if (void* p = CountedAllocate(n, alignment))
        return p;
    throw std::bad_alloc();
}
}  // namespace

// Every replaceable form of new and delete is routed through the counter. The sized and aligned
// deletes ignore their extra arguments.
void* operator new(std::size_t n) { return Allocate(n, 0); }
void* operator new[](std::size_t n) { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAllocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAllocate(n, 0); }
void operator delete(void* p) noexcept { CountedRelease(p); }
void operator delete[](void* p) noexcept { CountedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedRelease(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedRelease(p); }

namespace Orvanel {
namespace {

// An output value the renderer does not produce, so any sample it did not touch still reads 7.
constexpr float kSentinel = 7.0f;

// Walks the circular list from the head's successor back to the head. An empty list's head points
// to itself, giving 0.
int CountNotes(const COrvanelWorker& e)
{
    int n = 0;
    for (const ListNode* node = e.activeNotes.next; node != &e.activeNotes; node = node->next)
        ++n;
    return n;
}

TEST(BlockRendererTest, InvalidCountsAndAnUnreadyEngineGiveSilenceAndChangeNothing)
{
    struct Case {
        const char* name;
        bool rateSet;
        std::int32_t frames;
        std::int32_t written;  // frames expected to be overwritten with zeros
    };
    // The ring holds 4096 frames, so 4097 is one too many. Without a rate, or above the ring, the
    // whole request is zeroed; zero or negative counts write nothing.
    const Case cases[] = {
        {"before the first sample rate", false, 64, 64},
        {"zero frames", true, 0, 0},
        {"negative count", true, -5, 0},
        {"above the ring", true, 4097, 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestEngine e;
        ASSERT_TRUE(e.Valid());
        if (c.rateSet)
            e->SetSampleRate(48000.0f);
        // Plants a marker in the mix ring; if a refused render had consumed the ring, the marker
        // would be gone.
        e->render.mixWriteIndex = 100;
        e->render.mixLeft[100] = 0.25f;
        // 5000 floats exceed every requested count, so a write past the request would overwrite
        // the sentinel and be caught.
        std::vector<float> left(5000, kSentinel), right(5000, kSentinel);
        e->Render(left.data(), right.data(), c.frames);
        for (std::int32_t i = 0; i < 5000; ++i) {
            const float expected = i < c.written ? 0.0f : kSentinel;
            ASSERT_EQ(left[static_cast<std::size_t>(i)], expected) << i;
            ASSERT_EQ(right[static_cast<std::size_t>(i)], expected) << i;
        }
        // No request was consumed and the ring did not move.
        EXPECT_EQ(e->render.mixWriteIndex, 100);
        EXPECT_EQ(e->render.mixLeft[100], 0.25f);
        // With a rate set, the attention flag is still 1, so the rate change's reset was not
        // served by a refused call.
        EXPECT_EQ(e->renderAttention.load(), c.rateSet ? 1 : 0);
    }
}

TEST(BlockRendererTest, FreshEngineWithoutNoiseRendersExactZeros)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    // The noise beds are the only default sources, so with noise at zero the output must be exact
    // zeros.
    e.Set("OverallNoise", 0.0f);
    std::vector<float> left, right;
    e.Render(48000, 480, left, right);
    EXPECT_EQ(PeakOf(left), 0.0f);
    EXPECT_EQ(PeakOf(right), 0.0f);
}

TEST(BlockRendererTest, DefaultsRenderOnlyTheLowPinkFloor)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    std::vector<float> left, right;
    // 96,000 frames is two seconds at 48 kHz. The second second is measured.
    e.Render(96000, 32, left, right);
    // Skip the noise gain's rise; then a floor at about −90 dB, different on both sides.
    const std::vector<float> l(left.begin() + 48000, left.end()), r(right.begin() + 48000, right.end());
    // −88 dB is an amplitude of about 3.98e-5, which leaves a margin above the roughly −90 dB
    // floor.
    const float limit = std::pow(10.0f, -88.0f / 20.0f);
    EXPECT_GT(PeakOf(l), 0.0f);
    EXPECT_LT(PeakOf(l), limit);
    EXPECT_GT(PeakOf(r), 0.0f);
    EXPECT_LT(PeakOf(r), limit);
    EXPECT_NE(l, r);
}

TEST(BlockRendererTest, HandOverWrapsAtTheRingEndAndClearsWhatItCopied)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    e.Set("OverallNoise", 0.0f);
    float l[32], r[32];
    // The following render then does nothing but hand over the planted ring data.
    e->Render(l, r, 32);  // takes the start-up requests
    RenderState& rs = e->render;
    // Starting 6 frames before the ring's end, 32 frames cover indices 4090 to 4095 and then 0 to
    // 25, which leaves the write index at 26.
    rs.mixWriteIndex = 4090;
    for (int k = 0; k < 32; ++k) {
        // Indices are masked with 4095 as the ring wraps. The values start at 1, so no expected
        // sample is zero.
        rs.mixLeft[(4090 + k) & 4095] = static_cast<float>(k + 1);
        rs.mixRight[(4090 + k) & 4095] = -static_cast<float>(k + 1);
    }
    e->Render(l, r, 32);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(l[k], static_cast<float>(k + 1)) << k;
        EXPECT_EQ(r[k], -static_cast<float>(k + 1)) << k;
    }
    EXPECT_EQ(rs.mixWriteIndex, 26);
    // With noise off, a fully zero ring shows that each copied frame was cleared and nothing new
    // was mixed in.
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(rs.mixLeft[i], 0.0f) << i;
        ASSERT_EQ(rs.mixRight[i], 0.0f) << i;
    }
}

TEST(BlockRendererTest, FirstBlockAfterTheSampleRateFreesEveryNote)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    ASSERT_TRUE(e.Settle());
    e.Set("PartialVolume 1", 1.0f);
    e.Midi({0x90, 60, 100});
    e.Midi({0x90, 64, 100});
    ASSERT_EQ(CountNotes(*e), 2);
    e->SetSampleRate(44100.0f);
    float l[32], r[32];
    e->Render(l, r, 32);
    EXPECT_EQ(CountNotes(*e), 0);
}

TEST(BlockRendererTest, ReleaseRequestReleasesNotesWithoutFreeingThem)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    e.Set("PartialVolume 1", 1.0f);
    ASSERT_TRUE(e.Settle());
    e.Midi({0x90, 60, 100});
    ASSERT_EQ(CountNotes(*e), 1);
    // OwnerAs recovers the NoteVoice that contains the list node.
    NoteVoice& note = *e->activeNotes.next->OwnerAs<NoteVoice>();
    ASSERT_FALSE(note.voices.IsEmpty());
    // Past its delay, so that its release keeps it sounding.
    for (ListNode* v = note.voices.next; v != &note.voices; v = v->next)
        v->OwnerAs<PartialVoice>()->volumeEnvState.state = kEnvelopeSustain;
    // A request is posted by storing its flag and then raising renderAttention, which the renderer
    // checks at the block start.
    e->releaseSlotRequest.store(1);
    e->renderAttention.store(1);
    float l[32], r[32];
    e->Render(l, r, 32);
    ASSERT_EQ(CountNotes(*e), 1);
    EXPECT_EQ(note.state, kNoteReleased);
    EXPECT_EQ(note.orphaned, 1);
}

TEST(BlockRendererTest, ServesResetBeforeReleaseWhenBothArePosted)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    e.Set("PartialVolume 1", 1.0f);
    ASSERT_TRUE(e.Settle());
    e.Midi({0x90, 60, 100});
    e->releaseSlotRequest.store(1);
    // With both flags posted, the reset frees every note, and the release flag is consumed rather
    // than left for the next block.
    e->resetVoicesRequest.store(1);
    e->renderAttention.store(1);
    float l[32], r[32];
    e->Render(l, r, 32);
    EXPECT_EQ(CountNotes(*e), 0);
    EXPECT_EQ(e->releaseSlotRequest.load(), 0);
}

TEST(BlockRendererTest, ChangeBitsDescribeOneBlockOnly)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    ASSERT_TRUE(e.Settle());
    e.Set("PartialVolume 1", 0.5f);
    float l[32], r[32];
    e->Render(l, r, 32);
    EXPECT_NE(e->render.blockChangeBits, 0u);
    // Only partial 1's volume changed, so only its gain bit is set. The next block clears both the
    // engine and the partial bits.
    EXPECT_NE(e->timbre.partials[0].blockChangeFlags & ChangeBit::kGains, 0u);
    EXPECT_EQ(e->timbre.partials[1].blockChangeFlags & ChangeBit::kGains, 0u);
    e->Render(l, r, 32);
    EXPECT_EQ(e->render.blockChangeBits, 0u);
    EXPECT_EQ(e->timbre.partials[0].blockChangeFlags, 0u);
}

TEST(BlockRendererTest, IntonationFollowsTimbreThenOverallSetting)
{
    struct Case {
        float timbre;
        float overall;
        std::uint8_t expected;
    };
    // A timbre value of 0 defers to the overall setting (1 gives 1, 0 gives 0). A nonzero timbre
    // value decides alone: 0.5 with overall 1 gives 0, and 0.75 with overall 0 gives 1.
    const Case cases[] = {{0.0f, 1.0f, 1}, {0.0f, 0.0f, 0}, {0.5f, 1.0f, 0}, {0.75f, 0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timbre " << c.timbre << " overall " << c.overall);
        RenderTestEngine e;
        e->SetSampleRate(48000.0f);
        e.Set("DefaultIntonation", c.overall);
        e.Set("TimbreIntonation", c.timbre);
        float l[32], r[32];
        e->Render(l, r, 32);
        EXPECT_EQ(e->voice.intonationSwitch, c.expected);
    }
}

// The same score in blocks of 32, 480 and 4096 frames (the last block of each
// segment may be shorter, so events fall on the same frames). Float tables:
// runs end at block ends, where every phase is wrapped, and with 8-bit tables
// a phase that differs in its last float bit can pick the neighbouring step.
TEST(BlockRendererTest, BlockSizesAgreeOnceWaveSetsAreReady)
{
    // The output from the first block size, 32, becomes the reference that the other sizes must
    // match within 1e-5.
    std::vector<float> reference;
    for (std::int32_t block : {32, 480, 4096}) {
        SCOPED_TRACE(block);
        RenderTestEngine e;
        e->SetSampleRate(48000.0f);
        e.Set("OverallNoise", 0.0f);
        e.Set("TimbreBitDepth", 1.0f);
        e.Set("PartialVolume 1", 1.0f);
        e.Set("PartialVolume 2", 0.7f);
        ASSERT_TRUE(e.Settle());
        std::vector<float> left, right;
        e.Midi({0x90, 69, 100});
        e.Midi({0x90, 57, 80});
        e.Render(24000, block, left, right);
        e.Midi({0x80, 69, 0});
        e.Render(12000, block, left, right);
        e.Midi({0x80, 57, 0});
        e.Render(12000, block, left, right);
        ASSERT_GT(PeakOf(left), 0.01f);
        // The right channel is appended to the left, so one loop compares both channels.
        left.insert(left.end(), right.begin(), right.end());
        if (reference.empty()) {
            reference = left;
            continue;
        }
        ASSERT_EQ(left.size(), reference.size());
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], reference[i], 1e-5f) << "frame " << i;
    }
}

// Denormals are flushed while Render runs; the caller's mode comes back after it.
TEST(BlockRendererTest, RenderRestoresTheCallersFloatingPointMode)
{
    constexpr unsigned kFlushBits = 0x8040u;  // flush-to-zero, denormals-are-zero
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    const unsigned saved = _mm_getcsr();
    float l[32], r[32];
    // Runs once with both flush bits cleared and once with both set. Each time the control
    // register must come back exactly as it was set.
    for (unsigned mode : {saved & ~kFlushBits, saved | kFlushBits}) {
        _mm_setcsr(mode);
        e->Render(l, r, 32);
        EXPECT_EQ(_mm_getcsr(), mode);
    }
    // Restores the mode the test started with, so later tests run unaffected.
    _mm_setcsr(saved);
}

// Render and ProcessMidiEvent on the audio thread: notes, controllers, sustain,
// releases, a configuration install and a block of fresh partial voices.
TEST(BlockRendererTest, RenderAndMidiNeverAllocate)
{
    RenderTestEngine e;
    e->SetSampleRate(48000.0f);
    // Twelve sounding partials make every note take 12 partial voices.
    for (int p = 1; p <= 12; ++p)
        e.Set(("PartialVolume " + std::to_string(p)).c_str(), 0.8f);
    e.Set("PartialMod 1", 0.7f);
    ASSERT_TRUE(e.Settle());
    // Modulator 7 gets a routing and an amount, so the controller messages drive modulation during
    // the counted blocks.
    Modulator& wheel = e->timbre.modulators[6];
    wheel.routing[RoutingIndex::Source] = 14.0f / 64.0f;
    wheel.routing[RoutingIndex::Destination] = 1.0f / 64.0f;
    wheel.amounts[0] = 0.9f;

    float l[32], r[32];
    // The message buffer is allocated before counting starts. Assigning three bytes later reuses
    // its capacity.
    std::vector<std::uint8_t> message(3);
    auto midi = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        message = {a, b, c};
        e->ProcessMidiEvent(3, message.data());
    };
    gCountedAllocations.store(0);
    tCountAllocations = true;
    // 45 notes of 12 voices leave fewer than 500 free: the worker adds a block.
    for (int key = 40; key < 85; ++key)
        midi(0x90, static_cast<std::uint8_t>(key), 100);
    const RenderConfigSnapshot* before = e->voice.config;
    PostPendingChangeBits(*e, ChangeBit::kRenderConfig);
    // Runs at least 200 blocks, and on until the new configuration is installed and the worker's
    // added block has brought the free voices back to 500. The loop gives up at 5000 blocks.
    for (int block = 0; block < 200 || e->voice.config == before || e->freePartialCount.load() < 500; ++block) {
        ASSERT_LT(block, 5000);
        if (block == 20)
            midi(0xB0, 64, 127);  // sustain pedal down
        if (block == 30)
            midi(0xB0, 1, 90);
        if (block == 40)
            midi(0xE0, 0, 90);
        if (block == 50)
            for (int key = 40; key < 85; ++key)
                midi(0x80, static_cast<std::uint8_t>(key), 0);
        if (block == 80)
            midi(0xB0, 64, 0);
        e->Render(l, r, 32);
        // The pause gives the worker thread time to build the configuration and the voice block
        // between renders.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    tCountAllocations = false;
    // Releases count too, so zero means no allocation or release happened on this thread.
    EXPECT_EQ(gCountedAllocations.load(), 0);
}

}  // namespace
}  // namespace Orvanel
