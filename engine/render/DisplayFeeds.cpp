/*
 * Fills a per-partial oscilloscope buffer pair and a per-partial slice-feedback record while
 * rendering, and hands both to the caller between blocks. BeginDisplayFeedBlock runs first in each
 * block: it stores the block's frame count (0 while the feeds are off) and paces publication of
 * the slice records. During the note pass, BeginScopeRun/EndScopeRun or AdvanceScope move each
 * captured voice's write positions, and WriteSliceFeedback/InitSliceFeedback fill a partial's
 * record and mark it fresh. ReportDisplayFeeds then emits the scope buffers, rewinds the positions
 * and emits the records when a publish is pending; all of this state lives in e.displayFeeds.
 */
#include "render/DisplayFeeds.h"

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "voices/EnvelopeState.h"
#include "voices/VoiceOperations.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"
#include "voices/VoiceRecords.h"

namespace Orvanel {

namespace {

// Size of the whole record table emitted as one block: partials times 7 floats times 4 bytes per
// float.
constexpr std::int32_t kEnvelopeDataBytes = kPartialCount * kSliceRecordFloats * 4;

// Whether a voice still takes part; a note that lost its capture takes its voices out.
bool Captured(COrvanelWorker& e, PartialVoice& v) noexcept
{
    if (v.capture == 0) return false;
    // A voice whose note is gone or no longer captured has its own flag cleared here, so later
    // calls stop at the first check without touching the note.
    if (v.note == nullptr || v.note->capture == 0) {
        v.capture = 0;
        UpdateAnyRampActive(v);
        return false;
    }
    // The partial index range check matters because callers use it to index the per-partial
    // buffers and positions.
    return e.overallSettings->audioCaptureMode != 0 && v.partialIndex >= 0 && v.partialIndex < kPartialCount;
}

}  // namespace

void BeginDisplayFeedBlock(COrvanelWorker& e, std::int32_t frames) noexcept
{
    DisplayFeeds& d = e.displayFeeds;
    // With the feeds off, blockFrames 0 makes ReportDisplayFeeds emit no scope frames, since it
    // sends min(blockFrames, kScopeFrames) of each buffer.
    if (e.dataChangeFlags[1].load() == 0) {
        d.blockFrames = 0;
        return;
    }
    d.blockFrames = frames;
    if (e.overallSettings->envelopeCapture == 0) return;
    if (d.sliceDataFresh != 0) {
        // Published at most once per 15 ms of rendered frames.
        d.framesSincePublish += frames;
        const std::int32_t period = e.rates.samplesPer15Ms;
        // Subtracting the period keeps the remainder, so the pace does not drift: with 720 frames
        // per 15 ms and 512-frame blocks, the count goes 512, then 1024, which publishes and
        // leaves 304.
        if (d.framesSincePublish >= period) {
            d.framesSincePublish -= period;
            d.sliceDataFresh = 0;
            d.slicePublish = 1;
        }
    } else if (d.slicePublish == 0 && d.sliceRecordFresh != 0) {
        // Records that were published and not rewritten since are zeroed once, so partials whose
        // voices stopped writing read as empty in the next publication.
        for (auto& record : d.sliceRecords) std::fill(std::begin(record), std::end(record), 0.0f);
        d.sliceRecordFresh = 0;
    }
    if (NoteVoice* note = e.mostRecentNote; note != nullptr) {
        // Idle voices of the most recent note get a start-state record in every block, so partials
        // that have not yet started still show their frame and file position.
        for (ListNode* node = note->idleVoices.next; node != &note->idleVoices; node = node->next)
            InitSliceFeedback(e, *node->OwnerAs<PartialVoice>());
    }
}

namespace {

// Position inside the frame transition, 0..1.
float FramePosition(const FrameState& f) noexcept
{
    if (f.stopped != 0) return 0.0f;
    // While the delay runs, the position is taken from the elapsed part of the delay, delaySamples
    // minus countdown.
    if (f.inDelay != 0) return static_cast<float>(f.delaySamples - f.countdown) * f.delayRatePerSample;
    return f.spliceFraction * f.splicePosition + f.delayFraction;
}

// File play position as a fraction of the partial's file end; 0 without a file.
float FileFraction(const PartialVoice& v) noexcept
{
    if (v.oscillatorCount <= 0 || v.oscillators[0] == nullptr || v.partial == nullptr) return 0.0f;
    const SamplePlayback& playback = v.partial->playback;
    const WaveSet* set = playback.carrierWaveSet;
    // Only a file-backed first frame has a play position; wavetable sets report 0.
    if (set == nullptr || set->frames[0] == nullptr || set->frames[0]->isFile == 0) return 0.0f;
    // The end is the file's frame count scaled by the partial's FileEnd value and rounded: 1000
    // frames at 0.5 gives 500.
    const auto end = static_cast<std::uint64_t>(
        static_cast<double>(set->frames[0]->frameCount) * v.partial->values[PartialIndex::FileEnd] + 0.5);
    const std::uint64_t position = v.oscillators[0]->samplePosition;
    // samplePosition counts 2^32 units per frame, so the end is shifted to match; an end of 0
    // avoids a division by zero, and a position at or past the end reads 1. Example: end 500 and
    // position 250 << 32 give 0.5.
    if (end == 0 || position >= (end << 32)) return 1.0f;
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(end << 32));
}

void MarkSliceFresh(DisplayFeeds& d) noexcept
{
    // sliceRecordFresh lets BeginDisplayFeedBlock zero the records once they are stale;
    // sliceDataFresh drives the 15 ms publish pacing.
    d.sliceRecordFresh = 1;
    d.sliceDataFresh = 1;
}

}  // namespace

void WriteSliceFeedback(COrvanelWorker& e, PartialVoice& v) noexcept
{
    if (v.partialIndex < 0 || v.partialIndex >= kPartialCount) return;
    DisplayFeeds& d = e.displayFeeds;
    float* record = d.sliceRecords[v.partialIndex];
    const EnvelopeDisplayPair volume = EnvelopeDisplay(v.volumeEnvState);
    const EnvelopeDisplayPair index = EnvelopeDisplay(v.indexEnvState);
    record[0] = volume.stage;
    record[1] = volume.progress;
    record[2] = index.stage;
    record[3] = index.progress;
    float t = FramePosition(v.frames);
    int frame = v.frameIndex;
    // t of 0 means no transition is in progress, so the current frame index is shown as it is.
    if (t != 0.0f) {
        // A transition downward is shown from the lower frame with t reversed, so the position
        // reads in rising frame order: frameIndex 5, next 4, t 0.3 gives frame 4, t 0.7.
        if (v.frameIndex == v.nextFrameIndex + 1) {   // a backward step
            t = 1.0f - t;
            frame = v.nextFrameIndex;
        } else if (v.nextFrameIndex < v.frameIndex && v.nextFrameIndex > 0) {
            // A downward jump of more than one frame is shown from the frame below the target:
            // frameIndex 7, next 3 gives frame 2, with t unchanged.
            frame = v.nextFrameIndex - 1;
        }
    }
    // The displayed frame is divided by 99.
    record[4] = static_cast<float>(frame) * 0.01010101f;
    record[5] = t;
    record[6] = FileFraction(v);
    MarkSliceFresh(d);
}

void InitSliceFeedback(COrvanelWorker& e, PartialVoice& v) noexcept
{
    if (v.partialIndex < 0 || v.partialIndex >= kPartialCount) return;
    DisplayFeeds& d = e.displayFeeds;
    float* record = d.sliceRecords[v.partialIndex];
    // Both envelopes read as stage 1 with no progress; the frame and file positions come from the
    // voice's state, as in WriteSliceFeedback but without the backward-step adjustment.
    record[0] = 1.0f;
    record[1] = 0.0f;
    record[2] = 1.0f;
    record[3] = 0.0f;
    record[4] = static_cast<float>(v.frameIndex) * 0.01010101f;
    record[5] = FramePosition(v.frames);
    record[6] = FileFraction(v);
    MarkSliceFresh(d);
}

bool BeginScopeRun(COrvanelWorker& e, PartialVoice& v, std::int32_t frames, ScopeRun& run) noexcept
{
    // Scope rendering happens only in capture mode 1; a false return leaves the caller to render
    // the voice without the scope buffers.
    if (!Captured(e, v) || e.overallSettings->audioCaptureMode != 1) return false;
    DisplayFeeds& d = e.displayFeeds;
    const int p = v.partialIndex;
    std::int32_t* positions = d.writePosition[p];
    // Full buffers: capture pauses until the caller collects (the voice plays on).
    if (positions[0] + frames > kScopeFrames || positions[1] + frames > kScopeFrames) return false;
    for (int side = 0; side < 2; ++side) {
        // The first write to a side in a block clears the frames that will be emitted, so a
        // partial that renders fewer frames than the previous block sends no stale samples.
        if (positions[side] == 0) std::fill_n(d.scope[p][side], std::min(d.blockFrames, kScopeFrames), 0.0f);
    }
    run.left = d.scope[p][0] + positions[0];
    run.right = d.scope[p][1] + positions[1];
    // The run's region starts from zero, so what EndScopeRun adds into the mix is only this run's
    // output.
    std::fill_n(run.left, frames, 0.0f);
    std::fill_n(run.right, frames, 0.0f);
    run.partial = p;
    run.frames = frames;
    return true;
}

void EndScopeRun(COrvanelWorker& e, const ScopeRun& run, float* mixLeft, float* mixRight) noexcept
{
    for (std::int32_t k = 0; k < run.frames; ++k) {
        mixLeft[k] += run.left[k];
        mixRight[k] += run.right[k];
    }
    std::int32_t* positions = e.displayFeeds.writePosition[run.partial];
    // Positions move on only after the mix-back, so the next run of the same partial in this block
    // appends directly after this one.
    positions[0] += run.frames;
    positions[1] += run.frames;
}

void AdvanceScope(COrvanelWorker& e, PartialVoice& v, std::int32_t frames) noexcept
{
    if (!Captured(e, v)) return;
    DisplayFeeds& d = e.displayFeeds;
    std::int32_t* positions = d.writePosition[v.partialIndex];
    for (int side = 0; side < 2; ++side) {
        // A side that would overflow stays where it is, which matches the pause in BeginScopeRun
        // until the caller collects.
        if (positions[side] + frames > kScopeFrames) continue;
        if (positions[side] == 0) std::fill_n(d.scope[v.partialIndex][side], std::min(d.blockFrames, kScopeFrames), 0.0f);
        positions[side] += frames;
    }
}

void ReportDisplayFeeds(COrvanelWorker& e, DisplayFeedEmit emit, void* context) noexcept
{
    if (e.dataChangeFlags[1].load() == 0) return;
    DisplayFeeds& d = e.displayFeeds;
    const OverallSettings& o = *e.overallSettings;
    const std::int32_t n = std::min(d.blockFrames, kScopeFrames);
    // Entries are numbered from audioCaptureFirstIndex, 12 apart per side: with a first index of
    // 100, the right side of partial 3 is entry 115.
    if (o.audioCaptureMode != 0 && n > 0 && e.audioCaptureFirstIndex > 0) {
        for (int side = 0; side < 2; ++side) {
            for (int p = 0; p < kPartialCount; ++p) {
                const bool rendered = d.writePosition[p][side] != 0;
                // Unless audioCaptureAll is set, a side that received nothing this block is
                // skipped; with it set, that side gets the shared buffer of zeros.
                if (!o.audioCaptureAll && !rendered) continue;
                emit(context, e.audioCaptureFirstIndex + 12 * side + p, rendered ? d.scope[p][side] : d.silent, 4 * n);
            }
        }
        // Rewinding only after an emission means the positions of a caller that stops collecting
        // remain where they stopped.
        d.RewindScopes();
    }
    if (o.envelopeCapture != 0 && o.envelopeSend != 0 && d.slicePublish != 0) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        d.slicePublish = 0;
        // slicePublish is cleared even without a data index, so pacing continues and
        // BeginDisplayFeedBlock can zero stale records.
        if (e.envelopeDataIndex > 0) emit(context, e.envelopeDataIndex, d.sliceRecords, kEnvelopeDataBytes);
    }
}

}  // namespace Orvanel
