/*
 * Runs each partial voice's walk through its partial's time frames as a state machine kept in the
 * voice's FrameState, together with frameIndex, nextFrameIndex, loopFrame and loopReverse.
 * StartFrameWalk places the walk on its first frame at that frame's own values. AdvanceFrame then
 * runs states until one has to wait. ChooseNextFrame picks the next enabled frame by the loop
 * rules, calls FrameTimes for the delay and splice lengths, and calls FramePitch for the targets.
 * StepSplice moves the crossfade and interpolates gains and pitch from their start values to their
 * targets.
 */
#include "voices/FrameSequencing.h"

#include <cmath>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "model/ValueCurves.h"
#include "voices/ModulationMatrix.h"
#include "voices/VoiceOperations.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr int kLastFrame = kFrameCount - 1;
constexpr float kFrozenSeconds = 1000.0f;  // delay and splice of a walk at speed 0
constexpr float kFiveMsSpliceSeconds = 0.05f;

// A switch counts as on only at exactly 1.0, so a normalised 0.5 reads as off.
inline bool SwitchOn(float normalised) noexcept { return normalised == 1.0f; }

inline const Frame& FrameOf(const PartialVoice& v, int f) noexcept { return v.partial->frames[f]; }
inline bool FrameEnabled(const PartialVoice& v, int f) noexcept { return SwitchOn(FrameOf(v, f).values[FrameIndex::Enable]); }

// The first enabled frame in (from, to], or -1.
int FirstEnabledAfter(const PartialVoice& v, int from, int to = kLastFrame) noexcept
{
    for (int f = from + 1; f <= to; ++f)
        if (FrameEnabled(v, f))
            return f;
    return -1;
}

// The nearest enabled frame from `from` down to `lowest` (not below 0), or -1.
int NearestEnabledDownTo(const PartialVoice& v, int from, int lowest) noexcept
{
    if (lowest < 0)
        lowest = 0;
    for (int f = from; f >= lowest; --f)
        if (FrameEnabled(v, f))
            return f;
    return -1;
}

inline int LoopFrameValue(const Frame& frame) noexcept
{
    return static_cast<int>(std::floor(frame.values[FrameIndex::LoopFrame] * 99.0f + 0.5f));
}

// Display value 1 of "Partial Frame Loop Mode" (normalised 0.5): back and forth.
// Display value 2 (normalised 1.0, `frameLoopMode2`) loops forward.
inline bool PartialLoopBackAndForth(const Partial& p) noexcept { return p.frameLoopOn != 0 && p.frameLoopMode2 == 0; }

bool NoteReleased(const PartialVoice& v) noexcept { return v.note != nullptr && v.note->state == kNoteReleased; }

// Carrier gain, modulator gain and pitch take their targets (start and current).
void TakeTargets(FrameState& f) noexcept
{
    // StepSplice interpolates from the start values, so making them equal to the targets makes the
    // next splice begin at this frame's values.
    f.carrierGain = f.carrierGainStart = f.carrierGainTarget;
    f.modulatorGain = f.modulatorGainStart = f.modulatorGainTarget;
    f.pitch = f.pitchStart = f.pitchTarget;
}

void RestWeights(FrameState& f) noexcept
{
    // Position 0 with all weight on the old frame is the point each splice starts from.
    f.splicePosition = 0.0f;
    f.oldWeight = 1.0f;
    f.newWeight = 0.0f;
}

bool RecordChanges(const WaveSet* set, int from, int to) noexcept
{
    // A missing wave set counts as unchanged.
    return set != nullptr && set->frames[from] != set->frames[to];
}

// State 1: chooses the next frame; false when the walk ends here.
bool ChooseNextFrame(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& p = *v.partial;
    const int c = v.frameIndex;
    // Without an enabled first frame or either wave set, there is nothing to walk.
    if (p.firstFrameEnabled == 0 || p.playback.carrierWaveSet == nullptr || p.playback.modulatorWaveSet == nullptr)
        return false;
    if (p.frameSoloOn != 0 && c == p.frameSoloIndex)
        return false;
    const Frame& current = FrameOf(v, c);
    if (!SwitchOn(current.values[FrameIndex::Enable]) || SwitchOn(current.values[FrameIndex::Stop]))
        return false;

    // The partial-wide loop acts only on its end frame, while a frame's own Loop switch acts on
    // that frame.
    const bool partialLoopEnd = p.frameLoopOn != 0 && c == p.frameLoopEnd;
    const bool loops = SwitchOn(current.values[FrameIndex::Loop]) || partialLoopEnd;
    // Once the note is released, loops are left unless the partial's FrameLoopRelease switch is
    // on.
    const bool releaseLeavesLoop = NoteReleased(v) && !SwitchOn(p.values[PartialIndex::FrameLoopRelease]);

    int g = -1;
    if (!loops || releaseLeavesLoop) {
        // While on the backward leg of a back-and-forth loop, the walk keeps moving down toward
        // loopFrame and turns forward once it has reached it.
        if (v.loopReverse == 0) {
            g = FirstEnabledAfter(v, c);
        } else if (v.loopFrame >= c) {
            v.loopReverse = 0;
            g = FirstEnabledAfter(v, c);
        } else {
            g = NearestEnabledDownTo(v, c - 1, v.loopFrame);
        }
    } else {
        const bool backAndForth = SwitchOn(current.values[FrameIndex::LoopDirection]) || PartialLoopBackAndForth(p);
        if (!backAndForth) {
            // When the partial loop is on, its start wins even if the frame's own switch caused
            // the loop. With c = 5 and start = 2, frames 2..4 are searched; a start at or above c
            // leaves g at -1 and ends the walk.
            const int start = p.frameLoopOn != 0 ? static_cast<int>(p.frameLoopStart) : LoopFrameValue(current);
            if (start < c) {
                g = FirstEnabledAfter(v, start - 1, c - 1);
                v.loopReverse = 0;
            }
        } else {
            // loopFrame is kept so that the following non-looping steps, which take the
            // loopReverse branch above, keep walking down to it; reverse is set only when a lower
            // frame was found.
            v.loopFrame = PartialLoopBackAndForth(p) ? static_cast<int>(p.frameLoopStart) : LoopFrameValue(current);
            if (v.loopFrame < c && c != 0) {
                g = NearestEnabledDownTo(v, c - 1, v.loopFrame);
                if (g >= 0)
                    v.loopReverse = 1;
            }
        }
    }
    if (g < 0)
        return false;

    v.nextFrameIndex = g;
    // The backward leg uses the current frame's times. Forward uses the target's times, with jump
    // set when the target lies below the current frame, so a loop jump gets no delay and the
    // one-millisecond minimum splice.
    if (v.loopReverse != 0)
        FrameTimes(w, v, c, v.frames.sampleRemainder, false, false);
    else
        FrameTimes(w, v, g, v.frames.sampleRemainder, g < c, false);
    FramePitch(w, v, g);
    return true;
}

}  // namespace

void ResetFrameState(FrameState& f) noexcept
{
    // The integer lengths, sCurve, controlInterval and the inDelay, stopped and frozen flags are
    // left untouched here.
    f.spliceSamplesF = 0.0f;
    f.sampleRemainder = 0.0f;
    f.delaySamplesF = 0.0f;
    f.pitch = 0.0f;
    f.modulatorGain = 1.0f;
    f.carrierGain = 1.0f;
    f.spliceFraction = 1.0f;
    f.delayRatePerSample = 0.0f;
    f.delayFraction = 0.0f;
    f.previousOldWeight = 1.0f;
    f.oldWeight = 1.0f;
    f.previousNewWeight = 0.0f;
    f.spliceRate = 0.0f;
    f.newWeight = 0.0f;
    f.splicePosition = 0.0f;
    f.state = kWalkIdle;
    // StepSplice never decrements kEndlessCountdown, so a resting walk's countdown never reaches
    // 0.
    f.countdown = kEndlessCountdown;
    f.active = 0;
    f.started = 0;
    f.carrierSampleChange = 0;
    f.modulatorSampleChange = 0;
    // Targets and starts follow the neutral values, so a later splice starts from them.
    f.carrierGainStart = f.carrierGainTarget = 1.0f;
    f.modulatorGainStart = f.modulatorGainTarget = 1.0f;
    f.pitchStart = f.pitchTarget = 0.0f;
}

void StartFrameWalk(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& p = *v.partial;
    FrameState& f = v.frames;
    v.frameIndex = v.nextFrameIndex = p.frameSoloOn != 0 ? static_cast<int>(p.frameSoloIndex) : 0;
    v.loopReverse = 0;
    v.loopFrame = 0;
    // One-millisecond defaults are set before the disabled check, so a resting walk has them too.
    f.spliceSamples = w.rates.samplesPerMs;
    f.controlInterval = static_cast<std::uint32_t>(w.rates.samplesPerMs);
    if (p.firstFrameEnabled == 0) {
        ResetFrameState(f);
        return;
    }
    // The reset must precede FramePitch, because it overwrites the targets with neutral values.
    // TakeTargets then starts the voice at the frame's values without a splice.
    ResetFrameState(f);
    FramePitch(w, v, v.frameIndex);
    // A countdown of 0 in kWalkChoose makes the first AdvanceFrame call choose the next frame.
    f.countdown = 0;
    f.active = 1;
    f.started = 1;
    TakeTargets(f);
    f.state = kWalkChoose;
    RestWeights(f);
    f.previousOldWeight = 1.0f;
    f.previousNewWeight = 0.0f;
    f.inDelay = 0;
    f.stopped = 0;
    f.frozen = 0;
}

void AdvanceFrame(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    FrameState& f = v.frames;
    // Choose, splice done and end break and run on in the same call. Delay, splice, idle and
    // stopped return, leaving a countdown behind.
    for (;;) {
        switch (f.state) {
        case kWalkIdle:
            ResetFrameState(f);
            return;
        case kWalkChoose:
            // A failed choice passes through kWalkEnd, so the values snap to the targets before
            // the walk stops.
            if (!ChooseNextFrame(w, v)) {
                f.state = kWalkEnd;
                break;
            }
            f.state = f.delaySamples != 0 ? kWalkDelay : kWalkSplice;
            break;
        case kWalkDelay:
            // During the delay, a zero rate holds the weights still. When this countdown runs out,
            // the next call enters kWalkSplice.
            f.spliceRate = 0.0f;
            f.carrierSampleChange = 0;
            f.modulatorSampleChange = 0;
            f.inDelay = 1;
            f.countdown = f.delaySamples;
            f.state = kWalkSplice;
            return;
        case kWalkSplice: {
            // The position reaches 1 after spliceSamples samples: 480 samples gives 1/480 per
            // sample. A frozen walk keeps rate 0 through its 1000-second splice.
            f.countdown = f.spliceSamples;
            f.spliceRate = f.frozen != 0 || f.spliceSamples <= 0 ? 0.0f : 1.0f / static_cast<float>(f.spliceSamples);
            const SamplePlayback& playback = v.partial->playback;
            f.carrierSampleChange = RecordChanges(playback.carrierWaveSet, v.frameIndex, v.nextFrameIndex) ? 1 : 0;
            f.modulatorSampleChange = RecordChanges(playback.modulatorWaveSet, v.frameIndex, v.nextFrameIndex) ? 1 : 0;
            f.inDelay = 0;
            f.state = kWalkSpliceDone;
            return;
        }
        case kWalkSpliceDone:
            // The next frame becomes current, with weights at rest and its targets as new starts.
            // The loop then chooses again without waiting.
            v.frameIndex = v.nextFrameIndex;
            RestWeights(f);
            TakeTargets(f);
            f.state = kWalkChoose;
            break;
        case kWalkEnd: {
            const float pitch = f.pitch;
            RestWeights(f);
            TakeTargets(f);
            // Frequencies are recomputed only when snapping actually moved the pitch and the voice
            // has oscillators.
            if (f.pitch != pitch && v.oscillatorCount > 0)
                UpdateOscillatorFrequencies(w, v);
            f.state = kWalkStopped;
            break;
        }
        default:  // stopped
            f.countdown = kEndlessCountdown;
            f.active = 0;
            f.carrierSampleChange = 0;
            f.modulatorSampleChange = 0;
            f.spliceRate = 0.0f;
            f.stopped = 1;
            return;
        }
    }
}

void FrameTimes(const COrvanelWorker& w, PartialVoice& v, int frame, float remainder, bool jump, bool timesOnly) noexcept
{
    const Partial& p = *v.partial;
    const Frame& fr = FrameOf(v, frame);
    FrameState& f = v.frames;
    const SampleRateBlock& rates = w.rates;

    float d = jump ? 0.0f : CurveAt(kTimeCurve, fr.values[FrameIndex::Delay]);
    float s = jump ? 0.0f : CurveAt(kTimeCurve, fr.values[FrameIndex::SpliceTime]);
    const bool beatLock = SwitchOn(p.values[PartialIndex::FrameSync]);
    // With FrameSync on, both times scale with the current seconds per beat.
    if (beatLock) {
        const float secondsPerBeat = w.secondsPerBeat.load(std::memory_order_relaxed);
        d *= secondsPerBeat;
        s *= secondsPerBeat;
    }

    // Speed is the product of the partial's and the timbre's rounded values; if routed, it is
    // modulated and rounded to a whole number. 10000 is unit speed.
    float a = static_cast<float>(RoundedMode(p.values[PartialIndex::FrameSpeed], 250) *
                                 RoundedMode(v.timbre->values[TimbreIndex::FrameSpeed], 250));
    if (PartialRouted(w, v.partialIndex, ModDest::kFrameSpeed))
        a = std::floor(VoiceModulation(w, v, ModDest::kFrameSpeed, a) + 0.5f);
    // Speed 0 freezes the walk: both lengths become 1000 seconds, and AdvanceFrame gives the
    // splice rate 0.
    if (a == 0.0f) {
        f.frozen = 1;
        d = s = kFrozenSeconds;
    } else {
        f.frozen = 0;
        // Times scale by 10000 / speed, so speed 20000 halves them and 5000 doubles them. At
        // exactly 3300 the factor is 3 rather than 10000/3300.
        if (a == 3300.0f) {
            d *= 3.0f;
            s *= 3.0f;
        } else if (a != 10000.0f) {
            const float factor = 10000.0f / a;
            d *= factor;
            s *= factor;
        }
    }

    const float rate = rates.sampleRate;
    f.spliceSamplesF = s * rate;
    f.delaySamplesF = d * rate;
    if (timesOnly)
        return;

    const std::int32_t ms = rates.samplesPerMs;
    const double delayExact = static_cast<double>(d) * rate;
    const double spliceExact = static_cast<double>(s) * rate;
    // Lengths are floored and saturated to int32; r collects the fractional samples both floors
    // dropped.
    f.delaySamples = VoiceMath::SaturateToInt32(std::floor(delayExact));
    f.spliceSamples = VoiceMath::SaturateToInt32(std::floor(spliceExact));
    double r = (delayExact - f.delaySamples) + (spliceExact - f.spliceSamples);
    // Splices under a millisecond are raised to it. With beat lock, the added samples come back
    // out of the delay if it stays at least 1 ms. For example, ms = 48, spliceSamples = 10, r =
    // 0.6 and remainder 0.2 give carry -37.2 and whole -38, so a delay of 100 becomes 62 and 0.8
    // is carried.
    if (f.spliceSamples < ms) {
        if (beatLock) {
            double carry = r - static_cast<double>(ms - f.spliceSamples) + remainder;
            const double whole = std::floor(carry);
            if (f.delaySamples + whole >= ms) {
                f.delaySamples += static_cast<std::int32_t>(whole);
                carry -= whole;
            }
            f.sampleRemainder = static_cast<float>(carry);
        }
        f.spliceSamples = ms;
    } else if (!beatLock) {
        // Whole milliseconds: the walk's control steps divide both lengths.
        auto upToMs = [ms](std::int32_t n) {
            const std::int64_t m = (static_cast<std::int64_t>(n) + ms - 1) / ms * ms;
            return m > INT32_MAX ? (INT32_MAX / ms) * ms : static_cast<std::int32_t>(m);
        };
        f.delaySamples = upToMs(f.delaySamples);
        f.spliceSamples = upToMs(f.spliceSamples);
    } else {
        // With beat lock, the dropped fractions plus the carried remainder add whole samples to
        // the splice: r = 0.7 with remainder 0.6 adds 1 sample and carries 0.3.
        double carry = r + remainder;
        const double whole = std::floor(carry);
        if (whole >= 1.0) {
            f.spliceSamples += static_cast<std::int32_t>(whole);
            carry -= whole;
        }
        f.sampleRemainder = static_cast<float>(carry);
    }

    const float total = d + s;
    // The fractions use the unrounded seconds; a total of 0 gives delay fraction 0 and splice
    // fraction 1.
    f.delayFraction = total > 0.0f ? d / total : 0.0f;
    f.delayRatePerSample = f.delaySamples != 0 ? f.delayFraction / static_cast<float>(f.delaySamples) : 0.0f;
    f.spliceFraction = total > 0.0f ? s / total : 1.0f;
    f.sCurve = SwitchOn(fr.values[FrameIndex::SpliceShape]) ? 1 : 0;
    // Splices of 0.05 s or longer update controls every samplesPer5Ms samples; shorter ones update
    // every millisecond.
    f.controlInterval = static_cast<std::uint32_t>(s >= kFiveMsSpliceSeconds ? rates.samplesPer5Ms : ms);
}

void FramePitch(const COrvanelWorker& w, PartialVoice& v, int frame) noexcept
{
    // Only the targets are set here. Pitch adds the fine-tune and transpose curve values before
    // any FrameTune modulation.
    const Frame& fr = FrameOf(v, frame);
    FrameState& f = v.frames;
    f.carrierGainTarget = CurveAt(kLevelCurve, fr.values[FrameIndex::Volume], 1000);
    f.modulatorGainTarget = CurveAt(kLevelCurve, fr.values[FrameIndex::Modulation], 1000);
    float pitch = CurveAt(kFineTuneCurve, fr.values[FrameIndex::Tuning], 2500) +
                  CurveAt(kFrameTransposeCurve, fr.values[FrameIndex::Transpose], 96);
    if (PartialRouted(w, v.partialIndex, ModDest::kFrameTune))
        pitch = VoiceModulation(w, v, ModDest::kFrameTune, pitch);
    f.pitchTarget = pitch;
}

float StepSplice(FrameState& f, std::int32_t samples) noexcept
{
    if (f.countdown != kEndlessCountdown)
        f.countdown -= samples;
    f.previousNewWeight = f.newWeight;
    f.previousOldWeight = f.oldWeight;
    f.splicePosition += static_cast<float>(samples) * f.spliceRate;
    // Rounding of the per-sample rate may carry the position a hair past 1.
    const float p = f.splicePosition < 1.0f ? f.splicePosition : 1.0f;
    // The S-curve is two parabolas meeting at 0.5: p = 0.25 gives a new weight of 2·0.25² = 0.125,
    // and p = 0.75 gives an old weight of 0.125. In every branch the weights sum to 1.
    if (f.sCurve == 0) {
        f.newWeight = p;
        f.oldWeight = 1.0f - p;
    } else if (p < 0.5f) {
        f.newWeight = 2.0f * p * p;
        f.oldWeight = 1.0f - f.newWeight;
    } else {
        f.oldWeight = 2.0f * (1.0f - p) * (1.0f - p);
        f.newWeight = 1.0f - f.oldWeight;
    }
    // At position 1 each value equals its target.
    f.carrierGain = f.carrierGainStart + (f.carrierGainTarget - f.carrierGainStart) * f.newWeight;
    f.modulatorGain = f.modulatorGainStart + (f.modulatorGainTarget - f.modulatorGainStart) * f.newWeight;
    f.pitch = f.pitchStart + (f.pitchTarget - f.pitchStart) * f.newWeight;
    return f.carrierGain;
}

}  // namespace Orvanel
