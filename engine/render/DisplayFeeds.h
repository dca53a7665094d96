#pragma once
// The display feeds: an oscilloscope buffer pair per partial, filled by the
// captured voices of the most recent note while "AudioCaptureMode" is on, and
// handed to the caller after each block as the data parameters "Audio_LC_n"
// (left) and "Audio_RM_n" (right), 4 bytes per frame of the block.
//
// Audio thread only: the renderer writes, the change reporting (called by the
// caller between blocks on the same thread) reads and rewinds. A buffer holds
// 4,096 frames; a caller that stops collecting leaves the write positions
// where they stopped, and capture pauses until it collects again, so no write
// ever passes a buffer's end.

#include <cstdint>

#include "model/ModelIndices.h"

namespace Orvanel {

class COrvanelWorker;
struct PartialVoice;

inline constexpr std::int32_t kScopeFrames = 4096;
inline constexpr std::int32_t kSliceRecordFloats = 7;

struct DisplayFeeds {
    alignas(64) float scope[kPartialCount][2][kScopeFrames] = {};   // [partial][left, right]
    std::int32_t writePosition[kPartialCount][2] = {};
    float sliceRecords[kPartialCount][kSliceRecordFloats] = {};
    std::int32_t blockFrames = 0;     // frames of the current block; 0 while the feeds are off
    std::uint8_t sliceRecordFresh = 0;
    std::uint8_t sliceDataFresh = 0;
    std::uint8_t slicePublish = 0;
    std::int32_t framesSincePublish = 0;
    float silent[kScopeFrames] = {};  // zeros, handed out for partials that did not render

    void RewindScopes()
    {
        for (auto& sides : writePosition) sides[0] = sides[1] = 0;
    }
};

// Block level (before the note pass): the block's frame count while the feeds
// are on (second byte of dataChangeFlags), 0 otherwise.
void BeginDisplayFeedBlock(COrvanelWorker& engine, std::int32_t frames) noexcept;

// Where a run of `frames` frames of voice `v` renders. In capture mode 1 a
// captured voice renders into its partial's scope buffers (the run's part of
// them zeroed here) and EndScopeRun adds it back into the mix ring, so the
// sound is unchanged. False when the voice is not captured or the buffers are full.
struct ScopeRun {
    float* left = nullptr;
    float* right = nullptr;
    std::int32_t partial = 0;
    std::int32_t frames = 0;
};
bool BeginScopeRun(COrvanelWorker& engine, PartialVoice& v, std::int32_t frames, ScopeRun& run) noexcept;
void EndScopeRun(COrvanelWorker& engine, const ScopeRun& run, float* mixLeft, float* mixRight) noexcept;
// A captured voice's run that made no sound still moves its partial's positions on.
void AdvanceScope(COrvanelWorker& engine, PartialVoice& v, std::int32_t frames) noexcept;

// The slice-feedback record of the voice's partial ("EnvelopeData"): envelope
// display pairs, displayed frame / 99, position inside the frame transition,
// file play position. Written after each run while "EnvelopeCapture" is on.
void WriteSliceFeedback(COrvanelWorker& engine, PartialVoice& v) noexcept;
// The record of a voice that has not started or has just finished.
void InitSliceFeedback(COrvanelWorker& engine, PartialVoice& v) noexcept;

// The feeds for the change list of slot 9: calls `emit` per entry and rewinds
// the scope positions. Caller's rendering thread, between blocks.
using DisplayFeedEmit = void (*)(void* context, std::int32_t index, const void* data, std::int32_t size);
void ReportDisplayFeeds(COrvanelWorker& engine, DisplayFeedEmit emit, void* context) noexcept;

}  // namespace Orvanel
