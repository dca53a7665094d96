/*
 * Serves the engine's timbre as text state and finishes every timbre load. SetState snapshots the
 * timbre, parses the caller's bytes straight into it and hands the snapshot to ApplyLoadedTimbre.
 * That function recomputes the derived values and posts change bits. For the engine's own timbre
 * it also compares each value with the snapshot, sets per-value changed bits and report-pending
 * flags, refreshes the mirrors and finally raises the change flags. Flags go from finest to
 * coarsest with a full fence between stores, so a reader that sees a coarse flag also finds the
 * finer ones set.
 */
#include "timbre/EngineState.h"

#include <atomic>
#include <cstring>
#include <istream>
#include <memory>
#include <new>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "model/Timbre.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"
#include "timbre/TimbreText.h"

namespace Orvanel {
namespace {

void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

bool Differs(float a, float b) { return !SameValue(a, b); }

// True at the first slot value or harmonic, in any harmonic array, that differs.
bool FrameDiffers(const Frame& a, const Frame& b)
{
    for (int k = 0; k < FrameIndex::SlotCount; ++k)
        if (Differs(a.values[k], b.values[k])) return true;
    for (int h = 0; h < HarmonicArrayCount; ++h)
        for (int i = 0; i < kHarmonicCount; ++i)
            if (Differs(a.harmonics[h][i], b.harmonics[h][i])) return true;
    return false;
}

// Value bits live in two 64-bit words: k >> 6 picks the word and k & 63 the bit, so value 70 sets
// bit 6 of word 1.
void MarkPartialChanges(COrvanelWorker& e, Partial& p, int index, const TimbreSnapshot& before)
{
    ParameterState& s = e.params;
    for (int k = 0; k < PartialIndex::Count; ++k)
        if (Differs(p.values[k], before.partialValues[index][k])) p.changedValues[k >> 6].fetch_or(1ULL << (k & 63));

    // Harmonic bits follow frame 0 only; the frames go out whole as data.
    const Frame& first = p.frames[0];
    const Frame& firstBefore = before.frames[index][0];
    for (int a = 0; a < HarmonicArrayCount; ++a) {
        std::uint64_t bits = 0;
        for (int h = 0; h < kHarmonicCount; ++h)
            if (Differs(first.harmonics[a][h], firstBefore.harmonics[a][h])) bits |= 1ULL << h;
        if (bits != 0) p.ChangedHarmonics(static_cast<HarmonicArray>(a)).fetch_or(bits);
    }
    for (int f = 0; f < kFrameCount; ++f) {
        // A changed frame raises its own flag, then the partial's any-frame flag, then the
        // partial's and the state's report flags, each after a fence.
        if (!FrameDiffers(p.frames[f], before.frames[index][f])) continue;
        p.frameChanged[f].store(1);
        FullFence();
        p.anyFrameChanged.store(1);
        FullFence();
        p.framesReportPending = 1;
        FullFence();
        s.frameDataReportPending = 1;
    }
    // The comparison is bounded by kTextBytes, so the stored path need not be terminated within
    // the buffer.
    if (std::strncmp(p.wavePath, before.wavePaths[index].c_str(), kTextBytes) != 0) {
        p.wavePathChanged.store(1);
        FullFence();
        s.wavePathReportPending = 1;
    }
    // Reads every changed-bit word, so bits left unreported from before this load also raise the
    // report flags.
    const bool anyMarked = (p.changedValues[0].load() | p.changedValues[1].load() | p.changedCarrierCoefficients.load() |
                            p.changedCarrierPhases.load() | p.changedModulatorCoefficients.load() |
                            p.changedModulatorPhases.load()) != 0;
    if (anyMarked) {
        FullFence();
        p.valuesReportPending = 1;
        FullFence();
        s.partialValuesReportPending = 1;
    }
}

// For each modulator, routing slot k sets bit k and the amount for partial k sets bit k of a
// 32-bit mask; only modulators with some change get marks and the report flag.
void MarkModulatorChanges(COrvanelWorker& e, const Timbre& t, const TimbreSnapshot& before)
{
    ParameterState& s = e.params;
    for (int m = 0; m < kModulatorCount; ++m) {
        std::uint32_t routing = 0, amounts = 0;
        for (int k = 0; k < RoutingIndex::Count; ++k)
            if (Differs(t.modulators[m].routing[k], before.routing[m][k])) routing |= 1u << k;
        for (int k = 0; k < kPartialCount; ++k)
            if (Differs(t.modulators[m].amounts[k], before.partialAmounts[m][k])) amounts |= 1u << k;
        if (routing != 0) MarkChanged(s.modulatorRoutingChanged[m], routing);
        if (amounts != 0) MarkChanged(s.modulatorAmountChanged[m], amounts);
        if ((routing | amounts) != 0) s.modulatorReportPending = 1;
    }
}

}  // namespace

TimbreSnapshot::TimbreSnapshot() noexcept
{
    // Frames are cleared through ClearFrame so that every snapshot starts from defined frame
    // content.
    for (auto& partial : frames)
        for (Frame& frame : partial) ClearFrame(frame);
}

void TakeTimbreSnapshot(const Timbre& t, TimbreSnapshot& s)
{
    // strnlen stops at the array end, so a name that fills its buffer without a terminator is
    // copied whole and no further.
    s.name.assign(t.name, strnlen(t.name, sizeof t.name));
    s.description.assign(t.description, strnlen(t.description, sizeof t.description));
    for (int k = 0; k < TimbreIndex::Count; ++k) s.timbreValues[k] = t.values[k];
    for (int p = 0; p < kPartialCount; ++p) {
        const Partial& partial = t.partials[p];
        for (int k = 0; k < PartialIndex::Count; ++k) s.partialValues[p][k] = partial.values[k];
        for (int f = 0; f < kFrameCount; ++f) s.frames[p][f] = partial.frames[f];
        s.wavePaths[p].assign(partial.wavePath, strnlen(partial.wavePath, sizeof partial.wavePath));
    }
    for (int m = 0; m < kModulatorCount; ++m) {
        for (int k = 0; k < RoutingIndex::Count; ++k) s.routing[m][k] = t.modulators[m].routing[k];
        for (int k = 0; k < kPartialCount; ++k) s.partialAmounts[m][k] = t.modulators[m].amounts[k];
    }
}

// Derived values are recomputed before the change bits are posted, so the jobs they start see the
// loaded values. Every path returns true.
bool ApplyLoadedTimbre(COrvanelWorker& e, Timbre& t, const TimbreSnapshot& before)
{
    UpdateTimbre(t);
    for (Partial& p : t.partials) UpdatePartial(p);
    UpdateOscillatorLayout(t);
    UpdateNormalizeGain(t);
    PostChangeBits(e, ChangeBit::kModelChanged | ChangeBit::kSampleJob | ChangeBit::kRenderConfig);
    // A load into any other timbre ends here; the mirror and report steps below apply only to the
    // engine's own timbre.
    if (&t != &e.timbre) return true;
    // Loaded solo and mute switches take effect as a write of them would.
    ApplySoloMute(e);

    ParameterState& s = e.params;
    for (int k = 0; k < TimbreIndex::Count; ++k) {
        // Only values that differ from the mirror are copied, and the dirty flag is set only after
        // the value has been stored, behind a fence.
        if (SameValue(t.values[k], s.timbreMirror.values[k])) continue;
        s.timbreMirror.values[k] = t.values[k];
        FullFence();
        s.timbreMirror.dirty = 1;
    }
    FullFence();
    // Raised on every load, whether or not the name or description changed.
    s.timbreTextReportPending = 1;   // name and description go out as data

    for (int p = 0; p < kPartialCount; ++p) MarkPartialChanges(e, t.partials[p], p, before);
    MarkModulatorChanges(e, t, before);

    RefreshPartialMirror(e);
    RefreshFrameMirror(e, true, true);
    RequestFrameRereport(e, true, true);
    RefreshHarmonicMirrors(e);
    RefreshModulatorMirrors(e);

    // The fence puts every mark and mirror refresh before the top-level flags, which readers check
    // first.
    FullFence();
    e.valueChangeFlags[0].store(1);
    e.dataChangeFlags[0].store(1);
    return true;
}

bool COrvanelWorker::GetState(std::int32_t slot, void* buffer, std::int32_t* size)
{
    if (size == nullptr) return false;
    // Any slot other than the current one reports a size of 0 and fails.
    if (slot != currentTimbreSlot) {
        *size = 0;
        return false;
    }
    return WriteTimbreText(timbre, size, static_cast<char*>(buffer), nullptr);
}

bool COrvanelWorker::SetState(std::int32_t slot, const void* data, std::int32_t size)
{
    // Other slots, a null pointer and an empty or negative size are refused before anything is
    // touched.
    if (slot != currentTimbreSlot || data == nullptr || size <= 0) return false;
    // Allocation failure of the snapshot returns false instead of throwing out of the call.
    std::unique_ptr<TimbreSnapshot> before;
    try {
        before = std::make_unique<TimbreSnapshot>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The snapshot has to be taken before reading, because ReadTimbreText writes into the live
    // timbre.
    TakeTimbreSnapshot(timbre, *before);
    // The stream reads the caller's bytes in place; they only need to live until this call
    // returns.
    OrvMemoryStreamBuffer bytes(static_cast<const char*>(data), static_cast<std::size_t>(size));
    std::istream in(&bytes);
    if (ReadTimbreText(timbre, kFullPartialMask, in) != TimbreTextReadResult::Loaded) return false;
    return ApplyLoadedTimbre(*this, timbre, *before);
}

}  // namespace Orvanel
