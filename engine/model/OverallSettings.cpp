/*
 * Builds the engine-wide settings and turns their normalised values into cached gains, pitch
 * offsets and modes. ConstructOverallSettings zeroes both counters, loads OverallDefault into
 * every value, empties the audition path and then runs the four Update functions. Each Update
 * recomputes one group of derived fields and sets that group's bits in changeFlags, so after a
 * value changes its Update must run before the derived fields reflect it.
 */
#include "model/OverallSettings.h"

#include "model/ChangeBits.h"
#include "model/ValueCurves.h"

namespace Orvanel {

float OverallDefault(int k) noexcept
{
    using namespace OverallIndex;
    // Every degree's tune defaults to 0.5.
    if (k >= ScaleCTune && k < ScaleCTune + kScaleDegrees) return 0.5f;
    // Transpose degree k defaults to its own position, so C is 0/11, D (k = 21) is 2/11 and B is
    // 11/11.
    if (k >= ScaleCTran && k < ScaleCTran + kScaleDegrees) return static_cast<float>(k - ScaleCTran) / 11.0f;
    switch (k) {
    case Volume: return 0.88f;
    case Pan: return 0.5f;
    case Mod: return 0.4f;
    case Tune: return 0.5f;
    case Tran: return 0.5f;
    case Noise: return 11.0f / 81.0f;
    case Protocol: return 1.0f;
    case DefaultBitDepth: return 0.2f;
    case DefaultOversample: return 1.0f;
    case DefaultIntonation: return 1.0f;
    case FileTunePosition: return 0.3f;
    case FileTuneLowKey: return 0.189f;
    case FileTuneHiKey: return 0.3f;
    case AnalyzeHowManyFrames: return 10.0f / 99.0f;
    case FileAuditionVolume: return 0.5f;
    // Polyphony, audio capture mode and the capture and send switches start at 0.
    default: return 0.0f;  // polyphony, capture and send switches
    }
}

OverallSettings::OverallSettings() noexcept { ConstructOverallSettings(*this); }

void ConstructOverallSettings(OverallSettings& s) noexcept
{
    // Cleared first so that after construction the word holds only the bits set by the updates
    // below.
    s.changeFlags.store(0);
    s.revision.store(0);
    for (int k = 0; k < OverallIndex::Count; ++k) s.values[k] = OverallDefault(k);
    for (char& c : s.auditionPath) c = 0;
    UpdateOverallGains(s);
    UpdateOverallModulation(s);
    UpdateOverallScale(s);
    UpdateOverallModes(s);
}

void UpdateOverallGains(OverallSettings& s) noexcept
{
    using namespace OverallIndex;
    s.volumeGain = CurveAt(kGainCurve, s.values[Volume], 500);
    s.panOffset = s.values[Pan] - 0.5f;
    s.noiseLevel = CurveAt(kNoiseCurve, s.values[Noise], 81);
    // Uses volumeGain from the line above, so the volume gain must be computed first.
    s.auditionGain = CurveAt(kTrimCurve, s.values[FileAuditionVolume], 360) * s.volumeGain;
    MarkChanged(s.changeFlags, ChangeBit::kGains | ChangeBit::kNoise);
}

void UpdateOverallModulation(OverallSettings& s) noexcept
{
    // Spreads the 0..1 value over 0..2.5.
    s.modulationDepth = s.values[OverallIndex::Mod] * 2.5f;
    MarkChanged(s.changeFlags, ChangeBit::kModulation);
}

void UpdateOverallScale(OverallSettings& s) noexcept
{
    using namespace OverallIndex;
    // The transpose and tune shared by all degrees are read once; each degree then adds its own
    // tune.
    const float common = CurveAt(kTransposeCurve, s.values[Tran], 48) + CurveAt(kTuneCurve, s.values[Tune], 250);
    for (int c = 0; c < kScaleDegrees; ++c) {
        s.pitchClassShift[c] = CurveAt(kPitchClassShift, s.values[ScaleCTran + c], 11);
        s.scaleOffset[c] = common + CurveAt(kTuneCurve, s.values[ScaleCTune + c], 250);
    }
    MarkChanged(s.changeFlags, ChangeBit::kScale | ChangeBit::kPitch);
}

void UpdateOverallModes(OverallSettings& s) noexcept
{
    using namespace OverallIndex;
    s.polyphonyMode = RoundedMode(s.values[DefaultPolyphony], 3);
    s.protocol = RoundedMode(s.values[Protocol], 2);
    s.audioCaptureMode = RoundedMode(s.values[AudioCaptureMode], 2);
    // A switch counts as on only when the value is exactly 1.0.
    s.audioCaptureAll = s.values[AudioCaptureAll] == 1.0f;
    s.envelopeCapture = s.values[EnvelopeCapture] == 1.0f;
    s.envelopeSend = s.values[EnvelopeSend] == 1.0f;
    s.arpeggioMidiSend = s.values[ArpegMIDISend] == 1.0f;
    MarkChanged(s.changeFlags, ChangeBit::kModes);
}

// Sequentially consistent so every thread sees revision changes in one order.
void BumpRevision(OverallSettings& s) noexcept { s.revision.fetch_add(1, std::memory_order_seq_cst); }

}  // namespace Orvanel
