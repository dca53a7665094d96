/*
 * Renders one partial voice into the mix ring for a sub-chunk. RenderVoice refreshes the voice,
 * then RunVoice splits the frames into runs. A run ends at the ring's wrap or at the nearest
 * countdown of an active ramp, glide, tremolo, frame walk, vibrato or envelope, so generators
 * change segment only between runs. Each run takes gains before and after advancing the
 * generators. When both channels stay at zero, it only moves cursors and phases; otherwise it
 * hands the gain pairs to the blend path or the oscillators, through the scope when capturing.
 * False means the volume envelope ended and the voice moved to the note's idle list.
 */
#include "render/VoiceRun.h"

#include <algorithm>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "render/BlendPath.h"
#include "render/DisplayFeeds.h"
#include "render/Oscillator.h"
#include "render/Reciprocals.h"
#include "render/SampleCursor.h"
#include "render/VoiceRefresh.h"
#include "voices/FrameSequencing.h"
#include "voices/PitchRamps.h"
#include "voices/VoiceOperations.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

// Clears the top bit, keeping positions below 2^63 after each silent advance.
constexpr std::uint64_t kPositionMask = 0x7FFFFFFFFFFFFFFFull;

inline std::int32_t Shorter(std::int32_t n, std::int32_t countdown) noexcept { return countdown < n ? countdown : n; }

bool HasWaveSets(const PartialVoice& v) noexcept
{
    return v.partial->playback.carrierWaveSet != nullptr && v.partial->playback.modulatorWaveSet != nullptr;
}

// A ramp whose segment ended starts the next; true when it stopped.
bool NextRampSegmentIfDue(GainRamp& ramp) noexcept
{
    // Only an active ramp whose countdown reached zero moves on. NextNoiseRampSegment may leave it
    // inactive, and the caller then recomputes anyRampActive.
    if (!ramp.active || ramp.countdown != 0)
        return false;
    NextNoiseRampSegment(ramp);
    return ramp.active == 0;
}

inline void AdvanceRamp(GainRamp& ramp, std::int32_t n) noexcept
{
    // A ramp with an endless countdown is not stepped.
    if (!ramp.active || ramp.countdown == kEndlessCountdown)
        return;
    ramp.value += static_cast<float>(n) * ramp.increment;
    ramp.countdown -= n;
}

inline void AdvanceTremolo(TremoloState& t, std::int32_t n) noexcept
{
    if (!t.running || t.countdown == kEndlessCountdown)
        return;
    t.countdown -= n;
    t.leftStart += static_cast<float>(n) * t.leftSlope;
    t.rightStart += static_cast<float>(n) * t.rightSlope;
}

inline void AdvanceCountdown(std::int32_t& countdown, std::int32_t n) noexcept
{
    if (countdown != kEndlessCountdown)
        countdown -= n;
}

// The ramps, pitch ramp, tremolo and frame walk of a voice that makes no sound
// in this run (its partial has no wave sets).
void AdvanceGeneratorsWithoutSound(const COrvanelWorker& w, PartialVoice& v, std::int32_t n) noexcept
{
    AdvanceRamp(v.leftRamp, n);
    AdvanceRamp(v.rightRamp, n);
    AdvanceRamp(v.indexRamp, n);
    if (v.glide.active)
        AdvanceCountdown(v.glide.countdown, n);
    AdvanceTremolo(v.tremolo, n);
    if (v.frames.active) {
        const float pitch = v.frames.pitch;
        StepSplice(v.frames, n);
        // A splice that moved the frame pitch retunes the oscillators, as in a sounding run.
        if (v.frames.pitch != pitch)
            UpdateOscillatorFrequencies(w, v);
    }
    if (v.vibrato.running)
        AdvanceCountdown(v.vibrato.countdown, n);
}

// The voice's volume envelope has finished: it leaves the note's sounding list.
void MoveToIdle(PartialVoice& v) noexcept
{
    // The voice leaves its present list first; a voice without a note is only unlinked.
    v.link.Unlink();
    if (v.note != nullptr)
        v.note->idleVoices.InsertFront(&v.link);
}

// A pending file-increment change when no blend path runs: the voice takes the
// partial's increment at the run's end.
void TakeFileIncrement(PartialVoice& v) noexcept
{
    const SamplePlayback& playback = v.partial->playback;
    v.sampleIncrementScale = playback.fileIncrement;
    // sampleFmScale rescales the file increment by 2^32 over the carrier table increment; a zero
    // table increment gives 0 rather than a division by zero.
    v.sampleFmScale = playback.carrierTableIncrement != 0.0f
                          ? v.sampleIncrementScale * 4294967296.0f / playback.carrierTableIncrement
                          : 0.0f;
    v.fileIncrementChanged = 0;
    // The blend path stays on only while a file-gain ramp or a wave-set fade still needs it.
    v.blendPath = (v.sampleGainRamping | v.waveSetFade) != 0 ? 1 : 0;
}

// The file-gain ramp, one run at a time (the per-frame form belongs to the blend path).
void StepFileGain(PartialVoice& v, std::int32_t n) noexcept
{
    const float target = v.partial->fileGain;
    const float next = v.sampleGain + static_cast<float>(n) * v.sampleGainIncrement;
    // Arrival is tested in the ramp's direction, so an overshooting run snaps to the target and
    // ends the ramp. Example: gain 0.9 with increment 0.001 over 128 frames reaches 1.028 ≥ 1.0,
    // so the gain becomes 1.0.
    const bool reached = v.sampleGainIncrement >= 0.0f ? next >= target : next <= target;
    if (!reached) {
        v.sampleGain = next;
        return;
    }
    v.sampleGain = target;
    v.sampleGainRamping = 0;
    v.sampleGainIncrement = 0.0f;
    v.blendPath = (v.fileIncrementChanged | v.waveSetFade) != 0 ? 1 : 0;
}

}  // namespace

void AdvanceVoiceSilently(PartialVoice& v, std::int32_t n, float modulationGainEnd) noexcept
{
    // A silent run is not heard, so a pending file-gain ramp jumps straight to its target.
    if (v.sampleGainRamping != 0) {
        v.sampleGain = v.partial->fileGain;
        v.sampleGainRamping = 0;
        v.sampleGainIncrement = 0.0f;
        v.blendPath = (v.fileIncrementChanged | v.waveSetFade) != 0 ? 1 : 0;
    }
    const SamplePlayback& playback = v.partial->playback;
    const WaveSet* modulators = playback.modulatorWaveSet;
    const WaveRecord* modulator = modulators != nullptr ? modulators->frames[v.frameIndex] : nullptr;
    const double nd = static_cast<double>(n);
    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        // The cursor moves n increments in 32.32. CatchUpMainCursor then folds it through the loop
        // points, so the position is read again afterwards.
        std::uint64_t position = o.samplePosition + static_cast<std::uint64_t>(n) * o.samplePositionIncrement;
        o.samplePosition = position;
        CatchUpMainCursor(v, o);
        position = o.samplePosition;
        double mp = static_cast<double>(o.modulatorPhase) + nd * o.modulatorIncrement;
        double cp = static_cast<double>(o.carrierPhase) + nd * o.carrierIncrement;
        // Both phases wrap by whole table lengths through the stored reciprocal. Example: length
        // 2048 and phase 5000 give 5000 − 2 × 2048 = 904.
        mp -= static_cast<double>(static_cast<std::int64_t>(mp * o.modulatorLengthInverse)) * o.modulatorLengthF;
        cp -= static_cast<double>(static_cast<std::int64_t>(cp * o.carrierLengthInverse)) * o.carrierLengthF;
        o.modulatorPhase = static_cast<float>(mp);
        o.carrierPhase = static_cast<float>(cp);
        position &= kPositionMask;
        if (v.fileIncrementChanged != 0 && modulator != nullptr && modulator->data != nullptr) {
            // Keep the modulated read position where it was under the new increment.
            const float x = o.modulatorPhase;
            const auto i0 = static_cast<std::int64_t>(x);
            const float* T = modulator->data;
            const std::int64_t k = i0 & modulator->sizeMask;
            const float m = T[k] + (T[k + 1] - T[k]) * (x - static_cast<float>(i0));
            // The shift is gain × 2^32 × (new scale − old scale) × m. Example: gain 0.5, a scale
            // change of 0.1 and m 0.4 give 0.02 × 2^32, subtracted from the position.
            const double delta = static_cast<double>(modulationGainEnd) * 4294967296.0 *
                                 (static_cast<double>(playback.fileIncrement.Load()) - v.sampleIncrementScale) * m;
            position = (position - static_cast<std::uint64_t>(static_cast<std::int64_t>(delta))) & kPositionMask;
        }
        o.samplePosition = position;
    }
    // The new increment is taken only after every oscillator has been shifted under the old scale.
    if (v.fileIncrementChanged != 0)
        TakeFileIncrement(v);
}

bool RunVoice(COrvanelWorker& w, PartialVoice& v, std::int32_t frames, std::int32_t position, float* mixLeft,
              float* mixRight) noexcept
{
    std::int32_t r = frames;
    // P is the ring index; runs never cross the ring's end, and P wraps by masking.
    std::int32_t P = position & (kMixRingSize - 1);
    const bool intonation = w.voice.intonationSwitch != 0;
    EnvelopeState& volume = v.volumeEnvState;
    EnvelopeState& index = v.indexEnvState;
    while (r > 0) {
        std::int32_t n = std::min(r, kMixRingSize - P);

        // Segment ends of the generators that only run while anyRampActive is set.
        bool framesStep = false;
        // Generators that are due take their next segment now. Then n shrinks to the nearest
        // countdown, so no segment boundary falls inside the run.
        if (v.anyRampActive) {
            bool stopped = NextRampSegmentIfDue(v.leftRamp);
            stopped |= NextRampSegmentIfDue(v.rightRamp);
            stopped |= NextRampSegmentIfDue(v.indexRamp);
            if (stopped)
                UpdateAnyRampActive(v);
            if (v.leftRamp.active)
                n = Shorter(n, v.leftRamp.countdown);
            if (v.rightRamp.active)
                n = Shorter(n, v.rightRamp.countdown);
            if (v.indexRamp.active)
                n = Shorter(n, v.indexRamp.countdown);
            if (v.glide.active) {
                if (v.glide.countdown == 0) {
                    // A glide step changes pitch, so the oscillator frequencies follow at once.
                    StepGlide(v.glide);
                    UpdateOscillatorFrequencies(w, v);
                    if (!v.glide.active)
                        UpdateAnyRampActive(v);
                }
                if (v.glide.active)
                    n = Shorter(n, v.glide.countdown);
            }
            TremoloState& t = v.tremolo;
            if (t.running) {
                if (t.countdown == 0) {
                    bool changed = false;
                    StepTremolo(t, volume.value, changed);
                    // The running tremolo's phase is kept on the partial as retainedVoiceValue,
                    // which RefreshTremolo hands to StartTremolo.
                    if (t.running)
                        v.partial->retainedVoiceValue = t.phase;
                    else
                        UpdateAnyRampActive(v);
                }
                if (t.running)
                    n = Shorter(n, t.countdown);
            }
            FrameState& f = v.frames;
            if (f.active) {
                if (f.countdown == 0) {
                    AdvanceFrame(w, v);
                    if (!f.active)
                        UpdateAnyRampActive(v);
                }
                if (f.active) {
                    // A frame walk also caps each run at its control interval, besides its
                    // countdown.
                    n = Shorter(n, static_cast<std::int32_t>(f.controlInterval));
                    n = Shorter(n, f.countdown);
                    framesStep = true;
                }
            }
        }

        VibratoState& vib = v.vibrato;
        if (vib.running) {
            if (vib.countdown == 0) {
                bool changed = false;
                if (StepVibrato(vib, changed, intonation) && ApplyVibratoKeyOffsets(w, v))
                    changed = true;
                if (changed)
                    ApplyVibrato(v);
            }
            if (vib.running)
                n = Shorter(n, vib.countdown);
        }

        if (volume.active) {
            if (volume.countdown == 0) {
                // Without wave sets the envelope stays at its boundary. Only the generators move
                // for n frames, and the step is retried on the next pass.
                if (!HasWaveSets(v)) {
                    // No tables to play: time moves on without sound.
                    AdvanceGeneratorsWithoutSound(w, v, n);
                    r -= n;
                    P = (P + n) & (kMixRingSize - 1);
                    continue;
                }
                StepEnvelope(volume);
            }
            n = Shorter(n, volume.countdown);
            // During the envelope's delay nothing sounds. Ramps and glide advance, tremolo and
            // vibrato advance only for a repeating note, and the scope moves on.
            if (volume.state == kEnvelopeDelay) {
                AdvanceRamp(v.leftRamp, n);
                AdvanceRamp(v.rightRamp, n);
                AdvanceRamp(v.indexRamp, n);
                if (v.glide.active)
                    AdvanceCountdown(v.glide.countdown, n);
                if (v.note != nullptr && v.note->repeatActive) {
                    AdvanceTremolo(v.tremolo, n);
                    if (vib.running)
                        AdvanceCountdown(vib.countdown, n);
                }
                AdvanceEnvelope(volume, n);
                AdvanceScope(w, v, n);
                r -= n;
                P = (P + n) & (kMixRingSize - 1);
                continue;
            }
            // An envelope that reached off ends the voice unless a start is pending. In that case
            // the tremolo's gains are pinned to their targets with zero slope, and the run goes
            // on.
            if (volume.state == kEnvelopeOff) {
                if (v.startPending) {
                    TremoloState& t = v.tremolo;
                    if (t.running) {
                        t.leftStart = t.leftGain = t.leftTarget;
                        t.rightStart = t.rightGain = t.rightTarget;
                        t.leftSlope = t.rightSlope = 0.0f;
                    }
                } else {
                    MoveToIdle(v);
                    return false;
                }
            }
        }

        if (index.active) {
            if (index.countdown == 0)
                StepEnvelope(index);
            n = Shorter(n, index.countdown);
        }

        // Gains at the start of the run.
        const FrameState& f = v.frames;
        // Each gain is the product of the envelope, ramp, tremolo and frame factors, sampled here
        // and again after advancing; the run carries both ends to the renderer.
        const float TL0 = v.tremolo.leftStart, TR0 = v.tremolo.rightStart;
        const float GL0 = volume.value * v.leftRamp.value * TL0 * f.carrierGain;
        const float GR0 = volume.value * v.rightRamp.value * TR0 * f.carrierGain;
        const float GM0 = index.value * v.indexRamp.value * f.modulatorGain;

        // Advance every generator by n.
        if (v.anyRampActive) {
            AdvanceRamp(v.leftRamp, n);
            AdvanceRamp(v.rightRamp, n);
            AdvanceRamp(v.indexRamp, n);
            if (v.glide.active)
                AdvanceCountdown(v.glide.countdown, n);
            AdvanceTremolo(v.tremolo, n);
            if (framesStep) {
                const float pitch = v.frames.pitch;
                StepSplice(v.frames, n);
                if (v.frames.pitch != pitch)
                    UpdateOscillatorFrequencies(w, v);
            }
        }
        if (vib.running)
            AdvanceCountdown(vib.countdown, n);
        AdvanceEnvelope(volume, n);
        AdvanceEnvelope(index, n);

        const float GL1 = volume.value * v.leftRamp.value * v.tremolo.leftStart * f.carrierGain;
        const float GR1 = volume.value * v.rightRamp.value * v.tremolo.rightStart * f.carrierGain;
        const float GM1 = index.value * v.indexRamp.value * f.modulatorGain;

        // Both channels are zero at both ends, so there is no output. Cursors, phases and the
        // scope still advance, so the voice stays in time.
        if (GL0 == 0.0f && GR0 == 0.0f && GL1 - GL0 == 0.0f && GR1 - GR0 == 0.0f) {
            AdvanceVoiceSilently(v, n, GM1);
            AdvanceScope(w, v, n);
        } else {
            OscillatorRun run;
            run.frames = n;
            run.left0 = GL0;
            run.left1 = GL1;
            run.right0 = GR0;
            run.right1 = GR1;
            run.modulation0 = GM0;
            run.modulation1 = GM1;
            // While a frame walk steps, the previous splice weights stand for the run's start and
            // the present ones for its end.
            if (framesStep) {
                run.current0 = f.previousOldWeight;
                run.next0 = f.previousNewWeight;
            } else {
                run.current0 = f.oldWeight;
                run.next0 = f.newWeight;
            }
            run.current1 = f.oldWeight;
            run.next1 = f.newWeight;
            ScopeRun scope;
            const bool scoped = v.capture != 0 && BeginScopeRun(w, v, n, scope);
            float* outLeft = scoped ? scope.left : mixLeft + P;     // through the scope into the mix
            float* outRight = scoped ? scope.right : mixRight + P;
            if (v.blendPath != 0) {
                RenderBlendPath(w, v, run, P, outLeft, outRight);
            } else {
                RenderOscillators(v, run, outLeft, outRight);
                // Without the blend path, the file-gain ramp and the increment change are applied
                // once per run, after the oscillators render.
                if (v.sampleGainRamping != 0)
                    StepFileGain(v, n);
                if (v.fileIncrementChanged != 0)
                    TakeFileIncrement(v);
            }
            // A scoped run renders into the scope buffers, and EndScopeRun adds them into the mix.
            // A capturing voice without a scope run still moves the scope on.
            if (scoped)
                EndScopeRun(w, scope, mixLeft + P, mixRight + P);
            else if (v.capture != 0)
                AdvanceScope(w, v, n);
        }
        if (v.capture != 0 && w.overallSettings->envelopeCapture != 0)
            WriteSliceFeedback(w, v);
        r -= n;
        P = (P + n) & (kMixRingSize - 1);
    }
    return true;
}

bool RenderVoice(COrvanelWorker& w, PartialVoice& v, std::uint32_t noteBits, std::uint32_t blockBits,
                 std::int32_t frames, std::int32_t position, float* mixLeft, float* mixRight) noexcept
{
    if (v.partial == nullptr)
        return true;  // a pool record that was never started plays nothing
    // The refresh comes first, so this block's parameter and modulation changes shape the run from
    // its first frame.
    RefreshVoice(w, v, noteBits, blockBits);
    return RunVoice(w, v, frames, position, mixLeft, mixRight);
}

}  // namespace Orvanel
