/*
 * Defines the destination table and the source-name table that the header declares, and the
 * arithmetic that folds routes into one destination value. `Add` turns a stored depth and a source
 * value into one signed term and files it under Scale, Offset or Multiply. `Result` then combines
 * those terms with the caller's base, scale and limit. One accumulator serves one destination list
 * and is read once, after all of that list's routes have been added.
 */
#include "voices/ModulationMatrix.h"

#include <cmath>

namespace Orvanel {

namespace {
// Short aliases so each row of the destination table fits on one line.
constexpr ModulationCurve kLin = ModulationCurve::Linear;
constexpr ModulationStyle kSc = ModulationStyle::Scale;
constexpr ModulationStyle kOff = ModulationStyle::Offset;
}  // namespace

// name, update bit, scale, limit, raw, forced, forced curve, forced style
const std::array<ModulationDestinationInfo, kModulationDestinationCount> kModulationDestinations = {{
    {"Volume", 0x80, 1.0f, 1.0f, false, false, kLin, kSc},
    {"Pan", 0x80, 1.0f, 0.0f, true, true, kLin, kOff},
    {"Mod", 0x100, 2.5f, 2.5f, false, false, kLin, kSc},
    {"Tune", 0x200, 0.0f, 0.0f, true, true, kLin, kOff},  // scale: the timbre's bend depth
    {"Chorus", 0x200, 4096.0f, 4096.0f, false, false, kLin, kSc},
    {"FMRatio", 0x200, 4096.0f, 4096.0f, false, false, kLin, kSc},
    {"Crossfade", 0x4000, 0.0f, 0.0f, false, true, kLin, kOff},
    {"FrameSpeed", 0x10000, 62500.0f, 62500.0f, false, false, kLin, kSc},
    {"FrameTune", 0x8000, 4096.0f, 0.0f, true, true, kLin, kSc},
    {"VEnvDelay", 0x400, 30.0f, 30.0f, false, false, kLin, kSc},
    {"VEnvAttack", 0x400, 30.0f, 30.0f, false, false, kLin, kSc},
    {"VEnvIDecay", 0x400, 30.0f, 60.0f, false, false, kLin, kSc},
    {"VEnvFDecay", 0x400, 30.0f, 60.0f, false, false, kLin, kSc},
    {"VEnvPeak", 0x400, 1.0f, 1.0f, false, false, kLin, kSc},
    {"VEnvSust", 0x400, 1.0f, 1.0f, false, false, kLin, kSc},
    {"IEnvDelay", 0x800, 30.0f, 30.0f, false, false, kLin, kSc},
    {"IEnvAttack", 0x800, 30.0f, 30.0f, false, false, kLin, kSc},
    {"IEnvIDecay", 0x800, 30.0f, 60.0f, false, false, kLin, kSc},
    {"IEnvFDecay", 0x800, 30.0f, 60.0f, false, false, kLin, kSc},
    {"IEnvPeak", 0x800, 1.0f, 1.0f, false, false, kLin, kSc},
    {"IEnvSust", 0x800, 1.0f, 1.0f, false, false, kLin, kSc},
    {"VibAttack", 0x1000, 30.0f, 30.0f, false, false, kLin, kSc},
    {"VibRate", 0x1000, 50.0f, 50.0f, false, false, kLin, kSc},
    {"VibDepth", 0x1000, 2048.0f, 2048.0f, false, false, kLin, kSc},
    {"TremAttack", 0x2000, 30.0f, 30.0f, false, false, kLin, kSc},
    {"TremRate", 0x2000, 50.0f, 50.0f, false, false, kLin, kSc},
    {"TremDepth", 0x2000, 1.0f, 1.0f, false, false, kLin, kSc},
    {"TremPhase", 0x2000, 1.0f, 1.0f, false, false, kLin, kSc},
    {"PortRate", 0x0, 30.0f, 30.0f, false, false, kLin, kSc},
    {"RepeatRate", 0x10, 50.0f, 50.0f, false, false, kLin, kSc},
    {"Sustain", 0x20, 1.0f, 1.0f, false, true, kLin, kOff},
}};

// Indexed by source number: 0..12 are the voice, note and global sources, and 13..54 are the
// controllers, with index 14 the mod wheel as in ModSource.
const std::array<const char*, ModSource::kCount> kModulationSourceNames = {
    "KBDEnvelope", "Crossfade", "VibratoLFO", "TremoloLFO", "VolEnvLFO", "InxEnvLFO", "NoteNum",
    "Velocity", "Release", "PolyPressure", "TotalPressure", "PitchBend", "ChannelPressure",
    "00BankSelect", "01ModWheel", "02Breath", "03Pedal", "04Foot", "05Portamento", "06DataMSB",
    "07Volume", "08Balance", "09Undefined", "0APan", "0BExpression", "0CEffect1", "0DEffect2",
    "0EUndefined", "0FUndefined", "10GP1", "11GP2", "12GP3", "13GP4", "40Sustain", "41Portamento",
    "42Sostenuto", "43Soft", "44Legato", "45Hold2", "46Sound1", "47Sound2", "48Sound3", "49Sound4",
    "4ASound5", "4BSound6", "4CSound7", "4DSound8", "4ESound9", "4FSound10", "54Portamento",
    "5BEffects1", "5CEffects2", "5DEffects3", "5EEffects4", "5FEffects5",
};

void ModulationAccumulator::Add(int source, float v, float storedDepth, ModulationCurve curve,
                                ModulationStyle style, bool raw) noexcept
{
    // Stored depth 0..1 becomes -1..+1 with 0.5 as zero, so 0.25 gives -0.5 and 1.0 gives +1.
    float d = (storedDepth - 0.5f) * 2.0f;
    if (ModSource::IsBipolar(source)) {
        // Bipolar values are recentred the same way, so a vibrato value of 0.25 becomes -0.5.
        v = (v - 0.5f) * 2.0f;
        if (!raw) {
            // Fold into magnitude: the source's sign moves into the depth; a negative
            // depth then inverts nothing except for Offset, which keeps its sign.
            if (v < 0.0f) {
                v = -v;
                d = -d;
            }
            // Worked case: v 0.25 becomes -0.5 and depth 0.75 becomes +0.5. The fold gives v 0.5
            // and d -0.5, then Scale and Multiply flip d back to +0.5 while Offset keeps -0.5.
            if (d < 0.0f && style != ModulationStyle::Offset)
                d = -d;
        }
    } else if (d < 0.0f && style != ModulationStyle::Offset && !raw) {
        // A unipolar source with negative depth under Scale: source 0.8 at stored depth 0.25
        // becomes v 0.2 and d 0.5, a term of 0.1.
        v = 1.0f - v;  // the inverted source
        d = -d;
    }

    // Square and Cube keep the depth's sign and shrink small depths, so d 0.5 gives 0.25 or 0.125.
    switch (curve) {
    case ModulationCurve::Square: d = d * std::fabs(d); break;
    case ModulationCurve::Cube: d = d * d * d; break;
    case ModulationCurve::Linear: break;
    }

    const float t = d * v;
    switch (style) {
    case ModulationStyle::Scale:
        s_ += t;
        // The first Scale term clears the implicit factor F, so the Scale terms replace the base
        // multiplier 1 instead of adding to it; this holds even for a term of 0.
        f_ = 0.0f;
        break;
    case ModulationStyle::Offset:
        a_ += t;
        // H switches the implicit F on, so a list holding only Offset routes yields base plus its
        // offsets.
        h_ = 1.0f;
        break;
    case ModulationStyle::Multiply:
        // Multiply terms chain as a product, so a single zero term silences the whole destination.
        p_ *= t;
        h_ = 1.0f;
        break;
    }
}

float ModulationAccumulator::Result(float base, float scale, float limit) const noexcept
{
    // Worked cases: no routes gives 0; one Offset term 0.2 gives base + 0.2·scale; Scale terms 0.3
    // and 0.4 give 0.7·base; one Multiply term 0.5 gives 0.5·base.
    float r = ((f_ * h_ + s_) * base + a_ * scale) * p_;
    // Limit 0 lets a signed result pass unclamped, as for Pan and Tune; Volume, for example,
    // clamps to 0..1.
    if (limit != 0.0f) {
        if (!(r >= 0.0f))
            r = 0.0f;  // negative or NaN
        else if (r > limit)
            r = limit;
    }
    return r;
}

}  // namespace Orvanel
