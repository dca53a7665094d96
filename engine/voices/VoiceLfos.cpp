/*
 * Starts, reconfigures and steps the vibrato and tremolo generators of a partial voice, and sets
 * the crossfade source at voice start. Settings come from the partial with routed modulation
 * applied and, for synced rates, the worker's tempo; control timing comes from the worker's
 * sample-rate block. SetupVoiceStages orders the three setup steps from the installed
 * configuration's cross-modulation flags. At run time VibratoStage and TremoloStage rebuild their
 * generator on a change bit, step it when its countdown reaches zero, apply vibrato factors to the
 * oscillators and publish outputs as modulation sources.
 */
#include <algorithm>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceOperations.h"

namespace Orvanel {

namespace {

constexpr float kShortestLfoAttack = 0.001f;  // s; a positive modulated attack is at least this

float Modulated(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept
{
    return PartialRouted(w, v.partialIndex, dest) ? VoiceModulation(w, v, dest, base) : base;
}

float ModulatedAttack(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept
{
    float a = Modulated(w, v, dest, base);
    // Only positive attacks are raised to the floor; a zero or negative attack passes unchanged.
    if (a > 0.0f && a < kShortestLfoAttack)
        a = kShortestLfoAttack;
    return a;
}

// Hz; a tempo-synced rate is held in beats and scales with the tempo.
float LfoRate(const COrvanelWorker& w, float rate, std::uint8_t bpmSync) noexcept
{
    // A synced rate is multiplied by beats per second, e.g. 0.5 at 120 BPM (2 beats per second)
    // gives 1 Hz.
    return bpmSync != 0 ? rate * w.beatsPerSecond.load(std::memory_order_relaxed) : rate;
}

// Recomputes one quantised key factor when its key offset moved; true when it did.
bool UpdateKeyFactor(const OverallSettings& settings, const PartialVoice& v, std::int32_t offset, std::int32_t& cache,
                     float& factor) noexcept
{
    // The cache holds the last offset seen, so an unchanged quantised offset costs no power-of-two
    // evaluation.
    if (offset == cache)
        return false;
    cache = offset;
    // The exponent is RelativeKeyPitch divided by 1024, so a result of 1024 doubles the factor;
    // v.note is dereferenced, so callers must ensure a note exists.
    factor = PowerOfTwo(RelativeKeyPitch(settings, *v.timbre, v.glide.target, v.note->key + offset) / 1024.0f);
    return true;
}

// Stores a starting generator's output as the voice's source and tells the note
// when another partial reads it.
void SetStartSource(const COrvanelWorker& w, PartialVoice& v, int source, float output) noexcept
{
    v.sourceOutputs[source] = output;
    const std::uint32_t m = VoiceConfig(w).sourceMask[source];
    // The note is marked only for an output other than 0.5 and a mask with 0x80000; no stage bits
    // are set during setup.
    if (output != 0.5f && (m & 0x80000u) != 0 && v.note != nullptr)
        v.note->dirty.fetch_or(m);
}

void SetupCrossfade(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    v.sourceOutputs[ModSource::kCrossfade] = UpdateCrossfade(w, v);
}

}  // namespace

ControlTiming VoiceControlTiming(const COrvanelWorker& w) noexcept
{
    ControlTiming t;
    t.sampleRate = w.rates.sampleRate;
    t.samplesPerMs = w.rates.samplesPerMs;
    t.samplesPer5Ms = w.rates.samplesPer5Ms;
    t.msTickRate = w.rates.msTickRateD;
    t.tick5MsRate = w.rates.tick5MsRateD;
    return t;
}

VibratoSettings VoiceVibratoSettings(const COrvanelWorker& w, const PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    VibratoSettings s;
    s.wave = partial.vibratoWave;
    s.attack = ModulatedAttack(w, v, ModDest::kVibAttack, partial.vibratoAttack);
    s.rate = Modulated(w, v, ModDest::kVibRate, LfoRate(w, partial.vibratoRate, partial.vibratoBpmSync));
    s.carrierDepth = Modulated(w, v, ModDest::kVibDepth, partial.vibratoCarrierDepth);
    s.modulatorDepth = Modulated(w, v, ModDest::kVibDepth, partial.vibratoModulatorDepth);
    s.invert = partial.vibratoInvert != 0;
    s.quantize = partial.vibratoQuantize != 0;
    s.bias = partial.vibratoBias != 0;
    s.curve = partial.vibratoCurve != 0;
    return s;
}

TremoloSettings VoiceTremoloSettings(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    TremoloSettings s;
    s.wave = partial.tremoloWave;
    s.attack = ModulatedAttack(w, v, ModDest::kTremAttack, partial.tremoloAttack);
    s.rate = Modulated(w, v, ModDest::kTremRate, LfoRate(w, partial.tremoloRate, partial.tremoloBpmSync));
    s.depth = Modulated(w, v, ModDest::kTremDepth, partial.tremoloDepth);
    s.stereoPhase = Modulated(w, v, ModDest::kTremPhase, partial.tremoloPhase);
    s.invert = partial.tremoloInvert != 0;
    s.sharedPhase = partial.tremoloSync != 0;
    s.alternate = partial.tremoloAlternate != 0;
    s.curve = partial.tremoloCurve != 0;
    // Gathering settings flags the note as using alternation, which is why this function takes the
    // voice as non-const.
    if (s.alternate && v.note != nullptr) {
        // Every other note inverts its tremolo.
        v.note->alternationUsed = 1;
        if (v.note->alternationPhase == 1)
            s.invert = !s.invert;
    }
    return s;
}

// Turns changed quantised key offsets into factors; true when one changed.
bool ApplyVibratoKeyOffsets(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    if (v.note == nullptr)
        return false;
    const OverallSettings& settings = VoiceSettings(w);
    const bool carrier = UpdateKeyFactor(settings, v, v.vibrato.keyOffsetCarrier, v.vibratoCarrierKeyCache,
                                         v.vibrato.carrierFactor);
    const bool modulator = UpdateKeyFactor(settings, v, v.vibrato.keyOffsetModulator, v.vibratoModulatorKeyCache,
                                           v.vibrato.modulatorFactor);
    // Both updates run before the results are combined, so short-circuiting cannot skip the
    // modulator factor.
    return carrier || modulator;
}

void RefreshQuantisedVibrato(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    // Only an active quantised vibrato has key offsets to refresh.
    if (v.vibrato.active && v.vibrato.quantize)
        ApplyVibratoKeyOffsets(w, v);
}

void ConfigureVibrato(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    ConfigureVibrato(v.vibrato, VoiceVibratoSettings(w, v), VoiceControlTiming(w));
    // Resetting the caches forces ApplyVibratoKeyOffsets to recompute both factors under the new
    // settings.
    v.vibratoCarrierKeyCache = kNoKeyCache;
    v.vibratoModulatorKeyCache = kNoKeyCache;
}

void ConfigureTremolo(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    ConfigureTremolo(v.tremolo, VoiceTremoloSettings(w, v), VoiceControlTiming(w));
}

void SetupVibrato(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept
{
    // A partial setup only reconfigures a vibrato that is already active; it never starts one.
    if (!full) {
        if (v.vibrato.active)
            ConfigureVibrato(w, v);
        return;
    }
    const Partial& partial = *v.partial;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    // Vibrato starts when either depth is nonzero, the depth destination has a routed offset, or
    // any route reads the vibrato source; otherwise it is stopped.
    const bool wanted = partial.vibratoCarrierDepth != 0.0f || partial.vibratoModulatorDepth != 0.0f ||
                        config.routedOffset[v.partialIndex][ModDest::kVibDepth] != 0 ||
                        config.sourceMask[ModSource::kVibrato] != 0;
    if (wanted) {
        StartVibrato(v.vibrato, VoiceVibratoSettings(w, v), VoiceControlTiming(w), w.voice.intonationSwitch != 0);
        v.vibratoCarrierKeyCache = kNoKeyCache;
        v.vibratoModulatorKeyCache = kNoKeyCache;
    } else {
        StopVibrato(v.vibrato);
    }
    // The output is stored even for a stopped vibrato, so the voice source always matches the
    // generator.
    SetStartSource(w, v, ModSource::kVibrato, v.vibrato.output);
}

void SetupTremolo(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept
{
    if (!full) {
        if (v.tremolo.active) {
            ConfigureTremolo(w, v);
            v.volumeEnvState.value = 0.0f;
        }
        return;
    }
    const Partial& partial = *v.partial;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    const bool wanted = partial.tremoloDepth != 0.0f || config.routedOffset[v.partialIndex][ModDest::kTremDepth] != 0 ||
                        config.sourceMask[ModSource::kTremolo] != 0;
    if (wanted) {
        // The partial's retained value seeds the start; TremoloStage writes the running phase back
        // there, so a later voice of the same partial starts from it.
        StartTremolo(v.tremolo, VoiceTremoloSettings(w, v), VoiceControlTiming(w), v.partial->retainedVoiceValue);
        // Gains start at their targets, so the first samples do not ramp from a stale gain.
        v.tremolo.leftGain = v.tremolo.leftTarget;
        v.tremolo.rightGain = v.tremolo.rightTarget;
        v.volumeEnvState.value = 0.0f;  // its first step sees a silent envelope
        // Puts the voice on the ramp path while the tremolo runs.
        v.anyRampActive = 1;
    } else {
        ParkTremolo(v.tremolo);
    }
    SetStartSource(w, v, ModSource::kTremolo, v.tremolo.output);
}

void SetupVoiceStages(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept
{
    const RenderConfigSnapshot& c = VoiceConfig(w);
    bool crossfadeDone = false, vibratoDone = false, tremoloDone = false;
    auto crossfade = [&] { SetupCrossfade(w, v); crossfadeDone = true; };
    auto vibrato = [&] { SetupVibrato(w, v, full); vibratoDone = true; };
    auto tremolo = [&] { SetupTremolo(w, v, full); tremoloDone = true; };

    // Without cross-modulation the order is crossfade, vibrato, tremolo; in the other orders the
    // done flags make each setup run exactly once.
    if (!c.stageCrossModulated) {
        crossfade();
        vibrato();
        tremolo();
    } else if (c.vibratoFeedsCrossfade) {
        // E.g. with vibrato feeding crossfade, tremolo feeding vibrato and crossfade feeding
        // tremolo, the order is tremolo, vibrato, crossfade, and the two trailing checks do
        // nothing.
        if (c.tremoloFeedsVibrato)
            tremolo();
        vibrato();
        if (c.crossfadeFeedsTremolo)
            crossfade();
        if (!tremoloDone)
            tremolo();
        if (!crossfadeDone)
            crossfade();
    } else if (c.tremoloFeedsCrossfade) {
        if (c.vibratoFeedsTremolo)
            vibrato();
        tremolo();
        if (c.crossfadeFeedsVibrato)
            crossfade();
        if (!vibratoDone)
            vibrato();
        if (!crossfadeDone)
            crossfade();
    } else {
        crossfade();
        tremolo();
        vibrato();
    }
}

void VibratoStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    // Each partial has its own bit from 0x100000 upward; a rebuild needs both this bit and 0x1000
    // in the stage word.
    const std::uint32_t partialBit = 0x100000u << v.partialIndex;
    const bool intonation = w.voice.intonationSwitch != 0;
    bool changed = false;
    if ((bits & partialBit) != 0 && (bits & 0x1000u) != 0) {
        // A vibrato parameter or its modulation changed: reconfigure, then step when due.
        bits &= ~0x1000u;
        // The change bit is already cleared, so an inactive vibrato drops the request and
        // publishes nothing.
        if (!v.vibrato.active)
            return;
        ConfigureVibrato(w, v);
        bool quantised = false;
        if (v.vibrato.running && v.vibrato.countdown == 0)
            quantised = StepVibrato(v.vibrato, changed, intonation);
        if (quantised && ApplyVibratoKeyOffsets(w, v))
            changed = true;
        // Once the attack is complete at zero rate the wave is fixed: it is computed once and
        // running is cleared, so later calls return at the countdown check.
        if (v.vibrato.attackProgress == 1.0f && v.vibrato.rate == 0.0f) {
            ComputeVibratoWave(v.vibrato, changed, intonation);
            v.vibrato.running = 0;
        } else {
            v.vibrato.running = 1;
        }
        if (changed)
            ApplyVibrato(v);
        PublishVoiceSource(w, v, ModSource::kVibrato, v.vibrato.output, bits);
        return;
    }
    // Outside a change request the vibrato steps only while running and only when its countdown
    // has reached zero.
    if (!v.vibrato.running || v.vibrato.countdown != 0)
        return;
    if (StepVibrato(v.vibrato, changed, intonation) && ApplyVibratoKeyOffsets(w, v))
        changed = true;
    // Nothing is applied or published unless the step changed a factor.
    if (!changed)
        return;
    ApplyVibrato(v);
    PublishVoiceSource(w, v, ModSource::kVibrato, v.vibrato.output, bits);
}

void TremoloStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    const std::uint32_t partialBit = 0x100000u << v.partialIndex;
    bool changed = false;
    if ((bits & partialBit) != 0 && (bits & 0x2000u) != 0) {
        bits &= ~0x2000u;
        if (!v.tremolo.active)
            return;
        // A change request rewinds the tremolo before rebuilding it from the new settings.
        RewindTremolo(v.tremolo);
        ConfigureTremolo(w, v);
    } else if (!v.tremolo.running || v.tremolo.countdown != 0) {
        return;
    }
    // After a rebuild the tremolo still steps only if it is running with its countdown at zero.
    if (v.tremolo.running && v.tremolo.countdown == 0)
        StepTremolo(v.tremolo, v.volumeEnvState.value, changed);
    PublishVoiceSource(w, v, ModSource::kTremolo, v.tremolo.output, bits);
    // While running, the phase is kept on the partial for the next start; once stopped, the ramp
    // summary is recomputed so the voice can leave the ramp path.
    if (v.tremolo.running)
        v.partial->retainedVoiceValue = v.tremolo.phase;
    else
        UpdateAnyRampActive(v);
}

}  // namespace Orvanel
