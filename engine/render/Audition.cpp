/*
 * Runs the audition player once per block on the audio thread. StepGainFade sets the per-frame
 * gain step for the block. RenderAudition then reads the record at its 32.32 position through the
 * interpolation kernel, adds the result into the mix ring and advances the position. When the
 * record is missing, past its end or faded to silence, the player hands the record back and clears
 * active, with fences so the job sees the hand-back before it sees the flag cleared.
 */
#include "render/Audition.h"

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "render/Oscillator.h"
#include "render/Reciprocals.h"
#include "voices/Pitch.h"
#include "waves/WaveRecord.h"

namespace Orvanel {

namespace {

inline void FullFence() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }

}  // namespace

void StepGainFade(float& gain, float& target, float& increment, float newTarget, std::int32_t frames) noexcept
{
    if (newTarget != target) {
        // A new target starts a 1,000-frame ramp: the step is a thousandth of the distance, so
        // going from gain 1 to 0 moves by −0.001 per frame.
        increment = (newTarget - gain) * 0.001f;
        target = newTarget;
    }
    const float n = static_cast<float>(frames);
    if (increment > 0.0f) {
        // Within one step of the target, the gain snaps to it and the ramp ends.
        if (gain >= target - increment) {
            increment = 0.0f;
            gain = target;
        } else if (target <= n * increment + gain) {
            increment = (target - gain) * Reciprocal(frames);
        }
    } else if (increment < 0.0f) {
        if (gain > target - increment) {
            // Example: gain 0.2, step −0.001 and 256 frames would reach −0.056, so the step
            // becomes −0.2/256 and the gain ends the block at 0.
            if (target >= n * increment + gain) increment = (target - gain) * Reciprocal(frames);
        } else {
            increment = 0.0f;
            gain = target;
        }
    }
}

void RenderAudition(COrvanelWorker& e, std::int32_t frames) noexcept
{
    AuditionState& a = e.auditionBlock;
    if (a.active.load() == 0) return;
    WaveRecord* record = a.record;
    bool sounding = false;
    if (record != nullptr && record->data != nullptr &&
        a.position < static_cast<std::uint64_t>(record->endPosition)) {
        const float base = PanLeft(0.5f) * e.overallSettings->auditionGain * e.timbre.volumeGain;
        StepGainFade(a.fadeGain, a.fadeTarget, a.fadeIncrement, a.mute.load() != 0 ? 0.0f : base, frames);
        sounding = a.fadeGain != 0.0f || a.fadeIncrement != 0.0f;
    }
    if (!sounding) {
        // record and finishedRecord are written before active is cleared, each store fenced, so a
        // job that reads active as 0 also sees the record handed back.
        FullFence();
        a.finishedRecord.store(record);
        a.record = nullptr;
        FullFence();
        a.active.store(0);
        FullFence();
        return;
    }
    const InterpolationKernel& kernel = a.interpolation != nullptr ? *a.interpolation : InterpolationKernelAt(0);
    const auto end = static_cast<std::uint64_t>(record->endPosition);
    const float* data = record->data;
    const bool stereo = record->isStereo != 0;
    RenderState& rs = e.render;
    std::int32_t ring = rs.mixWriteIndex;
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(frames - done, kMixRingSize - ring);
        float* left = rs.mixLeft + ring;
        float* right = rs.mixRight + ring;
        for (std::int32_t k = 0; k < n; ++k) {
            float l = 0.0f, r = 0.0f;
            // Past the end a frame adds silence while the fade and position still advance; the
            // next block finds the position at or past the end and stops.
            if (a.position < end) {
                if (stereo) {
                    l = ReadStereoLeft(kernel, data, a.position);
                    r = ReadStereoRight(kernel, data, a.position);
                } else {
                    l = r = ReadMono(kernel, data, a.position);
                }
            }
            a.fadeGain += a.fadeIncrement;
            left[k] += a.fadeGain * l;
            right[k] += a.fadeGain * r;
            a.position += a.increment;
        }
        done += n;
        // Masking with kMixRingSize − 1 wraps the ring index.
        ring = (ring + n) & (kMixRingSize - 1);
    }
    // This re-arms the request phase so the player runs again next block.
    e.renderAttention.store(1);
}

}  // namespace Orvanel
