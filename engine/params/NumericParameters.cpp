/*
 * Dispatches the numeric value slots by the group of the record that kEngineParameterTable gives
 * for an index. An index out of range or naming a non-numeric record reads 0, and its writes are
 * ignored. Partial-0 records read a mirror and note the index used; their writes go through
 * EditorSelection to the selected partial, the edit set or the selected modulator, apply the link
 * rules, and then let RunPartialUpdate recompute what the value feeds. Stores post change bits and
 * finish with FoldChangeFlags, which rebuilds the caller-visible change flags from every pending
 * byte; InitializeParameterState fills the mirrors from partial 0.
 */
#include "params/NumericParameters.h"

#include <cstring>

#include "api/COrvanelWorker.h"
#include "catalogue/ModulationCodecs.h"
#include "catalogue/ParameterTable.h"
#include "model/ChangeBits.h"
#include "model/OverallSettings.h"
#include "model/Timbre.h"
#include "voices/Pitch.h"
#include "voices/PitchRamps.h"

namespace Orvanel {
namespace {

using Group = EngineParameterGroup;

// Source numbers whose update masks decide follow-up work (pitch bend, tremolo LFO).
constexpr int kPitchBendSource = 11;
constexpr int kTremoloSource = 3;

// Null for any index outside the table or naming a record that is not numeric; callers then return
// 0 or ignore the write.
const EngineParameterDescriptor* NumericRecord(std::int32_t index)
{
    if (index < 0 || index >= kEngineParameterCount) return nullptr;
    const EngineParameterDescriptor& d = kEngineParameterTable[index];
    return d.kind == EngineParameterKind::Numeric ? &d : nullptr;
}

float Flag(std::uint8_t b) { return b != 0 ? 1.0f : 0.0f; }

// Changed bits span two 64-bit words: k >> 6 picks the word and k & 63 the bit, so k = 70 sets bit
// 6 of word 1.
void MarkValueChangedBit(Partial& p, int k) { p.changedValues[k >> 6].fetch_or(1ULL << (k & 63)); }

bool AnyValueMarked(const Partial& p) { return (p.changedValues[0].load() | p.changedValues[1].load()) != 0; }

// Queues the values report only for a partial with some changed bit set.
void MarkValuesReportPending(COrvanelWorker& e, Partial& p)
{
    if (!AnyValueMarked(p)) return;
    p.valuesReportPending = 1;
    e.params.partialValuesReportPending = 1;
}

// ---- link rules --------------------------------------------------------------

// Peak/sustain and vibrato depth partners of value k, or −1.
int PartnerOf(int k, float initialDecayV, float initialDecayI, float vibratoLink, bool linkPeakSustain)
{
    using namespace PartialIndex;
    // Peak and sustain are partners only while the preference is on and that envelope's initial
    // decay is exactly 0; the vibrato depths are partners while VibratoLink is exactly 1.
    if (linkPeakSustain && initialDecayV == 0.0f) {
        if (k == VEnvPeak) return VEnvSust;
        if (k == VEnvSust) return VEnvPeak;
    }
    if (linkPeakSustain && initialDecayI == 0.0f) {
        if (k == IEnvPeak) return IEnvSust;
        if (k == IEnvSust) return IEnvPeak;
    }
    if (vibratoLink == 1.0f) {
        if (k == VibratoCDepth) return VibratoMDepth;
        if (k == VibratoMDepth) return VibratoCDepth;
    }
    return -1;
}

// Keeps a zone's four break points in non-decreasing order around the written
// one: points before it are lowered to the value, points after it raised.
template <typename Set, typename Get>
void OrderZone(int k, float value, Get get, Set set)
{
    // Only the keyboard and crossfade zones are ordered; any other k returns at once. For example,
    // a zone of 0.2, 0.4, 0.6, 0.8 with its second point written as 0.7 raises the third point to
    // 0.7 and leaves the rest.
    int first;
    if (k >= PartialIndex::KBDEnvStart && k <= PartialIndex::KBDEnvEnd) first = PartialIndex::KBDEnvStart;
    else if (k >= PartialIndex::XFadeStart && k <= PartialIndex::XFadeEnd) first = PartialIndex::XFadeStart;
    else return;
    for (int j = first; j < first + 4; ++j) {
        if (j < k && get(j) > value) set(j, value);
        if (j > k && get(j) < value) set(j, value);
    }
}

void ApplyMirrorLinks(ParameterState& s, int k, float value)
{
    PartialGroupMirror& m = s.partialMirror;
    // The link conditions are read from the mirror's own values, which show the edited partial.
    const int partner = PartnerOf(k, m.values[PartialIndex::VEnvIDecay], m.values[PartialIndex::IEnvIDecay],
                                  m.values[PartialIndex::VibratoLink], s.linkPeakAndSustain != 0);
    if (partner >= 0) {
        m.values[partner] = value;
        // A partner already equal to what was reported does not set linkedDirty; a zone adjustment
        // always does.
        if (!SameValue(value, m.reported[partner])) m.linkedDirty = 1;
    }
    OrderZone(
        k, value, [&](int j) { return m.values[j].Load(); },
        [&](int j, float v) {
            m.values[j] = v;
            m.linkedDirty = 1;
        });
}

void ApplyPartialLinks(ParameterState& s, Partial& p, int k, float value)
{
    // Here the conditions come from each target's own values, so edit-set members may link
    // differently; each adjusted value gets its changed bit through SetPartialValueMarked.
    const int partner = PartnerOf(k, p.values[PartialIndex::VEnvIDecay], p.values[PartialIndex::IEnvIDecay],
                                  p.values[PartialIndex::VibratoLink], s.linkPeakAndSustain != 0);
    if (partner >= 0) SetPartialValueMarked(p, partner, value);
    OrderZone(
        k, value, [&](int j) { return p.values[j].Load(); }, [&](int j, float v) { SetPartialValueMarked(p, j, v); });
}

// ---- updates after a store -----------------------------------------------------

bool VibratoDepthOn(const Partial& p) { return p.vibratoCarrierDepth != 0.0f || p.vibratoModulatorDepth != 0.0f; }

bool TremoloActive(const COrvanelWorker& e, const Partial& p)
{
    // Also counts as active while the tremolo source has a nonzero update mask.
    return p.tremoloDepth != 0.0f || e.params.SourceUpdateMask(kTremoloSource) != 0;
}

void RunPartialUpdate(COrvanelWorker& e, Partial& p, int k)
{
    using namespace PartialIndex;
    Timbre& t = e.timbre;
    // Maps the written value to the recomputations it feeds; values not listed need none.
    switch (k) {
    case Volume:
        UpdatePartialGains(p);
        UpdateOscillatorLayout(t);
        UpdateNormalizeGain(t);
        break;
    case Solo:
    case Mute:
        UpdatePartialSoloMute(p);
        ApplySoloMute(e);
        break;
    case Pan:
    case FileVolume: UpdatePartialGains(p); break;
    case Mod:
    case IEnvAdjust: UpdatePartialModulation(p); break;
    case Track: case Tune: case Tran: case Octave: case FileTune: case FileKey: case FMRatioC: case FMRatioF:
        UpdatePartialPitch(p);
        break;
    case ChorusC:
    case ChorusF:
        UpdatePartialPitch(p);
        UpdateOscillatorLayout(t);
        break;
    case FrameSpeed: case FrameSolo: case FrameLoopMode: case FrameLoopStart: case FrameLoopEnd: case FrameLoopRelease:
        UpdatePartialFrameLoop(p);
        break;
    case VEnvDelay: case VEnvAttack: case VEnvIDecay: case VEnvFDecay: case VEnvAdjust:
        UpdatePartialVolumeEnvelope(p);
        break;
    case VEnvPeak:
    case VEnvSust:
        UpdatePartialVolumeEnvelope(p);
        UpdateOscillatorLayout(t);
        UpdateNormalizeGain(t);
        break;
    case IEnvDelay: case IEnvAttack: case IEnvIDecay: case IEnvFDecay: case IEnvPeak: case IEnvSust:
        UpdatePartialIndexEnvelope(p);
        break;
    case DecayShape:
        UpdatePartialVolumeEnvelope(p);
        UpdatePartialIndexEnvelope(p);
        break;
    case VibratoWave: case VibratoAttack: case VibratoRate: case VibratoBPM: case VibratoInvert: case VibratoQuant:
    case VibratoBias: case VibratoCurve: case VibratoLink:
        UpdatePartialVibrato(p);
        break;
    case VibratoCDepth:
    case VibratoMDepth: {
        // Render config is posted only when the depths move between all-zero and nonzero while BPM
        // sync is on; a change between two nonzero depths posts nothing.
        const bool before = VibratoDepthOn(p);
        UpdatePartialVibrato(p);
        if (before != VibratoDepthOn(p) && p.vibratoBpmSync) PostChangeBits(e, ChangeBit::kRenderConfig);
        break;
    }
    case VibratoBPMSync:
        UpdatePartialVibrato(p);
        // Toggling sync reaches the render config only while some depth is nonzero.
        if (VibratoDepthOn(p)) PostChangeBits(e, ChangeBit::kRenderConfig);
        break;
    case TremoloWave: case TremoloAttack: case TremoloRate: case TremoloBPM: case TremoloPhase: case TremoloInvert:
    case TremoloSync: case TremoloAlt: case TremoloCurve:
        UpdatePartialTremolo(p);
        break;
    case TremoloDepth: {
        const bool before = TremoloActive(e, p);
        UpdatePartialTremolo(p);
        if (before != TremoloActive(e, p) && p.tremoloBpmSync) PostChangeBits(e, ChangeBit::kRenderConfig);
        break;
    }
    case TremoloBPMSync:
        UpdatePartialTremolo(p);
        if (TremoloActive(e, p)) PostChangeBits(e, ChangeBit::kRenderConfig);
        break;
    case KBDEnvStart: case KBDEnvIn: case KBDEnvOut: case KBDEnvEnd:
    case XFadeStart: case XFadeIn: case XFadeOut: case XFadeEnd:
        UpdatePartialKeyZones(p);
        break;
    case AliasFilter: PostChangeBits(e, ChangeBit::kPitch); break;
    case FrameSync:
        UpdatePartialFrameLoop(p);
        PostChangeBits(e, ChangeBit::kRenderConfig);
        break;
    case CarrierMode:
        UpdatePartialFrameLoop(p);
        BumpPartialRevision(p);
        PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
        break;
    case FileStart: case FileEnd: case FileLoopStart: case FileLoopEnd: case IntrinsicFileLoop: case FileLoopMode:
    case FileLoopDecay:
        BumpPartialRevision(p);
        PostChangeBits(e, ChangeBit::kSampleJob | ChangeBit::kModelChanged);
        break;
    default: break;
    }
    // Any change flag left by the updates above reaches the model-changed bit.
    if (p.changeFlags.load() != 0) PostChangeBits(e, ChangeBit::kModelChanged);
}

// ---- writes by group -------------------------------------------------------

void WriteOverall(COrvanelWorker& e, int k, float value)
{
    using namespace OverallIndex;
    // Overall settings have no mirror: the model value is compared and stored, and no lastIndex is
    // kept.
    if (k < 0 || k >= Count) return;
    OverallSettings& s = *e.overallSettings;
    if (SameValue(value, s.values[k])) return;
    s.values[k] = value;
    if (k == Volume || k == Pan || k == Noise || k == FileAuditionVolume) {
        UpdateOverallGains(s);
    } else if (k == Mod) {
        UpdateOverallModulation(s);
    } else if (k == Tune || k == Tran || (k >= ScaleCTune && k < ScaleCTran + kScaleDegrees) || k == DefaultIntonation) {
        UpdateOverallScale(s);
    } else if (k == Protocol || (k >= AudioCaptureMode && k <= ArpegMIDISend)) {
        UpdateOverallModes(s);
    } else if (k == DefaultPolyphony) {
        UpdateOverallModes(s);
        // The fences keep the slot-release request ahead of the render-attention flag in memory
        // order.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        e.releaseSlotRequest.store(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        e.renderAttention.store(1);
    } else if (k == DefaultBitDepth || k == DefaultOversample) {
        BumpRevision(s);
        PostChangeBits(e, ChangeBit::kSampleJob);
    }
    if (s.changeFlags.load() != 0) PostChangeBits(e, ChangeBit::kModelChanged);
}

void WriteTimbre(COrvanelWorker& e, std::int32_t index, int k, float value)
{
    using namespace TimbreIndex;
    if (k < 0 || k >= Count) return;
    ParameterState& st = e.params;
    Timbre& t = e.timbre;
    // lastIndex is recorded first, so a no-op write still sets the index; the comparison is with
    // the mirror, not the model.
    st.timbreMirror.lastIndex[k] = index;
    if (SameValue(value, st.timbreMirror.values[k])) return;
    t.values[k] = value;
    // Model, reported and values all take the same value, so a timbre write is not reported back.
    st.timbreMirror.reported[k] = value;
    st.timbreMirror.values[k] = value;
    const bool scaleEntry = k >= ScaleCTune && k < ScaleCTran + kScaleDegrees;
    if (k == Volume || k == Pan) {
        UpdateTimbreGains(t);
    } else if (k == Normalize) {
        UpdateTimbreGains(t);
        UpdateNormalizeGain(t);
    } else if (k == Mod) {
        UpdateTimbreModulation(t);
    } else if (k == Tune || k == Tran || k == OctRatioC || k == OctRatioF || scaleEntry || k == Intonation) {
        UpdateTimbreTuning(t);
    } else if (k == ChorusC || k == ChorusF) {
        UpdateTimbreTuning(t);
        UpdateOscillatorLayout(t);
    } else if (k == FrameSpeed) {
        MarkTimbreFramesChanged(t);
    } else if (k == Polyphony) {
        UpdateTimbrePerformance(t);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        e.releaseSlotRequest.store(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        e.renderAttention.store(1);
    } else if (k == PortOnOff || k == PortLinExp || k == PortRate || k == RepeatRate || k == RepeatBPM || k == Pattern) {
        UpdateTimbrePerformance(t);
    } else if (k == BendDepth) {
        UpdateTimbrePerformance(t);
        // Bend depth also marks dirty whatever the pitch-bend source's update mask names; an empty
        // mask does nothing.
        const std::uint32_t mask = st.SourceUpdateMask(kPitchBendSource);
        if (mask != 0) MarkChanged(e.sourceDirty, mask);
    } else if (k == Repeat || k == Arpeggiate) {
        // Render config is posted only when the repeat-or-arpeggiate state flips with repeat sync
        // on.
        const bool before = t.repeatOrArpeggiate != 0;
        UpdateTimbrePerformance(t);
        if (before != (t.repeatOrArpeggiate != 0) && t.repeatSync) PostChangeBits(e, ChangeBit::kRenderConfig);
    } else if (k == RepArpSync) {
        UpdateTimbrePerformance(t);
        if (t.repeatOrArpeggiate) PostChangeBits(e, ChangeBit::kRenderConfig);
    } else if (k == BitDepth || k == Oversample) {
        BumpRevision(t);
        PostChangeBits(e, ChangeBit::kSampleJob);
    } else if (k == Noise) {
        UpdateTimbreGains(t);
        PostChangeBits(e, ChangeBit::kModelChanged | ChangeBit::kNoise);
    } else if (k >= VolEnvAttack && k <= VolEnvFDecay) {
        UpdateTimbreVolumeEnvelopeOffsets(t);
    } else if (k >= IndexEnvAttack && k <= IndexEnvFDecay) {
        UpdateTimbreIndexEnvelopeOffsets(t);
    } else if (k == DynEnvSource) {
        PostChangeBits(e, ChangeBit::kRenderConfig | ChangeBit::kModelChanged);
    }
    if (t.changeFlags.load() != 0) PostChangeBits(e, ChangeBit::kModelChanged);
}

void WriteExplicitPartial(COrvanelWorker& e, int partialNumber, int k, float value)
{
    using namespace PartialIndex;
    ParameterState& st = e.params;
    Partial& p = e.timbre.partials[partialNumber - 1];
    // Explicit writes to the crossfade zone are ignored; those entries are set only by copying
    // from the keyboard zone.
    if (SameValue(value, p.values[k]) || (k >= XFadeStart && k <= XFadeEnd)) return;
    p.values[k] = value;
    // The copy relies on each crossfade entry sitting four after its keyboard entry, and it sets
    // no changed bit.
    const bool keyboardZone = k >= KBDEnvStart && k <= KBDEnvEnd;
    if (keyboardZone) p.values[k + 4] = value;   // the crossfade zone follows the keyboard zone

    const EditorSelection& sel = st.selection;
    const int i = partialNumber - 1;
    // When this partial is the one the mirrors show, the mirror values change but reported does
    // not, so the change list sends the new value to the caller.
    if ((sel.partialSelected && i == sel.selectedPartial) || (sel.editSetActive && i == sel.firstEditPartial)) {
        st.partialMirror.values[k] = value;
        if (keyboardZone) st.partialMirror.values[k + 4] = value;
        st.partialMirror.dirty = 1;
    }
    // A write that sets VibratoLink to 1 starts the countdown at 2 and queues a values report; any
    // other stored write clears the countdown.
    if (k == VibratoLink && p.values[VibratoLink] == 1.0f) {
        p.vibratoLinkCountdown = 2;
        p.valuesReportPending = 1;
        st.partialValuesReportPending = 1;
    } else {
        p.vibratoLinkCountdown = 0;
    }
    // Only the vibrato link is applied on this path; peak/sustain linking and zone ordering are
    // not.
    if (p.values[VibratoLink] == 1.0f) {
        if (k == VibratoCDepth) SetPartialValueMarked(p, VibratoMDepth, value);
        if (k == VibratoMDepth) SetPartialValueMarked(p, VibratoCDepth, value);
    }
    MarkValuesReportPending(e, p);
    RunPartialUpdate(e, p, k);
    FoldChangeFlags(e);
}

void WriteSelectedPartial(COrvanelWorker& e, std::int32_t index, int k, float value)
{
    ParameterState& st = e.params;
    PartialGroupMirror& m = st.partialMirror;
    // The index is recorded before the comparison, as for every mirrored record.
    m.lastIndex[k] = index;
    if (SameValue(value, m.values[k])) return;

    const EditorSelection& sel = st.selection;
    const bool single = sel.partialSelected != 0;
    if (!single && !sel.editSetActive) {
        // Refused: the next change list reports the unchanged value back to the caller.
        m.reported[k] = value;
        m.dirty = 1;
        e.valueChangeFlags[0].store(1);
        return;
    }
    // reported takes the value too, so the written entry is not echoed back; entries moved by
    // ApplyMirrorLinks are reported through linkedDirty.
    m.values[k] = value;
    m.reported[k] = value;
    ApplyMirrorLinks(st, k, value);

    // Past the refusal above, either a single partial is selected or the edit set is active, so
    // the loop needs no further check.
    auto forEachTarget = [&](auto&& visit) {
        if (single) {
            visit(e.timbre.partials[sel.selectedPartial]);
            return;
        }
        for (int p = 0; p < kPartialCount; ++p)
            if (sel.editSet[p]) visit(e.timbre.partials[p]);
    };
    forEachTarget([&](Partial& p) {
        SetPartialValueMarked(p, k, value);
        ApplyPartialLinks(st, p, k, value);
        MarkValuesReportPending(e, p);
    });
    // Updates run in a second pass so that timbre-wide recomputations such as
    // UpdateOscillatorLayout see every target's new value. Each linked partner falls in the same
    // update case as k, so one call per partial covers it.
    forEachTarget([&](Partial& p) { RunPartialUpdate(e, p, k); });
    FoldChangeFlags(e);
}

void WritePartial(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d, float value)
{
    const int k = d.indexInGroup;
    // Partial 0 is the selected instance and 1..kPartialCount an explicit partial; other partial
    // numbers are ignored.
    if (k < 0 || k >= PartialIndex::Count) return;
    if (d.partial == 0) WriteSelectedPartial(e, index, k, value);
    else if (d.partial >= 1 && d.partial <= kPartialCount) WriteExplicitPartial(e, d.partial, k, value);
}

// ---- reads ---------------------------------------------------------------------

int HarmonicGroupArray(Group g) { return static_cast<int>(g) - static_cast<int>(Group::CarrierCoefficient); }

float ReadFrame(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d)
{
    ParameterState& st = e.params;
    const int k = d.indexInGroup;
    if (k < 0 || k >= FrameIndex::SlotCount) return 0.0f;
    if (d.partial == 0) {
        st.frameMirror.lastIndex[k] = index;
        return st.frameMirror.values[k];
    }
    const int f = d.frame;
    if (f < 0 || f >= kFrameCount) return 0.0f;
    st.explicitFrameMirror.lastIndex[k][f] = index;
    // Without a single selected partial, an explicit-frame read returns the selected-frame mirror
    // value, the same value a refused write reports back.
    if (!st.selection.partialSelected) return st.frameMirror.values[k];
    const Frame& frame = e.timbre.partials[st.selection.selectedPartial].frames[f];
    if (k < FrameIndex::ValueCount) return frame.values[k];
    return frame.harmonics[k - FrameIndex::ValueCount][st.selection.selectedHarmonic];
}

float ReadRouting(COrvanelWorker& e, std::int32_t index, const EngineParameterDescriptor& d)
{
    ParameterState& st = e.params;
    const int k = d.indexInGroup;
    if (k < 0 || k >= RoutingIndex::Count) return 0.0f;
    if (d.partial == 0) {
        st.routingMirror.lastIndex[k] = index;
        return st.routingMirror.values[k];
    }
    // Partial numbers above kModulatorCount read 0.
    if (d.partial > kModulatorCount) return 0.0f;
    const Modulator& m = e.timbre.modulators[d.partial - 1];
    // Stored codes are decoded back to the caller's normalised value.
    if (k == RoutingIndex::Source)
        return DecodeModulationSource(e.sourceStepOfCode, m.routing[RoutingIndex::Source], m.routing[RoutingIndex::Lfo]);
    if (k == RoutingIndex::Destination)
        return DecodeModulationDestination(e.destinationStepOfCode, m.routing[RoutingIndex::Destination]);
    return m.routing[k];
}

}  // namespace

// ---- shared operations ---------------------------------------------------------

void PostChangeBits(COrvanelWorker& engine, std::uint32_t bits) { MarkChanged(engine.pendingChangeBits, bits); }

void SetPartialValueMarked(Partial& partial, int k, float value)
{
    // Out-of-range k and equal values are ignored, so no changed bit is set for them.
    if (k < 0 || k >= PartialIndex::Count || SameValue(value, partial.values[k])) return;
    partial.values[k] = value;
    MarkValueChangedBit(partial, k);
}

void FoldChangeFlags(COrvanelWorker& e)
{
    const ParameterState& s = e.params;
    // Both flags are rebuilt, so a fold also clears them once every pending byte is clear.
    // Refusals store valueChangeFlags[0] directly, but since they also set a dirty byte, a later
    // fold keeps it set.
    bool values = s.requestMirror.dirty || s.editStateChanged || s.libraryStateChanged || s.timbreMirror.dirty ||
                  s.partialMirror.dirty || s.partialMirror.linkedDirty || s.frameMirror.dirty ||
                  s.modulationMirrorDirty || s.frameRereportPending || s.partialValuesReportPending ||
                  s.modulatorReportPending;
    for (const auto& mirror : s.harmonicMirrors) values = values || mirror.dirty;
    e.valueChangeFlags[0].store(values ? 1 : 0);
    // dataChangeFlags[1] is folded into [0] alongside the data reports.
    const bool data = s.timbreTextReportPending || s.wavePathReportPending || s.frameDataReportPending ||
                      e.dataChangeFlags[1].load() != 0;
    e.dataChangeFlags[0].store(data ? 1 : 0);
}

void ApplySoloMute(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    Timbre& t = e.timbre;
    // Solo wins over mute. The edit panel's Solo and Mute buttons count only while the edit set is
    // active, and then apply to its members.
    const bool soloButton = s.editButtons[PartialEditButton::Solo] != 0;
    const bool muteButton = s.editButtons[PartialEditButton::Mute] != 0;
    const bool editSet = s.selection.editSetActive != 0;
    bool anySolo = false, anyMute = false;
    for (const Partial& p : t.partials) {
        anySolo = anySolo || p.soloOn;
        anyMute = anyMute || p.muteOn;
    }
    const bool soloActive = (soloButton && editSet) || anySolo;
    const bool muteActive = (muteButton && editSet) || anyMute;
    bool anyChanged = false;
    for (int i = 0; i < kPartialCount; ++i) {
        Partial& p = t.partials[i];
        const bool member = s.selection.editSet[i] != 0;
        float gain = 1.0f;
        // With partial 2 soloed and no Solo button, only partial 2 keeps gain 1. With no solo, the
        // Mute button on and an active edit set, members drop to 0 and the rest stay at 1.
        if (soloActive) gain = (p.soloOn || (soloButton && member)) ? 1.0f : 0.0f;
        else if (muteActive) gain = (p.muteOn || (muteButton && member)) ? 0.0f : 1.0f;
        if (gain != p.soloMuteGain) {
            p.soloMuteGain = gain;
            MarkChanged(p.changeFlags, ChangeBit::kGains);
        }
        // Flags left from earlier changes also count toward the model-changed post.
        anyChanged = anyChanged || p.changeFlags.load() != 0;
    }
    if (anyChanged) PostChangeBits(e, ChangeBit::kModelChanged);
}

void UpdateHarmonicTargets(ParameterState& s)
{
    // The primary array is the lowest one whose button is on; with none, CarrierCoefficients is
    // used and harmonicTargetChosen is false. The buttons run consecutively from
    // PartialEditButton::CarrierCoefficients in array order.
    int primary = -1;
    for (int a = 0; a < HarmonicArrayCount; ++a) {
        const bool on = s.editButtons[PartialEditButton::CarrierCoefficients + a] != 0;
        s.selection.harmonicTargets[a] = on;
        if (on && primary < 0) primary = a;
    }
    s.selection.harmonicTargetChosen = primary >= 0;
    s.selection.primaryHarmonicArray = primary >= 0 ? primary : static_cast<int>(CarrierCoefficients);
}

void UpdateNoiseGains(COrvanelWorker& e, GainRamp& left, GainRamp& right)
{
    const OverallSettings& o = *e.overallSettings;
    const Timbre& t = e.timbre;
    // Pan offsets are centred on 0.5, and the timbre's offset adds to the overall one: with both
    // offsets at 0, both pans are 0.5.
    const float overallPan = o.panOffset + 0.5f;
    const float timbrePan = t.panOffset + o.panOffset + 0.5f;
    const float timbreNoise = t.noiseLevel * t.volumeGain;
    // Each side mixes overall noise at the overall pan with timbre noise, scaled by timbre volume,
    // at the timbre pan, then scales the result by overall volume.
    const float gains[2] = {
        (PanLeft(overallPan) * o.noiseLevel + PanLeft(timbrePan) * timbreNoise) * o.volumeGain,
        (PanRight(overallPan) * o.noiseLevel + PanRight(timbrePan) * timbreNoise) * o.volumeGain};
    GainRamp* ramps[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        GainRamp& r = *ramps[side];
        // An unchanged target leaves the ramp as it is.
        if (gains[side] == r.nextTarget) continue;
        if (r.countdown != 0) {
            r.countdown = 0;          // the next block starts a new segment from the present gain
            r.target = r.value;
        }
        r.active = 1;
        r.nextTarget = gains[side];
    }
}

void UpdateNoiseGains(COrvanelWorker& e) { UpdateNoiseGains(e, e.noiseGainRamps[0], e.noiseGainRamps[1]); }

void InitializeParameterState(COrvanelWorker& e)
{
    ParameterState& s = e.params;
    Timbre& t = e.timbre;
    s.linkPeakAndSustain = 1;
    BuildHarmonicPresetTables(s.presets);
    // Mirrors are filled from partial 0, frame 0 and harmonic 0, with values and reported equal so
    // that nothing is reported at start.
    for (int k = 0; k < TimbreIndex::Count; ++k) s.timbreMirror.Fill(k, t.values[k]);
    const Partial& first = t.partials[0];
    for (int k = 0; k < PartialIndex::Count; ++k) s.partialMirror.Fill(k, first.values[k]);
    std::memcpy(s.wavePathMirror.value, first.wavePath, kTextBytes);
    std::memcpy(s.wavePathMirror.reported, first.wavePath, kTextBytes);
    const Frame& frame0 = first.frames[0];
    for (int k = 0; k < FrameIndex::ValueCount; ++k) s.frameMirror.Fill(k, frame0.values[k]);
    for (int a = 0; a < HarmonicArrayCount; ++a) {
        s.frameMirror.Fill(FrameIndex::ValueCount + a, frame0.harmonics[a][0]);
        for (int h = 0; h < kHarmonicCount; ++h) s.harmonicMirrors[a].Fill(h, frame0.harmonics[a][h]);
    }
    for (int k = 0; k < FrameIndex::SlotCount; ++k)
        for (int f = 0; f < kFrameCount; ++f)
            s.explicitFrameMirror.reported[k][f] =
                k < FrameIndex::ValueCount ? first.frames[f].values[k].Load()
                                           : first.frames[f].harmonics[k - FrameIndex::ValueCount][0].Load();
    // The routing and amount mirrors start with these defaults; every amount entry starts at 1.
    const float routing[RoutingIndex::Count] = {0.0f, 0.0f, 1.0f, 0.5f, 0.0f};
    for (int k = 0; k < RoutingIndex::Count; ++k) s.routingMirror.Fill(k, routing[k]);
    for (int k = 0; k < kPartialCount; ++k) s.modulationPartialMirror.Fill(k, 1.0f);

    s.editButtons[PartialEditButton::Shift] = 1;
    s.editButtonLast[PartialEditButton::Shift] = 1;
    // Single selection of partial 0 is set before UpdateEditSetSummary and ApplySoloMute, which
    // read editSetActive; UpdateHarmonicTargets reads the edit buttons set above.
    s.selection.partialSelected = 1;
    s.selection.selectedPartial = 0;
    s.selection.UpdateEditSetSummary();
    ApplySoloMute(e);
    UpdateHarmonicTargets(s);
}

// ---- slots ---------------------------------------------------------------------

float ReadNumericParameter(COrvanelWorker& e, std::int32_t index)
{
    // Reads of mirrored records note lastIndex, so later change reports use the index the caller
    // last read or wrote.
    const EngineParameterDescriptor* d = NumericRecord(index);
    if (d == nullptr) return 0.0f;
    ParameterState& s = e.params;
    const int k = d->indexInGroup;
    const int p = d->partial;
    switch (d->group) {
    case Group::Request:
        if (k < 0 || k >= kRequestCount) return 0.0f;
        s.requestMirror.lastIndex[k] = index;
        return s.requestMirror.values[k];
    // The preference reads 1 or 0 from the link flag.
    case Group::Preference: return Flag(s.linkPeakAndSustain);
    case Group::Overall: return (k >= 0 && k < OverallIndex::Count) ? e.overallSettings->values[k].Load() : 0.0f;
    case Group::Timbre:
        if (k < 0 || k >= TimbreIndex::Count) return 0.0f;
        s.timbreMirror.lastIndex[k] = index;
        return s.timbreMirror.values[k];
    case Group::Partial:
        if (k < 0 || k >= PartialIndex::Count) return 0.0f;
        if (p == 0) {
            s.partialMirror.lastIndex[k] = index;
            return s.partialMirror.values[k];
        }
        // Explicit partial records read the model directly; numbers above kPartialCount read 0.
        return p <= kPartialCount ? e.timbre.partials[p - 1].values[k].Load() : 0.0f;
    case Group::CarrierCoefficient:
    case Group::CarrierPhase:
    case Group::ModulatorCoefficient:
    case Group::ModulatorPhase: {
        if (k < 0 || k >= kHarmonicCount) return 0.0f;
        const int a = HarmonicGroupArray(d->group);
        if (p == 0) {
            s.harmonicMirrors[a].lastIndex[k] = index;
            return s.harmonicMirrors[a].values[k];
        }
        return p <= kPartialCount ? e.timbre.partials[p - 1].frames[0].harmonics[a][k].Load() : 0.0f;
    }
    case Group::Frame: return ReadFrame(e, index, *d);
    case Group::ModulationRouting: return ReadRouting(e, index, *d);
    case Group::ModulationPartial:
        if (k < 0 || k >= kPartialCount) return 0.0f;
        if (p == 0) {
            s.modulationPartialMirror.lastIndex[k] = index;
            return s.modulationPartialMirror.values[k];
        }
        return p <= kModulatorCount ? e.timbre.modulators[p - 1].amounts[k].Load() : 0.0f;
    case Group::Selection:
        switch (k) {
        // Selection reads are scaled into 0..1: selected partial 2 gives 3 × 0.0833 ≈ 0.25 and no
        // selection gives 0, while frame 50 gives about 0.505.
        case 0: return s.selection.partialSelected ? static_cast<float>(s.selection.selectedPartial + 1) * 0.0833333358f : 0.0f;
        case 1: return static_cast<float>(s.selection.selectedFrame) * 0.0101010101f;
        case 2: return static_cast<float>(s.selection.selectedHarmonic) * 0.0434782617f;
        case 3: return static_cast<float>(s.selection.selectedModulator) * 0.0500000007f;
        default: return 0.0f;
        }
    case Group::PartialEdit:
        if (k < 0 || k >= kPartialEditButtonCount) return 0.0f;
        s.editLastIndex[k] = index;
        return Flag(s.editButtons[k]);
    case Group::Library:
        if (k < 0 || k >= kLibraryButtonCount) return 0.0f;
        s.libraryLastIndex[k] = index;
        return Flag(s.libraryButtons[k]);
    default: return 0.0f;   // None, Performance
    }
}

void WriteNumericParameter(COrvanelWorker& e, std::int32_t index, float value)
{
    // A NaN is never a value: every path ignores it, command buttons included.
    if (value != value) return;
    // Index 0 and negative indices are ignored for writes, although ReadNumericParameter looks
    // index 0 up.
    if (index <= 0) return;
    const EngineParameterDescriptor* d = NumericRecord(index);
    if (d == nullptr) return;
    switch (d->group) {
    case Group::Preference: {
        // Only exactly 1.0 turns the preference on; any other value turns it off.
        const bool on = value == 1.0f;
        if (on != (e.params.linkPeakAndSustain != 0)) e.params.linkPeakAndSustain = on;
        break;
    }
    case Group::Overall: WriteOverall(e, d->indexInGroup, value); break;
    case Group::Timbre: WriteTimbre(e, index, d->indexInGroup, value); break;
    case Group::Partial: WritePartial(e, index, *d, value); break;
    case Group::CarrierCoefficient:
    case Group::CarrierPhase:
    case Group::ModulatorCoefficient:
    case Group::ModulatorPhase: WriteHarmonicParameter(e, index, *d, value); break;
    case Group::Frame: WriteFrameParameter(e, index, *d, value); break;
    case Group::ModulationRouting:
    case Group::ModulationPartial: WriteModulationParameter(e, index, *d, value); break;
    case Group::Selection: WriteSelectionParameter(e, index, *d, value); break;
    case Group::PartialEdit: WritePartialEditParameter(e, index, *d, value); break;
    case Group::Request: WriteRequestParameter(e, index, *d, value); break;
    case Group::Library: WriteLibraryParameter(e, index, *d, value); break;
    case Group::Performance: WritePerformanceParameter(e, index, *d, value); break;
    default: break;
    }
}

}  // namespace Orvanel
