#include "render/DisplayFeeds.h"

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "voices/VoiceOperations.h"
#include "voices/VoiceRecords.h"

namespace Orvanel {

namespace {

constexpr std::int32_t kEnvelopeDataBytes = kPartialCount * kSliceRecordFloats * 4;

// Whether a voice still takes part; a note that lost its capture takes its voices out.
bool Captured(COrvanelWorker& e, PartialVoice& v) noexcept
{
    if (v.capture == 0) return false;
    if (v.note == nullptr || v.note->capture == 0) {
        v.capture = 0;
        UpdateAnyRampActive(v);
        return false;
    }
    return e.overallSettings->audioCaptureMode != 0 && v.partialIndex >= 0 && v.partialIndex < kPartialCount;
}

}  // namespace

void BeginDisplayFeedBlock(COrvanelWorker& e, std::int32_t frames) noexcept
{
    DisplayFeeds& d = e.displayFeeds;
    d.blockFrames = e.dataChangeFlags[1].load() != 0 ? frames : 0;
}

bool BeginScopeRun(COrvanelWorker& e, PartialVoice& v, std::int32_t frames, ScopeRun& run) noexcept
{
    if (!Captured(e, v) || e.overallSettings->audioCaptureMode != 1) return false;
    DisplayFeeds& d = e.displayFeeds;
    const int p = v.partialIndex;
    std::int32_t* positions = d.writePosition[p];
    // Full buffers: capture pauses until the caller collects (the voice plays on).
    if (positions[0] + frames > kScopeFrames || positions[1] + frames > kScopeFrames) return false;
    for (int side = 0; side < 2; ++side) {
        if (positions[side] == 0) std::fill_n(d.scope[p][side], std::min(d.blockFrames, kScopeFrames), 0.0f);
    }
    run.left = d.scope[p][0] + positions[0];
    run.right = d.scope[p][1] + positions[1];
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
    positions[0] += run.frames;
    positions[1] += run.frames;
}

void AdvanceScope(COrvanelWorker& e, PartialVoice& v, std::int32_t frames) noexcept
{
    if (!Captured(e, v)) return;
    DisplayFeeds& d = e.displayFeeds;
    std::int32_t* positions = d.writePosition[v.partialIndex];
    for (int side = 0; side < 2; ++side) {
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
    if (o.audioCaptureMode != 0 && n > 0 && e.audioCaptureFirstIndex > 0) {
        for (int side = 0; side < 2; ++side) {
            for (int p = 0; p < kPartialCount; ++p) {
                const bool rendered = d.writePosition[p][side] != 0;
                if (!o.audioCaptureAll && !rendered) continue;
                emit(context, e.audioCaptureFirstIndex + 12 * side + p, rendered ? d.scope[p][side] : d.silent, 4 * n);
            }
        }
        d.RewindScopes();
    }
    if (o.envelopeCapture != 0 && o.envelopeSend != 0 && d.slicePublish != 0) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        d.slicePublish = 0;
        if (e.envelopeDataIndex > 0) emit(context, e.envelopeDataIndex, d.sliceRecords, kEnvelopeDataBytes);
    }
}

}  // namespace Orvanel
