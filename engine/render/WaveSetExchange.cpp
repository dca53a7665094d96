/*
 * Audio-thread side of the wave-set hand-over. For one partial with a waiting set,
 * RunPartialWaveStep either installs the set at once or marks the partial's sounding voices for a
 * wave-set fade, then installs the set in the first block that finds playback.waveSetFade at 1.
 * Each exchange moves newWaveSet into the carrier or modulator slot and passes the replaced set to
 * retiredWaveSet. It then copies the table geometry into the partial's SamplePlayback and clears
 * newWaveSetReady between full fences. Finally ApplyWaveSetToVoices walks activeNotes so every
 * voice of the partial rescales its oscillators to the new table lengths.
 */
#include "render/WaveSetExchange.h"

#include <atomic>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "render/FileHandOut.h"
#include "render/SampleCursor.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

// A sequentially consistent fence on each side of the ready-flag clear. Every playback write made
// during the exchange is ordered before the clear, and the clear is ordered before anything that
// follows.
inline void FullFence() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }

void FinishHandOver(SamplePlayback& playback) noexcept
{
    FullFence();
    playback.newWaveSetReady.store(0);
    FullFence();
}

// Publishes the loop start as a fraction of the loop end, g = (loopEnd - loopLength) / loopEnd.
// For example, end 48000 and length 12000 give 0.75. A set that is not a file, or has loopEnd 0,
// reports 1.
void ReportIntrinsicLoop(COrvanelWorker& e, Partial& partial, const WaveSet& set) noexcept
{
    float g = 1.0f;
    if (set.frames[0] != nullptr && set.frames[0]->isFile != 0 && set.frames[0]->loopEnd != 0) {
        const auto end = static_cast<float>(static_cast<std::uint64_t>(set.frames[0]->loopEnd));
        const auto length = static_cast<float>(static_cast<std::uint64_t>(set.frames[0]->loopLength));
        g = (end - length) / end;
    }
    RelaxedValue<float>& value = partial.values[PartialIndex::IntrinsicFileLoop];
    // Only a changed value sets its bit and raises the report flags, so repeating an exchange
    // posts nothing new.
    if (value.Load() == g)
        return;
    value = g;
    constexpr int k = PartialIndex::IntrinsicFileLoop;
    // The changed-value bitmap holds 64 indices per word: index k is bit k % 64 of word k / 64.
    partial.changedValues[k / 64].fetch_or(std::uint64_t{1} << (k % 64));
    partial.valuesReportPending = 1;
    e.params.partialValuesReportPending = 1;
    e.valueChangeFlags[0].store(1);
}

// Voices of the partial in every note (sounding or idle), each visited once.
template <typename F>
void ForEachVoiceOfPartial(COrvanelWorker& e, int partialIndex, F visit) noexcept
{
    for (ListNode* node = e.activeNotes.next; node != &e.activeNotes; node = node->next) {
        NoteVoice& note = *node->OwnerAs<NoteVoice>();
        // Reads the note's per-partial slot rather than its voices list, so idle voices are
        // reached as well.
        if (PartialVoice* v = note.partialVoices[partialIndex])
            visit(note, *v);
    }
}

int PartialIndexOf(const COrvanelWorker& e, const Partial& partial) noexcept
{
    // Pointer difference into the partials array, so `partial` must be an element of
    // e.timbre.partials.
    return static_cast<int>(&partial - &e.timbre.partials[0]);
}

// Rescales an oscillator's phase and increments to a table of another length.
void AdoptTableLength(float& frequency, float& increment, float& phase, std::int32_t& length, float& lengthF,
                      float& lengthInverse, float& gain, std::int32_t newLength, float sizeOver65536) noexcept
{
    // Equal lengths change nothing, and the gain is left alone in that case too.
    if (newLength == length)
        return;
    // Keeps the phase at the same place in the cycle. Going from length 2048 to 4096 gives scale
    // 2, and phase 100 becomes 200.
    const float scale = static_cast<float>(newLength) * lengthInverse;
    frequency *= scale;
    increment *= scale;
    phase *= scale;
    length = newLength;
    lengthF = static_cast<float>(newLength);
    lengthInverse = 1.0f / lengthF;
    gain = sizeOver65536;
}

// Writes frames + 1 entries, curve[0] through curve[frames], and moves the fade by 0.001 per
// frame, so a fade from 0 needs 1000 frames. With 256-frame blocks the fade runs 0.256, 0.512,
// 0.768. Then 0.768 + 0.256 >= 1, so the last block ramps linearly to exactly 1.
void FillFadeCurve(float* curve, float& value, std::int32_t frames) noexcept
{
    const float f = value;
    curve[0] = f;
    // When the rest of the fade fits in this block, the ramp ends at 1 on the last frame instead
    // of at a 0.001 step.
    if (static_cast<float>(frames) * 0.001f + f >= 1.0f) {
        const float step = (1.0f - f) / static_cast<float>(frames);
        for (std::int32_t k = 1; k < frames; ++k)
            curve[k] = f + static_cast<float>(k) * step;
        curve[frames] = 1.0f;
        value = 1.0f;
        return;
    }
    for (std::int32_t k = 1; k <= frames; ++k)
        curve[k] = f + static_cast<float>(k) * 0.001f;
    // Clamped, so the stored fade never exceeds 1 and the next block can test for exactly 1.
    value = curve[frames] < 1.0f ? curve[frames] : 1.0f;
}

void ExchangeWaiting(COrvanelWorker& e, Partial& partial, bool marks) noexcept
{
    SamplePlayback& playback = partial.playback;
    // Both kind bytes are read before the first exchange clears newWaveSetReady:
    // from then on the worker may be writing them for its next set.
    const bool carrier = playback.newWaveSetIsCarrier != 0;
    const bool modulator = playback.newWaveSetIsModulator != 0;
    if (carrier) {
        ExchangeCarrierWaveSet(e, partial);
        // Only after a completed fade, and only for a file carrier, does the pitch need
        // recomputing and a model change get posted.
        if (marks && playback.carrierIsFile != 0) {
            MarkChanged(partial.changeFlags, ChangeBit::kPitch);
            PostPendingChangeBits(e, ChangeBit::kModelChanged);
        }
    }
    if (modulator)
        ExchangeModulatorWaveSet(e, partial);
}

}  // namespace

void ExchangeCarrierWaveSet(COrvanelWorker& e, Partial& partial) noexcept
{
    SamplePlayback& playback = partial.playback;
    // The replaced set goes back through retiredWaveSet before the slot is overwritten, so nothing
    // is freed here.
    if (playback.carrierWaveSet != nullptr)
        playback.retiredWaveSet.store(playback.carrierWaveSet);
    // Taking the pointer empties newWaveSet. A null set still clears the carrier slot, finishes
    // the hand-over and re-applies the voices.
    WaveSet* set = playback.newWaveSet.exchange(nullptr);
    playback.carrierWaveSet = set;
    playback.newWaveSetIsCarrier = 0;
    if (set != nullptr) {
        // The table is flagged linear when its size is below the set's bitDepthSteps.
        playback.tableLinear = set->size < set->bitDepthSteps ? 1 : 0;
        playback.carrierIsFile = (set->frames[0] != nullptr && set->frames[0]->isFile != 0) ? 1 : 0;
        playback.carrierTableSize = set->size;
        playback.carrierSizeF = set->sizeFloat;
        playback.carrierInverseSize = set->inverseSize;
        playback.carrierSizeOver65536 = set->sizeOver65536;
        playback.carrierSampleRate = set->sampleRate;
        playback.carrierTableIncrement = set->sizeFloat * 3.90625f;
        playback.carrierRateRatio = static_cast<double>(set->sampleRate) * (1.0 / 440.0);
        playback.fileIncrement = partial.fileRatioPerHz * set->sampleRate * 3.90625f;

        const RenderState& rs = e.render;
        // The four pending loop flags and positions from the render state become the partial's
        // loop settings, which ApplyWaveSetToVoices then copies into the voices.
        for (int i = 0; i < 4; ++i) {
            playback.loopFlags[i] = rs.pendingLoopFlags[i];
            playback.loopPositions[i] = rs.pendingLoopPositions[i];
        }
        // The junction, intrinsic-loop report and file hand-out all run before newWaveSetReady is
        // cleared.
        InstallJunction(e, partial);
        ReportIntrinsicLoop(e, partial, *set);
        HandOutCarrierFile(e, partial, *set);
    }
    FinishHandOver(playback);
    ApplyWaveSetToVoices(e, partial, true);
}

void ExchangeModulatorWaveSet(COrvanelWorker& e, Partial& partial) noexcept
{
    SamplePlayback& playback = partial.playback;
    if (playback.modulatorWaveSet != nullptr)
        playback.retiredWaveSet.store(playback.modulatorWaveSet);
    WaveSet* set = playback.newWaveSet.exchange(nullptr);
    playback.modulatorWaveSet = set;
    playback.newWaveSetIsModulator = 0;
    if (set != nullptr) {
        playback.modulatorTableSize = set->size;
        playback.modulatorSizeF = set->sizeFloat;
        playback.modulatorInverseSize = set->inverseSize;
        playback.modulatorSizeOver65536 = set->sizeOver65536;
        playback.modulatorTrough = static_cast<std::uint32_t>(set->troughIndex);
    }
    FinishHandOver(playback);
    ApplyWaveSetToVoices(e, partial, false);
}

void ApplyWaveSetToVoices(COrvanelWorker& e, Partial& partial, bool carrier) noexcept
{
    const SamplePlayback& playback = partial.playback;
    const int p = PartialIndexOf(e, partial);
    ForEachVoiceOfPartial(e, p, [&](NoteVoice& note, PartialVoice& v) {
        // Adopting a set ends any fade on the voice. The blend path stays on only while a
        // sample-gain ramp or a file-increment change is still pending.
        v.waveSetFade = 0;
        v.blendPath = (v.sampleGainRamping | v.fileIncrementChanged) != 0 ? 1 : 0;
        if (carrier) {
            const bool loopDecay = playback.loopFlags[3] != 0;
            // Unreleased notes, or any note when loopFlags[3] is set, take the loop settings. A
            // released note without it plays out to loopPositions[0] with looping off.
            if (note.state != kNoteReleased || loopDecay) {
                v.loopOn = playback.loopFlags[0];
                v.loopFlag2 = playback.loopFlags[1];
                v.loopCrossfade = playback.loopFlags[2];
                v.loopEnd = playback.loopPositions[2];
                v.loopLength = playback.loopPositions[3];
            } else {
                v.loopOn = v.loopFlag2 = v.loopCrossfade = 0;
                v.loopEnd = playback.loopPositions[0];
                v.loopLength = 0;
            }
        }
        // 4294967296 is 2^32. A zero table increment yields 0 instead of a division by zero.
        v.sampleFmScale = playback.carrierTableIncrement != 0.0f
                              ? v.sampleIncrementScale * 4294967296.0f / playback.carrierTableIncrement
                              : 0.0f;
        // Both tables are rescaled whenever they are installed, whichever kind was exchanged. An
        // unchanged length makes AdoptTableLength a no-op.
        for (int i = 0; i < v.oscillatorCount; ++i) {
            OscillatorState& o = *v.oscillators[i];
            if (playback.carrierWaveSet != nullptr)
                AdoptTableLength(o.carrierFrequency, o.carrierIncrement, o.carrierPhase, o.carrierLength,
                                 o.carrierLengthF, o.carrierLengthInverse, o.carrierGain, playback.carrierTableSize,
                                 playback.carrierSizeOver65536);
            if (playback.modulatorWaveSet != nullptr)
                AdoptTableLength(o.modulatorFrequency, o.modulatorIncrement, o.modulatorPhase, o.modulatorLength,
                                 o.modulatorLengthF, o.modulatorLengthInverse, o.modulatorGain,
                                 playback.modulatorTableSize, playback.modulatorSizeOver65536);
            // A file carrier switches each oscillator over to its second set of cursor fields.
            if (carrier && playback.carrierIsFile != 0) {
                o.samplePosition = o.samplePosition2;
                o.sampleEnd = o.sampleEnd2;
                o.sampleData = o.sampleData2;
                o.looping = o.looping2;
                o.inLoopCrossfade = o.inLoopCrossfade2;
            }
        }
    });
}

void RunPartialWaveStep(COrvanelWorker& e, int partialIndex, std::int32_t frames) noexcept
{
    Partial& partial = e.timbre.partials[partialIndex];
    SamplePlayback& playback = partial.playback;
    RenderState& rs = e.render;

    // Before a fade starts, the six file-play values are snapshotted and the waiting carrier is
    // prepared.
    if (playback.waveSetFade == 0.0f) {
        constexpr int kFilePlay[6] = {PartialIndex::FileStart,     PartialIndex::FileEnd,
                                      PartialIndex::FileLoopStart, PartialIndex::FileLoopEnd,
                                      PartialIndex::FileLoopMode,  PartialIndex::FileLoopDecay};
        for (int i = 0; i < 6; ++i)
            playback.appliedFilePlay[i] = partial.values[kFilePlay[i]];
        PrepareWaitingCarrier(e, partialIndex);
    }
    // With no set of that kind installed yet there is nothing to fade from, so the exchange
    // happens at once.
    if (playback.newWaveSetIsCarrier != 0 && playback.carrierWaveSet == nullptr) {
        ExchangeCarrierWaveSet(e, partial);
        return;
    }
    if (playback.newWaveSetIsModulator != 0 && playback.modulatorWaveSet == nullptr) {
        ExchangeModulatorWaveSet(e, partial);
        return;
    }
    // A fade that reached 1 in an earlier block is reset and the waiting sets are exchanged, with
    // change marks.
    if (playback.waveSetFade == 1.0f) {
        playback.waveSetFade = 0.0f;
        ExchangeWaiting(e, partial, true);
        return;
    }
    if (playback.waveSetFade == 0.0f) {
        bool marked = false;
        // Only voices on sounding lists of non-orphaned notes are marked for the fade.
        for (ListNode* node = e.activeNotes.next; node != &e.activeNotes; node = node->next) {
            NoteVoice& note = *node->OwnerAs<NoteVoice>();
            if (note.orphaned != 0)
                continue;
            for (ListNode* vn = note.voices.next; vn != &note.voices; vn = vn->next) {
                PartialVoice& v = *vn->OwnerAs<PartialVoice>();
                if (v.partialIndex != partialIndex)
                    continue;
                v.waveSetFade = 1;
                v.blendPath = 1;
                marked = true;
            }
        }
        // With nothing of the partial sounding, the exchange happens at once and without marks.
        if (!marked) {
            ExchangeWaiting(e, partial, false);
            return;
        }
    }
    // The fade runs on: the request stays posted until the exchange.
    e.partialWaveRequest.store(1);
    // Raising both flags brings this partial back to RunPartialWaveStep in the next block.
    e.renderAttention.store(1);
    FillFadeCurve(rs.waveSetFadeCurve, playback.waveSetFade, frames);
}

}  // namespace Orvanel
