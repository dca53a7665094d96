/*
 * Brings a partial voice's derived state up to date before it renders. RefreshVoice takes the
 * voice's dirty bits and ORs in the note's bits. It applies the partial's block parameter changes
 * through ApplyParameterChanges, unless the voice is in quick release. It runs the voice stages
 * when any stage is modulated. Last, it applies modulation changes for bits that the partial's
 * config flags select and that include the voice's own partial bit. Each column tests one change
 * bit per area and calls the matching refresh; published sources add bits to the same set, so
 * later steps read them.
 */
#include "render/VoiceRefresh.h"

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "voices/FrameSequencing.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoiceOperations.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr std::uint32_t kGainsBit = ChangeBit::kGains;
constexpr std::uint32_t kModBit = ChangeBit::kModulation;
constexpr std::uint32_t kPitchBit = ChangeBit::kPitch;
constexpr std::uint32_t kVolumeEnvelopeBit = ChangeBit::kVolumeEnvelope;
constexpr std::uint32_t kIndexEnvelopeBit = ChangeBit::kIndexEnvelope;
constexpr std::uint32_t kVibratoBit = ChangeBit::kVibrato;
constexpr std::uint32_t kTremoloBit = ChangeBit::kTremolo;
constexpr std::uint32_t kZonesBit = ChangeBit::kZones;
constexpr std::uint32_t kFrameTuneBit = ChangeBit::kFrameTune;
constexpr std::uint32_t kFrameSpeedBit = ChangeBit::kFrameSpeed;
constexpr std::uint32_t kWalkDelaying = kWalkSplice;     // the countdown runs the next frame's delay
constexpr std::uint32_t kWalkSplicing = kWalkSpliceDone;  // the countdown runs the splice

// While a note repeats, both columns leave its envelopes alone; a voice without a note counts as
// not repeating.
bool RepeatActive(const PartialVoice& v) noexcept { return v.note != nullptr && v.note->repeatActive != 0; }

// A level ramp whose final target changed starts a new segment from the present gain.
void RetargetRamp(GainRamp& ramp, float previousTarget) noexcept
{
    // The final target did not move, so the ramp carries on unchanged.
    if (ramp.nextTarget == previousTarget)
        return;
    // A ramp mid-segment is cut short: its target becomes the present value and its countdown
    // zero, so NextRampSegmentIfDue in RunVoice starts the next segment from the present gain
    // toward nextTarget.
    if (ramp.countdown != 0) {
        ramp.countdown = 0;
        ramp.target = ramp.value;
    }
    ramp.active = 1;
}

void RefreshLevels(COrvanelWorker& w, PartialVoice& v) noexcept
{
    // UpdateVoiceGains recomputes all three ramp targets. The index target is put back because
    // only the gains bit changed, and left and right restart only where their targets moved.
    const float left = v.leftRamp.nextTarget, right = v.rightRamp.nextTarget, index = v.indexRamp.nextTarget;
    UpdateVoiceGains(w, v);
    v.indexRamp.nextTarget = index;  // the FM index has its own bit
    RetargetRamp(v.leftRamp, left);
    RetargetRamp(v.rightRamp, right);
}

void RefreshIndexTarget(COrvanelWorker& w, PartialVoice& v) noexcept
{
    // The mirror of RefreshLevels: only the index ramp may take its new target, and the left and
    // right targets are restored.
    const float left = v.leftRamp.nextTarget, right = v.rightRamp.nextTarget, index = v.indexRamp.nextTarget;
    UpdateVoiceGains(w, v);
    v.leftRamp.nextTarget = left;
    v.rightRamp.nextTarget = right;
    RetargetRamp(v.indexRamp, index);
}

void RefreshFileGain(PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    const float target = partial.fileGain;
    if (v.sampleGain == target)
        return;
    const WaveSet* carrier = partial.playback.carrierWaveSet;
    const bool firstFrameIsFile = carrier != nullptr && carrier->frames[0] != nullptr && carrier->frames[0]->isFile != 0 &&
                                  carrier->frames[0]->data != nullptr;
    // A ramp is needed when the carrier's first frame plays file data, or when a wave-set fade or
    // file-gain ramp already runs; otherwise the gain jumps. Example: gain 0.2 and target 1.0 give
    // 0.0008 per frame.
    if (firstFrameIsFile || v.waveSetFade != 0 || v.sampleGainRamping != 0) {
        // Over 1,000 frames through the blend path.
        v.sampleGainIncrement = (target - v.sampleGain) * 0.001f;
        v.sampleGainRamping = 1;
        v.blendPath = 1;
    } else {
        v.sampleGain = target;
    }
}

void RefreshPitch(COrvanelWorker& w, PartialVoice& v) noexcept
{
    UpdatePartialPitch(w, v);
    // A glide with distance to cover is started and retunes the oscillators as it steps; with
    // none, the new pitch reaches the oscillators at once.
    if (v.glide.target != v.glide.current)
        v.glide.active = 1;
    else
        UpdateOscillatorFrequencies(w, v);
}

// Vibrato whose settings changed while it runs.
void ReconfigureRunningVibrato(COrvanelWorker& w, PartialVoice& v) noexcept
{
    ConfigureVibrato(w, v);
    VibratoState& vib = v.vibrato;
    // While the attack still rises or the rate is nonzero, vibrato keeps stepping in the run loop.
    // A fully attacked vibrato at rate zero is a fixed offset, so it is computed and applied once
    // here and stops running.
    if (vib.attackProgress != 1.0f || vib.rate != 0.0f) {
        vib.running = 1;
        return;
    }
    bool changed = false;
    if (ComputeVibratoWave(vib, changed, w.voice.intonationSwitch != 0) && ApplyVibratoKeyOffsets(w, v))
        changed = true;
    if (changed)
        ApplyVibrato(v);
    vib.running = 0;
}

void RefreshVibrato(COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    const Partial& partial = *v.partial;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    // Vibrato is wanted when either depth is nonzero, when its depth is routed for this partial,
    // or when the vibrato source is in the config's source mask.
    const bool wanted = partial.vibratoCarrierDepth != 0.0f || partial.vibratoModulatorDepth != 0.0f ||
                        config.routedOffset[v.partialIndex][ModDest::kVibDepth] != 0 ||
                        config.sourceMask[ModSource::kVibrato] != 0;
    VibratoState& vib = v.vibrato;
    if (wanted && vib.active) {
        ReconfigureRunningVibrato(w, v);
    } else if (wanted) {
        StartVibrato(vib, VoiceVibratoSettings(w, v), VoiceControlTiming(w), w.voice.intonationSwitch != 0);
        // A fresh start invalidates both key caches and applies the vibrato only when a factor
        // differs from 1.
        v.vibratoCarrierKeyCache = kNoKeyCache;
        v.vibratoModulatorKeyCache = kNoKeyCache;
        if (vib.quantize)
            ApplyVibratoKeyOffsets(w, v);
        if (vib.carrierFactor != 1.0f || vib.modulatorFactor != 1.0f)
            ApplyVibrato(v);
    } else if (vib.active) {
        // Stopping applies the vibrato once more, so the stopped state reaches the oscillators.
        StopVibrato(vib);
        vib.countdown = 0;
        ApplyVibrato(v);
    }
    // The output is published in every branch, including when vibrato stays off.
    PublishVoiceSource(w, v, ModSource::kVibrato, vib.output, bits);
}

void RefreshTremolo(COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    const Partial& partial = *v.partial;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    const bool wanted = partial.tremoloDepth != 0.0f || config.routedOffset[v.partialIndex][ModDest::kTremDepth] != 0 ||
                        config.sourceMask[ModSource::kTremolo] != 0;
    TremoloState& t = v.tremolo;
    if (wanted && t.active) {
        RewindTremolo(t);
        ConfigureTremolo(w, v);
    } else if (wanted) {
        StartTremolo(t, VoiceTremoloSettings(w, v), VoiceControlTiming(w), v.partial->retainedVoiceValue);
    } else if (t.active) {
        // Switching off resets both targets to unity gain and leaves the output at 0.5.
        RewindTremolo(t);
        t.active = 0;
        t.leftTarget = 1.0f;
        t.rightTarget = 1.0f;
        t.output = 0.5f;
    }
    PublishVoiceSource(w, v, ModSource::kTremolo, t.output, bits);
}

bool FrameSync(const PartialVoice& v) noexcept { return v.partial->values[PartialIndex::FrameSync].Load() == 1.0f; }

// Re-times a running frame walk to changed delay and splice lengths.
void RetimeFrames(COrvanelWorker& w, PartialVoice& v) noexcept
{
    FrameState& f = v.frames;
    if (f.active == 0)
        return;
    // A walk that is due (countdown spent, or splice complete) advances first, so the retiming
    // applies to the step now running; advancing may end the walk.
    if (f.countdown == 0 || f.splicePosition >= 1.0f)
        AdvanceFrame(w, v);
    if (f.active == 0)
        return;
    // The lengths from before FrameTimes recomputes them, kept so the change can be measured.
    const float d0 = f.delaySamplesF, s0 = f.spliceSamplesF;
    // In reverse the walk times the current frame; going forward it times the next one and passes
    // whether the next index lies below the current one.
    if (v.loopReverse != 0)
        FrameTimes(w, v, v.frameIndex, f.sampleRemainder, false, true);
    else
        FrameTimes(w, v, v.nextFrameIndex, f.sampleRemainder, v.nextFrameIndex < v.frameIndex, true);
    const bool sync = FrameSync(v);
    if (f.state == kWalkDelaying && f.delaySamplesF != d0) {
        const float d1 = f.delaySamplesF;
        // A synced walk keeps its place and adds the change, in proportion to what is left, to
        // sampleRemainder. Example: 100 of 400 samples left and a delay going 400→480 adds 100/400
        // × 80 = 20. Unsynced, the countdown can only shorten.
        if (sync && f.countdown >= 1 && f.countdown <= f.delaySamples - 1) {
            f.sampleRemainder += static_cast<float>(f.countdown) / static_cast<float>(f.delaySamples) * (d1 - d0);
        } else {
            const std::int32_t whole = VoiceMath::SaturateToInt32(d1);
            if (whole < f.countdown)
                f.countdown = whole;
        }
    } else if (f.state == kWalkSplicing && f.spliceSamplesF != s0 && f.splicePosition < 1.0f) {
        const float d1 = f.spliceSamplesF;
        const float t = f.splicePosition;
        if (sync) {
            f.sampleRemainder += (d1 - s0) * (1.0f - t);
        } else if (d1 > static_cast<float>(w.rates.samplesPerMs)) {
            f.spliceRate = f.frozen != 0 ? 0.0f : 1.0f / d1;
            if (f.spliceRate != 0.0f)
                f.countdown = VoiceMath::SaturateToInt32((1.0f - t) / f.spliceRate);
        }
    }
}

// New targets for the frame the splice runs towards; a running splice keeps its
// position and ends exactly on them.
void RetargetNextFrame(COrvanelWorker& w, PartialVoice& v) noexcept
{
    FrameState& f = v.frames;
    const float c0 = f.carrierGainTarget, m0 = f.modulatorGainTarget, p0 = f.pitchTarget;
    FramePitch(w, v, v.nextFrameIndex);
    const float t = f.splicePosition;
    // The t < 1 guard keeps the division below finite.
    if (f.state == kWalkSplicing && t < 1.0f &&
        (f.carrierGainTarget != c0 || f.modulatorGainTarget != m0 || f.pitchTarget != p0)) {
        // A splice value is start + t × (target − start), so the start that meets the present
        // value at t is (value − t × target) / (1 − t). Example: gain 0.5 at t 0.5 with target 1.0
        // gives start 0.
        const float inverse = 1.0f / (1.0f - t);
        f.carrierGainStart = (f.carrierGain - t * f.carrierGainTarget) * inverse;
        f.modulatorGainStart = (f.modulatorGain - t * f.modulatorGainTarget) * inverse;
        f.pitchStart = (f.pitch - t * f.pitchTarget) * inverse;
    }
}

// The voice rests on its frame: glide over 50 ms to the frame's present values.
void GlideToRestingFrame(COrvanelWorker& w, PartialVoice& v) noexcept
{
    FrameState& f = v.frames;
    const Frame& frame = v.partial->frames[v.frameIndex];
    // A disabled frame rests at neutral values: unity gains and no pitch offset.
    if (frame.values[FrameIndex::Enable].Load() == 1.0f) {
        FramePitch(w, v, v.frameIndex);
    } else {
        f.carrierGainTarget = 1.0f;
        f.modulatorGainTarget = 1.0f;
        f.pitchTarget = 0.0f;
    }
    if (f.carrierGain != f.carrierGainTarget || f.modulatorGain != f.modulatorGainTarget || f.pitch != f.pitchTarget) {
        f.state = kWalkEnd;
        // Ten 5-ms periods make the 50 ms. They run as a kWalkEnd splice that starts from the
        // present values; a frozen walk gets rate zero.
        f.countdown = 10 * w.rates.samplesPer5Ms;
        f.spliceRate = f.frozen != 0 ? 0.0f : 1.0f / static_cast<float>(f.countdown);
        f.carrierSampleChange = 0;
        f.modulatorSampleChange = 0;
        f.splicePosition = 0.0f;
        f.oldWeight = 1.0f;
        f.newWeight = 0.0f;
        f.carrierGainStart = f.carrierGain;
        f.modulatorGainStart = f.modulatorGain;
        f.pitchStart = f.pitch;
        f.active = 1;
    } else if (f.active != 0) {
        f.countdown = kEndlessCountdown;
        f.active = 0;
        f.carrierSampleChange = 0;
        f.modulatorSampleChange = 0;
        f.spliceRate = 0.0f;
    }
}

}  // namespace

void RefreshFrames(COrvanelWorker& w, PartialVoice& v) noexcept
{
    RetimeFrames(w, v);
    FrameState& f = v.frames;
    const int selected = w.params.selection.selectedFrame.Load();
    const bool walking = f.active != 0 && f.state != kWalkEnd;
    // While the selection differs or the walk still moves, only selecting the frame being spliced
    // toward matters. Otherwise the voice rests on the selected frame and glides to it.
    if (selected != v.frameIndex || walking) {
        if (selected == v.nextFrameIndex && f.active != 0)
            RetargetNextFrame(w, v);
    } else {
        GlideToRestingFrame(w, v);
    }
}

void ApplyParameterChanges(COrvanelWorker& w, PartialVoice& v, std::uint32_t partialBits, std::uint32_t& voiceBits) noexcept
{
    const std::uint32_t W = partialBits;
    if ((W & kGainsBit) != 0) {
        RefreshLevels(w, v);
        RefreshFileGain(v);
    }
    if ((W & kModBit) != 0) {
        const float adjust = v.partial->indexEnvelopeAdjust;
        // The key factor is recomputed only when the partial's adjust moved. With a zero adjust or
        // no note it is 1.
        if (adjust != v.indexKeyAdjust) {
            v.indexKeyAdjust = adjust;
            v.indexKeyFactor = adjust != 0.0f && v.note != nullptr ? IndexKeyFactor(adjust, v.note->key) : 1.0f;
        }
        RefreshIndexTarget(w, v);
    }
    if ((W & kPitchBit) != 0) {
        RefreshPitch(w, v);
        // A changed file increment is not taken here; it is marked for rendering, which takes it
        // through the blend path.
        if (v.partial->playback.fileIncrement.Load() != v.sampleIncrementScale) {
            v.blendPath = 1;
            v.fileIncrementChanged = 1;
        }
    }
    if ((W & kVolumeEnvelopeBit) != 0 && !RepeatActive(v))
        ReconfigureVolumeEnvelope(w, v);
    if ((W & kIndexEnvelopeBit) != 0 && !RepeatActive(v))
        ReconfigureIndexEnvelope(w, v);
    if ((W & kVibratoBit) != 0)
        RefreshVibrato(w, v, voiceBits);
    if ((W & kTremoloBit) != 0)
        RefreshTremolo(w, v, voiceBits);
    if ((W & kZonesBit) != 0) {
        PublishVoiceSourceShort(w, v, ModSource::kKeyZone, UpdateKeyZone(v), voiceBits);
        PublishVoiceSourceShort(w, v, ModSource::kCrossfade, UpdateCrossfade(w, v), voiceBits);
    }
    if ((W & ChangeBit::kFrames) != 0)
        RefreshFrames(w, v);
    // The refreshes above may start or stop ramps, glides, tremolo or frame walks, so the flag
    // that gates their stepping in RunVoice is recomputed last.
    UpdateAnyRampActive(v);
}

void ApplyModulationChanges(COrvanelWorker& w, PartialVoice& v, std::uint32_t& V) noexcept
{
    const int p = v.partialIndex;
    if ((V & kZonesBit) != 0)
        PublishVoiceSourceShort(w, v, ModSource::kCrossfade, UpdateCrossfade(w, v), V);
    // Only vibrato and tremolo that are already running are reconfigured here. Starting and
    // stopping them belong to the parameter column.
    if ((V & kVibratoBit) != 0 && v.vibrato.active)
        ReconfigureRunningVibrato(w, v);
    if ((V & kTremoloBit) != 0 && v.tremolo.active) {
        RewindTremolo(v.tremolo);
        ConfigureTremolo(w, v);
    }
    if ((V & kGainsBit) != 0)
        RefreshLevels(w, v);
    if ((V & kModBit) != 0)
        RefreshIndexTarget(w, v);
    if ((V & kPitchBit) != 0)
        RefreshPitch(w, v);
    if ((V & kVolumeEnvelopeBit) != 0 && !RepeatActive(v))
        ReconfigureVolumeEnvelope(w, v);
    if ((V & kIndexEnvelopeBit) != 0 && !RepeatActive(v))
        ReconfigureIndexEnvelope(w, v);
    FrameState& f = v.frames;
    // Frame speed matters when routed to this partial or under frame sync, and only for a walk
    // with time left.
    if ((V & kFrameSpeedBit) != 0 && (PartialRouted(w, p, ModDest::kFrameSpeed) || FrameSync(v)) && f.active != 0 &&
        f.countdown > 0)
        RetimeFrames(w, v);
    if ((V & kFrameTuneBit) != 0 && PartialRouted(w, p, ModDest::kFrameTune)) {
        // A moving walk retargets its next frame, while a stopped or ending walk glides to its
        // resting frame. A moving walk whose countdown is zero does neither.
        if (f.active != 0 && f.state != kWalkEnd && f.countdown > 0)
            RetargetNextFrame(w, v);
        else if (f.active == 0 || f.state == kWalkEnd)
            GlideToRestingFrame(w, v);
    }
    UpdateAnyRampActive(v);
}

void RefreshVoice(COrvanelWorker& w, PartialVoice& v, std::uint32_t noteBits, std::uint32_t blockBits) noexcept
{
    // exchange(0) takes the pending bits and clears them in one step; bits set afterwards wait for
    // the next refresh.
    std::uint32_t V = v.dirty.exchange(0) | noteBits;
    const Partial& partial = *v.partial;
    // A quickly releasing voice skips the parameter column. When the block changed anything, the
    // partial's block flags carry the detail.
    if (blockBits != 0 && v.quickRelease == 0) {
        const std::uint32_t W = partial.blockChangeFlags;
        if ((W & ChangeBit::kPartialVoiceParameters) != 0)
            ApplyParameterChanges(w, v, W, V);
    }
    if (VoiceConfig(w).anyStageModulated != 0)
        RunVoiceStages(w, v, V);
    const std::uint32_t configFlags = static_cast<std::uint32_t>(partial.configFlags.Load());
    // Modulation changes apply only for bits the partial's config selects, and only when the set
    // holds this partial's own bit.
    if (V != 0 && v.quickRelease == 0 && (V & configFlags) != 0 && (V & ChangeBit::PartialBit(v.partialIndex)) != 0)
        ApplyModulationChanges(w, v, V);
}

}  // namespace Orvanel
