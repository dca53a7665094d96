// Writes of the three command groups: Request (analysis and replacement work
// for the worker thread), Library (the timbre library browser and its load and
// save requests) and Performance (controllers, panic commands, test tone).
// Caller's thread; constant time, no lock, no allocation.

#include <algorithm>
#include <atomic>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "params/ChangeReporting.h"
#include "params/CommandWrites.h"
#include "params/NumericParameters.h"
#include "voices/MidiInput.h"
#include "voices/ModulationMatrix.h"

namespace Orvanel {
namespace {

constexpr int kWaveDataRevision = 7;          // advanced by the engine itself, never a request
constexpr int kModPedalSource = 24;
constexpr int kSustainSource = 33;
constexpr float kControllerScale = 1.00787401f;   // nearest single-precision value to 128/127
// Bend values strictly between 0.5 and this bound are snapped to exactly 0.5.
constexpr float kBendDeadZoneTop = 0.500032008f;  // a bend just above the centre is the centre

void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// Only a value equal to 1.0 under SameValue counts as on.
bool IsOn(float value) { return SameValue(value, 1.0f); }

// Fences publish the request flag before renderAttention, so a renderer that sees the attention
// flag also sees the request.
void RaiseRenderRequest(COrvanelWorker& e, std::atomic<std::uint8_t>& request)
{
    FullFence();
    request.store(1);
    FullFence();
    e.renderAttention.store(1);
    FullFence();
}

bool SameRequest(const AnalysisRequest& a, const AnalysisRequest& b)
{
    return a.timbreSlot == b.timbreSlot && a.kind == b.kind && a.frame == b.frame &&
           std::equal(std::begin(a.include), std::end(a.include), std::begin(b.include));
}

enum class PushResult { Queued, Merged, Dropped };

// Queues a request unless an equal one still waits (merged) or the ring is
// full (dropped): the writer never waits and never overwrites an untaken entry.
PushResult PushAnalysisRequest(COrvanelWorker& e, const AnalysisRequest& request)
{
    AnalysisRequestRing& ring = e.params.commands.analysisRing;
    constexpr std::int32_t mask = kAnalysisRingCapacity - 1;
    const std::int32_t write = e.analysisWriteIndex.load();
    const std::int32_t read = e.analysisReadIndex.load();
    // Scans the untaken entries from read to write. With capacity 8, read 6 and write 1, it checks
    // 6, 7 and 0. The ring is full when (write + 1) & 7 == read, so at most 7 requests wait.
    for (std::int32_t i = read; i != write; i = (i + 1) & mask)
        if (SameRequest(ring.entries[i], request)) return PushResult::Merged;
    if (((write + 1) & mask) == read) return PushResult::Dropped;
    ring.entries[write] = request;
    // The entry is complete before the new write index makes it visible to the job.
    FullFence();
    e.analysisWriteIndex.store((write + 1) & mask);
    return PushResult::Queued;
}

void MarkSource(COrvanelWorker& e, std::uint32_t mask)
{
    if (mask != 0) MarkChanged(e.sourceDirty, mask);
}

void SetSource(COrvanelWorker& e, int source, float value, std::uint32_t mask)
{
    e.voice.sourceValues[source] = value;
    MarkSource(e, mask);
}

// ---- library ------------------------------------------------------------------

bool LevelButtonOn(const ParameterState& s, int level) { return s.libraryButtons[kLibraryEntryButtons + level] != 0; }

// The entry buttons show the level's current value as the one lit button.
void ShowLevelOnEntryButtons(ParameterState& s, int level)
{
    const int value = s.commands.library.browse[level];
    for (int n = 0; n < kLibraryEntryButtons; ++n) s.libraryButtons[n] = n == value;
}

void ClearJobIndicator(LibraryPanelState& lib)
{
    lib.indicatorActive = 0;
    lib.indicatorPartials = 0;
    lib.loadDonePending = 0;
}

void CopyRequestLevels(ParameterState& s)
{
    LibraryRequestBlock& block = s.commands.libraryRequest;
    for (int level = 0; level < LevelCount; ++level) block.levels[level].store(s.commands.library.browse[level]);
    block.timbreSlot.store(0);
}

// A two-step handover. First the block is invalidated and the save counter is bumped, and any
// pending load is counted as handled. Then the levels and mask 0xFFF are filled, the block is made
// valid and the counter is bumped again. Write is disarmed and the job indicator is cleared.
void RequestSave(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    LibraryRequestBlock& block = s.commands.libraryRequest;
    s.libraryButtons[kLibraryWriteButton] = 0;
    ClearJobIndicator(s.commands.library);
    block.requestValid.store(0);
    FullFence();
    e.librarySave.requested.fetch_add(1);
    FullFence();
    e.libraryLoad.handled.store(e.libraryLoad.requested.load());   // a pending load is dropped
    CopyRequestLevels(s);
    block.partialMask.store(0xFFF);
    FullFence();
    block.requestValid.store(1);
    FullFence();
    e.librarySave.requested.fetch_add(1);
    FullFence();
}

void RequestLoad(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    LibraryRequestBlock& block = s.commands.libraryRequest;
    block.requestValid.store(0);
    FullFence();
    e.libraryLoad.requested.fetch_add(1);
    FullFence();
    e.librarySave.handled.store(e.librarySave.requested.load());   // a pending save is dropped
    CopyRequestLevels(s);
    std::uint32_t mask = 0xFFF;
    // Recall limits the mask to the edit set; for example, edit-set partials 0 and 2 give mask
    // 0b101.
    if (s.editButtons[PartialEditButton::Recall]) {
        // Recall loads only the edit set's partials from the entry.
        s.editButtons[PartialEditButton::Recall] = 0;
        s.editStateChanged = 1;
        mask = 0;
        for (int p = 0; p < kPartialCount; ++p)
            if (s.selection.editSet[p]) mask |= 1u << p;
    }
    block.partialMask.store(mask);
    FullFence();
    block.requestValid.store(1);
    FullFence();
    e.libraryLoad.requested.fetch_add(1);
    // The timbre's notes are released before the load changes the timbre.
    RaiseRenderRequest(e, e.releaseSlotRequest);
}

// Turning Write off clears the indicator and re-reports both panels. Turning it on cancels a copy
// or recall, forces the Entry level, resets the Write blink stamp and starts the timers.
void WriteSelect(COrvanelWorker& e, bool on)
{
    ParameterState& s = e.params;
    LibraryPanelState& lib = s.commands.library;
    s.libraryButtons[kLibraryWriteButton] = on;
    if (!on) {
        ClearJobIndicator(lib);
        s.libraryStateChanged = 1;
        s.editStateChanged = 1;
        e.valueChangeFlags[0].store(1);
        return;
    }
    // Arming a save cancels a running copy and a set recall.
    if (s.editButtons[PartialEditButton::Copy] || s.commands.copy.copyState != 0) {
        s.editButtons[PartialEditButton::Copy] = 0;
        s.commands.copy.copyState = 0;
        s.editStateChanged = 1;
    }
    if (s.editButtons[PartialEditButton::Recall]) {
        s.editButtons[PartialEditButton::Recall] = 0;
        s.editStateChanged = 1;
    }
    if (!LevelButtonOn(s, Entry)) {
        for (int level = 0; level < LevelCount; ++level) s.libraryButtons[kLibraryEntryButtons + level] = level == Entry;
        ShowLevelOnEntryButtons(s, Entry);
    }
    lib.writeBlinkActive = 1;
    ClearJobIndicator(lib);
    lib.indicatorTime = EngineClockNow();
    s.libraryStateChanged = 1;
    s.editStateChanged = 1;
    e.valueChangeFlags[0].store(1);
    e.valueChangeFlags[1].store(1);
}

void LevelSelect(COrvanelWorker& e, int level)
{
    ParameterState& s = e.params;
    // Exactly one level button is lit. Choosing any level other than Entry disarms Write.
    for (int l = 0; l < LevelCount; ++l) s.libraryButtons[kLibraryEntryButtons + l] = l == level;
    if (level != Entry) s.libraryButtons[kLibraryWriteButton] = 0;
    ShowLevelOnEntryButtons(s, level);
    s.libraryStateChanged = 1;
    e.valueChangeFlags[0].store(1);
}

// With no level lit, Entry is selected. The pressed entry becomes the browse value of every lit
// level. Only on the Entry level does the press start a job: a save when Write is armed, otherwise
// a load. Example: with Bank lit, pressing entry 3 sets browse[Bank] = 3 and requests nothing.
void EntrySelect(COrvanelWorker& e, int entry)
{
    ParameterState& s = e.params;
    bool anyLevel = false;
    for (int level = 0; level < LevelCount; ++level) anyLevel = anyLevel || LevelButtonOn(s, level);
    if (!anyLevel) s.libraryButtons[kLibraryEntryButtons + Entry] = 1;
    for (int n = 0; n < kLibraryEntryButtons; ++n) s.libraryButtons[n] = n == entry;
    for (int level = 0; level < LevelCount; ++level)
        if (LevelButtonOn(s, level)) s.commands.library.browse[level] = entry;
    if (LevelButtonOn(s, Entry)) {
        if (s.libraryButtons[kLibraryWriteButton])
            RequestSave(e);
        else
            RequestLoad(e);
    }
    s.libraryStateChanged = 1;
    s.editStateChanged = 1;
    e.valueChangeFlags[0].store(1);
}

void StartTestTone(COrvanelWorker& e)
{
    TestToneState& tone = e.params.commands.testTone;
    // A start while the tone is already active is ignored.
    if (tone.active.load() != 0) return;
    const float rate = e.workerSampleRate.load();
    // 440 Hz through the 65,536-point sine table: 440 × 65,536 per sample rate.
    tone.phaseIncrement = rate > 0.0f ? 28835840.0f / rate : 0.0f;
    tone.phase = 0.0f;
    tone.fadeGain = 0.0f;
    tone.fadeTarget = 0.0f;
    tone.fadeIncrement = 0.0f;
    tone.mute.store(0);
    FullFence();
    // The controls are reset before active is published, so the renderer never sees stale fade
    // values.
    tone.active.store(1);
    FullFence();
    e.renderAttention.store(1);
    FullFence();
}

}  // namespace

// The consumer side of the ring. The fence orders the entry read after the index check, and the
// read index advances only after the copy, so the writer cannot overwrite the entry mid-read.
bool TakeAnalysisRequest(COrvanelWorker& e, AnalysisRequest& request)
{
    const std::int32_t read = e.analysisReadIndex.load();
    if (read == e.analysisWriteIndex.load()) return false;
    FullFence();
    request = e.params.commands.analysisRing.entries[read];
    e.analysisReadIndex.store((read + 1) & (kAnalysisRingCapacity - 1));
    return true;
}

void WriteRequestParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    const int k = d.indexInGroup;
    if (k < 0 || k >= kRequestCount) return;
    ParameterState& s = e.params;
    GroupMirror<kRequestCount>& mirror = s.requestMirror;
    // The caller's index and a 0/1 echo are recorded even for writes that queue nothing.
    mirror.lastIndex[k] = index;
    mirror.reported[k] = IsOn(value) ? 1.0f : 0.0f;
    if (value == 0.0f || k == kWaveDataRevision) return;   // any other value makes a request

    AnalysisRequest request;
    request.timbreSlot = e.currentTimbreSlot;
    request.kind = k;
    request.frame = s.selection.selectedFrame;
    const EditorSelection& sel = s.selection;
    for (int j = 0; j < kPartialCount; ++j)
        request.include[j] = sel.partialSelected ? (j == sel.selectedPartial ? 1 : 0)
                                                 : ((sel.editSetActive && sel.editSet[j]) ? 1 : 0);
    if (PushAnalysisRequest(e, request) == PushResult::Dropped) {
        // Nothing was queued: the caller's control goes back to what the mirror holds.
        if (!SameValue(mirror.values[k], mirror.reported[k])) {
            mirror.dirty = 1;
            e.valueChangeFlags[0].store(1);
        }
        return;
    }
    // 1.0 while the request runs; the analysis job sets it back when it finds the ring empty.
    mirror.values[k] = 1.0f;
}

// Only changes of a button's on state act, so repeated writes of the same state do nothing. Index
// 13 is Write, 8..12 select level k − 8, and 0..7 are entries.
void WriteLibraryParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    const int k = d.indexInGroup;
    if (k < 0 || k >= kLibraryButtonCount) return;
    ParameterState& s = e.params;
    s.libraryLastIndex[k] = index;
    const bool on = IsOn(value);
    if ((s.libraryButtonLast[k] != 0) == on) return;
    s.libraryButtonLast[k] = on;
    if (k == kLibraryWriteButton)
        WriteSelect(e, on);
    else if (k >= kLibraryEntryButtons)
        LevelSelect(e, k - kLibraryEntryButtons);
    else
        EntrySelect(e, k);
}

void WritePerformanceParameter(COrvanelWorker& e, std::int32_t, const EngineParameterDescriptor& d, float value)
{
    const ParameterState& s = e.params;
    // Every value is held to its range so that no infinite or negative control reaches a voice.
    const float scaled = std::clamp(value * kControllerScale, 0.0f, 1.0f);
    switch (d.indexInGroup) {
    case 0: {
        float v = std::clamp(value, 0.0f, 1.0f);
        if (v > 0.5f && v < kBendDeadZoneTop) v = 0.5f;
        SetSource(e, ModSource::kPitchBend, v, s.SourceUpdateMask(ModSource::kPitchBend));
        break;
    }
    case 1: SetSource(e, ModSource::kModWheel, scaled, s.SourceUpdateMask(ModSource::kModWheel)); break;
    case 2: SetSource(e, kModPedalSource, scaled, s.SourceUpdateMask(kModPedalSource)); break;
    case 3:
        SetSource(e, ModSource::kChannelPressure, scaled,
                  s.SourceUpdateMask(ModSource::kChannelPressure) | s.SourceUpdateMask(ModSource::kTotalPressure));
        break;
    case 4: SetSource(e, kSustainSource, std::clamp(value, 0.0f, 1.0f), s.SourceUpdateMask(kSustainSource)); break;
    // Cases 5 and 7 raise the release request and cases 6 and 8 the voice reset; all four then
    // reset the controllers.
    case 5:   // all notes off
    case 7:   // panic
        if (!IsOn(value)) break;
        RaiseRenderRequest(e, e.releaseSlotRequest);
        ResetControllers(e, true);
        break;
    case 6:   // all sounds off
    case 8:
        if (!IsOn(value)) break;
        RaiseRenderRequest(e, e.resetVoicesRequest);
        ResetControllers(e, true);
        break;
    case 9:   // centre the wheel
        if (IsOn(value)) PitchBend(e, 0, 0, 64);
        break;
    case 10:
        // A write of on starts the tone; any other value sets mute, and the renderer fades the
        // tone out.
        if (IsOn(value))
            StartTestTone(e);
        else
            e.params.commands.testTone.mute.store(1);   // the renderer fades the tone out
        break;
    default: break;
    }
}

}  // namespace Orvanel
