/*
 * Checks the musical name tables against fixed expectations: MIDI note names in both directions,
 * the scale templates, and the NKS waveform and filter vocabularies. The scale test keeps its own
 * readable copy of each template, with pitch-class names and a weight list per row. It rebuilds
 * each mask from those names through kPitchClassNames and compares both the mask and the weights
 * with kScaleTemplates, so a change to either table shows up in the named row. The tests share no
 * state and can run in any order.
 */
#include "basictools/vocabulary/MusicalVocabulary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Zentara {
namespace {

TEST(MusicalVocabularyTest, NoteNames)
{
    struct Case {
        std::uint32_t note;
        const char* name;
    };
    // The expected names put note 60 at C3. The pitch class is note % 12 and the octave is note /
    // 12 − 2, so 69 gives class 9 and octave 5 − 2, which is A3. Notes above 127 expect an empty
    // name, not a failure.
    const Case cases[] = {{0, "C-2"}, {1, "C#-2"}, {12, "C-1"}, {13, "C#-1"}, {24, "C0"},
                          {60, "C3"}, {69, "A3"},  {126, "F#8"}, {127, "G8"}, {128, ""}, {255, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(GetMidiNoteName(c.note), c.name);
    }
    // Black keys are spelled with sharps, which is also the only spelling the reverse lookup
    // accepts.
    EXPECT_EQ(kPitchClassNames[3], "D#");
}

TEST(MusicalVocabularyTest, ReverseNoteLookup)
{
    EXPECT_EQ(FindMidiNoteNumber("C#-1"), 13);
    EXPECT_EQ(FindMidiNoteNumber("G8"), 127);
    EXPECT_EQ(FindMidiNoteNumber("C-2"), 0);
    // Lookup is by exact spelling. A flat, a lower-case letter, a name past G8 (it would be note
    // 128), an empty string and a trailing space all give an empty optional.
    for (const char* unknown : {"Db3", "c3", "G#8", "", "C3 "})
        EXPECT_FALSE(FindMidiNoteNumber(unknown).has_value()) << unknown;
}

// The scales as written in the table: the pitch classes of each mask, and the weights.
struct ScaleRow {
    const char* name;
    std::uint32_t mask;
    const char* pitchClasses;
    const char* weights;
};
// There is one row per template, 29 in all, so together with the size check below each entry of
// kScaleTemplates is compared. Several rows share a mask and differ only in their weights, for
// example the three rows with 1451.
const ScaleRow kScaleRows[] = {
    {"Chromatic", 4095, "C C# D D# E F F# G G# A A# B", "6 6 6 6 6 6 6 6 6 6 6 6"},
    {"Major", 2741, "C D E F G A B", "6 1 3 1 4 2 1 4 1 2 1 3"},
    {"Natural Minor", 1453, "C D D# F G G# A#", "6 1 3 4 1 2 1 4 3 1 3 1"},
    {"Harmonic Minor", 2477, "C D D# F G G# B", "6 1 3 4 1 2 1 4 3 1 1 3"},
    {"Melodic Minor", 2733, "C D D# F G A B", "6 1 2 4 1 2 1 4 1 3 1 3"},
    {"Lydian", 2773, "C D E F# G A B", "6 1 2 1 4 1 4 4 1 2 1 2"},
    {"Mixolydian", 1717, "C D E F G A A#", "6 1 2 1 4 3 1 4 1 2 4 1"},
    {"Dorian", 1709, "C D D# F G A A#", "6 1 2 4 1 2 1 4 1 4 3 1"},
    {"Phrygian", 1451, "C C# D# F G G# A#", "6 4 1 4 1 2 1 4 2 1 3 1"},
    {"Locrian", 1387, "C C# D# F F# G# A#", "6 4 1 4 1 2 4 1 2 1 3 1"},
    {"Major Pentatonic", 661, "C D E G A", "6 1 4 1 5 1 1 5 1 4 1 1"},
    {"Minor Pentatonic", 1193, "C D# F G A#", "6 1 1 5 1 4 1 5 1 1 4 1"},
    {"Blues", 1257, "C D# F F# G A#", "6 1 1 5 1 4 3 5 1 1 4 3"},
    {"Fifth", 129, "C G", "6 1 1 1 1 1 1 6 1 1 1 1"},
    {"Acid Trap Style", 1451, "C C# D# F G G# A#", "6 5 1 4 1 2 1 5 2 1 4 1"},
    {"Pentacidic", 1187, "C C# F G A#", "6 5 1 1 1 3 1 5 1 1 5 1"},
    {"All About The Bass", 1451, "C C# D# F G G# A#", "6 3 1 3 1 2 1 3 2 1 3 1"},
    {"Fifth Cruiser", 1449, "C D# F G G# A#", "6 1 1 2 1 4 1 5 4 1 4 1"},
    {"Acid Dreams", 1741, "C D D# F# G A A#", "6 1 2 2 1 1 2 3 1 2 5 1"},
    {"Wonky Acid", 521, "C D# A", "6 1 1 5 1 1 1 1 1 5 1 1"},
    {"Diminished", 585, "C D# F# A", "6 1 1 4 1 1 4 1 1 4 1 1"},
    {"Desert", 1203, "C C# E F G A#", "6 4 1 1 5 4 1 2 1 1 4 1"},
    {"Maj/Min", 1177, "C D# E G A#", "6 1 1 5 4 1 1 3 1 1 4 1"},
    {"BlueAcid", 1725, "C D D# E F G A A#", "6 1 2 3 3 2 1 4 1 3 4 1"},
    {"Asian Penta", 661, "C D E G A", "6 1 6 1 5 1 1 5 1 5 1 1"},
    {"Contrasting Minor", 1453, "C D D# F G G# A#", "6 1 2 5 1 2 1 5 2 1 3 1"},
    {"Oriental", 1741, "C D D# F# G A A#", "6 1 4 2 1 1 2 4 1 4 2 1"},
    {"Japanese Thriller", 397, "C D D# G G#", "6 1 4 3 1 1 1 4 3 1 1 1"},
    {"Swinggity", 1257, "C D# F F# G A#", "6 1 1 5 1 4 5 4 1 1 2 1"},
};

TEST(MusicalVocabularyTest, ScaleTemplatesMatchTheirPitchClassesAndWeights)
{
    EXPECT_EQ(kScaleTemplates.size(), 29u);
    for (const ScaleRow& row : kScaleRows) {
        SCOPED_TRACE(row.name);
        auto it = kScaleTemplates.find(std::string_view(row.name));
        ASSERT_NE(it, kScaleTemplates.end());
        const ScaleTemplate& scale = it->second;
        EXPECT_EQ(scale.noteMask, row.mask);

        // Bit i stands for pitch class i of kPitchClassNames. For Fifth, C and G set bits 0 and 7,
        // giving 1 + 128 = 129.
        std::uint32_t maskFromNames = 0;
        std::istringstream names(row.pitchClasses);
        for (std::string pc; names >> pc;) {
            std::size_t i = 0;
            while (i < 12 && kPitchClassNames[i] != pc)
                ++i;
            // A name not found in the table leaves i at 12, and the assertion stops the row before
            // that index is used as a shift.
            ASSERT_LT(i, 12u) << pc;
            maskFromNames |= 1u << i;
        }
        EXPECT_EQ(scale.noteMask, maskFromNames);

        std::istringstream weights(row.weights);
        for (std::size_t i = 0; i < 12; ++i) {
            int w = 0;
            // If a row lists fewer than twelve weights, extraction fails and w stays 0, so the
            // equality and range checks report it.
            weights >> w;
            EXPECT_EQ(scale.weights[i], w) << kPitchClassNames[i];
            // Weights stay within 1 to 6 for every pitch class, whether or not that class is in
            // the mask.
            EXPECT_GE(scale.weights[i], 1);
            EXPECT_LE(scale.weights[i], 6);
        }
    }
    EXPECT_EQ(kScaleTemplates.at("Blues").weights[11], 3);   // B outside the mask, weight 3
    EXPECT_FALSE(kScaleTemplates.at("Blues").noteMask & (1u << 11));
    // Lookups match the name exactly, and a name with no template finds nothing.
    EXPECT_EQ(kScaleTemplates.count("Custom"), 0u);
}

TEST(MusicalVocabularyTest, NksVocabularies)
{
    EXPECT_EQ(kNksWaveformTypes.front(), "default");
    EXPECT_EQ(kNksWaveformTypes.back(), "complex");
    EXPECT_EQ(kNksFilterTypes[4], "resonant_lo_pass");
    EXPECT_EQ(kNksFilterTypes.back(), "band_reject");

    struct Case {
        const char* item;
        const char* value;   // null: no value
    };
    // Item texts map to NKS waveform values. 'Saw Down', 'Saw Up' and plain 'Saw' get three
    // different values, spacing and case variants of S&H all give 'S&H', and switch items such as
    // 'Off' and 'ON' get none.
    const Case cases[] = {
        {"Saw Down", "saw2"}, {"Saw Up", "saw"},       {"Saw", "saw3"},      {"Triangle", "triangle"},
        {"Random", "Rand"},   {"Off", nullptr},        {"ON", nullptr},      {"White Noise", "noise"},
        {"Square", "square"}, {"Sine", "sine"},        {"S&H", "S&H"},       {"s & h", "S&H"},
        {"SnH", "S&H"},       {"Pulse", "default"},    {"Random Saw", "Rand"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        auto value = NksWaveformValueOfItem(c.item);
        // A null expected value means the lookup must return an empty optional, not an empty
        // string.
        if (c.value == nullptr)
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value, std::string_view(c.value));
    }
}

}  // namespace
}  // namespace Zentara
