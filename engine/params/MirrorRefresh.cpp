/*
 * Copies model values into the caller-facing mirrors through RefreshEntry after the engine has
 * changed them itself. Each function first works out which instance the selection shows, and
 * returns without work when there is none. The dirty bytes set here are folded into the change
 * flags later by FoldChangeFlags.
 */
#include "params/MirrorRefresh.h"

#include <cstring>

#include "api/COrvanelWorker.h"
#include "catalogue/ModulationCodecs.h"
#include "params/NumericParameters.h"

namespace Orvanel {
namespace {

template <int N>
void RefreshEntry(GroupMirror<N>& mirror, int k, float model, RelaxedValue<std::uint8_t>& dirty)
{
    // A new model value is stored, but dirty is set only when it also differs from reported. It is
    // never cleared here, so a value that returns to the last reported one leaves dirty as it was.
    if (SameValue(model, mirror.values[k])) return;
    mirror.values[k] = model;
    if (!SameValue(model, mirror.reported[k])) dirty = 1;
}

}  // namespace

void RefreshPartialMirror(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    const int edited = s.selection.EditedPartial();
    if (edited < 0) return;
    const Partial& p = e.timbre.partials[edited];
    for (int k = 0; k < PartialIndex::Count; ++k) RefreshEntry(s.partialMirror, k, p.values[k], s.partialMirror.dirty);
    WavePathMirror& w = s.wavePathMirror;
    // The copy is terminated at its last byte, so a path filling all kTextBytes still compares as
    // a string; the report is queued only if it differs from what was last reported.
    if (std::strncmp(w.value, p.wavePath, kTextBytes) != 0) {
        std::memcpy(w.value, p.wavePath, kTextBytes);
        w.value[kTextBytes - 1] = 0;
        if (std::strncmp(w.value, w.reported, kTextBytes) != 0) s.wavePathReportPending = 1;
    }
}

void RefreshFrameMirror(COrvanelWorker& e, bool scalarPart, bool harmonicPart)
{
    ParameterState& s = e.params;
    // The frame mirror shows only a single selected partial; edit-set mode never refreshes it.
    if (!s.selection.partialSelected || (!scalarPart && !harmonicPart)) return;
    const Frame& frame = e.timbre.partials[s.selection.selectedPartial].frames[s.selection.selectedFrame];
    if (scalarPart)
        for (int k = 0; k < FrameIndex::ValueCount; ++k) RefreshEntry(s.frameMirror, k, frame.values[k], s.frameMirror.dirty);
    if (harmonicPart)
        for (int a = 0; a < HarmonicArrayCount; ++a)
            RefreshEntry(s.frameMirror, FrameIndex::ValueCount + a, frame.harmonics[a][s.selection.selectedHarmonic],
                         s.frameMirror.dirty);
}

void RequestFrameRereport(COrvanelWorker& e, bool scalarPart, bool harmonicPart)
{
    ParameterState& s = e.params;
    if (!s.selection.partialSelected || (!scalarPart && !harmonicPart)) return;
    // Scalar alone covers 0..ValueCount−1, harmonic alone ValueCount..SlotCount−1, and both the
    // whole range.
    const int first = scalarPart ? 0 : FrameIndex::ValueCount;
    const int last = harmonicPart ? FrameIndex::SlotCount : FrameIndex::ValueCount;
    for (int k = first; k < last; ++k) s.frameRereport[k] = 1;
    s.frameRereportPending = 1;
}

void RefreshHarmonicMirrors(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    const EditorSelection& sel = s.selection;
    const Frame* frame = nullptr;
    if (sel.partialSelected)
        frame = &e.timbre.partials[sel.selectedPartial].frames[sel.selectedFrame];
    else if (sel.editSetActive && sel.harmonicTargetChosen)
        frame = &e.timbre.partials[sel.firstEditPartial].frames[0];
    if (frame == nullptr) return;
    // The first mirror shows the primary chosen array, not necessarily the carrier coefficients.
    const int primary = sel.primaryHarmonicArray >= 0 ? sel.primaryHarmonicArray.Load() : 0;
    auto& first = s.harmonicMirrors[CarrierCoefficients];
    for (int h = 0; h < kHarmonicCount; ++h) RefreshEntry(first, h, frame->harmonics[primary][h], first.dirty);
    // In edit-set mode only the first mirror follows the model; the other three keep their values.
    if (!sel.partialSelected) return;
    for (int a = CarrierPhases; a < HarmonicArrayCount; ++a) {
        auto& mirror = s.harmonicMirrors[a];
        for (int h = 0; h < kHarmonicCount; ++h) RefreshEntry(mirror, h, frame->harmonics[a][h], mirror.dirty);
    }
}

void RefreshModulatorMirrors(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    const int selected = s.selection.selectedModulator;
    if (selected <= 0 || selected > kModulatorCount) return;
    const Modulator& m = e.timbre.modulators[selected - 1];
    // Source and destination are decoded back to caller values so they compare in the form the
    // caller writes; both mirrors share one dirty byte.
    const float routing[RoutingIndex::Count] = {
        DecodeModulationSource(e.sourceStepOfCode, m.routing[RoutingIndex::Source], m.routing[RoutingIndex::Lfo]),
        DecodeModulationDestination(e.destinationStepOfCode, m.routing[RoutingIndex::Destination]),
        m.routing[RoutingIndex::Curve], m.routing[RoutingIndex::Style], m.routing[RoutingIndex::Lfo]};
    for (int k = 0; k < RoutingIndex::Count; ++k) RefreshEntry(s.routingMirror, k, routing[k], s.modulationMirrorDirty);
    for (int k = 0; k < kPartialCount; ++k) RefreshEntry(s.modulationPartialMirror, k, m.amounts[k], s.modulationMirrorDirty);
}

}  // namespace Orvanel
