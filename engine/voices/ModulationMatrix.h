#pragma once
// The modulation matrix as the voices see it: source numbers, destination
// positions with the base/scale/limit each evaluation passes, and the fold that
// `ModulationSum` applies to every route of a destination list.
//
// Numbering: a modulator stores a source or destination as code/64 with
// code = number + 1 (code 0 is "None"). Everything inside the engine (route
// lists, per-source masks, this header) is indexed by the 0-based number.

#include <array>
#include <cstdint>

namespace Orvanel {

inline constexpr int kModulationDestinationCount = 31;  // positions 0..30
inline constexpr int kPartialDestinationCount = 28;     // 0..27 per partial; 28..30 timbre-wide

namespace ModSource {
inline constexpr int kCount = 55;        // numbers 0..54
inline constexpr int kKeyZone = 0;        // voice: key-zone gain
inline constexpr int kCrossfade = 1;      // voice: crossfade gain
inline constexpr int kVibrato = 2;        // voice: vibrato output, bipolar (centre 0.5)
inline constexpr int kTremolo = 3;        // voice: tremolo output, bipolar
inline constexpr int kVolumeEnvelope = 4; // voice: volume-envelope level
inline constexpr int kIndexEnvelope = 5;  // voice: index-envelope level
inline constexpr int kNoteNumber = 6;     // note: key/127
inline constexpr int kVelocity = 7;       // note: velocity/127
inline constexpr int kRelease = 8;        // note: note-off velocity/127
inline constexpr int kPolyPressure = 9;   // note
inline constexpr int kTotalPressure = 10; // channel + poly pressure, at most 1
inline constexpr int kPitchBend = 11;     // global, bipolar
inline constexpr int kChannelPressure = 12;
inline constexpr int kFirstController = 13;  // 13..54: MIDI controllers
inline constexpr int kModWheel = 14;
inline constexpr int kVoiceSourceCount = 6;  // 0..5 live in the partial voice
inline constexpr int kNoteSourceCount = 11;  // slots 0..10 of a note voice

// The bipolar sources: stored 0..1 with 0.5 as centre.
constexpr bool IsBipolar(int source) { return source == kVibrato || source == kTremolo || source == kPitchBend; }
}  // namespace ModSource

namespace ModDest {
inline constexpr int kVolume = 0, kPan = 1, kMod = 2, kTune = 3, kChorus = 4, kFmRatio = 5,
                     kCrossfade = 6, kFrameSpeed = 7, kFrameTune = 8;
inline constexpr int kVEnvDelay = 9, kVEnvAttack = 10, kVEnvIDecay = 11, kVEnvFDecay = 12,
                     kVEnvPeak = 13, kVEnvSust = 14;
inline constexpr int kIEnvDelay = 15, kIEnvAttack = 16, kIEnvIDecay = 17, kIEnvFDecay = 18,
                     kIEnvPeak = 19, kIEnvSust = 20;
inline constexpr int kVibAttack = 21, kVibRate = 22, kVibDepth = 23;
inline constexpr int kTremAttack = 24, kTremRate = 25, kTremDepth = 26, kTremPhase = 27;
inline constexpr int kPortRate = 28, kRepeatRate = 29, kSustain = 30;
}  // namespace ModDest

enum class ModulationCurve : std::int32_t { Linear = 0, Square = 1, Cube = 2 };
enum class ModulationStyle : std::int32_t { Scale = 0, Offset = 1, Multiply = 2 };

// One destination: the update bit a feeding source raises, and the scale, limit
// and raw flag of its evaluation (limit 0 = no clamp). Forced curve/style apply to
// every route of the destination whatever its modulator says.
struct ModulationDestinationInfo {
    const char* name;
    std::uint32_t updateBit;
    float scale;
    float limit;
    bool raw;
    bool forced;
    ModulationCurve forcedCurve;
    ModulationStyle forcedStyle;
};

extern const std::array<ModulationDestinationInfo, kModulationDestinationCount> kModulationDestinations;
// Timbre-text suffixes of the sources ("KBDEnvelope" .. "5FEffects5").
extern const std::array<const char*, ModSource::kCount> kModulationSourceNames;

// Attack and decay sums never go below this (seconds).
inline constexpr float kShortestEnvelopeTime = 0.00065f;

// The fold of `ModulationSum`: F, S (Scale terms), A (Offset terms),
// P (Multiply product) and H (an Offset or Multiply entry was seen).
class ModulationAccumulator {
public:
    // Adds one route: `value` the source's value (0..1), `storedDepth` the
    // normalised depth (0.5 = none). `raw` keeps bipolar sources signed.
    void Add(int source, float value, float storedDepth, ModulationCurve curve, ModulationStyle style, bool raw) noexcept;
    // Result ((F·H + S)·base + A·scale)·P, clamped to 0..limit unless limit is 0
    // (NaN clamps to 0). An accumulator that saw no route gives 0.
    float Result(float base, float scale, float limit) const noexcept;

private:
    float f_ = 1.0f;
    float s_ = 0.0f;
    float a_ = 0.0f;
    float p_ = 1.0f;
    float h_ = 0.0f;
};

}  // namespace Orvanel
