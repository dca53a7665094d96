/*
 * Evaluates the per-voice values that depend on modulation: gain and pan targets, the pitch glide
 * target, key-zone and crossfade gains, and oscillator phase and sample increments. Routed values
 * go through ModulationSum with a route list from the installed render configuration and the
 * destination's scale, limit and raw setting from kModulationDestinations. PublishVoiceSource is
 * the way back: when a voice source changes, the source's mask decides which bits the caller's
 * stage word gains and which go to the note's shared dirty word. New targets land in the ramps and
 * oscillators, and UpdateAnyRampActive summarises whether any of them still moves.
 */
#include <algorithm>
#include <cmath>

#include "api/COrvanelWorker.h"
#include "model/OverallSettings.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceOperations.h"

namespace Orvanel {

const OverallSettings& VoiceSettings(const COrvanelWorker& w) noexcept
{
    return *w.overallSettings;
}

const RenderConfigSnapshot& VoiceConfig(const COrvanelWorker& w) noexcept
{
    // A null config pointer falls back to the empty configuration, so callers always get a valid
    // reference.
    return w.voice.config != nullptr ? *w.voice.config : EmptyRenderConfig();
}

bool PartialRouted(const COrvanelWorker& w, int p, int dest) noexcept
{
    return VoiceConfig(w).routed[p][dest] != 0;
}

float VoiceModulation(const COrvanelWorker& w, const PartialVoice& v, int dest, float base, float scale) noexcept
{
    const ModulationDestinationInfo& info = kModulationDestinations[dest];
    // The partial's own route list is used and the voice and its note are passed in;
    // TimbreModulation instead passes no voice and reads the global list.
    return ModulationSum(w.voice.sourceValues, &v, v.note, VoiceConfig(w).partialRoutes[v.partialIndex][dest], base,
                         scale, info.limit, info.raw);
}

float VoiceModulation(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept
{
    return VoiceModulation(w, v, dest, base, kModulationDestinations[dest].scale);
}

float TimbreModulation(const COrvanelWorker& w, const NoteVoice* note, int dest, float base) noexcept
{
    const ModulationDestinationInfo& info = kModulationDestinations[dest];
    return ModulationSum(w.voice.sourceValues, nullptr, note, VoiceConfig(w).globalRoutes[dest], base, info.scale,
                         info.limit, info.raw);
}

void PublishVoiceSource(const COrvanelWorker& w, PartialVoice& v, int source, float value, std::uint32_t& bits) noexcept
{
    // An unchanged value returns early, so repeated publishes of a resting source set no bits.
    if (value == v.sourceOutputs[source])
        return;
    v.sourceOutputs[source] = value;
    const std::uint32_t m = VoiceConfig(w).sourceMask[source];
    if ((m & 0x1ff80u) != 0) {
        // When the mask carries 0x80000 and a note exists, the whole mask is ORed atomically into
        // the note's dirty word rather than into the caller's bits.
        if ((m & 0x80000u) != 0 && v.note != nullptr)
            v.note->dirty.fetch_or(m);
        else
            bits |= m;
    }
    // Bits 0x18 of the mask go to the note whenever one exists, whichever branch above was taken.
    if ((m & 0x18u) != 0 && v.note != nullptr)
        v.note->dirty.fetch_or(m & 0x18u);
}

void PublishVoiceSourceShort(const COrvanelWorker& w, PartialVoice& v, int source, float value, std::uint32_t& bits) noexcept
{
    if (value == v.sourceOutputs[source])
        return;
    v.sourceOutputs[source] = value;
    const std::uint32_t m = VoiceConfig(w).sourceMask[source];
    // Unlike PublishVoiceSource, the 0x1ff80 bits always go into the local bits, never to the
    // note.
    if ((m & 0x1ff80u) != 0)
        bits |= m;
    if ((m & 0x18u) != 0 && v.note != nullptr)
        v.note->dirty.fetch_or(m & 0x18u);
}

void UpdateVoiceGains(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    const Timbre& timbre = *v.timbre;
    const OverallSettings& settings = VoiceSettings(w);
    const int p = v.partialIndex;

    float c = partial.volumeGain;
    if (PartialRouted(w, p, ModDest::kVolume))
        c = VoiceModulation(w, v, ModDest::kVolume, c);
    // Pan adds the partial's and timbre's offsets before modulation, then the overall offset and
    // 0.5 after it; with all offsets zero PanLeft and PanRight see 0.5.
    float a = partial.panOffset + timbre.panOffset;
    if (PartialRouted(w, p, ModDest::kPan))
        a = VoiceModulation(w, v, ModDest::kPan, a);
    const float h = a + settings.panOffset + 0.5f;
    // The solo/mute, overall, normalising and timbre gains are applied after modulation, so routes
    // act only on the partial's own gain.
    c *= partial.soloMuteGain * settings.volumeGain * timbre.normalizeGain * timbre.volumeGain;
    v.leftRamp.nextTarget = c * PanLeft(h);
    v.rightRamp.nextTarget = c * PanRight(h);

    float m = partial.modulationDepth;
    if (PartialRouted(w, p, ModDest::kMod))
        m = VoiceModulation(w, v, ModDest::kMod, m);
    // The index target is the product of the timbre and overall depths, the voice's key factor and
    // the modulated partial depth.
    v.indexRamp.nextTarget = timbre.modulationDepth * settings.modulationDepth * v.indexKeyFactor * m;
}

void UpdatePartialPitch(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    // Only an exact 1.0 in Track follows the note's glide; otherwise, or with no note, the pitch
    // starts from kPitchA4.
    const bool tracks = partial.values[PartialIndex::Track].Load() == 1.0f;
    float x = tracks && v.note != nullptr ? v.note->glide.current : kPitchA4;
    x += partial.pitchOffset;
    if (PartialRouted(w, v.partialIndex, ModDest::kTune))
        x = VoiceModulation(w, v, ModDest::kTune, x, v.timbre->bendDepth);
    v.glide.target = x;
    // Clearing both caches makes the next vibrato key-offset check recompute its factors from the
    // new glide target.
    v.vibratoCarrierKeyCache = kNoKeyCache;
    v.vibratoModulatorKeyCache = kNoKeyCache;
}

namespace {

float ZoneGain(int k, const RelaxedValue<std::int32_t>* zone, const RelaxedValue<float>* steps) noexcept
{
    // Gain rises linearly from start to in, holds at 1 between in and out, and falls from out to
    // end; outside start..end it is 0. With start 40, in 44 and steps[0] 0.2, key 42 gives 3 × 0.2
    // = 0.6.
    const int start = zone[ZoneStart], in = zone[ZoneIn], out = zone[ZoneOut], end = zone[ZoneEnd];
    if (k < start || k > end)
        return 0.0f;
    if (k < in)
        return static_cast<float>(k - start + 1) * steps[0];
    if (k > out)
        return 1.0f - static_cast<float>(k - out) * steps[1];
    return 1.0f;
}

}  // namespace

float UpdateKeyZone(const PartialVoice& v) noexcept
{
    const int key = v.note != nullptr ? v.note->key : 0;
    return ZoneGain(key, v.partial->keyboardZone, v.partial->keyboardZoneSteps);
}

float UpdateCrossfade(const COrvanelWorker& w, const PartialVoice& v) noexcept
{
    if (v.note == nullptr)
        return 0.0f;
    const float selector = v.timbre->values[TimbreIndex::DynEnvSource];
    float input;
    if (selector == 0.0f)
        input = v.note->sourceSlots[ModSource::kNoteNumber];
    else if (selector == 1.0f)
        input = w.voice.sourceValues[ModSource::kModWheel];
    else
        input = v.note->sourceSlots[ModSource::kVelocity];
    // The 0..1 input is scaled to 0..127 and rounded, e.g. 0.5 gives 64, before being placed in
    // the crossfade zone.
    const int r = static_cast<int>(input * 127.0f + 0.5f);
    return ZoneGain(r, v.partial->crossfadeZone, v.partial->crossfadeZoneSteps);
}

void UpdateOscillatorFrequencies(const COrvanelWorker& w, PartialVoice& v) noexcept
{
    const Partial& partial = *v.partial;
    const int p = v.partialIndex;
    const float a = v.frames.pitch + v.glide.current;
    const bool chorusRouted = PartialRouted(w, p, ModDest::kChorus);
    const bool ratioRouted = PartialRouted(w, p, ModDest::kFmRatio);
    const bool historic = w.voice.intonationSwitch != 0;
    const float rate = w.rates.sampleRate;
    // Frequencies become steps of a 65536-step phase cycle per sample; at 44100 Hz a 441 Hz
    // carrier with gain 1 advances 441 × 65536 / 44100 = 655.36.
    const float phaseScale = 65536.0f / rate;
    const bool aliasFilter = partial.values[PartialIndex::AliasFilter].Load() == 1.0f;

    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        const float offsets = (o.pitchOffsetA != nullptr ? o.pitchOffsetA->Load() : 0.0f) +
                              (o.pitchOffsetB != nullptr ? o.pitchOffsetB->Load() : 0.0f);
        float e, m;
        if (chorusRouted || ratioRouted) {
            e = offsets;
            // Chorus modulation skips oscillator 0, so the first oscillator keeps its unmodulated
            // offset.
            if (chorusRouted && i > 0)
                e = VoiceModulation(w, v, ModDest::kChorus, e);
            m = partial.fmRatioPitch;
            if (ratioRouted)
                m = VoiceModulation(w, v, ModDest::kFmRatio, m);
            e += a;
            // Both branches give the modulator the carrier pitch plus the ratio pitch; the split
            // only avoids modulation calls when neither destination is routed.
            m += e;
        } else {
            e = a + offsets;
            m = e + partial.fmRatioPitch;
        }
        const float carrier = OscillatorFrequency(e, historic);
        const float modulator = OscillatorFrequency(m, historic);
        o.carrierFrequency = carrier * o.carrierGain * phaseScale;
        o.modulatorFrequency = modulator * o.modulatorGain * phaseScale;
        // The 2^32 scale gives the file position a 32-bit fraction, so one file frame per output
        // frame is an increment of 4294967296.
        o.sampleIncrement = static_cast<double>(carrier) * partial.fileRatio * partial.playback.carrierRateRatio *
                            4294967296.0 / rate;
        // Negative increments become 0 and values at or beyond the uint64 range saturate, so the
        // cast that selects the interpolation kernel stays defined.
        const double increment = std::max(o.sampleIncrement, 0.0);
        o.interpolationTable = &KernelForIncrement(
            increment >= 18446744073709551615.0 ? ~0ull : static_cast<std::uint64_t>(increment), aliasFilter);
    }
    // Vibrato factors are applied last, turning the new base frequencies into the increments the
    // oscillators run on.
    ApplyVibrato(v);
}

void ApplyVibrato(PartialVoice& v) noexcept
{
    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        o.carrierIncrement = v.vibrato.carrierFactor * o.carrierFrequency;
        o.modulatorIncrement = v.vibrato.modulatorFactor * o.modulatorFrequency;
        const double increment = static_cast<double>(v.vibrato.carrierFactor) * o.sampleIncrement;
        // At most 65535 file frames per output frame: only the low 48 bits are kept.
        const std::uint64_t whole = increment <= 0.0 ? 0 : increment >= 281474976710655.0
                                                                 ? 0xFFFFFFFFFFFFull
                                                                 : static_cast<std::uint64_t>(increment);
        o.samplePositionIncrement = whole & 0xFFFFFFFFFFFFull;
    }
}

void UpdateAnyRampActive(PartialVoice& v) noexcept
{
    // Capture counts as activity, so a voice with its capture flag set stays on the ramp path even
    // when every ramp has settled.
    v.anyRampActive = (v.leftRamp.active | v.rightRamp.active | v.indexRamp.active | v.glide.active |
                       v.tremolo.running | v.frames.active | v.capture) != 0
                          ? 1
                          : 0;
}

}  // namespace Orvanel
