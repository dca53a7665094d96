#pragma once
// The frame walk of a partial voice: each voice steps through its partial's
// enabled time frames, waits each frame's delay, splices (crossfades) into it
// over its splice time, loops forward or back and forth, and stops at a stop
// frame or after the last enabled frame. The renderer calls AdvanceFrame when
// the walk's countdown reaches 0 and StepSplice for every run.
// Audio thread only; nothing here allocates.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;

// FrameState::state. While the countdown runs in kWalkSplice the walk waits the
// next frame's delay; in kWalkSpliceDone it splices into the next frame.
enum FrameWalkState : std::uint32_t {
    kWalkIdle = 0,        // neutral, resting
    kWalkChoose = 1,      // choose the next frame
    kWalkDelay = 2,       // start the delay
    kWalkSplice = 3,      // start the splice
    kWalkSpliceDone = 4,  // the next frame becomes the current one
    kWalkEnd = 5,         // take the targets and stop
    kWalkStopped = 6,
};

// The walk at voice start: frame 0 (or the solo frame) at its own gains and
// pitch, choosing its next frame at once; a partial whose first frame is
// disabled gets a neutral, resting walk.
void StartFrameWalk(const COrvanelWorker& w, PartialVoice& v) noexcept;

// Neutral frame state: gains 1, pitch 0, resting (state 0).
void ResetFrameState(FrameState& f) noexcept;

// Runs the walk until it has to wait (a delay, a splice, or the end).
void AdvanceFrame(const COrvanelWorker& w, PartialVoice& v) noexcept;

// Delay and splice of frame `frame` into the voice's frame state. `jump` (a loop
// jump) makes both 0; `timesOnly` stops after the exact lengths; `remainder`
// (beat lock) is carried fractional samples.
void FrameTimes(const COrvanelWorker& w, PartialVoice& v, int frame, float remainder, bool jump,
                bool timesOnly) noexcept;

// Carrier gain, modulator gain and pitch targets of frame `frame`.
void FramePitch(const COrvanelWorker& w, PartialVoice& v, int frame) noexcept;

// Advances the splice by `samples` (countdown, weights and the interpolated
// values); returns the carrier gain.
float StepSplice(FrameState& f, std::int32_t samples) noexcept;

}  // namespace Orvanel
