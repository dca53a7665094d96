/*
 * Builds the lists the caller polls for changes the engine made by itself. CollectChangedValues
 * first advances the blink timers when valueChangeFlags[1] is set. It then walks fixed sections in
 * order, each gated by a mark it takes, and appends index/value pairs to the shared ChangeLists. A
 * section that leaves 100 or more entries ends the call and raises valueChangeFlags[0] again, so
 * the caller polls once more while later sections keep their marks. CollectChangedData works the
 * same way for pointer/size records: timbre texts, wave paths, one frame per call, and the display
 * feeds.
 */
#include "params/ChangeReporting.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "api/COrvanelWorker.h"
#include "catalogue/ModulationCodecs.h"
#include "model/ChangeBits.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"
#include "render/DisplayFeeds.h"
#include "waves/AnalysisJob.h"

namespace Orvanel {
namespace {

// Full() is checked only after a whole step (a section, slot, partial or modulator), so one step
// may carry the list past 100; Emit stops at kValueListCapacity.
constexpr std::int32_t kSectionLimit = 100;      // a section that reaches this many entries ends the call
// Stamps are in 100-ns units, so 500 ms × 10,000 = 5,000,000. The timers add the step to the old
// stamp instead of resetting it to now, which keeps the blink phase steady when polls come late.
constexpr std::int64_t kBlinkStep = 5000000;     // 500 ms
// 250 ms × 10,000 = 2,500,000 units.
constexpr std::int64_t kIndicatorStep = 2500000; // 250 ms

// Nanoseconds divided by 100 give the 100-ns units the timers use; steady_clock never goes
// backwards.
std::int64_t SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// Null selects SteadyNow. Being atomic, a clock stored by SetEngineClock is seen by the next
// EngineClockNow on any thread.
std::atomic<EngineClockFunction> engineClock{nullptr};

// Reads a mark and clears it.
bool TakeMark(RelaxedValue<std::uint8_t>& mark)
{
    // Any nonzero mark counts as set. Clearing it makes later calls skip the section until some
    // writer marks it again.
    if (mark == 0) return false;
    mark = 0;
    return true;
}

// Fills the shared arrays from position 0 upward. Each CollectChangedValues call builds a new one,
// so the previous call's list is overwritten.
class ValueList {
public:
    explicit ValueList(ChangeLists& lists) : lists_(lists) {}
    void Emit(std::int32_t index, float value)
    {
        if (count_ >= kValueListCapacity) return;   // unreachable: sections stop at 100 entries
        lists_.valueIndices[count_] = index;
        lists_.values[count_] = value;
        ++count_;
    }
    std::int32_t Count() const { return count_; }
    bool Full() const { return count_ >= kSectionLimit; }

private:
    ChangeLists& lists_;
    std::int32_t count_ = 0;
};

// Compares each entry (all N, or only the listed ones) with the value last reported. A change is
// recorded as reported and emitted under the caller's last index. Example: values[3] = 0.7,
// reported[3] = 0.5, lastIndex[3] = 42 emits (42, 0.7). lastIndex 0 means the caller never wrote
// that parameter: reported still updates but nothing is listed.
template <int N>
void CompareMirror(GroupMirror<N>& mirror, ValueList& list, const int* entries = nullptr, int entryCount = N)
{
    for (int i = 0; i < entryCount; ++i) {
        const int e = entries != nullptr ? entries[i] : i;
        const float v = mirror.values[e];
        if (SameValue(v, mirror.reported[e])) continue;
        mirror.reported[e] = v;
        if (mirror.lastIndex[e] != 0) list.Emit(mirror.lastIndex[e], v);
    }
}

// Emits only transitions of the lit state, as 1.0 or 0.0, and only when the caller has written
// that button.
void ReportButton(bool lit, RelaxedValue<std::uint8_t>& last, std::int32_t lastIndex, ValueList& list)
{
    const std::uint8_t s = lit ? 1 : 0;
    if (s == last) return;
    last = s;
    if (lastIndex != 0) list.Emit(lastIndex, lit ? 1.0f : 0.0f);
}

// A partial counts as sounding when its volume is above zero and either its envelope peak or its
// sustain is above zero.
bool PartialSounds(const Partial& p)
{
    using namespace PartialIndex;
    return p.values[Volume] > 0.0f && (p.values[VEnvPeak] > 0.0f || p.values[VEnvSust] > 0.0f);
}

// Drives three timers from stamps. The Write blink toggles every 500 ms while Write is armed. The
// job indicator steps every 250 ms and is lit while blinkCount is odd. The copy blink toggles
// every 500 ms while a copy runs. Each visible change sets flag 0 for a report, and flag 1 is
// raised again to keep the timers polled.
void RunBlinkTimers(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    LibraryPanelState& lib = s.commands.library;
    CopyPanelState& copy = s.commands.copy;
    if (s.libraryButtons[kLibraryWriteButton]) {
        if (ElapsedMilliseconds(lib.indicatorTime) >= 500) {
            lib.indicatorTime = lib.indicatorTime + kBlinkStep;
            lib.writeBlinkActive = lib.writeBlinkActive ? 0 : 1;
            s.libraryStateChanged = 1;
            e.valueChangeFlags[0].store(1);
        }
        // CollectChangedValues clears flag 1 before calling here, so re-raising it every call
        // keeps this timer alive while Write stays on.
        e.valueChangeFlags[1].store(1);
    }
    if (lib.indicatorActive) {
        // Inside the 250 ms step, keep polling without changing anything.
        if (ElapsedMilliseconds(lib.indicatorTime) < 250) {
            e.valueChangeFlags[1].store(1);
        } else {
            // Trace from blinkCount 2 at stamp T. At T+250 ms the count goes to 1 and the
            // indicator is lit; at T+500 ms it goes to 0 and is unlit. At the first check after
            // T+750 ms the indicator ends and flag 1 is no longer raised.
            if (lib.blinkCount == 0) {
                lib.indicatorActive = 0;
                lib.indicatorPartials = 0;
            } else {
                e.valueChangeFlags[1].store(1);
                lib.indicatorTime = lib.indicatorTime + kIndicatorStep;
                lib.blinkCount = lib.blinkCount - 1;
            }
            // Both panels are marked because the indicator drives the library entry buttons and,
            // through indicatorPartials, the partial buttons.
            s.libraryStateChanged = 1;
            s.editStateChanged = 1;
            e.valueChangeFlags[0].store(1);
        }
    }
    if (copy.copyState != 0) {
        if (ElapsedMilliseconds(copy.copyIndicatorTime) >= 500) {
            copy.copyIndicatorTime = copy.copyIndicatorTime + kBlinkStep;
            copy.copyIndicatorActive = copy.copyIndicatorActive ? 0 : 1;
            s.editStateChanged = 1;
            e.valueChangeFlags[0].store(1);
        }
        e.valueChangeFlags[1].store(1);
    }
}

// Partial buttons (entries 0..kPartialCount − 1 of editButtonLast) take their state from the first
// case that applies. While the job indicator flashes, sounding partials blink. When no copy is
// running, the button shows edit-set membership. During copy state 1, every button blinks
// together. During copy state 2, every button blinks and the source stays lit. Buttons from
// CarrierCoefficients on show the harmonic targets; the others from Shift show editButtons.
void ReportEditPanel(COrvanelWorker& e, ValueList& list)
{
    ParameterState& s = e.params;
    const LibraryPanelState& lib = s.commands.library;
    const CopyPanelState& copy = s.commands.copy;
    for (int p = 0; p < kPartialCount; ++p) {
        bool lit;
        if (lib.indicatorPartials)
            lit = (lib.blinkCount & 1) != 0 && PartialSounds(e.timbre.partials[p]);
        else if (copy.copyState == 0)
            lit = s.selection.editSetActive && s.selection.editSet[p];
        else if (copy.copyState == 1)
            lit = copy.copyIndicatorActive != 0;
        else
            lit = copy.copyIndicatorActive != 0 || p == copy.copySource;
        ReportButton(lit, s.editButtonLast[p], s.editLastIndex[p], list);
    }
    for (int b = PartialEditButton::Shift; b < kPartialEditButtonCount; ++b) {
        const bool lit = b >= PartialEditButton::CarrierCoefficients
                             ? s.selection.harmonicTargets[b - PartialEditButton::CarrierCoefficients] != 0
                             : s.editButtons[b] != 0;
        ReportButton(lit, s.editButtonLast[b], s.editLastIndex[b], list);
    }
}

// With Write armed on the Entry level, only the browsed entry's button blinks, in the Write phase.
// While the indicator runs on the Entry level, that button flashes on odd blinkCount. Otherwise
// each entry button shows its stored state. Level and Write buttons (index 8 and up) are reported
// as stored.
void ReportLibraryPanel(COrvanelWorker& e, ValueList& list)
{
    ParameterState& s = e.params;
    const LibraryPanelState& lib = s.commands.library;
    const bool write = s.libraryButtons[kLibraryWriteButton] != 0;
    const bool entryLevel = s.libraryButtons[kLibraryEntryButtons + Entry] != 0;
    for (int n = 0; n < kLibraryEntryButtons; ++n) {
        bool lit;
        if (write && entryLevel)
            lit = lib.writeBlinkActive && lib.browse[Entry] == n;
        else if (lib.indicatorActive && entryLevel)
            lit = (lib.blinkCount & 1) != 0 && lib.browse[Entry] == n;
        else
            lit = s.libraryButtons[n] != 0;
        ReportButton(lit, s.libraryButtonLast[n], s.libraryLastIndex[n], list);
    }
    for (int b = kLibraryEntryButtons; b < kLibraryButtonCount; ++b)
        ReportButton(s.libraryButtons[b] != 0, s.libraryButtonLast[b], s.libraryLastIndex[b], list);
}

// Section 13: the explicit-frame records of the selected partial. False when it stopped early.
bool ReportExplicitFrames(COrvanelWorker& e, ValueList& list)
{
    ParameterState& s = e.params;
    // With no partial selected there is nothing to compare, and the section counts as finished.
    if (!s.selection.partialSelected) return true;
    const Partial& p = e.timbre.partials[s.selection.selectedPartial];
    const int harmonic = s.selection.selectedHarmonic;
    // Slots below ValueCount read a frame value; later slots read harmonic table k − ValueCount at
    // the selected harmonic. Each slot's mark is taken on its own, so an early stop leaves the
    // remaining slots marked.
    for (int k = 0; k < FrameIndex::SlotCount; ++k) {
        if (!TakeMark(s.frameRereport[k])) continue;
        for (int f = 0; f < kFrameCount; ++f) {
            const Frame& frame = p.frames[f];
            const float x = k < FrameIndex::ValueCount ? frame.values[k].Load()
                                                       : frame.harmonics[k - FrameIndex::ValueCount][harmonic].Load();
            if (SameValue(x, s.explicitFrameMirror.reported[k][f])) continue;
            s.explicitFrameMirror.reported[k][f] = x;
            if (s.explicitFrameMirror.lastIndex[k][f] != 0) list.Emit(s.explicitFrameMirror.lastIndex[k][f], x);
        }
        // Checked only after every frame of a slot, so one slot's entries are never split across
        // calls.
        if (list.Full()) {
            s.frameRereportPending = 1;
            e.valueChangeFlags[0].store(1);
            return false;
        }
    }
    return true;
}

bool VibratoDepthActive(const Partial& p) { return p.vibratoCarrierDepth != 0.0f || p.vibratoModulatorDepth != 0.0f; }

// The countdown counts report passes. While it stays nonzero after the decrement, the partial is
// marked again to be visited on the next pass. At zero, the modulator depth is set to the carrier
// depth. Example: countdown 2 re-marks once, then copies on the second pass.
void FollowVibratoLink(COrvanelWorker& e, Partial& p)
{
    using namespace PartialIndex;
    if (p.vibratoLinkCountdown == 0) return;
    p.vibratoLinkCountdown = p.vibratoLinkCountdown - 1;
    if (p.vibratoLinkCountdown != 0) {
        p.valuesReportPending = 1;
        e.params.partialValuesReportPending = 1;
        return;
    }
    if (SameValue(p.values[VibratoMDepth], p.values[VibratoCDepth])) return;
    p.values[VibratoMDepth] = p.values[VibratoCDepth].Load();
    // Bit VibratoMDepth & 63 of word VibratoMDepth >> 6; for example index 70 is word 1, bit 6.
    p.changedValues[VibratoMDepth >> 6].fetch_or(1ULL << (VibratoMDepth & 63));
    const bool before = VibratoDepthActive(p);
    UpdatePartialVibrato(p);
    // The render configuration is posted only when vibrato switches between active and inactive on
    // a BPM-synced partial.
    if (before != VibratoDepthActive(p) && p.vibratoBpmSync) PostChangeBits(e, ChangeBit::kRenderConfig);
    PostChangeBits(e, ChangeBit::kModelChanged);
}

void ApplyAnalysedTuning(COrvanelWorker& e, Partial& p)
{
    using namespace PartialIndex;
    // Acts only when an analysis has left tuning for this partial, and consumes that mark.
    if (!TakeMark(p.analysedTuningPending)) return;
    p.values[FileTune] = p.analysedFileTune.Load();
    p.values[FileKey] = p.analysedFileKey.Load();
    UpdatePartialPitch(p);
    if (p.changeFlags.load() != 0) PostChangeBits(e, ChangeBit::kModelChanged);
    // Setting the bits makes the value pass below emit FileTune and FileKey.
    p.changedValues[0].fetch_or((1ULL << FileTune) | (1ULL << FileKey));
    RefreshPartialMirror(e);
    FoldChangeFlags(e);
}

// Section 14, per-partial values. False when it stopped early.
bool ReportPartialValues(COrvanelWorker& e, ValueList& list)
{
    ParameterState& s = e.params;
    for (Partial& p : e.timbre.partials) {
        if (!TakeMark(p.valuesReportPending)) continue;
        FollowVibratoLink(e, p);
        ApplyAnalysedTuning(e, p);
        for (int m = 0; m < 6; ++m) {
            std::uint64_t bits;
            std::int32_t base;
            switch (m) {
            // Sets 0 and 1 are the two 64-bit words of partial values; sets 2..5 are the four
            // harmonic tables, read from frame 0.
            case 0: bits = p.changedValues[0].exchange(0); base = p.firstValueIndex; break;
            case 1: bits = p.changedValues[1].exchange(0); base = p.firstValueIndex + 64; break;
            case 2: bits = p.changedCarrierCoefficients.exchange(0); base = p.firstCarrierCoefficientIndex; break;
            case 3: bits = p.changedCarrierPhases.exchange(0); base = p.firstCarrierPhaseIndex; break;
            case 4: bits = p.changedModulatorCoefficients.exchange(0); base = p.firstModulatorCoefficientIndex; break;
            default: bits = p.changedModulatorPhases.exchange(0); base = p.firstModulatorPhaseIndex; break;
            }
            // bits &= bits − 1 clears the lowest set bit, and ctz gives its position. Example: m =
            // 1 with bits 0b1010 emits values[65] at firstValueIndex + 65 and values[67] at
            // firstValueIndex + 67.
            for (; bits != 0; bits &= bits - 1) {
                const int b = __builtin_ctzll(bits);
                float v;
                if (m < 2) {
                    const int k = b + 64 * m;
                    // Bits beyond the value count or the harmonic count are dropped without
                    // output.
                    if (k >= PartialIndex::Count) continue;
                    v = p.values[k];
                } else {
                    if (b >= kHarmonicCount) continue;
                    v = p.frames[0].harmonics[m - 2][b];
                }
                list.Emit(base + b, v);
            }
            // The bits of each set were exchanged to zero, so a stop happens only between sets.
            // Re-marking the partial resumes with its later sets on the next call.
            if (list.Full()) {
                p.valuesReportPending = 1;
                s.partialValuesReportPending = 1;
                e.valueChangeFlags[0].store(1);
                return false;
            }
        }
    }
    return true;
}

// Section 15, modulator routings and amounts. False when it stopped early.
bool ReportModulators(COrvanelWorker& e, ValueList& list)
{
    ParameterState& s = e.params;
    for (int m = 0; m < kModulatorCount; ++m) {
        const Modulator& mod = e.timbre.modulators[m];
        for (std::uint32_t bits = s.modulatorRoutingChanged[m].exchange(0); bits != 0; bits &= bits - 1) {
            const int k = __builtin_ctz(bits);
            if (k >= RoutingIndex::Count) continue;
            float v = mod.routing[k];
            // Source and destination are stored as codes and decoded into the caller's steps
            // through the engine's tables; other routing entries are sent as stored.
            if (k == RoutingIndex::Source)
                v = DecodeModulationSource(e.sourceStepOfCode, mod.routing[RoutingIndex::Source], mod.routing[RoutingIndex::Lfo]);
            else if (k == RoutingIndex::Destination)
                v = DecodeModulationDestination(e.destinationStepOfCode, mod.routing[RoutingIndex::Destination]);
            list.Emit(e.modulatorFirstRoutingIndex[m] + k, v);
        }
        for (std::uint32_t bits = s.modulatorAmountChanged[m].exchange(0); bits != 0; bits &= bits - 1) {
            const int j = __builtin_ctz(bits);
            if (j < kPartialCount) list.Emit(e.modulatorFirstAmountIndex[m] + j, mod.amounts[j]);
        }
        if (list.Full()) {
            s.modulatorReportPending = 1;
            e.valueChangeFlags[0].store(1);
            return false;
        }
    }
    return true;
}

// Each record holds a pointer into the engine's own buffers plus a size, not a copy of the data.
class DataList {
public:
    explicit DataList(ChangeLists& lists) : lists_(lists) {}
    void Emit(std::int32_t index, const void* data, std::size_t size)
    {
        if (count_ >= kDataListCapacity) return;
        lists_.dataIndices[count_] = index;
        lists_.dataPointers[count_] = data;
        lists_.dataSizes[count_] = static_cast<std::int32_t>(size);
        ++count_;
    }
    std::int32_t Count() const { return count_; }

private:
    ChangeLists& lists_;
    std::int32_t count_ = 0;
};

// Only the first partial with a pending mark and a changed frame is served, and only its lowest
// changed frame. The marks and flags are raised again so the next call looks for further frames. A
// partial whose frame bits are all clear is skipped, with anyFrameChanged already cleared.
void ReportFrames(COrvanelWorker& e, DataList& list)
{
    ParameterState& s = e.params;
    for (int p = 0; p < kPartialCount; ++p) {
        Partial& partial = e.timbre.partials[p];
        if (!TakeMark(partial.framesReportPending)) continue;
        if (partial.anyFrameChanged.exchange(0) == 0) continue;
        int reported = -1;
        for (int j = 0; j < kFrameCount && reported < 0; ++j)
            if (partial.frameChanged[j].exchange(0) != 0) reported = j;
        if (reported < 0) continue;
        list.Emit(partial.firstFrameDataIndex + reported, &partial.frames[reported], kFrameBytes);
        partial.anyFrameChanged.store(1);
        partial.framesReportPending = 1;
        s.frameDataReportPending = 1;
        e.dataChangeFlags[0].store(1);
        return;   // one frame per call
    }
}

}  // namespace

std::int64_t EngineClockNow()
{
    const EngineClockFunction clock = engineClock.load();
    return clock != nullptr ? clock() : SteadyNow();
}

void SetEngineClock(EngineClockFunction clock) { engineClock.store(clock); }

// 100-ns units divided by 10,000 give milliseconds; for example 2,600,000 units is 260 ms.
std::int32_t ElapsedMilliseconds(std::int64_t stamp)
{
    return static_cast<std::int32_t>((EngineClockNow() - stamp) / 10000);
}

std::int32_t CollectChangedValues(COrvanelWorker& e, const std::int32_t** indices, const float** values)
{
    ParameterState& s = e.params;
    ChangeLists& lists = s.commands.lists;
    // The list pointers are handed out even when the call returns 0.
    if (indices != nullptr) *indices = lists.valueIndices;
    if (values != nullptr) *values = lists.values;
    if (e.valueChangeFlags[1].load() != 0) {
        e.valueChangeFlags[1].store(0);
        RunBlinkTimers(e);
    }
    // Zero entries when no section is marked; only the blink timers may have run.
    if (e.valueChangeFlags[0].load() == 0) return 0;
    e.valueChangeFlags[0].store(0);

    ValueList list(lists);
    // Sections 1..14: each that ran raises the flag again, and one that leaves
    // 100 or more entries ends the call; later sections keep their marks.
    auto ran = [&]() {
        e.valueChangeFlags[0].store(1);
        return list.Full();
    };
    if (TakeMark(s.requestMirror.dirty)) {
        CompareMirror(s.requestMirror, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.editStateChanged)) {
        ReportEditPanel(e, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.libraryStateChanged)) {
        ReportLibraryPanel(e, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.timbreMirror.dirty)) {
        CompareMirror(s.timbreMirror, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.partialMirror.dirty)) {
        CompareMirror(s.partialMirror, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.partialMirror.linkedDirty)) {
        // When only the linked mark is set, just these partial-mirror entries are compared.
        static constexpr int kLinked[] = {21, 22, 28, 29, 36, 37, 55, 56, 57, 58, 59, 60, 61, 62};
        CompareMirror(s.partialMirror, list, kLinked, static_cast<int>(std::size(kLinked)));
        if (ran()) return list.Count();
    }
    if (TakeMark(s.frameMirror.dirty)) {
        CompareMirror(s.frameMirror, list);
        if (ran()) return list.Count();
    }
    // Each harmonic mirror has its own mark, so an early stop resumes with the next marked one.
    for (auto& mirror : s.harmonicMirrors) {
        if (!TakeMark(mirror.dirty)) continue;
        CompareMirror(mirror, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.modulationMirrorDirty)) {
        CompareMirror(s.routingMirror, list);
        CompareMirror(s.modulationPartialMirror, list);
        if (ran()) return list.Count();
    }
    if (TakeMark(s.frameRereportPending)) {
        // A false return has already raised flag 0 and re-marked the section.
        if (!ReportExplicitFrames(e, list) || ran()) return list.Count();
    }
    if (TakeMark(s.partialValuesReportPending)) {
        // An applied analysis result ends the call before any partial value is listed.
        if (ApplyNextAnalysisResult(e)) return list.Count();   // one analysis result per call
        if (!ReportPartialValues(e, list) || ran()) return list.Count();
    }
    if (TakeMark(s.modulatorReportPending)) {
        // Unlike the earlier sections, a completed modulator section does not raise flag 0 again.
        if (!ReportModulators(e, list)) return list.Count();
    }
    LibraryPanelState& lib = s.commands.library;
    // The load indicator starts only after all of the loaded timbre's data records have been
    // taken. It is stamped now with blinkCount 2, flashes partial buttons when an edit set is
    // active, and starts the timers through flag 1.
    if (lib.loadDonePending) {
        if (e.dataChangeFlags[0].load() != 0) {
            // The loaded timbre's data are still being reported: indicate afterwards.
            e.valueChangeFlags[0].store(1);
            return list.Count();
        }
        lib.loadDonePending = 0;
        lib.indicatorTime = EngineClockNow();
        lib.indicatorActive = 1;
        lib.blinkCount = 2;
        if (s.selection.editSetActive) lib.indicatorPartials = 1;
        e.valueChangeFlags[1].store(1);
    }
    return list.Count();
}

// Flag 0 gates the text, wave-path and frame sections. Each text or path section that runs raises
// flag 0 again. The output pointers are set only when at least one record was listed.
std::int32_t CollectChangedData(COrvanelWorker& e, const std::int32_t** indices, const void* const** data,
                                const std::int32_t** sizes)
{
    ParameterState& s = e.params;
    ChangeLists& lists = s.commands.lists;
    DataList list(lists);
    if (e.dataChangeFlags[0].load() != 0) {
        e.dataChangeFlags[0].store(0);
        if (TakeMark(s.timbreTextReportPending)) {
            const char* texts[3] = {e.timbre.name, e.timbre.description, e.timbre.nullString};
            const std::size_t capacities[3] = {sizeof e.timbre.name, sizeof e.timbre.description, sizeof e.timbre.nullString};
            for (int k = 0; k < 3; ++k)
                if (s.timbreTextLastIndex[k] != 0)
                    list.Emit(s.timbreTextLastIndex[k], texts[k], strnlen(texts[k], capacities[k]));
            e.dataChangeFlags[0].store(1);
        }
        if (TakeMark(s.wavePathReportPending)) {
            WavePathMirror& w = s.wavePathMirror;
            // The pointer given out addresses the reported copy, which changes only here.
            if (std::strncmp(w.value, w.reported, kTextBytes) != 0) {
                std::memcpy(w.reported, w.value, kTextBytes);
                if (w.lastIndex != 0) list.Emit(w.lastIndex, w.reported, strnlen(w.reported, kTextBytes));
            }
            // Each partial's path flag is exchanged to zero, so a path is listed once per change.
            for (Partial& p : e.timbre.partials)
                if (p.wavePathChanged.exchange(0) != 0 && p.wavePathIndex != 0)
                    list.Emit(p.wavePathIndex, p.wavePath, strnlen(p.wavePath, kTextBytes));
            e.dataChangeFlags[0].store(1);
        }
        if (TakeMark(s.frameDataReportPending)) ReportFrames(e, list);
    }
    // The display feeds (dataChangeFlags[1]): scope buffers and slice records.
    ReportDisplayFeeds(
        e, [](void* context, std::int32_t index, const void* data, std::int32_t size) {
            static_cast<DataList*>(context)->Emit(index, data, static_cast<std::size_t>(size));
        },
        &list);
    if (list.Count() > 0) {
        if (indices != nullptr) *indices = lists.dataIndices;
        if (data != nullptr) *data = lists.dataPointers;
        if (sizes != nullptr) *sizes = lists.dataSizes;
    }
    return list.Count();
}

std::int32_t COrvanelWorker::GetChangedValues(const std::int32_t** indices, const float** values)
{
    return CollectChangedValues(*this, indices, values);
}

std::int32_t COrvanelWorker::GetChangedData(const std::int32_t** indices, const void* const** data,
                                            const std::int32_t** sizes)
{
    return CollectChangedData(*this, indices, data, sizes);
}

std::int32_t COrvanelWorker::TakeMidiOutEvents(const MidiOutRecord** records)
{
    if (records != nullptr) *records = midiOutRecords;
    // One exchange returns the pending count and resets it to zero; the records sit in a fixed
    // array.
    return midiOutCount.exchange(0);
}

}  // namespace Orvanel
