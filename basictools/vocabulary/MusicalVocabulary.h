#pragma once
// Names of musical things: MIDI notes, pitch classes, the scale library with a weight
// per degree, and the NKS waveform and filter vocabularies. Built before any caller
// runs; never written afterwards.

#include "basictools/stlutils/StringHelpers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

namespace Zentara {

// Index i: the pitch class i semitones above C. Sharps only.
inline constexpr std::array<std::string_view, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                      "F#", "G",  "G#", "A",  "A#", "B"};

// Note n: pitch class of n % 12, then the octave n / 12 - 2 ("C-2" .. "G8"; 60 is "C3").
extern const std::array<std::string, 128> kMidiNoteNames;
// The guarded read: numbers of 128 and above give the empty text.
const std::string& GetMidiNoteName(std::uint32_t note);
// The note number of one of the 128 names (exact, case-sensitive); none otherwise.
std::optional<std::uint8_t> FindMidiNoteNumber(std::string_view name);

struct ScaleTemplate {
    std::uint32_t noteMask = 0;               // bit i: pitch class i above the root; bit 0 the root
    std::array<std::uint8_t, 12> weights{};   // 1..6 per pitch class, kPitchClassNames order
};
using ScaleTemplateMap = tsl::robin_map<std::string, ScaleTemplate, TransparentStringHash, std::equal_to<>>;
// 29 named scales, keyed by name only (several share a mask).
extern const ScaleTemplateMap kScaleTemplates;

extern const std::array<std::string_view, 21> kNksWaveformTypes;
extern const std::array<std::string_view, 16> kNksFilterTypes;

// The NKS waveform value that describes one item of a wave or shape parameter: the
// first matching rule on the lower-cased name; "off" and "on" give none.
std::optional<std::string_view> NksWaveformValueOfItem(std::string_view itemName);

}  // namespace Zentara
