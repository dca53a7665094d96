// Writes of the Selection and PartialEdit groups: which partial, frame,
// harmonic and modulator the editor has selected, and the partial edit panel
// (edit set, shift, solo, mute, copy, recall, waveform presets, harmonic
// targets). Caller's parameter thread, one call at a time per engine; the
// heaviest write (a partial copy) moves one partial in place, nothing allocates.

#include <atomic>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "params/ChangeReporting.h"
#include "params/HarmonicEditing.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"

namespace Orvanel {
namespace {

namespace Button = PartialEditButton;

// Orders the release request before renderAttention in CopyPartial.
void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

// round(x) of the selection writes: the integer part of x + 0.5.
int RoundStep(float steps, float value) { return static_cast<int>(steps * value + 0.5f); }

// The edit set lives in the selection; the panel's buttons 0..11 show it.
void SetEditMember(ParameterState& s, int p, bool on)
{
    // Two copies are kept in step: the selection's edit set and the panel buttons 0..11.
    s.selection.editSet[p] = on ? 1 : 0;
    s.editButtons[p] = on ? 1 : 0;
}

void ClearEditSet(ParameterState& s)
{
    for (int p = 0; p < kPartialCount; ++p) SetEditMember(s, p, false);
}

// Called after each membership change, so editSetActive and firstEditPartial match the members.
void RecountEditSet(ParameterState& s) { s.selection.UpdateEditSetSummary(); }

// Target buttons follow CarrierCoefficients in button order, one per harmonic array, so the array
// index is the offset.
void SetTarget(ParameterState& s, int array, bool on) { s.editButtons[Button::CarrierCoefficients + array] = on ? 1 : 0; }

// An edit set without a chosen harmonic array edits the carrier coefficients.
void ChooseCarrierTargetIfNone(ParameterState& s)
{
    if (s.selection.harmonicTargetChosen) return;
    SetTarget(s, CarrierCoefficients, true);
    // Updates the selection's harmonic targets from the target buttons.
    UpdateHarmonicTargets(s);
}

// The mirrors and indicators of a new selection or of a changed edited partial.
void RefreshSelectionMirrors(COrvanelWorker& e)
{
    // The partial mirror is refreshed first; the frame, harmonic and indicator updates follow it.
    RefreshPartialMirror(e);
    RefreshFrameMirror(e, true, true);
    RequestFrameRereport(e, true, true);
    RefreshHarmonicMirrors(e);
    UpdateWaveformIndicators(e);
}

void SelectionRefresh(COrvanelWorker& e)
{
    RefreshSelectionMirrors(e);
    FoldChangeFlags(e);
}

// The library's Write button, when armed, is switched off by copy and recall.
bool DisarmLibraryWrite(ParameterState& s, bool clearPartials)
{
    // Returns whether Write was armed, so callers can mark the edit state.
    if (!s.libraryButtons[kLibraryWriteButton]) return false;
    LibraryPanelState& lib = s.commands.library;
    s.libraryButtons[kLibraryWriteButton] = 0;
    lib.indicatorActive = 0;
    // Copy clears the indicator's partials; recall keeps them.
    if (clearPartials) lib.indicatorPartials = 0;
    lib.loadDonePending = 0;
    s.libraryStateChanged = 1;
    return true;
}

void CopyPartial(COrvanelWorker& e, int source, int destination)
{
    ParameterState& s = e.params;
    // The destination becomes the sole edit-set member before the data moves, so the later mirror
    // refresh shows the copied partial.
    ClearEditSet(s);
    SetEditMember(s, destination, true);
    RecountEditSet(s);
    ApplySoloMute(e);
    ChooseCarrierTargetIfNone(s);

    const Partial& from = e.timbre.partials[source];
    Partial& to = e.timbre.partials[destination];
    // Only the values and the frames are copied here.
    for (int k = 0; k < PartialIndex::Count; ++k) to.values[k] = from.values[k];
    for (int f = 0; f < kFrameCount; ++f) to.frames[f] = from.frames[f];

    RefreshSelectionMirrors(e);

    // The partial's derived state, the oscillator layout and the normalize gain are recomputed
    // from the new data.
    UpdatePartial(to);
    UpdateOscillatorLayout(e.timbre);
    UpdateNormalizeGain(e.timbre);
    PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
    // The timbre's notes are released at the next block.
    FullFence();
    e.releaseSlotRequest.store(1);
    FullFence();
    e.renderAttention.store(1);
    s.editStateChanged = 1;
    FoldChangeFlags(e);
}

void PartialButton(COrvanelWorker& e, int k, bool on)
{
    ParameterState& s = e.params;
    CopyPanelState& copy = s.commands.copy;
    // copyState 0 edits the selection, 1 waits for the source partial, and 2 waits for the
    // destination.
    switch (copy.copyState.Load()) {
    case 0:
        // With Shift the button toggles one member. Without it the pressed partial becomes the
        // only member, even on release.
        if (s.editButtons[Button::Shift]) {
            SetEditMember(s, k, on);
        } else {
            ClearEditSet(s);
            SetEditMember(s, k, true);
        }
        RecountEditSet(s);
        ApplySoloMute(e);
        if (s.selection.editSetActive) ChooseCarrierTargetIfNone(s);
        s.editStateChanged = 1;
        SelectionRefresh(e);
        return;
    case 1:
        // Choosing the source does not change the edit set.
        copy.copySource = k;
        copy.copyState = 2;
        break;
    case 2: {
        copy.copyDestination = k;
        copy.copyState = 0;
        s.editButtons[Button::Copy] = 0;
        // Pressing the source again ends the copy without copying. For example, source 3 pressed
        // again sets state 0 and turns the Copy button off.
        if (k != copy.copySource) {
            CopyPartial(e, copy.copySource, k);
            return;
        }
        break;
    }
    default: break;
    }
    s.editStateChanged = 1;
    FoldChangeFlags(e);
}

void CopyButton(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    CopyPanelState& copy = s.commands.copy;
    // A second press of an armed Copy cancels the copy.
    if (s.editButtons[Button::Copy]) {
        s.editButtons[Button::Copy] = 0;
        copy.copyState = 0;
        s.editStateChanged = 1;
        FoldChangeFlags(e);
        return;
    }
    s.editButtons[Button::Copy] = 1;
    copy.copyIndicatorTime = EngineClockNow();
    copy.copyIndicatorActive = 1;
    copy.copyState = 1;
    // The source and destination are reset until partials are chosen.
    copy.copySource = 0;
    copy.copyDestination = 0;
    s.editStateChanged = 1;
    e.valueChangeFlags[1].store(1);
    // Copy turns Recall off and disarms the library's Write button.
    if (s.editButtons[Button::Recall]) s.editButtons[Button::Recall] = 0;
    DisarmLibraryWrite(s, true);
    FoldChangeFlags(e);
}

void RecallButton(COrvanelWorker& e, bool on)
{
    ParameterState& s = e.params;
    s.editButtons[Button::Recall] = on ? 1 : 0;
    if (on) {
        // Recall turns a pending copy off.
        if (s.editButtons[Button::Copy] || s.commands.copy.copyState != 0) {
            s.editButtons[Button::Copy] = 0;
            s.commands.copy.copyState = 0;
            s.editStateChanged = 1;
        }
        if (DisarmLibraryWrite(s, false)) s.editStateChanged = 1;
    }
    FoldChangeFlags(e);
}

void WaveformButton(COrvanelWorker& e, int preset)
{
    ParameterState& s = e.params;
    // The presets act as radio buttons: only the chosen one stays on.
    for (int k = 0; k < kHarmonicPresetCount; ++k) s.editButtons[Button::Sine + k] = k == preset ? 1 : 0;
    ApplyHarmonicPreset(e, s.presets.coefficients[preset], s.presets.phases[preset]);
    RefreshHarmonicMirrors(e);
    PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
    s.editStateChanged = 1;
    FoldChangeFlags(e);
}

void TargetButton(COrvanelWorker& e, int array, bool on)
{
    ParameterState& s = e.params;
    // Shift toggles one target; without it the pressed target becomes the only one.
    if (s.editButtons[Button::Shift]) {
        SetTarget(s, array, on);
    } else {
        for (int a = 0; a < HarmonicArrayCount; ++a) SetTarget(s, a, a == array);
    }
    UpdateHarmonicTargets(s);
    s.editStateChanged = 1;
    // With no target left, only the edit state is marked.
    if (!s.selection.harmonicTargetChosen) return;
    if (s.selection.editSetActive) {
        RefreshHarmonicMirrors(e);
        UpdateWaveformIndicators(e);
        FoldChangeFlags(e);
        return;
    }
    // Without an edit set, partial 0 joins it so the chosen target has something to edit.
    SetEditMember(s, 0, true);
    RecountEditSet(s);
    ApplySoloMute(e);
    SelectionRefresh(e);
}

}  // namespace

void ApplyHarmonicPreset(COrvanelWorker& e, const float* coefficients, const float* phases)
{
    const EditorSelection& sel = e.params.selection;
    // A side counts as chosen if either its coefficients or its phases are targeted; the preset
    // then writes both arrays of that side.
    const bool carrierChosen = sel.harmonicTargets[CarrierCoefficients] || sel.harmonicTargets[CarrierPhases];
    const bool modulatorChosen = sel.harmonicTargets[ModulatorCoefficients] || sel.harmonicTargets[ModulatorPhases];
    auto apply = [&](Partial& p, int frame, bool carrier, bool modulator) {
        Frame& f = p.frames[frame];
        for (int h = 0; h < kHarmonicCount; ++h) {
            if (carrier) {
                f.harmonics[CarrierCoefficients][h] = coefficients[h];
                f.harmonics[CarrierPhases][h] = phases[h];
            }
            if (modulator) {
                f.harmonics[ModulatorCoefficients][h] = coefficients[h];
                f.harmonics[ModulatorPhases][h] = phases[h];
            }
        }
        if (carrier || modulator) BumpPartialRevision(p);
    };
    // A selected partial gets the preset in its selected frame only. With no target chosen, the
    // carrier side receives it.
    if (sel.partialSelected) {
        const bool none = !sel.harmonicTargetChosen;
        apply(e.timbre.partials[sel.selectedPartial], sel.selectedFrame, none || carrierChosen, !none && modulatorChosen);
        return;
    }
    // Each edit-set member gets frame 0, and only on the chosen sides.
    for (int p = 0; p < kPartialCount; ++p)
        if (sel.editSet[p]) apply(e.timbre.partials[p], 0, carrierChosen, modulatorChosen);
}

void WriteSelectionParameter(COrvanelWorker& e, std::int32_t, const EngineParameterDescriptor& d, float value)
{
    // Values outside [0, 1] and NaN (every comparison false) are ignored.
    if (!(value >= 0.0f && value <= 1.0f)) return;
    ParameterState& s = e.params;
    EditorSelection& sel = s.selection;
    switch (d.indexInGroup) {
    case 0: {
        // For example, 0.5 gives 12 * 0.5 + 0.5 = 6.5, which is 6, so partial index 5 is selected;
        // 0 deselects.
        const int n = RoundStep(12.0f, value);
        // Deselecting keeps the edit set as it is.
        if (n == 0) {
            if (!sel.partialSelected) return;
            sel.partialSelected = 0;
            sel.selectedPartial = 0;
            if (sel.editSetActive) s.editStateChanged = 1;
            FoldChangeFlags(e);
            return;
        }
        // Selecting the partial that is already selected does nothing.
        if (sel.partialSelected && n == sel.selectedPartial + 1) return;
        // Selecting a partial empties the edit set.
        if (sel.editSetActive || sel.harmonicTargetChosen) {
            ClearEditSet(s);
            RecountEditSet(s);
            ApplySoloMute(e);
            s.editStateChanged = 1;
        }
        sel.partialSelected = 1;
        sel.selectedPartial = n - 1;
        SelectionRefresh(e);
        return;
    }
    case 1: {
        // The frame is stored even with no partial selected, but its mirrors are refreshed only
        // when one is.
        const int n = RoundStep(99.0f, value);
        if (n == sel.selectedFrame) return;
        sel.selectedFrame = n;
        if (!sel.partialSelected) return;
        RefreshFrameMirror(e, true, true);
        RefreshHarmonicMirrors(e);
        UpdateWaveformIndicators(e);
        FoldChangeFlags(e);
        return;
    }
    case 2: {
        const int n = RoundStep(23.0f, value);
        if (n == sel.selectedHarmonic) return;
        sel.selectedHarmonic = n;
        RefreshFrameMirror(e, false, true);
        RequestFrameRereport(e, false, true);
        FoldChangeFlags(e);
        return;
    }
    case 3: {
        // Modulator 0 zeroes the routing and modulation mirrors instead of refreshing them.
        const int n = RoundStep(20.0f, value);
        if (n == sel.selectedModulator) return;
        sel.selectedModulator = n;
        if (n != 0) {
            RefreshModulatorMirrors(e);
        } else {
            for (auto& v : s.routingMirror.values) v = 0.0f;
            for (auto& v : s.modulationPartialMirror.values) v = 0.0f;
            s.modulationMirrorDirty = 1;
        }
        FoldChangeFlags(e);
        return;
    }
    default: return;
    }
}

void WritePartialEditParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    const int k = d.indexInGroup;
    if (k < 0 || k >= kPartialEditButtonCount) return;
    ParameterState& s = e.params;
    // The index is recorded before repeated states are filtered out.
    s.editLastIndex[k] = index;
    // Only a value SameValue to 1.0 is on; every other value is off.
    const bool on = SameValue(value, 1.0f);
    // Writes act on edges only: repeating the last state is ignored.
    if (on == (s.editButtonLast[k] != 0)) return;
    s.editButtonLast[k] = on ? 1 : 0;
    // The first kPartialCount buttons are the partials.
    if (k < kPartialCount) {
        PartialButton(e, k, on);
        return;
    }
    switch (k) {
    case Button::Shift:
        s.editButtons[Button::Shift] = on ? 1 : 0;
        FoldChangeFlags(e);
        return;
    case Button::Solo:
    case Button::Mute:
        s.editButtons[k] = on ? 1 : 0;
        ApplySoloMute(e);
        FoldChangeFlags(e);
        return;
    case Button::Copy: CopyButton(e); return;
    case Button::Recall: RecallButton(e, on); return;
    case Button::Sine:
    case Button::Triangle:
    case Button::Ramp:
    case Button::Square: WaveformButton(e, k - Button::Sine); return;
    // All remaining buttons are the harmonic target buttons.
    default: TargetButton(e, k - Button::CarrierCoefficients, on); return;
    }
}

}  // namespace Orvanel
