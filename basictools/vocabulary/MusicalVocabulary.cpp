/*
 * Builds the fixed lookup data declared in the header: the 128 MIDI note names generated from the
 * pitch-class names, a reverse map from name to number, the scale table, and the NKS waveform and
 * filter word lists. The reverse map is filled from kMidiNoteNames on its first use, so it agrees
 * with the forward table. NksWaveformValueOfItem stands apart from the lists: it classifies a
 * parameter item's display name by substring tests taken in a fixed order.
 */
#include "basictools/vocabulary/MusicalVocabulary.h"

#include "basictools/stlutils/StringHelpers.h"

namespace Zentara {

namespace {

std::array<std::string, 128> MakeMidiNoteNames()
{
    std::array<std::string, 128> names;
    // Each number maps to the pitch class n % 12 and the octave n / 12 - 2; for 69 that is index
    // 9, "A", and 5 - 2 = 3, giving "A3", while 127 gives "G" and 10 - 2 = 8, "G8".
    for (int n = 0; n < 128; ++n)
        names[static_cast<std::size_t>(n)] =
            std::string(kPitchClassNames[static_cast<std::size_t>(n % 12)]) + std::to_string(n / 12 - 2);
    return names;
}

using Weights = std::array<std::uint8_t, 12>;

}  // namespace

const std::array<std::string, 128> kMidiNoteNames = MakeMidiNoteNames();

const std::string& GetMidiNoteName(std::uint32_t note)
{
    // A function-local static, so the reference handed out for an out-of-range number stays valid.
    static const std::string empty;
    return note < kMidiNoteNames.size() ? kMidiNoteNames[note] : empty;
}

std::optional<std::uint8_t> FindMidiNoteNumber(std::string_view name)
{
    // Built once, on the first call, from the finished forward table; the 128 names are all
    // distinct, so each emplace inserts and no number is lost. The transparent hash with
    // std::equal_to<> lets find take the string_view directly.
    static const tsl::robin_map<std::string, std::uint8_t, TransparentStringHash, std::equal_to<>> byName = [] {
        tsl::robin_map<std::string, std::uint8_t, TransparentStringHash, std::equal_to<>> map;
        for (std::size_t n = 0; n < kMidiNoteNames.size(); ++n)
            map.emplace(kMidiNoteNames[n], static_cast<std::uint8_t>(n));
        return map;
    }();
    auto it = byName.find(name);
    if (it == byName.end())
        return std::nullopt;
    return it->second;
}

// Every weight array starts with 6 at the root; the map is hashed, so iterating it does not follow
// the order written here.
const ScaleTemplateMap kScaleTemplates = {
    {"Chromatic", {0xFFF, Weights{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}}},
    {"Major", {0xAB5, Weights{6, 1, 3, 1, 4, 2, 1, 4, 1, 2, 1, 3}}},
    {"Natural Minor", {0x5AD, Weights{6, 1, 3, 4, 1, 2, 1, 4, 3, 1, 3, 1}}},
    {"Harmonic Minor", {0x9AD, Weights{6, 1, 3, 4, 1, 2, 1, 4, 3, 1, 1, 3}}},
    {"Melodic Minor", {0xAAD, Weights{6, 1, 2, 4, 1, 2, 1, 4, 1, 3, 1, 3}}},
    {"Lydian", {0xAD5, Weights{6, 1, 2, 1, 4, 1, 4, 4, 1, 2, 1, 2}}},
    {"Mixolydian", {0x6B5, Weights{6, 1, 2, 1, 4, 3, 1, 4, 1, 2, 4, 1}}},
    {"Dorian", {0x6AD, Weights{6, 1, 2, 4, 1, 2, 1, 4, 1, 4, 3, 1}}},
    {"Phrygian", {0x5AB, Weights{6, 4, 1, 4, 1, 2, 1, 4, 2, 1, 3, 1}}},
    {"Locrian", {0x56B, Weights{6, 4, 1, 4, 1, 2, 4, 1, 2, 1, 3, 1}}},
    {"Major Pentatonic", {0x295, Weights{6, 1, 4, 1, 5, 1, 1, 5, 1, 4, 1, 1}}},
    {"Minor Pentatonic", {0x4A9, Weights{6, 1, 1, 5, 1, 4, 1, 5, 1, 1, 4, 1}}},
    {"Blues", {0x4E9, Weights{6, 1, 1, 5, 1, 4, 3, 5, 1, 1, 4, 3}}},
    {"Fifth", {0x081, Weights{6, 1, 1, 1, 1, 1, 1, 6, 1, 1, 1, 1}}},
    {"Acid Trap Style", {0x5AB, Weights{6, 5, 1, 4, 1, 2, 1, 5, 2, 1, 4, 1}}},
    {"Pentacidic", {0x4A3, Weights{6, 5, 1, 1, 1, 3, 1, 5, 1, 1, 5, 1}}},
    {"All About The Bass", {0x5AB, Weights{6, 3, 1, 3, 1, 2, 1, 3, 2, 1, 3, 1}}},
    {"Fifth Cruiser", {0x5A9, Weights{6, 1, 1, 2, 1, 4, 1, 5, 4, 1, 4, 1}}},
    {"Acid Dreams", {0x6CD, Weights{6, 1, 2, 2, 1, 1, 2, 3, 1, 2, 5, 1}}},
    {"Wonky Acid", {0x209, Weights{6, 1, 1, 5, 1, 1, 1, 1, 1, 5, 1, 1}}},
    {"Diminished", {0x249, Weights{6, 1, 1, 4, 1, 1, 4, 1, 1, 4, 1, 1}}},
    {"Desert", {0x4B3, Weights{6, 4, 1, 1, 5, 4, 1, 2, 1, 1, 4, 1}}},
    {"Maj/Min", {0x499, Weights{6, 1, 1, 5, 4, 1, 1, 3, 1, 1, 4, 1}}},
    {"BlueAcid", {0x6BD, Weights{6, 1, 2, 3, 3, 2, 1, 4, 1, 3, 4, 1}}},
    {"Asian Penta", {0x295, Weights{6, 1, 6, 1, 5, 1, 1, 5, 1, 5, 1, 1}}},
    {"Contrasting Minor", {0x5AD, Weights{6, 1, 2, 5, 1, 2, 1, 5, 2, 1, 3, 1}}},
    {"Oriental", {0x6CD, Weights{6, 1, 4, 2, 1, 1, 2, 4, 1, 4, 2, 1}}},
    {"Japanese Thriller", {0x18D, Weights{6, 1, 4, 3, 1, 1, 1, 4, 3, 1, 1, 1}}},
    {"Swinggity", {0x4E9, Weights{6, 1, 1, 5, 1, 4, 5, 4, 1, 1, 2, 1}}},
};

const std::array<std::string_view, 21> kNksWaveformTypes = {
    "default",   "sine",      "square",     "square2",    "square3",    "square4", "triangle",
    "triangle2", "triangle3", "triangle4",  "saw",        "saw2",       "saw3",    "saw4",
    "noise",     "pwm",       "wavetable",  "wavetable2", "wavetable3", "wavetable4", "complex"};

const std::array<std::string_view, 16> kNksFilterTypes = {
    "default",   "hi_pass",    "resonant_hi_pass", "lo_pass",         "resonant_lo_pass", "band_pass",
    "all_pass",  "bell",       "prop_q",           "band_shelf",      "analog_lo_shelf",  "analog_hi_shelf",
    "baxandall_lo_shelf", "baxandall_hi_shelf", "comb", "band_reject"};

std::optional<std::string_view> NksWaveformValueOfItem(std::string_view itemName)
{
    // Tests run on a lower-cased copy, so "Saw UP" and "saw up" give the same value; the returned
    // views point at string literals, not into this local.
    const std::string name = ToLowerAscii(itemName);
    auto has = [&name](std::string_view part) { return name.find(part) != std::string::npos; };
    if (name == "off" || name == "on")
        return std::nullopt;
    // The order of the tests settles overlapping names: "Random Saw" gives "Rand" because "rand"
    // is tested before "saw".
    if (has("rand"))
        return "Rand";
    if (has("noise"))
        return "noise";
    if (has("square"))
        return "square";
    if (has("saw") && has("up"))
        return "saw";
    if (has("saw") && has("down"))
        return "saw2";
    // Any other saw name, such as "Sawtooth", falls to "saw3".
    if (has("saw"))
        return "saw3";
    if (has("sine"))
        return "sine";
    if (has("tri"))
        return "triangle";
    if (has("s & h") || has("s&h") || has("snh"))
        return "S&H";
    // A name matching none of the tests, the empty name included, gives "default".
    return "default";
}

}  // namespace Zentara
