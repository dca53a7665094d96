/*
 * Adds the test tone into the mix ring for one block: a sine from SineAt at a stored phase step,
 * scaled by a gain that StepGainFade moves toward the tone's level, or toward zero when muted.
 * Phase and fade state live in the command state's testTone record and are written back at the
 * end, so the next block continues from them. Once a muted fade has settled at silence, the tone
 * clears its active flag and renders nothing until it is set again.
 */
#include "render/TestTone.h"

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "render/Audition.h"
#include "voices/Pitch.h"

namespace Orvanel {

void RenderTestTone(COrvanelWorker& e, std::int32_t frames) noexcept
{
    TestToneState& t = e.params.commands.testTone;
    if (t.active.load() == 0) return;
    const bool muted = t.mute.load() != 0;
    // Half the audition level: 0.3536 × the audition and timbre gains at the peak.
    const float base = PanLeft(0.5f) * e.overallSettings->auditionGain * e.timbre.volumeGain * 0.5f;
    float gain = t.fadeGain, target = t.fadeTarget, increment = t.fadeIncrement;
    StepGainFade(gain, target, increment, muted ? 0.0f : base, frames);
    // The fade has settled only when both gain and increment are zero; its state is stored before
    // the fenced clear of active.
    if (muted && gain == 0.0f && increment == 0.0f) {
        t.fadeGain = gain;
        t.fadeTarget = target;
        t.fadeIncrement = increment;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        t.active.store(0);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return;
    }
    float phase = t.phase;
    const float step = t.phaseIncrement;
    RenderState& rs = e.render;
    std::int32_t ring = rs.mixWriteIndex;
    // A block may wrap past the ring's end: each pass writes up to the end, then the index wraps
    // by masking, which needs kMixRingSize to be a power of two.
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(frames - done, kMixRingSize - ring);
        float* left = rs.mixLeft + ring;
        float* right = rs.mixRight + ring;
        for (std::int32_t k = 0; k < n; ++k) {
            const auto s = static_cast<float>(SineAt(phase));
            gain += increment;
            left[k] += gain * s;
            right[k] += s * gain;
            phase += step;
            while (phase >= 65536.0f) phase -= 65536.0f;
        }
        done += n;
        ring = (ring + n) & (kMixRingSize - 1);
    }
    t.phase = phase;
    t.fadeGain = gain;
    t.fadeTarget = target;
    t.fadeIncrement = increment;
    e.renderAttention.store(1);
}

}  // namespace Orvanel
