/*
 * Holds a partial's defaults and turns its normalised values into the cached fields voices read.
 * ConstructPartial clears frames, change words and report state, loads defaults through
 * ResetPartialValues and then calls UpdatePartial. UpdatePartial runs each group's Update in a
 * fixed order, and each Update sets its own bit in changeFlags. A caller that changes a value
 * reruns that group's Update. UpdatePartialPitch reads playback.carrierSampleRate, so the file
 * increment is correct only once that rate is set.
 */
#include "model/Partial.h"

#include "model/ChangeBits.h"
#include "model/ValueCurves.h"
#include "voices/Pitch.h"

namespace Orvanel {
namespace {

// Pitch units run 1024 to the octave, so one semitone is about 85.33 units.
constexpr float kSemitone = 1024.0f / 12.0f;

// Listed in PartialIndex order. Volume is 0, so a new partial is not audible until its volume is
// raised.
constexpr float kPartialDefaults[PartialIndex::Count] = {
    0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f,              // Volume, Solo, Mute, Pan, Mod, Track
    0.5f, 0.5f, 0.75f, 0.5f, 69.0f / 127.0f, 0.5f,   // Tune, Tran, Octave, FileTune, FileKey, FileVolume
    0.0625f, 0.5f, 0.0625f, 0.5f, 0.4f,              // ChorusC, ChorusF, FMRatioC, FMRatioF, FrameSpeed
    0.0f, 0.012f, 0.0f, 0.3f, 1.0f, 1.0f, 0.0f,      // VEnv Delay, Attack, IDecay, FDecay, Peak, Sust, Adjust
    0.0f, 0.012f, 0.0f, 0.3f, 1.0f, 1.0f, 0.5f,      // IEnv Delay, Attack, IDecay, FDecay, Peak, Sust, Adjust
    1.0f,                                            // DecayShape
    0.0f, 0.0f, 0.4f, 0.5f, 0.0f, 0.0f,              // Vibrato Wave, Attack, Rate, BPM, CDepth, MDepth
    0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,              // Vibrato Invert, Quant, Bias, Curve, Link, BPMSync
    0.0f, 0.0f, 0.4f, 0.5f, 0.0f, 0.5f,              // Tremolo Wave, Attack, Rate, BPM, Depth, Phase
    0.0f, 0.0f, 0.0f, 0.0f, 1.0f,                    // Tremolo Invert, Sync, BPMSync, Alt, Curve
    0.0f, 0.0f, 1.0f, 1.0f,                          // keyboard zone
    0.0f, 0.0f, 1.0f, 1.0f,                          // crossfade zone
    0.0f, 0.0f, 0.0f, 0.0f,                          // FrameSolo, AliasFilter, FrameSync, CarrierMode
    0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f,        // File Start, End, Loop Start, Loop End, Intrinsic, Mode, Decay
    0.0f, 0.0f, 1.0f, 0.0f                           // Frame Loop Mode, Start, End, Release
};

// Only an exact 1.0 is on; 0.999 is off.
bool Switch(float v) { return v == 1.0f; }

// Attacks strictly between 0 and 5 ms become 5 ms.
float AttackTime(float normalised)
{
    const float t = CurveAt(kTimeCurve, normalised, 1250);
    // A 2 ms attack becomes 5 ms, while 0 stays 0.
    return (t > 0.0f && t < 0.005f) ? 0.005f : t;
}

// The addend is added to attack and both decays but not to delay; peak and sustain are levels read
// through kLevelCurve.
void BuildEnvelope(const Partial& p, int first, int peak, float addend, RelaxedValue<float>* out)
{
    using namespace PartialIndex;
    // first = delay; attack, initial decay, final decay follow; peak and sustain at `peak`.
    out[EnvDelay] = CurveAt(kTimeCurve, p.values[first], 1250);
    out[EnvAttack] = CurveAt(kTimeCurve, p.values[first + 1], 1250) + addend;
    out[EnvInitialDecay] = CurveAt(kTimeCurve, p.values[first + 2], 1250) + addend;
    out[EnvPeak] = CurveAt(kLevelCurve, p.values[peak], 1000);
    out[EnvSustain] = CurveAt(kLevelCurve, p.values[peak + 1], 1000);
    out[EnvFinalDecay] = CurveAt(kTimeCurve, p.values[first + 3], 1250) + addend;
}

// Zone keys in order start, in, out, end; start ≤ in and end ≥ out are enforced.
void BuildZone(const Partial& p, int first, RelaxedValue<std::int32_t>* keys, RelaxedValue<float>* steps)
{
    // Keys are rounded from the 127-step value; start is pulled down to in and end up to out, but
    // in and out are not ordered against each other.
    int start = RoundedMode(p.values[first], 127);
    const int in = RoundedMode(p.values[first + 1], 127);
    const int out = RoundedMode(p.values[first + 2], 127);
    int end = RoundedMode(p.values[first + 3], 127);
    if (start > in) start = in;
    if (end < out) end = out;
    keys[ZoneStart] = start;
    keys[ZoneIn] = in;
    keys[ZoneOut] = out;
    keys[ZoneEnd] = end;
    // Each step is 1 / (keys in the ramp). Start 48 and in 60 give 1/13; equal keys give a step of
    // 1.
    steps[0] = 1.0f / static_cast<float>(in - start + 1);
    steps[1] = 1.0f / static_cast<float>(end - out + 1);
}

float RatioPitch(float fine, float coarse)
{
    // The table index is the sum of the fine and coarse index results.
    return kRatioPitchCurve[static_cast<std::size_t>(RoundedIndex(fine, 200) + RoundedIndex(coarse, 16000))];
}

}  // namespace

bool PartialAudible(const Partial& p) noexcept
{
    using namespace PartialIndex;
    // True only with volume above 0 and either the peak or the sustain level above 0.
    return (p.values[VEnvPeak] > 0.0f || p.values[VEnvSust] > 0.0f) && p.values[Volume] > 0.0f;
}

void ResetPartialValues(Partial& p) noexcept
{
    for (int k = 0; k < PartialIndex::Count; ++k) p.values[k] = kPartialDefaults[k];
    for (char& c : p.wavePath) c = 0;
    // ResetFrame enables frame 0 alone.
    for (int f = 0; f < kFrameCount; ++f) ResetFrame(p.frames[f], f);
    p.retainedVoiceValue = kRetainedUnset;
}

void ConstructPartial(Partial& p) noexcept
{
    // Frames are cleared here and then reset again by ResetPartialValues below.
    for (Frame& frame : p.frames) ClearFrame(frame);
    p.changeFlags.store(0);
    p.blockChangeFlags = 0;
    p.revision.store(0);
    for (auto& word : p.changedValues) word.store(0);
    p.changedCarrierCoefficients.store(0);
    p.changedCarrierPhases.store(0);
    p.changedModulatorCoefficients.store(0);
    p.changedModulatorPhases.store(0);
    p.wavePathChanged.store(0);
    p.anyFrameChanged.store(0);
    for (auto& b : p.frameChanged) b.store(0);
    p.valuesReportPending = 0;
    p.framesReportPending = 0;
    p.vibratoLinkCountdown = 0;
    p.analysedTuningPending = 0;
    p.firstValueIndex = p.wavePathIndex = p.firstCarrierCoefficientIndex = p.firstCarrierPhaseIndex = 0;
    p.firstModulatorCoefficientIndex = p.firstModulatorPhaseIndex = p.firstFrameDataIndex = 0;
    ResetPartialValues(p);
    // Set to 1 before UpdatePartial runs.
    p.soloMuteGain = 1.0f;
    p.frameSoloOn = 0;
    p.frameSoloIndex = 0;
    p.frameLoopOn = 0;
    p.frameLoopMode2 = 0;
    p.frameLoopStart = 0;
    p.frameLoopEnd = 0;
    UpdatePartial(p);
}

void UpdatePartialGains(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.volumeGain = CurveAt(kGainCurve, p.values[Volume], 500);
    p.fileGain = CurveAt(kTrimCurve, p.values[FileVolume], 360);
    p.panOffset = p.values[Pan] - 0.5f;
    // Audibility also depends on envelope levels, so the volume envelope update recomputes it as
    // well.
    p.audible = PartialAudible(p);
    MarkChanged(p.changeFlags, ChangeBit::kGains);
}

void UpdatePartialSoloMute(Partial& p) noexcept
{
    p.soloOn = Switch(p.values[PartialIndex::Solo]);
    p.muteOn = Switch(p.values[PartialIndex::Mute]);
}

void UpdatePartialModulation(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.modulationDepth = p.values[Mod] * 2.5f;
    // Taking Log2 and dividing by 12 gives the adjust factor in twelfths of an octave.
    p.indexEnvelopeAdjust = Log2(CurveAt(kIndexAdjustCurve, p.values[IEnvAdjust], 1250)) / 12.0f;
    MarkChanged(p.changeFlags, ChangeBit::kModulation);
}

void UpdatePartialPitch(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.pitchOffset = CurveAt(kTransposeCurve, p.values[Tran], 48) + CurveAt(kFineTuneCurve, p.values[Tune], 2500) +
                    CurveAt(kOctaveCurve, p.values[Octave], 8);
    const int fileKey = RoundedMode(p.values[FileKey], 127);
    const float filePitch =
        CurveAt(kFineTuneCurve, p.values[FileTune], 2500) - static_cast<float>(fileKey - 69) * kSemitone;
    p.fileRatio = PowerOfTwo(filePitch / 1024.0f);
    p.fileRatioPerHz = p.fileRatio / 440.0f;
    // Depends on carrierSampleRate, so it holds that rate only as of this call.
    p.playback.fileIncrement = p.fileRatioPerHz * p.playback.carrierSampleRate * 3.90625f;
    p.chorusPitch = RatioPitch(p.values[ChorusF], p.values[ChorusC]);
    p.secondChorusPitch = 0.0f;
    p.fmRatioPitch = RatioPitch(p.values[FMRatioF], p.values[FMRatioC]);
    MarkChanged(p.changeFlags, ChangeBit::kPitch);
}

void UpdatePartialVolumeEnvelope(Partial& p) noexcept
{
    using namespace PartialIndex;
    BuildEnvelope(p, VEnvDelay, VEnvPeak, 0.00065f, p.volumeEnvelope);
    // DecayShape 0 makes both envelopes decay linearly.
    p.volumeDecayLinear = p.values[DecayShape] == 0.0f;
    p.volumeEnvelopeAdjust = Log2(CurveAt(kVolumeAdjustCurve, p.values[VEnvAdjust], 1250)) / 12.0f;
    p.audible = PartialAudible(p);
    MarkChanged(p.changeFlags, ChangeBit::kVolumeEnvelope);
}

void UpdatePartialIndexEnvelope(Partial& p) noexcept
{
    using namespace PartialIndex;
    BuildEnvelope(p, IEnvDelay, IEnvPeak, 0.00095f, p.indexEnvelope);
    p.indexDecayLinear = p.values[DecayShape] == 0.0f;
    MarkChanged(p.changeFlags, ChangeBit::kIndexEnvelope);
}

void UpdatePartialVibrato(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.vibratoWave = RoundedMode(p.values[VibratoWave], 5);
    p.vibratoAttack = AttackTime(p.values[VibratoAttack]);
    p.vibratoRateHz = CurveAt(kRateCurve, p.values[VibratoRate], 1250);
    p.vibratoBeats = CurveAt(kBeatFractions, p.values[VibratoBPM], 12);
    p.vibratoInvert = Switch(p.values[VibratoInvert]);
    p.vibratoQuantize = Switch(p.values[VibratoQuant]);
    p.vibratoBias = Switch(p.values[VibratoBias]);
    p.vibratoCurve = Switch(p.values[VibratoCurve]);
    p.vibratoBpmSync = Switch(p.values[VibratoBPMSync]);
    // Both the Hz rate and the beat fraction are kept; the BPM switch picks which one becomes the
    // rate.
    p.vibratoRate = p.vibratoBpmSync ? p.vibratoBeats.Load() : p.vibratoRateHz.Load();
    // Depth is read in semitones and stored in pitch units.
    p.vibratoCarrierDepth = CurveAt(kBendCurve, p.values[VibratoCDepth], 1250) * kSemitone;
    p.vibratoModulatorDepth = CurveAt(kBendCurve, p.values[VibratoMDepth], 1250) * kSemitone;
    MarkChanged(p.changeFlags, ChangeBit::kVibrato);
}

void UpdatePartialTremolo(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.tremoloWave = RoundedMode(p.values[TremoloWave], 2);
    p.tremoloAttack = AttackTime(p.values[TremoloAttack]);
    p.tremoloRateHz = CurveAt(kRateCurve, p.values[TremoloRate], 1250);
    p.tremoloBeats = CurveAt(kBeatFractions, p.values[TremoloBPM], 12);
    p.tremoloInvert = Switch(p.values[TremoloInvert]);
    p.tremoloSync = Switch(p.values[TremoloSync]);
    p.tremoloBpmSync = Switch(p.values[TremoloBPMSync]);
    p.tremoloAlternate = Switch(p.values[TremoloAlt]);
    p.tremoloCurve = Switch(p.values[TremoloCurve]);
    p.tremoloRate = p.tremoloBpmSync ? p.tremoloBeats.Load() : p.tremoloRateHz.Load();
    // Depth is converted from percent to 0..1 and the phase from degrees to a fraction of a cycle.
    p.tremoloDepth = CurveAt(kPercentCurve, p.values[TremoloDepth], 250) * 0.01f;
    p.tremoloPhase = CurveAt(kDegreeCurve, p.values[TremoloPhase], 250) / 360.0f;
    MarkChanged(p.changeFlags, ChangeBit::kTremolo);
}

void UpdatePartialKeyZones(Partial& p) noexcept
{
    BuildZone(p, PartialIndex::KBDEnvStart, p.keyboardZone, p.keyboardZoneSteps);
    BuildZone(p, PartialIndex::XFadeStart, p.crossfadeZone, p.crossfadeZoneSteps);
    MarkChanged(p.changeFlags, ChangeBit::kZones);
}

void UpdatePartialFrameLoop(Partial& p) noexcept
{
    using namespace PartialIndex;
    p.firstFrameEnabled = p.frames[0].values[FrameIndex::Enable] == 1.0f;
    // FrameSolo rounding to 0 means off; a result of 1 solos frame 0.
    const int n = RoundedMode(p.values[FrameSolo], 100) - 1;
    p.frameSoloOn = n >= 0;
    p.frameSoloIndex = n >= 0 ? n : 0;
    p.frameLoopOn = p.values[FrameLoopMode] != 0.0f;
    // Looping is on for any nonzero mode; mode 2 is flagged only at exactly 1.0.
    p.frameLoopMode2 = p.values[FrameLoopMode] == 1.0f;
    p.frameLoopStart = RoundedMode(p.values[FrameLoopStart], 99);
    p.frameLoopEnd = RoundedMode(p.values[FrameLoopEnd], 99);
    MarkChanged(p.changeFlags, ChangeBit::kFrames);
}

void MarkPartialFramesChanged(Partial& p) noexcept { MarkChanged(p.changeFlags, ChangeBit::kFrames); }

void UpdatePartial(Partial& p) noexcept
{
    UpdatePartialGains(p);
    UpdatePartialSoloMute(p);
    UpdatePartialModulation(p);
    UpdatePartialPitch(p);
    UpdatePartialVolumeEnvelope(p);
    UpdatePartialIndexEnvelope(p);
    UpdatePartialVibrato(p);
    UpdatePartialTremolo(p);
    UpdatePartialKeyZones(p);
    // The revision is bumped after every other group has been rebuilt but before the frame loop
    // fields.
    BumpPartialRevision(p);
    UpdatePartialFrameLoop(p);
}

// Sequentially consistent, matching BumpRevision for the overall settings.
void BumpPartialRevision(Partial& p) noexcept { p.revision.fetch_add(1, std::memory_order_seq_cst); }

}  // namespace Orvanel
