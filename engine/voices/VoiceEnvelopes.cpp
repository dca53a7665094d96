/*
 * Builds and rebuilds the two envelopes of a partial voice, volume and index, and steps them at
 * control rate. The inputs are the partial's segment values, the timbre's optional time offsets,
 * key-dependent decay scaling and routed modulation. Configure fills an EnvelopeSettings for
 * delay, attack, initial decay, peak and sustain, while ComputeReleaseTimes sets both final decays
 * together. The two stage functions share a bits word: each consumes its reconfigure bit, steps
 * its envelope when the countdown is zero, and publishes the envelope value as a modulation
 * source, which may set further bits or mark the note dirty.
 */
#include <algorithm>
#include <cmath>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "model/ValueCurves.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceOperations.h"

namespace Orvanel {

namespace {

// Destinations of one envelope: delay, attack, initial decay, final decay, peak, sustain.
struct EnvelopeDestinations {
    int delay, attack, initialDecay, finalDecay, peak, sustain;
};
constexpr EnvelopeDestinations kVolumeDestinations{ModDest::kVEnvDelay, ModDest::kVEnvAttack, ModDest::kVEnvIDecay,
                                                   ModDest::kVEnvFDecay, ModDest::kVEnvPeak, ModDest::kVEnvSust};
constexpr EnvelopeDestinations kIndexDestinations{ModDest::kIEnvDelay, ModDest::kIEnvAttack, ModDest::kIEnvIDecay,
                                                  ModDest::kIEnvFDecay, ModDest::kIEnvPeak, ModDest::kIEnvSust};

// A time from the envelope time curve at a timbre offset plus the partial's stored value.
float OffsetTime(float offset, float stored) noexcept
{
    // The clamp keeps the index in 0..1250, so kTimeCurve is read within 1251 entries; e.g. offset
    // 0.3 plus stored 0.5 gives 0.8, and 0.8 × 1250 + 0.5 = 1000.5 truncates to index 1000.
    const float x = std::clamp(offset + stored, 0.0f, 1.0f);
    return kTimeCurve[static_cast<std::size_t>(x * 1250.0f + 0.5f)] + kShortestEnvelopeTime;
}

float Modulated(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept
{
    // Without a route to this destination the base is returned unchanged and no modulation sum is
    // evaluated.
    return PartialRouted(w, v.partialIndex, dest) ? VoiceModulation(w, v, dest, base) : base;
}

float ModulatedTime(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept
{
    // A routed time is floored at kShortestEnvelopeTime, so modulation can never drive an attack
    // or decay to zero or below; an unrouted base passes as it is.
    return PartialRouted(w, v.partialIndex, dest)
               ? std::max(VoiceModulation(w, v, dest, base), kShortestEnvelopeTime)
               : base;
}

void Configure(const COrvanelWorker& w, PartialVoice& v, EnvelopeState& e, bool volume) noexcept
{
    const Partial& partial = *v.partial;
    const Timbre& timbre = *v.timbre;
    const RelaxedValue<float>* segments = volume ? partial.volumeEnvelope : partial.indexEnvelope;
    const EnvelopeDestinations& dest = volume ? kVolumeDestinations : kIndexDestinations;

    float a = segments[EnvAttack];
    float i = segments[EnvInitialDecay];
    // With offsets on, attack and initial decay come from the time curve instead of the stored
    // segment values; delay, peak and sustain always use the segments.
    const bool offsetsOn = volume ? timbre.volumeEnvelopeOffsetsOn != 0 : timbre.indexEnvelopeOffsetsOn != 0;
    if (offsetsOn) {
        const RelaxedValue<float>* offsets = volume ? timbre.volumeEnvelopeOffsets : timbre.indexEnvelopeOffsets;
        a = OffsetTime(offsets[0], partial.values[volume ? PartialIndex::VEnvAttack : PartialIndex::IEnvAttack]);
        i = OffsetTime(offsets[1], partial.values[volume ? PartialIndex::VEnvIDecay : PartialIndex::IEnvIDecay]);
    }
    // Key scaling multiplies the initial decay and caps it at 60, e.g. 40 with factor 2 gives 60
    // rather than 80.
    if (v.decayKeyAdjust != 0.0f)
        i = std::min(i * v.decayKeyFactor, 60.0f);  // both envelopes use the volume adjust
    // Only the volume envelope's peak and sustain carry the oscillator gain; the index envelope
    // uses them unscaled.
    const float gain = volume ? v.oscillatorGain : 1.0f;

    EnvelopeSettings s;
    s.delay = Modulated(w, v, dest.delay, segments[EnvDelay]);
    s.attack = ModulatedTime(w, v, dest.attack, a);
    s.initialDecay = ModulatedTime(w, v, dest.initialDecay, i);
    s.peak = Modulated(w, v, dest.peak, segments[EnvPeak] * gain);
    s.sustain = Modulated(w, v, dest.sustain, segments[EnvSustain] * gain);
    s.onePoleDecay = partial.volumeDecayLinear != 0;
    ConfigureEnvelope(e, s, w.rates.sampleRate);
}

void Reconfigure(const COrvanelWorker& w, PartialVoice& v, bool volume) noexcept
{
    EnvelopeState& e = volume ? v.volumeEnvState : v.indexEnvState;
    // The release length is read before any change so RetimeFinalDecay can map the running final
    // decay from the old length to the new one.
    const float r0 = e.releaseSamples;
    // In final decay only the release times are recomputed, reusing the voice's current
    // quick-release choice; every other state rebuilds the whole envelope.
    if (e.state == kEnvelopeFinalDecay)
        ComputeReleaseTimes(w, v, v.quickRelease != 0);
    else
        Configure(w, v, e, volume);
    // A held sustain glides to the new level at the 20 Hz smoothing rate instead of jumping to it.
    if (e.state == kEnvelopeSustain)
        GlideToNewSustain(e, w.rates.sampleRate, w.rates.smoothing20Hz);
    else if (e.state == kEnvelopeFinalDecay)
        RetimeFinalDecay(e, r0);
}

bool HasWaveSets(const PartialVoice& v) noexcept
{
    return v.partial->playback.carrierWaveSet != nullptr && v.partial->playback.modulatorWaveSet != nullptr;
}

// Steps the volume envelope when its step is due; an envelope that went off is
// left due, so that the voice's next run ends the voice.
void StepVolumeIfDue(PartialVoice& v) noexcept
{
    EnvelopeState& e = v.volumeEnvState;
    // Nothing steps while the envelope is inactive, before its countdown reaches zero, during the
    // delay segment, or when either wave set is missing.
    if (!e.active || e.countdown != 0 || e.state == kEnvelopeDelay || !HasWaveSets(v))
        return;
    StepEnvelope(e);
    if (e.state == kEnvelopeOff) {
        e.active = 1;
        e.countdown = 0;
    }
}

}  // namespace

void ConfigureVolumeEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept { Configure(w, v, v.volumeEnvState, true); }
void ConfigureIndexEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept { Configure(w, v, v.indexEnvState, false); }

void ComputeReleaseTimes(const COrvanelWorker& w, PartialVoice& v, bool fast) noexcept
{
    const Partial& partial = *v.partial;
    const Timbre& timbre = *v.timbre;
    const float adjust = partial.volumeEnvelopeAdjust;
    if (adjust != v.decayKeyAdjust) {
        // The key factor is recomputed only when the adjust amount changed; with zero adjust or no
        // note it is 1.
        v.decayKeyAdjust = adjust;
        v.decayKeyFactor = adjust != 0.0f && v.note != nullptr ? DecayKeyFactor(adjust, v.note->key) : 1.0f;
    }
    float c = partial.volumeEnvelope[EnvFinalDecay];
    float e = partial.indexEnvelope[EnvFinalDecay];
    if (timbre.volumeEnvelopeOffsetsOn != 0) {  // this one switch serves both envelopes here
        c = OffsetTime(timbre.volumeEnvelopeOffsets[2], partial.values[PartialIndex::VEnvFDecay]);
        e = OffsetTime(timbre.indexEnvelopeOffsets[2], partial.values[PartialIndex::IEnvFDecay]);
    }
    if (v.decayKeyAdjust != 0.0f) {
        c = std::min(c * v.decayKeyFactor, 60.0f);
        e = std::min(e * v.decayKeyFactor, 60.0f);
    }
    c = ModulatedTime(w, v, ModDest::kVEnvFDecay, c);
    e = ModulatedTime(w, v, ModDest::kIEnvFDecay, e);
    // A quick release caps only the volume final decay at 0.25; the index envelope keeps its own
    // time.
    if (fast)
        c = std::min(c, 0.25f);
    const bool onePole = partial.volumeDecayLinear != 0;
    SetEnvelopeReleaseTime(v.volumeEnvState, c, onePole, w.rates.sampleRate);
    SetEnvelopeReleaseTime(v.indexEnvState, e, onePole, w.rates.sampleRate);
    // Recorded so that a Reconfigure during final decay reapplies the same cap.
    v.quickRelease = fast ? 1 : 0;
}

void ReconfigureVolumeEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept { Reconfigure(w, v, true); }
void ReconfigureIndexEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept { Reconfigure(w, v, false); }

void VolumeEnvelopeStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    if ((bits & 0x400u) != 0) {
        // The bit is cleared even when the rebuild is skipped, so a note whose repeat is active
        // keeps its current envelope settings.
        bits &= ~0x400u;
        if (v.note == nullptr || !v.note->repeatActive)
            ReconfigureVolumeEnvelope(w, v);
    }
    StepVolumeIfDue(v);
    // Publishing an unchanged value does nothing, so a resting envelope sets no bits.
    PublishVoiceSource(w, v, ModSource::kVolumeEnvelope, v.volumeEnvState.value, bits);
}

void IndexEnvelopeStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    if ((bits & 0x800u) != 0) {
        bits &= ~0x800u;
        if (v.note == nullptr || !v.note->repeatActive)
            ReconfigureIndexEnvelope(w, v);
    }
    // Unless the index envelope feeds the volume envelope (whose own stage then
    // runs later), the volume envelope steps first.
    if ((VoiceConfig(w).sourceMask[ModSource::kIndexEnvelope] & 0x400u) == 0)
        StepVolumeIfDue(v);
    EnvelopeState& e = v.indexEnvState;
    // The index envelope holds still while the volume envelope is in its delay segment.
    if (v.volumeEnvState.state != kEnvelopeDelay && e.active && e.countdown == 0)
        StepEnvelope(e);
    PublishVoiceSource(w, v, ModSource::kIndexEnvelope, e.value, bits);
}

}  // namespace Orvanel
