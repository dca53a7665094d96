/*
 * Derives the whole timbre's render values from its normalised stored values and publishes each
 * group with MarkChanged on changeFlags. ConstructTimbre resets the values, derives everything
 * through UpdateTimbre, then constructs the partials and modulators. UpdateTimbre runs each group
 * update in turn, then bumps the revision. UpdateNormalizeGain and UpdateOscillatorLayout read the
 * partials' values and derived fields, so they only make sense after those partials have been
 * updated.
 */
#include "model/Timbre.h"

#include <cstring>

#include "model/ChangeBits.h"
#include "model/ValueCurves.h"

namespace Orvanel {
namespace {

constexpr float kSemitone = 1024.0f / 12.0f;

// Only an exact 1.0 counts as on; 0.99 is off.
bool Switch(float v) { return v == 1.0f; }

// Maps three consecutive values from 0..1 to −1..1: 0.75 gives 0.5, and the default 0.5 gives 0.
// on is set when any of the three is non-zero, so at defaults it stays 0.
void BuildOffsets(const Timbre& t, int first, RelaxedValue<float>* offsets, RelaxedValue<std::uint8_t>& on)
{
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const float offset = (t.values[first + i] - 0.5f) * 2.0f;
        offsets[i] = offset;
        any = any || offset != 0.0f;
    }
    on = any;
}

}  // namespace

float TimbreDefault(int k) noexcept
{
    using namespace TimbreIndex;
    // 0.5 is the centre of the tune and transpose curves, so each scale degree starts with no
    // offset.
    if (k >= ScaleCTune && k < ScaleCTran + kScaleDegrees) return 0.5f;   // scale tunings and transpositions
    // These defaults become offset 0 in BuildOffsets.
    if (k >= VolEnvAttack && k <= IndexEnvFDecay) return 0.5f;
    switch (k) {
    case Volume: return 0.8f;
    case Normalize: return 1.0f;
    case Pan: return 0.5f;
    case Mod: return 0.4f;
    case Tune: return 0.5f;
    case Tran: return 0.5f;
    case ChorusC: return 0.0625f;
    case ChorusF: return 0.5f;
    case OctRatioC: return 0.25f;
    case OctRatioF: return 0.5f;
    case FrameSpeed: return 0.4f;
    case Polyphony: return 0.25f;
    case PortRate: return 0.3f;
    case BendDepth: return 0.48f;
    case RepeatRate: return 0.4f;
    case RepeatBPM: return 0.5f;
    default: return 0.0f;
    }
}

Timbre::Timbre() noexcept { ConstructTimbre(*this); }

void ResetTimbreValues(Timbre& t) noexcept
{
    for (int k = 0; k < TimbreIndex::Count; ++k) t.values[k] = TimbreDefault(k);
    // The buffer is zeroed first because the memcpy copies strlen bytes, which leaves out the
    // terminator.
    std::memset(t.name, 0, sizeof t.name);
    std::memcpy(t.name, kDefaultTimbreName, std::strlen(kDefaultTimbreName));
    std::memset(t.description, 0, sizeof t.description);
    std::memset(t.nullString, 0, sizeof t.nullString);
}

void ConstructTimbre(Timbre& t) noexcept
{
    // noiseLevel is cleared before UpdateTimbre because UpdateTimbreGains compares against the
    // previous level. Partials are constructed after the timbre's own update.
    t.changeFlags.store(0);
    t.revision.store(0);
    t.configSlices[2] = nullptr;
    t.noiseLevel = 0.0f;
    t.repeatOrArpeggiate = 0;
    ResetTimbreValues(t);
    UpdateTimbre(t);
    for (Partial& p : t.partials) ConstructPartial(p);
    t.oscillatorLayout = 0;
    t.normalizeGain = 1.0f;
    ResetModulators(t);
}

void UpdateTimbreGains(Timbre& t) noexcept
{
    using namespace TimbreIndex;
    // The old level is kept so the noise bit is also raised when noise goes from on to off.
    const float before = t.noiseLevel;
    t.volumeGain = CurveAt(kGainCurve, t.values[Volume], 500);
    t.panOffset = t.values[Pan] - 0.5f;
    // kNoiseCurve has 82 entries, one more than the 81 passed here; kGainCurve likewise has 501
    // for 500.
    const float after = CurveAt(kNoiseCurve, t.values[Noise], 81);
    t.noiseLevel = after;
    std::uint32_t bits = ChangeBit::kGains;
    if (before > 0.0f || after > 0.0f) bits |= ChangeBit::kNoise;
    MarkChanged(t.changeFlags, bits);
}

void UpdateTimbreModulation(Timbre& t) noexcept
{
    // The default 0.4 gives a depth of 1.0.
    t.modulationDepth = t.values[TimbreIndex::Mod] * 2.5f;
    MarkChanged(t.changeFlags, ChangeBit::kModulation);
}

void UpdateTimbreTuning(Timbre& t) noexcept
{
    using namespace TimbreIndex;
    // The defaults 0.25 and 0.5 give 1.0. The fine part adds at most ±0.1.
    t.octaveRatio = t.values[OctRatioC] * 4.0f + (t.values[OctRatioF] - 0.5f) * 0.2f;
    // Tune and transpose of the whole timbre are added to each degree's own pair.
    const float common = CurveAt(kTuneCurve, t.values[Tune], 250) + CurveAt(kTransposeCurve, t.values[Tran], 48);
    for (int c = 0; c < kScaleDegrees; ++c)
        t.scaleOffset[c] = common + CurveAt(kTuneCurve, t.values[ScaleCTune + c], 250) +
                           CurveAt(kTransposeCurve, t.values[ScaleCTran + c], 48);
    // kRatioPitchCurve has 16201 entries, one more than the 16000 coarse plus 200 fine steps.
    t.chorusPitch = kRatioPitchCurve[static_cast<std::size_t>(RoundedIndex(t.values[ChorusF], 200) +
                                                              RoundedIndex(t.values[ChorusC], 16000))];
    t.secondChorusPitch = 0.0f;
    MarkChanged(t.changeFlags, ChangeBit::kScale | ChangeBit::kPitch);
}

void UpdateTimbrePerformance(Timbre& t) noexcept
{
    using namespace TimbreIndex;
    t.polyphonyMode = RoundedMode(t.values[Polyphony], 4);
    t.portamentoMode = t.values[PortOnOff] == 0.0f ? 0 : (t.values[PortLinExp] == 0.0f ? 1 : 2);
    const float time = CurveAt(kTimeCurve, t.values[PortRate], 1250);
    t.portamentoTime = time;
    // A zero time yields rate 1 instead of dividing by zero.
    t.portamentoRate = time == 0.0f ? 1.0f : 1.0f / time;
    // The bend curve is in semitones; kSemitone turns it into pitch units of 1024 per octave.
    t.bendDepth = CurveAt(kBendCurve, t.values[BendDepth], 1250) * kSemitone;
    const bool repeat = Switch(t.values[Repeat]);
    const bool arpeggiate = Switch(t.values[Arpeggiate]);
    const bool sync = Switch(t.values[RepArpSync]);
    t.repeatOn = repeat;
    t.arpeggiateOn = arpeggiate;
    t.repeatSync = sync;
    t.repeatOrArpeggiate = repeat || arpeggiate;
    const float hz = CurveAt(kRateCurve, t.values[RepeatRate], 1250);
    const float beats = CurveAt(kBeatFractions, t.values[RepeatBPM], 12);
    t.repeatRateHz = hz;
    t.repeatBeats = beats;
    // Beats are used when synced to tempo, otherwise Hz.
    t.repeatValue = sync ? beats : hz;
    t.arpeggioPattern = RoundedMode(t.values[Pattern], 5);
    MarkChanged(t.changeFlags, ChangeBit::kPerformance);
}

void UpdateTimbreVolumeEnvelopeOffsets(Timbre& t) noexcept
{
    BuildOffsets(t, TimbreIndex::VolEnvAttack, t.volumeEnvelopeOffsets, t.volumeEnvelopeOffsetsOn);
    MarkChanged(t.changeFlags, ChangeBit::kVolumeEnvelope);
}

void UpdateTimbreIndexEnvelopeOffsets(Timbre& t) noexcept
{
    BuildOffsets(t, TimbreIndex::IndexEnvAttack, t.indexEnvelopeOffsets, t.indexEnvelopeOffsetsOn);
    MarkChanged(t.changeFlags, ChangeBit::kIndexEnvelope);
}

void UpdateTimbre(Timbre& t) noexcept
{
    UpdateTimbreGains(t);
    UpdateTimbreModulation(t);
    UpdateTimbreTuning(t);
    UpdateTimbrePerformance(t);
    UpdateTimbreVolumeEnvelopeOffsets(t);
    UpdateTimbreIndexEnvelopeOffsets(t);
    BumpRevision(t);
    // The frames bit is set even though no frame value was derived here.
    MarkChanged(t.changeFlags, ChangeBit::kFrames);
}

// Works only while Normalize is exactly 1. It sums, over the partials, the level of the larger of
// peak and sustain times the partial's volumeGain. A sum of 2.5 gives 0.4, while sums up to 1
// leave the gain at 1. Partial gains must be current first.
void UpdateNormalizeGain(Timbre& t) noexcept
{
    if (t.values[TimbreIndex::Normalize] != 1.0f) {
        t.normalizeGain = 1.0f;
        return;
    }
    float sum = 0.0f;
    for (const Partial& p : t.partials) {
        const float peak = p.values[PartialIndex::VEnvPeak];
        const float sustain = p.values[PartialIndex::VEnvSust];
        sum += CurveAt(kLevelCurve, peak > sustain ? peak : sustain, 1000) * p.volumeGain;
    }
    t.normalizeGain = sum > 1.0f ? 1.0f / sum : 1.0f;
}

void UpdateOscillatorLayout(Timbre& t) noexcept
{
    std::uint64_t layout = 0;
    const bool timbreChorus = t.chorusPitch != 0.0f;
    for (int i = 0; i < kPartialCount; ++i) {
        const Partial& p = t.partials[i];
        const bool sounding = (p.values[PartialIndex::VEnvPeak] > 0.0f || p.values[PartialIndex::VEnvSust] > 0.0f) &&
                              p.values[PartialIndex::Volume] > 0.0f;
        if (!sounding) continue;
        // Each partial owns four bits starting at 4·i, and twelve partials use 48 bits. Bit 0
        // means the partial sounds and bit 1 that it has its own chorus. Shifting by two copies
        // both bits, so a timbre chorus gives 0b101 without a partial chorus and 0b1111 with one.
        std::uint64_t m = 1ULL << (4 * i);
        if (p.chorusPitch != 0.0f || p.chorusRoutedOffset != 0) m |= m << 1;
        if (timbreChorus) m |= m << 2;
        layout |= m;
    }
    t.oscillatorLayout = layout;
}

void ResetModulators(Timbre& t) noexcept
{
    for (int m = 0; m < kModulatorCount; ++m) ResetModulator(t.modulators[m], m);
}

// The sequentially consistent add orders the revision after every derived store before it.
void BumpRevision(Timbre& t) noexcept { t.revision.fetch_add(1, std::memory_order_seq_cst); }

void MarkTimbreFramesChanged(Timbre& t) noexcept { MarkChanged(t.changeFlags, ChangeBit::kFrames); }

}  // namespace Orvanel
