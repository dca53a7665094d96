/*
 * Renders one run of a voice frame by frame. For each oscillator it first advances the carrier and
 * modulator phases, storing the per-frame phases and modulator values in render scratch buffers.
 * It then adds the carrier into left and right, either as a table read at the modulated phase or
 * as a file read through loop cursors offset by the modulation. Each value is weighted by the pan
 * lines, the file gain and the wave-set fade curve. One or two passes cover the current and next
 * frame, and the old and new sets are crossfaded inside each pass. Afterwards the voice's gain
 * ramp, file increment and blend-path flag are updated.
 */
#include "render/BlendPath.h"

#include <algorithm>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "render/Reciprocals.h"
#include "render/SampleCursor.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

// Clearing the top bit keeps cursor positions below 2^63.
constexpr std::uint64_t kPositionMask = 0x7FFFFFFFFFFFFFFFull;
constexpr double kTwoTo32 = 4294967296.0;
constexpr std::uint32_t kFrameSpliceDone = 4;   // FrameState: the splice reached the next frame

inline std::int64_t FloorToInt(double x) noexcept
{
    // Rounds toward minus infinity: −1.5 truncates to −1, which is above x, so the result is −2.
    const auto i = static_cast<std::int64_t>(x);
    return static_cast<double>(i) > x ? i - 1 : i;
}

// Linear read of a table of size + 1 entries (the last repeats the first).
inline float ReadLinear(const WaveRecord& table, double x) noexcept
{
    const std::int64_t whole = FloorToInt(x);
    // The mask wraps the index into the table, and i + 1 may land on the extra last entry. For
    // example, x = 5.25 reads entries 5 and 6 weighted 0.75 and 0.25.
    const std::int64_t i = whole & table.sizeMask;
    const float a = table.data[i];
    return a + (table.data[i + 1] - a) * static_cast<float>(x - static_cast<double>(whole));
}

inline bool Playable(const WaveRecord* r) noexcept { return r != nullptr && r->data != nullptr; }

// A value moving linearly over the run: frame k (1..n) reads start + k·step.
struct Line {
    float start, step;
    // At k = n the value reaches b: a = 0, b = 1 and n = 4 give 0.25, 0.5, 0.75, 1.
    Line(float a, float b, float reciprocal) noexcept : start(a), step((b - a) * reciprocal) {}
    float At(std::int32_t k) const noexcept { return start + static_cast<float>(k) * step; }
};

// Snapshot of a cursor's fields so a second pass can start from the same place; Put writes them
// back through the cursor reference.
struct CursorSave {
    std::uint64_t position, end;
    const float* data;
    std::uint8_t looping, inCrossfade;
    void Take(const CursorRef& c) noexcept
    {
        position = c.position;
        end = c.end;
        data = c.data;
        looping = c.looping;
        inCrossfade = c.inCrossfade;
    }
    void Put(const CursorRef& c) const noexcept
    {
        c.position = position;
        c.end = end;
        c.data = data;
        c.looping = looping;
        c.inCrossfade = inCrossfade;
    }
};

inline void AddFile(const InterpolationKernel& kernel, const WaveRecord& file, const float* data, std::uint64_t read,
                    float gl, float gr, float* left, float* right, std::int32_t k) noexcept
{
    // A stereo file reads its own channel for each side; a mono file reads once and feeds both.
    if (file.isStereo != 0) {
        left[k] += gl * ReadStereoLeft(kernel, data, read);
        right[k] += gr * ReadStereoRight(kernel, data, read);
    } else {
        const float x = ReadMono(kernel, data, read);
        left[k] += gl * x;
        right[k] += gr * x;
    }
}

}  // namespace

void RenderBlendPath(COrvanelWorker& w, PartialVoice& v, const OscillatorRun& run, std::int32_t ringPosition,
                     float* left, float* right) noexcept
{
    const std::int32_t n = run.frames;
    // An empty run leaves the voice, its gain ramp and its increment state untouched.
    if (n <= 0)
        return;
    Partial& partial = *v.partial;
    const SamplePlayback& pb = partial.playback;
    const float r = Reciprocal(n);

    // 1. File gain: per frame from F0 by the ramp's increment, held at the target once reached.
    const float F0 = v.sampleGain;
    const float target = partial.fileGain;
    const bool ramping = v.sampleGainRamping != 0;
    const float gainStep = ramping ? v.sampleGainIncrement : 0.0f;
    // Ramp values stop at the target in the ramp's direction. For example, F0 = 0.5, step 0.01 and
    // target 0.52 give 0.51, 0.52, 0.52.
    auto fileGainAt = [&](std::int32_t k) noexcept {
        if (!ramping)
            return F0;
        const float g = F0 + static_cast<float>(k) * gainStep;
        return gainStep >= 0.0f ? std::min(g, target) : std::max(g, target);
    };

    const WaveSet* carriers = pb.carrierWaveSet;
    const WaveSet* modulators = pb.modulatorWaveSet;
    // Without both wave sets no oscillator is rendered; only the gain ramp and increment are
    // updated further down.
    if (carriers != nullptr && modulators != nullptr) {
        const FrameState& f = v.frames;
        // The new set is read only once its ready flag is set.
        const WaveSet* waiting = pb.newWaveSetReady.load() != 0 ? pb.newWaveSet.load() : nullptr;
        const bool carrierFade = v.waveSetFade != 0 && waiting != nullptr && pb.newWaveSetIsCarrier != 0;
        const bool modulatorFade = v.waveSetFade != 0 && waiting != nullptr && pb.newWaveSetIsModulator != 0;
        const WaveRecord* cOld[2] = {carriers->frames[v.frameIndex], carriers->frames[v.nextFrameIndex]};
        const WaveRecord* mOld[2] = {modulators->frames[v.frameIndex], modulators->frames[v.nextFrameIndex]};
        const WaveRecord* cNew[2] = {nullptr, nullptr};
        const WaveRecord* mNew[2] = {nullptr, nullptr};
        if (carrierFade) {
            cNew[0] = waiting->frames[v.frameIndex];
            cNew[1] = waiting->frames[v.nextFrameIndex];
        }
        if (modulatorFade) {
            mNew[0] = waiting->frames[v.frameIndex];
            mNew[1] = waiting->frames[v.nextFrameIndex];
        }
        const bool spliceDone = f.active != 0 && f.state == kFrameSpliceDone;
        // Two passes render the current and next frame, weighted by WC and WN. This happens when
        // the frame's carrier changes, or when a finished splice leaves the new set with two
        // different records.
        const bool twoPass = f.carrierSampleChange != 0 || (carrierFade && spliceDone && cNew[0] != cNew[1]);
        const bool modulatorTwo = f.modulatorSampleChange != 0 || (modulatorFade && spliceDone && mNew[0] != mNew[1]);

        // The fade curve entry of frame k of this run.
        std::int32_t curveBase = ringPosition - w.render.mixWriteIndex;
        if (curveBase < 0)
            curveBase += kMixRingSize;
        const float* curve = w.render.waveSetFadeCurve + curveBase;

        const float S = pb.carrierTableIncrement;
        const double lastIncrement = v.sampleIncrementScale;
        const Line GL(run.left0, run.left1, r), GR(run.right0, run.right1, r), GM(run.modulation0, run.modulation1, r);
        const Line WC(run.current0, run.current1, r), WN(run.next0, run.next1, r);
        // Passed to PendingLoopSettings for the incoming file's loop. It is set for a released
        // note when pendingLoopFlags[3] is clear.
        const bool releasedNoDecay = v.note != nullptr && v.note->state == kNoteReleased && w.render.pendingLoopFlags[3] == 0;
        float* carrierPhases = w.render.blendCarrierPhases;
        float* modulatorValues = w.render.blendModulatorValues;

        // Which records take part, decided once for the run rather than per frame.
        const bool modulatorOld[2] = {Playable(mOld[0]), Playable(mOld[1])};
        const bool modulatorNew[2] = {modulatorFade && Playable(mNew[0]), modulatorFade && Playable(mNew[1])};

        for (int i = 0; i < v.oscillatorCount; ++i) {
            OscillatorState& o = *v.oscillators[i];
            // Phases and the modulator signal of the run.
            double cp = o.carrierPhase, mp = o.modulatorPhase;
            const double ci = o.carrierIncrement, mi = o.modulatorIncrement;
            // Converts the old modulator phase to the new table's size for the faded-in read.
            const double modulatorScale = static_cast<double>(pb.modulatorTableSize) * o.modulatorLengthInverse;
            for (std::int32_t k = 1; k <= n; ++k) {
                mp += mi;
                cp += ci;
                carrierPhases[k] = static_cast<float>(cp);
                auto modulatorOf = [&](int pass) noexcept {
                    float value = modulatorOld[pass] ? ReadLinear(*mOld[pass], mp) : 0.0f;
                    if (modulatorNew[pass]) {
                        const float c = curve[k];
                        value = (1.0f - c) * value + c * ReadLinear(*mNew[pass], mp * modulatorScale);
                    }
                    return value;
                };
                float m = modulatorOf(0);
                // When the two frames' modulators differ, they are mixed with the same weights as
                // the carrier passes.
                if (modulatorTwo)
                    m = WC.At(k) * m + WN.At(k) * modulatorOf(1);
                modulatorValues[k] = m;
            }
            // Each phase is wrapped into one table length by removing whole lengths (truncating),
            // so phases do not grow across runs.
            o.carrierPhase = static_cast<float>(cp - static_cast<double>(static_cast<std::int64_t>(cp * o.carrierLengthInverse)) *
                                                         o.carrierLengthF);
            o.modulatorPhase = static_cast<float>(
                mp - static_cast<double>(static_cast<std::int64_t>(mp * o.modulatorLengthInverse)) * o.modulatorLengthF);

            // Both passes cover the same span of the file: the cursors are saved first.
            const CursorRef main = MainCursor(o), secondary = SecondaryCursor(o);
            CursorSave mainSave, secondarySave;
            mainSave.Take(main);
            secondarySave.Take(secondary);
            const InterpolationKernel& kernel = o.interpolationTable != nullptr
                                                    ? *static_cast<const InterpolationKernel*>(o.interpolationTable)
                                                    : InterpolationKernelAt(0);
            const double newScale = carrierFade ? static_cast<double>(waiting->size) * o.carrierLengthInverse : 0.0;
            bool oldFile = false, newFile = false;
            for (int pass = 0; pass < (twoPass ? 2 : 1); ++pass) {
                if (pass == 1) {
                    // The second pass restarts both cursors where the first began, so both frames
                    // read the same span of the file.
                    mainSave.Put(main);
                    secondarySave.Put(secondary);
                }
                const WaveRecord* old = cOld[pass];
                const WaveRecord* fresh = cNew[pass];
                const bool oldPlayable = Playable(old);
                const bool freshPlayable = carrierFade && Playable(fresh);
                const bool oldIsFile = oldPlayable && old->isFile != 0;
                const bool newIsFile = Playable(fresh) && fresh->isFile != 0;
                oldFile = oldFile || oldIsFile;
                newFile = newFile || newIsFile;
                LoopSettings oldLoop, newLoop;
                if (oldIsFile) {
                    // The oscillator is pointed at the old record's data unless it already reads
                    // it or is reading the junction buffer. The end falls back to the record's end
                    // when the voice has no loop end.
                    if (o.sampleData != old->data && (o.sampleData == nullptr || o.sampleData != pb.junctionBuffer)) {
                        o.sampleData = old->data;
                        o.sampleEnd = v.loopEnd != 0 ? v.loopEnd : static_cast<std::uint64_t>(old->endPosition);
                        o.looping = v.loopOn;
                        o.inLoopCrossfade = 0;
                    }
                    oldLoop = MainLoopSettings(v, *old);
                }
                if (newIsFile)
                    newLoop = PendingLoopSettings(w, *fresh, releasedNoDecay);
                for (std::int32_t k = 1; k <= n; ++k) {
                    const float weight = twoPass ? (pass == 0 ? WC.At(k) : WN.At(k)) : 1.0f;
                    // c is the fade amount: old material gets weight·(1 − c) and new material gets
                    // weight·c.
                    const float c = carrierFade ? curve[k] : 0.0f;
                    const float oldWeight = weight * (1.0f - c);
                    const float gl = GL.At(k), gr = GR.At(k), gm = GM.At(k);
                    const float mv = modulatorValues[k];
                    // Phase modulation: the carrier phase is shifted by the modulation gain ×
                    // carrierTableIncrement × the modulator value.
                    const double x = static_cast<double>(gm) * S * mv + carrierPhases[k];
                    float* l = left + (k - 1);
                    float* rr = right + (k - 1);
                    if (oldIsFile) {
                        AdvanceCursor(main, oldLoop);
                        const float* data = nullptr;
                        std::uint64_t read = 0;
                        // The same modulation expressed as a cursor offset in 32.32 frames, scaled
                        // by the file increment the voice last took.
                        const auto offset = static_cast<std::int64_t>(static_cast<double>(gm) * kTwoTo32 * lastIncrement * mv);
                        if (FoldRead(main, oldLoop, offset, data, read)) {
                            const float F = fileGainAt(k) * oldWeight;
                            AddFile(kernel, *old, data, read, gl * F, gr * F, l, rr, 0);
                        }
                        // The cursor advances by the plain increment; the modulation moves only
                        // the read, not the position.
                        main.position += o.samplePositionIncrement;
                    } else if (oldPlayable) {
                        const float value = ReadLinear(*old, x);
                        *l += gl * oldWeight * value;
                        *rr += gr * oldWeight * value;
                    }
                    if (!freshPlayable)
                        continue;
                    const float newWeight = weight * c;
                    if (newIsFile) {
                        AdvanceCursor(secondary, newLoop);
                        const float* data = nullptr;
                        std::uint64_t read = 0;
                        const auto offset = static_cast<std::int64_t>(static_cast<double>(gm) * kTwoTo32 * lastIncrement * mv);
                        if (FoldRead(secondary, newLoop, offset, data, read)) {
                            const float F = fileGainAt(k) * newWeight;
                            AddFile(kernel, *fresh, data, read, gl * F, gr * F, l, rr, 0);
                        }
                        secondary.position += o.samplePositionIncrement;
                    } else {
                        // A table from the new set is read at the phase rescaled to the new set's
                        // size.
                        const float value = ReadLinear(*fresh, x * newScale);
                        *l += gl * newWeight * value;
                        *rr += gr * newWeight * value;
                    }
                }
            }
            // Without a file read, the positions still advance by n increments from where the run
            // began.
            if (!oldFile)
                o.samplePosition = mainSave.position + static_cast<std::uint64_t>(n) * o.samplePositionIncrement;
            if (!newFile && carrierFade)
                o.samplePosition2 = secondarySave.position + static_cast<std::uint64_t>(n) * o.samplePositionIncrement;
            // A changed file increment re-bases the cursor so the modulated read stays where it was.
            if (v.fileIncrementChanged != 0) {
                // Example: the offset at the last frame was m·2^32·old·v. With the new increment
                // it becomes m·2^32·new·v, so the position drops by the difference.
                const double delta = static_cast<double>(run.modulation1) * kTwoTo32 *
                                     (static_cast<double>(pb.fileIncrement.Load()) - lastIncrement) * modulatorValues[n];
                o.samplePosition -= static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
            }
            o.samplePosition &= kPositionMask;
            o.samplePosition2 &= kPositionMask;
        }
    }

    if (ramping) {
        // The ramp is stepped by the whole run; reaching or passing the target ends it.
        const float F1 = F0 + static_cast<float>(n) * gainStep;
        const bool reached = gainStep >= 0.0f ? F1 >= target : F1 <= target;
        if (reached) {
            v.sampleGain = target;
            v.sampleGainRamping = 0;
            v.sampleGainIncrement = 0.0f;
        } else {
            v.sampleGain = F1;
        }
    }
    if (v.fileIncrementChanged != 0) {
        v.sampleIncrementScale = pb.fileIncrement;
        // A zero carrierTableIncrement leaves the FM scale at 0 rather than dividing by it.
        v.sampleFmScale = pb.carrierTableIncrement != 0.0f
                              ? v.sampleIncrementScale * static_cast<float>(kTwoTo32) / pb.carrierTableIncrement
                              : 0.0f;
        v.fileIncrementChanged = 0;
    }
    v.blendPath = (v.sampleGainRamping | v.fileIncrementChanged | v.waveSetFade) != 0 ? 1 : 0;
}

}  // namespace Orvanel
