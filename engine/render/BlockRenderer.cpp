// The block renderer: COrvanel::Render. One call renders one block on the
// caller's audio thread: the requests posted since the last block, the block's
// change bits, the noise beds, every note into the mix ring, and the copy of
// the requested frames to the caller. Nothing here allocates, locks or waits.

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "params/NumericParameters.h"
#include "platform/Platform.h"
#include "render/Audition.h"
#include "render/DisplayFeeds.h"
#include "render/ArpeggioClock.h"
#include "render/NoteScheduling.h"
#include "render/TestTone.h"
#include "render/RenderConfigSnapshot.h"
#include "render/WaveSetExchange.h"
#include "voices/MidiInput.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoicePools.h"

namespace Orvanel {

namespace {

inline void FullFence() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }

// Notes of the current timbre slot go into their (fast) release; they are not freed.
void ReleaseSlotNotes(COrvanelWorker& e) noexcept
{
    // next is read before ReleaseNote, so the walk does not depend on this node's links after the
    // call.
    for (ListNode* node = e.activeNotes.next; node != &e.activeNotes;) {
        ListNode* next = node->next;
        NoteVoice& note = *node->OwnerAs<NoteVoice>();
        // Only notes on a keyboard of the current timbre slot are released.
        if (note.keyboard != nullptr && note.keyboard->timbreSlot == e.currentTimbreSlot) {
            note.state = kNoteReleased;
            note.orphaned = 1;
            ReleaseNote(e, note, true);
        }
        node = next;
    }
}

void RunRequestPhase(COrvanelWorker& e, std::int32_t frames) noexcept
{
    // When nothing has been posted since the flag was last cleared, the whole phase is skipped,
    // including audition and test tone.
    if (e.renderAttention.load() == 0)
        return;
    FullFence();
    // The flag is cleared, with fences, before the requests are handled, so a request posted
    // meanwhile sets it again and is handled next block.
    e.renderAttention.store(0);
    FullFence();

    // exchange(0) takes each request once, even if it was posted more than once.
    if (e.resetVoicesRequest.exchange(0) != 0) {
        e.auditionBlock.mute.store(1);
        e.params.commands.testTone.mute.store(1);
        FreeAllNotes(e);
    }
    if (e.releaseSlotRequest.exchange(0) != 0) {
        e.auditionBlock.mute.store(1);
        ReleaseSlotNotes(e);
    }
    if (e.partialWaveRequest.exchange(0) != 0) {
        for (int p = 0; p < kPartialCount; ++p)
            if (e.timbre.partials[p].playback.newWaveSetReady.load() != 0)
                RunPartialWaveStep(e, p, frames);
    }
    // configReady is cleared before installing, so a config posted during the install is seen next
    // block.
    if (e.configReady.load() != 0) {
        FullFence();
        e.configReady.store(0);
        FullFence();
        InstallRenderConfig(e);
    }
    RenderAudition(e, frames);
    RenderTestTone(e, frames);
    // A new pool of partial voices is linked in; then the slot is cleared and attention is set
    // again for the next block.
    if (PartialVoice* block = e.pendingPartialPool.load(); block != nullptr) {
        LinkPartialVoiceBlock(e, block);
        FullFence();
        e.pendingPartialPool.store(nullptr);
        FullFence();
        e.renderAttention.store(1);
    }
}

bool IntonationOn(const COrvanelWorker& e) noexcept
{
    // A nonzero timbre value decides: 0.75 and up is on, so 0.5 is off. A zero value defers to the
    // overall default, which is on from 0.5.
    const float timbreValue = e.timbre.values[TimbreIndex::Intonation];
    if (timbreValue != 0.0f)
        return timbreValue >= 0.75f;
    return e.overallSettings->values[OverallIndex::DefaultIntonation].Load() >= 0.5f;
}

// Takes the change bits posted by parameter writes; they describe this block only.
void TakeBlockChangeBits(COrvanelWorker& e) noexcept
{
    RenderState& rs = e.render;
    Timbre& timbre = e.timbre;
    const std::uint32_t pending = TakeChanged(e.pendingChangeBits);
    rs.blockChangeBits = 0;
    // After a block with changes, kReset is posted back. The next quiet block therefore sees
    // exactly kReset and clears the per-partial flags, and the block after that sees 0 and
    // returns.
    if (pending == ChangeBit::kReset) {
        for (Partial& partial : timbre.partials)
            partial.blockChangeFlags = 0;
        return;
    }
    if (pending == 0)
        return;
    // Every partial gets the shared bits plus its own.
    const std::uint32_t bits = pending | TakeChanged(e.overallSettings->changeFlags) | TakeChanged(timbre.changeFlags);
    for (Partial& partial : timbre.partials)
        partial.blockChangeFlags = bits | TakeChanged(partial.changeFlags);
    e.pendingChangeBits.fetch_or(ChangeBit::kReset);
    rs.blockChangeBits = bits;

    if ((bits & ChangeBit::kNoise) != 0)
        UpdateNoiseGains(e);
    if ((bits & ChangeBit::kScale) != 0)
        e.voice.intonationSwitch = IntonationOn(e) ? 1 : 0;
    if ((bits & ChangeBit::kSampleJob) != 0)
        e.waveJob.Request();
    if ((bits & ChangeBit::kRenderConfig) != 0)
        e.renderConfig.Request();
    if ((bits & ChangeBit::kModes) != 0) {
        const OverallSettings& o = *e.overallSettings;
        const std::uint8_t feeds = (o.audioCaptureMode != 0 || o.envelopeCapture != 0) ? 1 : 0;
        // exchange returns the old feed state, so the scopes are rewound only when it changes.
        if (e.dataChangeFlags[1].exchange(feeds) != feeds)
            e.displayFeeds.RewindScopes();
        e.voice.capture = feeds;
    }
    if ((bits & ChangeBit::kPerformance) != 0)
        RestartArpeggio(e);
    if ((bits & ChangeBit::kSustain) != 0)
        UpdateSustain(e);
}

void AddNoiseBeds(COrvanelWorker& e, std::int32_t frames) noexcept
{
    RenderState& rs = e.render;
    float* rings[2] = {rs.mixLeft, rs.mixRight};
    for (int side = 0; side < 2; ++side) {
        GainRamp& ramp = e.noiseGainRamps[side];
        PinkNoiseGenerator& generator = rs.noiseGenerators[side];
        auto next = [&generator]() noexcept { return NextPinkSample(generator); };
        // A running ramp adds ramped noise, a settled nonzero gain adds noise at that gain, and a
        // zero gain adds nothing.
        if (ramp.active != 0)
            AddRampedNoise(ramp, next, rings[side], rs.mixWriteIndex, frames);
        else if (ramp.value != 0.0f)
            AddNoise(ramp, next, rings[side], rs.mixWriteIndex, frames);
    }
}

void RenderNotes(COrvanelWorker& e, std::int32_t frames) noexcept
{
    const std::uint32_t sourceBits = e.render.blockSourceBits;
    std::int32_t remaining = frames;
    std::int32_t position = e.render.mixWriteIndex;
    while (remaining > 0) {
        // The arpeggio clock cuts the block into chunks that end where a step falls, so each step
        // starts on its exact frame for every note.
        const std::int32_t chunk = RunArpeggioClock(e, remaining);
        for (ListNode* node = e.activeNotes.next; node != &e.activeNotes;) {
            ListNode* next = node->next;
            // next is taken before RenderNote, so the walk does not depend on this node's links
            // after the call.
            RenderNote(e, *node->OwnerAs<NoteVoice>(), chunk, position, sourceBits);
            node = next;
        }
        remaining -= chunk;
        position = (position + chunk) & (kMixRingSize - 1);
    }
}

// Copies the block out of the ring and zeroes the ring behind it.
void HandOver(RenderState& rs, float* left, float* right, std::int32_t frames) noexcept
{
    const std::int32_t start = rs.mixWriteIndex;
    const std::int32_t first = std::min(frames, kMixRingSize - start);
    auto copy = [&](std::int32_t from, std::int32_t count, std::int32_t to) {
        std::copy_n(rs.mixLeft + from, count, left + to);
        std::copy_n(rs.mixRight + from, count, right + to);
        // The ring is zeroed behind the copy because notes add into it.
        std::fill_n(rs.mixLeft + from, count, 0.0f);
        std::fill_n(rs.mixRight + from, count, 0.0f);
    };
    copy(start, first, 0);
    // Example: start = kMixRingSize − 100 with 256 frames copies 100 frames from the end, then 156
    // from index 0.
    if (first < frames)
        copy(0, frames - first, first);
    rs.mixWriteIndex = (start + frames) & (kMixRingSize - 1);
}

}  // namespace

void COrvanelWorker::Render(float* left, float* right, std::int32_t frames)
{
    if (frames <= 0)
        return;
    // Blocks longer than kMaxRenderFrames, or any block before renderReady, produce silence.
    if (frames > kMaxRenderFrames || renderReady.load() == 0) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }
    // Decaying voices and noise filters reach denormal values; flushing them keeps their cost flat.
    Zentara::Platform::ScopedNoDenormals noDenormals;

    // Requests run first, so a reset, new config or new pool applies to this block's notes.
    RunRequestPhase(*this, frames);
    TakeBlockChangeBits(*this);
    AddNoiseBeds(*this, frames);
    // These are the source bits of this block; RenderNotes passes them to every note.
    render.blockSourceBits = TakeChanged(sourceDirty);
    if ((render.blockSourceBits & ChangeBit::kSustain) != 0)
        UpdateSustain(*this);
    BeginDisplayFeedBlock(*this, frames);
    RenderNotes(*this, frames);
    HandOver(render, left, right, frames);
}

}  // namespace Orvanel
