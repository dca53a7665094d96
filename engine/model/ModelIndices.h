/*
 * Fixes the slot positions of overall, timbre, partial and frame values and of modulator routing,
 * and the model's counts. Each group's Count sizes its values array. The defaults tables list
 * their entries in this order, and some code reads runs of neighbouring slots by offset, so
 * renumbering moves stored values, defaults and those runs together.
 */
#pragma once
// Value slots of the model records: the parameter's index in its catalogue group.

namespace Orvanel {

namespace OverallIndex {
enum : int {
    Volume = 0, Pan = 1, Mod = 2, Tune = 3, Tran = 4, Noise = 5, Protocol = 6,
    // ScaleCTune + 12 = 19 = ScaleCTran, and ScaleCTran + 12 = 31 = DefaultPolyphony, so the two
    // 12-degree ranges are contiguous.
    ScaleCTune = 7,        // 7..18, degrees C, C_, D, .. B
    ScaleCTran = 19,       // 19..30
    DefaultPolyphony = 31, DefaultBitDepth = 32, DefaultOversample = 33, DefaultIntonation = 34,
    AudioCaptureMode = 35, AudioCaptureAll = 36, EnvelopeCapture = 37, EnvelopeSend = 38, ArpegMIDISend = 39,
    FileTunePosition = 40, FileTuneLowKey = 41, FileTuneHiKey = 42, AnalyzeHowManyFrames = 43,
    FileAuditionVolume = 44,
    // Equals the last index plus 1; it sizes OverallSettings::values and bounds the default loop
    // in ConstructOverallSettings.
    Count = 45
};
}

namespace TimbreIndex {
enum : int {
    Volume = 0, Normalize = 1, Pan = 2, Mod = 3, Tune = 4, Tran = 5, ChorusC = 6, ChorusF = 7,
    OctRatioC = 8, OctRatioF = 9, FrameSpeed = 10,
    // 11 + 12 = 23 and 23 + 12 = 35, so both scale ranges end where the next group starts.
    ScaleCTune = 11,       // 11..22
    ScaleCTran = 23,       // 23..34
    Polyphony = 35, PortOnOff = 36, PortLinExp = 37, PortRate = 38, BendDepth = 39,
    Repeat = 40, Arpeggiate = 41, RepArpSync = 42, RepeatRate = 43, RepeatBPM = 44, Pattern = 45,
    BitDepth = 46, Oversample = 47, Intonation = 48, Noise = 49,
    VolEnvAttack = 50, VolEnvIDecay = 51, VolEnvFDecay = 52,
    IndexEnvAttack = 53, IndexEnvIDecay = 54, IndexEnvFDecay = 55, DynEnvSource = 56,
    Count = 57
};
}

namespace PartialIndex {
// kPartialDefaults in Partial.cpp lists one entry per index, in this order.
enum : int {
    Volume = 0, Solo = 1, Mute = 2, Pan = 3, Mod = 4, Track = 5, Tune = 6, Tran = 7, Octave = 8,
    FileTune = 9, FileKey = 10, FileVolume = 11, ChorusC = 12, ChorusF = 13, FMRatioC = 14, FMRatioF = 15,
    FrameSpeed = 16,
    // BuildEnvelope reads Delay, Attack, IDecay, FDecay as Delay + 0..3 and Sust as Peak + 1, so
    // these must stay in this order; the same holds for the IEnv slots.
    VEnvDelay = 17, VEnvAttack = 18, VEnvIDecay = 19, VEnvFDecay = 20, VEnvPeak = 21, VEnvSust = 22,
    VEnvAdjust = 23,
    IEnvDelay = 24, IEnvAttack = 25, IEnvIDecay = 26, IEnvFDecay = 27, IEnvPeak = 28, IEnvSust = 29,
    IEnvAdjust = 30, DecayShape = 31,
    VibratoWave = 32, VibratoAttack = 33, VibratoRate = 34, VibratoBPM = 35, VibratoCDepth = 36,
    VibratoMDepth = 37, VibratoInvert = 38, VibratoQuant = 39, VibratoBias = 40, VibratoCurve = 41,
    VibratoLink = 42, VibratoBPMSync = 43,
    TremoloWave = 44, TremoloAttack = 45, TremoloRate = 46, TremoloBPM = 47, TremoloDepth = 48,
    TremoloPhase = 49, TremoloInvert = 50, TremoloSync = 51, TremoloBPMSync = 52, TremoloAlt = 53,
    TremoloCurve = 54,
    // BuildZone reads four consecutive slots from KBDEnvStart and from XFadeStart as start, in,
    // out, end.
    KBDEnvStart = 55, KBDEnvIn = 56, KBDEnvOut = 57, KBDEnvEnd = 58,
    XFadeStart = 59, XFadeIn = 60, XFadeOut = 61, XFadeEnd = 62,
    FrameSolo = 63, AliasFilter = 64, FrameSync = 65, CarrierMode = 66,
    FileStart = 67, FileEnd = 68, FileLoopStart = 69, FileLoopEnd = 70, IntrinsicFileLoop = 71,
    FileLoopMode = 72, FileLoopDecay = 73,
    FrameLoopMode = 74, FrameLoopStart = 75, FrameLoopEnd = 76, FrameLoopRelease = 77,
    Count = 78
};
}

namespace FrameIndex {
enum : int {
    Enable = 0, Delay = 1, SpliceTime = 2, SpliceShape = 3, Transpose = 4, Tuning = 5, Volume = 6,
    Modulation = 7, Loop = 8, LoopDirection = 9, LoopFrame = 10, Stop = 11,
    // Catalogue entries 12..15 address the selected harmonic of the four arrays.
    CCoefficient = 12, CPhase = 13, MCoefficient = 14, MPhase = 15,
    // ValueCount is the 12 true frame values; SlotCount 16 sizes Frame::values and kFrameDefaults,
    // with slots 12..15 held at 0.
    ValueCount = 12, SlotCount = 16
};
}

namespace RoutingIndex {
// Count sizes Modulator::routing.
enum : int { Source = 0, Destination = 1, Curve = 2, Style = 3, Lfo = 4, Count = 5 };
}

inline constexpr int kPartialCount = 12;
inline constexpr int kFrameCount = 100;
// With 4 arrays this gives 96 harmonic floats per frame.
inline constexpr int kHarmonicCount = 24;
// ResetModulator's table has one row for each of these 21 modulators.
inline constexpr int kModulatorCount = 21;
inline constexpr int kScaleDegrees = 12;

}  // namespace Orvanel
