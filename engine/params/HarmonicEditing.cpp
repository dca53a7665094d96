/*
 * Handles slot-6 writes for the four harmonic groups, the frame group and the two modulation
 * groups. Each descriptor either names a partial or modulator directly or is a selected-instance
 * record (partial 0) that goes through the editor selection. Selected-instance writes record
 * lastIndex and compare with the mirror. They then either refuse, storing the caller's value only
 * as reported and setting a dirty byte so the change list sends the old value back, or store into
 * both mirror and model. A store sets change masks and frame marks, posts change bits, refreshes
 * the affected mirrors and ends with FoldChangeFlags; the file also builds the waveform preset
 * tables and lights the indicators by comparing the edited frame with them.
 */
#include "params/HarmonicEditing.h"

#include <cmath>

#include "api/COrvanelWorker.h"
#include "catalogue/ModulationCodecs.h"
#include "model/ChangeBits.h"
#include "model/ValueCurves.h"
#include "params/MirrorRefresh.h"
#include "params/NumericParameters.h"
#include "render/RenderConfigSnapshot.h"

namespace Orvanel {
namespace {

using Group = EngineParameterGroup;

constexpr std::uint32_t kStructureBits = ChangeBit::kRenderConfig | ChangeBit::kModelChanged;   // 0x40002
constexpr std::uint32_t kTablesBits = ChangeBit::kSampleJob | ChangeBit::kModelChanged;         // 0x20002

// The normalised value whose level-curve entry is nearest to x.
float NearestLevel(double x) noexcept
{
    // A linear scan over kLevelCurve, where the strict < keeps the lower index on a tie. The
    // winning index is divided by 1000, so index 250 returns 0.25.
    int best = 0;
    double bestDistance = std::fabs(static_cast<double>(kLevelCurve[0]) - x);
    for (int i = 1; i < static_cast<int>(kLevelCurve.size()); ++i) {
        const double d = std::fabs(static_cast<double>(kLevelCurve[i]) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<float>(best) / 1000.0f;
}

// Valid only for the four harmonic groups, which must follow CarrierCoefficient in the same order
// as HarmonicArray; the difference of the enum values is the array index.
HarmonicArray ArrayOfGroup(Group g) noexcept
{
    return static_cast<HarmonicArray>(static_cast<int>(g) - static_cast<int>(Group::CarrierCoefficient));
}

// Sets the per-frame byte and the partial-wide summary that WriteSelectedHarmonic later tests
// through anyFrameChanged.
void MarkFrameChanged(Partial& p, int frame) noexcept
{
    p.frameChanged[frame].store(1);
    p.anyFrameChanged.store(1);
}

// Indicators run first because UpdateWaveformIndicators can set editStateChanged, which
// FoldChangeFlags reads; the other order would leave the value change flag behind.
void Finish(COrvanelWorker& e) noexcept
{
    UpdateWaveformIndicators(e);
    FoldChangeFlags(e);
}

// With anyOfFour the union of all four change masks is tested, since an edit-set
// carrier-coefficient write may touch any chosen array; otherwise only array a's mask counts. Mask
// bits come from frame-0 stores in SetFrameHarmonic.
bool HarmonicMaskSet(const Partial& p, HarmonicArray a, bool anyOfFour) noexcept
{
    if (!anyOfFour) return const_cast<Partial&>(p).ChangedHarmonics(a).load() != 0;
    return (p.changedCarrierCoefficients.load() | p.changedCarrierPhases.load() | p.changedModulatorCoefficients.load() |
            p.changedModulatorPhases.load()) != 0;
}

// A single selected partial wins over the edit set; with neither, visit is never called. Edit-set
// members are visited in ascending partial order.
template <typename Visit>
void ForEachTargetPartial(COrvanelWorker& e, Visit visit)
{
    const EditorSelection& sel = e.params.selection;
    if (sel.partialSelected) {
        visit(e.timbre.partials[sel.selectedPartial]);
        return;
    }
    if (!sel.editSetActive) return;
    for (int p = 0; p < kPartialCount; ++p)
        if (sel.editSet[p]) visit(e.timbre.partials[p]);
}

// ---- harmonic groups -----------------------------------------------------------

void WriteExplicitHarmonic(COrvanelWorker& e, int partialNumber, HarmonicArray a, int h, float value)
{
    // partialNumber is 1-based and range-checked by WriteHarmonicParameter. Only frame 0 is
    // written and no change-mask bit is set, just the frame marks and the frame-data report.
    ParameterState& s = e.params;
    Partial& p = e.timbre.partials[partialNumber - 1];
    RelaxedValue<float>& entry = p.frames[0].harmonics[a][h];
    if (SameValue(value, entry)) return;
    entry = value;
    MarkFrameChanged(p, 0);
    p.framesReportPending = 1;
    s.frameDataReportPending = 1;
    BumpPartialRevision(p);
    PostChangeBits(e, kTablesBits);
    // The written partial may be the one the mirrors show; each refresh checks the selection
    // itself and does nothing otherwise.
    RefreshHarmonicMirrors(e);
    RefreshFrameMirror(e, false, true);
    RequestFrameRereport(e, false, true);
    Finish(e);
}

void WriteSelectedHarmonic(COrvanelWorker& e, std::int32_t index, HarmonicArray a, int h, float value)
{
    ParameterState& s = e.params;
    const EditorSelection& sel = s.selection;
    GroupMirror<kHarmonicCount>& m = s.harmonicMirrors[a];
    // The index is recorded before the equality test, so even a write that changes nothing sets
    // the index the change list reports under.
    m.lastIndex[h] = index;
    if (SameValue(value, m.values[h])) return;
    const bool single = sel.partialSelected != 0;
    // In edit-set mode the carrier-coefficient records also need a chosen harmonic target, since
    // they drive every chosen array; the other arrays need only a single partial or an active edit
    // set.
    const bool refused = a == CarrierCoefficients ? !single && (!sel.editSetActive || !sel.harmonicTargetChosen)
                                                  : !single && !sel.editSetActive;
    if (refused) {
        // A refusal leaves values unchanged and stores the caller's value only as reported, so the
        // two differ and the change list sends the model's value back.
        m.reported[h] = value;
        m.dirty = 1;
        e.valueChangeFlags[0].store(1);
        return;
    }
    m.values[h] = value;
    m.reported[h] = value;
    // The selected frame in single-partial mode, frame 0 for edit-set members.
    const int frame = sel.TargetFrame();
    ForEachTargetPartial(e, [&](Partial& p) {
        if (a == CarrierCoefficients && !single) {
            // In edit-set mode the carrier-coefficient records are the sliders of every chosen array.
            for (int t = 0; t < HarmonicArrayCount; ++t)
                if (sel.harmonicTargets[t]) SetFrameHarmonic(p, 0, static_cast<HarmonicArray>(t), h, value, true);
        } else {
            // Every other case writes array a at the target frame; for edit-set members that is
            // frame 0, so the change mask bit is set as well.
            SetFrameHarmonic(p, frame, a, h, value, true);
        }
        // The revision and tables bits are posted for each visited partial whether or not
        // SetFrameHarmonic stored anything.
        BumpPartialRevision(p);
        PostChangeBits(e, kTablesBits);
        // The masks are only OR-ed in this file, so any set bit for this partial, including one
        // from an earlier write, queues the values report.
        if (HarmonicMaskSet(p, a, a == CarrierCoefficients)) {
            p.valuesReportPending = 1;
            s.partialValuesReportPending = 1;
            RefreshFrameMirror(e, false, true);
            RequestFrameRereport(e, false, true);
        }
        // Set by any marked store, this one or an earlier one, and queues the frame-data report.
        if (p.anyFrameChanged.load() != 0) {
            p.framesReportPending = 1;
            s.frameDataReportPending = 1;
            RefreshFrameMirror(e, false, true);
            RequestFrameRereport(e, false, true);
        }
    });
    // Runs once after all targets, not per partial.
    Finish(e);
}

// ---- frame group ---------------------------------------------------------------

void StoreFrameEntry(COrvanelWorker& e, int f, int k, float value)
{
    // Always writes the selected partial; both callers reach here only with a single partial
    // selected.
    ParameterState& s = e.params;
    Partial& p = e.timbre.partials[s.selection.selectedPartial];
    Frame& frame = p.frames[f];
    bool scalar = false, harmonic = false;
    // Slots below FrameIndex::ValueCount are scalar frame values; the rest pick an array at the
    // selected harmonic. With scalars at 0..11 and arrays at 12..15, k = 13 writes array 1.
    if (k < FrameIndex::ValueCount) {
        if (!SameValue(value, frame.values[k])) {
            frame.values[k] = value;
            // Any scalar store recomputes the frame loop; only the Enable entry also bumps the
            // revision and posts the tables bits.
            UpdatePartialFrameLoop(p);
            if (k == FrameIndex::Enable) {
                BumpPartialRevision(p);
                PostChangeBits(e, kTablesBits);
            }
            MarkFrameChanged(p, f);
            p.framesReportPending = 1;
            scalar = true;
        }
    } else {
        RelaxedValue<float>& entry = frame.harmonics[k - FrameIndex::ValueCount][s.selection.selectedHarmonic];
        if (!SameValue(value, entry)) {
            entry = value;
            MarkFrameChanged(p, f);
            p.framesReportPending = 1;
            BumpPartialRevision(p);
            PostChangeBits(e, kTablesBits);
            harmonic = true;
        }
    }
    // Checked even when nothing was stored, so pending partial change flags still reach the
    // model-changed bit.
    if (p.changeFlags.load() != 0) PostChangeBits(e, ChangeBit::kModelChanged);
    if (!scalar && !harmonic) return;
    s.frameDataReportPending = 1;
    // Only the changed part is refreshed and re-reported; a harmonic store also feeds the harmonic
    // mirrors and the waveform indicators, which read the same frame.
    RefreshFrameMirror(e, scalar, harmonic);
    RequestFrameRereport(e, scalar, harmonic);
    if (harmonic) {
        RefreshHarmonicMirrors(e);
        UpdateWaveformIndicators(e);
    }
    FoldChangeFlags(e);
}

// ---- modulation groups -----------------------------------------------------------

struct RoutingCodes {
    // Integer codes recovered from a modulator's stored routing; ValidForEvents accepts only
    // source codes 1..55 and destination codes 1..31.
    int source = 0;
    int destination = 0;
    bool ValidForEvents() const { return source >= 1 && source <= 55 && destination >= 1 && destination <= 31; }
};

RoutingCodes CodesOf(const Modulator& m) noexcept
{
    RoutingCodes c;
    // Scaled by 64 and rounded half up: a stored 0.25 gives 16.5, truncated to 16.
    c.source = static_cast<int>(64.0f * m.routing[RoutingIndex::Source] + 0.5f);
    c.destination = static_cast<int>(64.0f * m.routing[RoutingIndex::Destination] + 0.5f);
    return c;
}

// The stored form of routing entry k, with the LFO slot it implies.
void ConvertRouting(const Modulator& m, int k, float value, float& stored, float& aux) noexcept
{
    // aux starts as the present LFO entry, so Curve and Style writes keep it. A source write
    // stores the encoded code and moves the encoded number into the LFO entry; an LFO write puts
    // the value in both outputs, which name the same entry.
    aux = m.routing[RoutingIndex::Lfo];
    stored = value;
    if (k == RoutingIndex::Source) {
        const EncodedModulationSource s = EncodeModulationSource(value);
        stored = s.code;
        aux = s.number;
    } else if (k == RoutingIndex::Destination) {
        stored = EncodeModulationDestination(value);
    } else if (k == RoutingIndex::Lfo) {
        aux = value;
    }
}

void OrSourceDirty(COrvanelWorker& e, std::uint32_t bits) noexcept
{
    // A zero mask leaves sourceDirty untouched.
    if (bits != 0) MarkChanged(e.sourceDirty, bits);
}

void WriteRouting(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    ParameterState& s = e.params;
    // Partial 1..kModulatorCount addresses that modulator's model; partial 0 means the selected
    // modulator through the routing mirror; any other partial number is ignored.
    const int k = d.indexInGroup;
    if (k < 0 || k >= RoutingIndex::Count) return;
    if (d.partial >= 1 && d.partial <= kModulatorCount) {
        Modulator& m = e.timbre.modulators[d.partial - 1];
        float stored, aux;
        ConvertRouting(m, k, value, stored, aux);
        // Both the converted entry and the LFO entry are compared, since a source write may change
        // only the LFO number.
        if (SameValue(stored, m.routing[k]) && SameValue(aux, m.routing[RoutingIndex::Lfo])) return;
        m.routing[k] = stored;
        m.routing[RoutingIndex::Lfo] = aux;
        // Curve and Style writes mark sources dirty instead of posting the structure bits. For
        // destination codes up to 28, each partial with a nonzero amount adds its own partial bit;
        // above 28, only the destination flag is set.
        if (k == RoutingIndex::Curve || k == RoutingIndex::Style) {
            const RoutingCodes c = CodesOf(m);
            if (c.ValidForEvents()) {
                const std::uint32_t mask = DestinationFlag(c.destination);
                if (c.destination <= 28) {
                    for (int j = 0; j < kPartialCount; ++j)
                        if (m.amounts[j].Load() != 0.0f) OrSourceDirty(e, mask | ChangeBit::PartialBit(j));
                } else {
                    OrSourceDirty(e, mask);
                }
            }
        } else {
            PostChangeBits(e, kStructureBits);
        }
        // The written modulator may be the selected one, whose mirrors this refresh reloads.
        RefreshModulatorMirrors(e);
        FoldChangeFlags(e);
        return;
    }
    if (d.partial != 0) return;
    s.routingMirror.lastIndex[k] = index;
    if (SameValue(value, s.routingMirror.values[k])) return;
    // reported takes the caller's value before the selection check, so on a refusal values and
    // reported differ and the mirror value is reported back.
    s.routingMirror.reported[k] = value;
    const int selected = s.selection.selectedModulator;
    if (selected <= 0 || selected > kModulatorCount) {
        s.modulationMirrorDirty = 1;
        e.valueChangeFlags[0].store(1);
        return;
    }
    s.routingMirror.values[k] = value;
    Modulator& m = e.timbre.modulators[selected - 1];
    float stored, aux;
    ConvertRouting(m, k, value, stored, aux);
    // Unlike the explicit path there is no comparison with the model, and the structure bits are
    // always posted. Bit k of modulatorRoutingChanged records which entry the report carries.
    m.routing[k] = stored;
    m.routing[RoutingIndex::Lfo] = aux;
    PostChangeBits(e, kStructureBits);
    s.modulatorRoutingChanged[selected - 1].fetch_or(1u << k);
    s.modulatorReportPending = 1;
    FoldChangeFlags(e);
}

void WriteAmount(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    ParameterState& s = e.params;
    // j is the partial whose amount is written.
    const int j = d.indexInGroup;
    if (j < 0 || j >= kPartialCount) return;
    Modulator* m = nullptr;
    float old = 0.0f;
    if (d.partial >= 1 && d.partial <= kModulatorCount) {
        m = &e.timbre.modulators[d.partial - 1];
        // old is kept to detect a crossing of 0.5 below.
        old = m->amounts[j];
        if (SameValue(value, old)) return;
        m->amounts[j] = value;
        RefreshModulatorMirrors(e);
    } else if (d.partial == 0) {
        GroupMirror<kPartialCount>& mirror = s.modulationPartialMirror;
        mirror.lastIndex[j] = index;
        if (SameValue(value, mirror.values[j])) return;
        mirror.reported[j] = value;
        const int selected = s.selection.selectedModulator;
        if (selected <= 0 || selected > kModulatorCount) {
            s.modulationMirrorDirty = 1;
            e.valueChangeFlags[0].store(1);
            return;
        }
        mirror.values[j] = value;
        m = &e.timbre.modulators[selected - 1];
        old = m->amounts[j];
        m->amounts[j] = value;
        s.modulatorAmountChanged[selected - 1].fetch_or(1u << j);
        s.modulatorReportPending = 1;
    } else {
        return;
    }
    FoldChangeFlags(e);
    // Only a crossing counts here: 0.5 to 0.7 posts the structure bits, while 0.6 to 0.7 only
    // marks the destination and partial j dirty, and only if the routing codes are valid.
    if ((old == 0.5f) != (value == 0.5f)) {
        // The route to this partial appears or disappears.
        PostChangeBits(e, kStructureBits);
        return;
    }
    const RoutingCodes c = CodesOf(*m);
    if (c.ValidForEvents()) OrSourceDirty(e, DestinationFlag(c.destination) | ChangeBit::PartialBit(j));
}

}  // namespace

// ---- shared operations ---------------------------------------------------------

float HarmonicSum(const float* coefficients) noexcept
{
    // The indicators test this sum with exact float equality, so preset and edited sums must be
    // formed by this same loop.
    float sum = 0.0f;
    for (int h = 0; h < kHarmonicCount; ++h) sum += coefficients[h];
    return sum;
}

void BuildHarmonicPresetTables(HarmonicPresetTables& t) noexcept
{
    // Absent coefficients and the unshifted phases of preset 1 take the level nearest 0, while
    // presets 0, 2 and 3 use a literal 0.0f for their phases.
    const float zero = NearestLevel(0.0);
    for (int h = 0; h < kHarmonicCount; ++h) {
        const int n = h + 1;
        const double nd = n;
        const bool odd = (n & 1) != 0;
        // Preset 0 has only the fundamental at 1. Preset 1 keeps odd n at the level nearest 1/n²,
        // with phase nearest 0.5 for n = 3, 7, 11 and so on. Preset 2 has 1/n for every n, and
        // preset 3 has 1/n for odd n only. For example, n = 3 takes NearestLevel(1/9) in preset 1.
        t.coefficients[0][h] = n == 1 ? 1.0f : 0.0f;
        t.phases[0][h] = 0.0f;
        t.coefficients[1][h] = odd ? NearestLevel(1.0 / (nd * nd)) : zero;
        t.phases[1][h] = n % 4 == 3 ? NearestLevel(0.5) : zero;
        t.coefficients[2][h] = NearestLevel(1.0 / nd);
        t.phases[2][h] = 0.0f;
        t.coefficients[3][h] = odd ? NearestLevel(1.0 / nd) : zero;
        t.phases[3][h] = 0.0f;
    }
    // Sums come from the stored, already snapped coefficients, the same values
    // UpdateWaveformIndicators compares.
    for (int k = 0; k < kHarmonicPresetCount; ++k) t.sums[k] = HarmonicSum(t.coefficients[k]);
}

void SetFrameHarmonic(Partial& p, int frame, HarmonicArray a, int h, float value, bool mark) noexcept
{
    RelaxedValue<float>& entry = p.frames[frame].harmonics[a][h];
    if (SameValue(value, entry)) return;
    entry = value;
    if (frame == 0) p.ChangedHarmonics(a).fetch_or(std::uint64_t{1} << h);
    if (mark) MarkFrameChanged(p, frame);
}

void UpdateWaveformIndicators(COrvanelWorker& e) noexcept
{
    ParameterState& s = e.params;
    const EditorSelection& sel = s.selection;
    // The frame follows the selection as in RefreshHarmonicMirrors, but edit-set mode does not
    // require a chosen harmonic target here.
    const Frame* frame = nullptr;
    if (sel.partialSelected)
        frame = &e.timbre.partials[sel.selectedPartial].frames[sel.selectedFrame];
    else if (sel.editSetActive)
        frame = &e.timbre.partials[sel.firstEditPartial].frames[0];
    if (frame == nullptr) return;
    // A chosen carrier array selects the carrier pair; otherwise a chosen modulator array selects
    // the modulator pair, with coefficients + 1 taken as the pair's phase array. With no target,
    // every indicator turns off.
    int coefficients = -1;
    if (sel.harmonicTargets[CarrierCoefficients] || sel.harmonicTargets[CarrierPhases])
        coefficients = CarrierCoefficients;
    else if (sel.harmonicTargets[ModulatorCoefficients] || sel.harmonicTargets[ModulatorPhases])
        coefficients = ModulatorCoefficients;
    // c and ph are filled only when a pair was chosen; otherwise lit is false and they are never
    // read.
    float c[kHarmonicCount], ph[kHarmonicCount];
    if (coefficients >= 0) {
        for (int h = 0; h < kHarmonicCount; ++h) {
            c[h] = frame->harmonics[coefficients][h];
            ph[h] = frame->harmonics[coefficients + 1][h];
        }
    }
    const float sum = coefficients >= 0 ? HarmonicSum(c) : 0.0f;
    for (int k = 0; k < kHarmonicPresetCount; ++k) {
        // The sum is a quick reject; a match also needs every coefficient and phase to be exactly
        // equal.
        bool lit = coefficients >= 0 && sum == s.presets.sums[k];
        for (int h = 0; lit && h < kHarmonicCount; ++h)
            lit = c[h] == s.presets.coefficients[k][h] && ph[h] == s.presets.phases[k][h];
        RelaxedValue<std::uint8_t>& indicator = s.editButtons[PartialEditButton::Sine + k];
        // editStateChanged is set only when an indicator flips.
        if ((indicator != 0) != lit) {
            indicator = lit ? 1 : 0;
            s.editStateChanged = 1;
        }
    }
}

// ---- slot 6 entry points ---------------------------------------------------------

void WriteHarmonicParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    // Partial 0 goes through the selection and 1..kPartialCount to that partial's frame 0; other
    // partial numbers and out-of-range harmonics are ignored.
    const int h = d.indexInGroup;
    if (h < 0 || h >= kHarmonicCount) return;
    const HarmonicArray a = ArrayOfGroup(d.group);
    if (d.partial == 0)
        WriteSelectedHarmonic(e, index, a, h, value);
    else if (d.partial >= 1 && d.partial <= kPartialCount)
        WriteExplicitHarmonic(e, d.partial, a, h, value);
}

void WriteFrameParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    ParameterState& s = e.params;
    const int k = d.indexInGroup;
    if (k < 0 || k >= FrameIndex::SlotCount) return;
    const EditorSelection& sel = s.selection;
    if (d.partial == 0) {
        // Selected-frame record: compared with the frame mirror and refused unless a single
        // partial is selected.
        s.frameMirror.lastIndex[k] = index;
        if (SameValue(value, s.frameMirror.values[k])) return;
        s.frameMirror.reported[k] = value;
        if (!sel.partialSelected) {
            // Refused: the edit set does not count for frames.
            s.frameMirror.dirty = 1;
            e.valueChangeFlags[0].store(1);
            return;
        }
        s.frameMirror.values[k] = value;
        StoreFrameEntry(e, sel.selectedFrame, k, value);
        return;
    }
    // Explicit-frame record: frame f of the selected partial, at the selected harmonic for the
    // array slots.
    const int f = d.frame;
    if (f < 0 || f >= kFrameCount) return;
    s.explicitFrameMirror.lastIndex[k][f] = index;
    // A refusal marks the selected-frame mirror, not the explicit one, so the change list reports
    // back through frameMirror.
    if (!sel.partialSelected) {
        s.frameMirror.reported[k] = value;
        s.frameMirror.dirty = 1;
        e.valueChangeFlags[0].store(1);
        return;
    }
    const Frame& frame = e.timbre.partials[sel.selectedPartial].frames[f];
    const float current = k < FrameIndex::ValueCount ? frame.values[k].Load()
                                                     : frame.harmonics[k - FrameIndex::ValueCount][sel.selectedHarmonic].Load();
    // Compared with the model rather than a mirror value; reported is set only when the value
    // differs.
    if (SameValue(value, current)) return;
    s.explicitFrameMirror.reported[k][f] = value;
    StoreFrameEntry(e, f, k, value);
}

void WriteModulationParameter(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    // Every group other than ModulationRouting is treated as an amount write;
    // WriteNumericParameter sends only the two modulation groups here.
    if (d.group == Group::ModulationRouting)
        WriteRouting(e, index, d, value);
    else
        WriteAmount(e, index, d, value);
}

}  // namespace Orvanel
