/*
 * Checks how a preset identity is read from and written to its text archive, and how its members
 * mirror the metadata map. Helpers build archives by hand at a chosen class version, so each
 * version's field layout is read exactly as an old file would hold it. Other tests write an
 * identity with Write and read it back. RefreshMetadata copies members into the map and
 * ApplyMetadata reads them back out. The tests pin which keys survive, how numbers are written and
 * parsed, the exceptions for bad numbers, and the grammar of the Characteristics value.
 */
#include "Preset/PresetDataId.h"
#include "Preset/TextArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Zentara::JuceZentaraLib;

namespace {

// An archive holding one identity, its fields laid down by `fields` after the preamble
// of the given class version.
std::string IdentityArchive(unsigned version, const std::function<void(TextArchiveWriter&)>& fields)
{
    // The preamble carries the requested version, so Read picks the field layout of that version.
    TextArchiveWriter writer;
    writer.WriteClassPreamble(ArchiveClass::PresetDataId, version);
    fields(writer);
    return writer.Finish();
}

PresetDataId ReadIdentity(const std::string& archive)
{
    TextArchiveReader reader(archive);
    PresetDataId id;
    id.Read(reader);
    return id;
}

// Write lays down its own preamble, at version 7 according to the test at 653.
PresetDataId RoundTrip(PresetDataId id)
{
    TextArchiveWriter writer;
    id.Write(writer);
    return ReadIdentity(writer.Finish());
}

// Fields 1 to 11 of an identity with the given name, factory flag and empty texts.
void WriteCommonFields(TextArchiveWriter& w, const std::string& name)
{
    w.WriteText(name);
    w.WriteText("Bank");
    w.WriteSigned(15);
    w.WriteText("");
    w.WriteText("Lead");
    // An empty legacy characteristics list is written as its class preamble and then a collection
    // header with a count of 0.
    w.WriteClassPreamble(ArchiveClass::TextList, 0);
    w.WriteCollectionHeader(0, 0);
    w.WriteBool(false);
    w.WriteBool(true);
    w.WriteText("");
    // Field 10 is the timestamp and field 11, next, is the instrument version.
    w.WriteUnsigned(1700000000);
    w.WriteText("2.13");
}

void WriteVersion2To5Fields(TextArchiveWriter& w)
{
    // The three legacy bytes (1, 2, 3) and then mode 0, in the mirror's field order.
    w.WriteUnsigned(1);
    w.WriteUnsigned(2);
    w.WriteUnsigned(3);
    w.WriteSigned(0);
    w.WriteSigned(2);      // variation index
    w.WriteCollectionHeader(1, 0);
    w.WriteSigned(42);     // product ids
    w.WriteText("info");
}

void WriteMetadata(TextArchiveWriter& w, const PresetTextMap& metadata)
{
    // A map is written as a preamble and a count, then each entry as a pair preamble with its key
    // and value, in the map's sorted order.
    w.WriteClassPreamble(ArchiveClass::TextMap, 0);
    w.WriteCollectionHeader(metadata.size(), 0);
    for (const auto& [key, value] : metadata) {
        w.WriteClassPreamble(ArchiveClass::TextPair, 0);
        w.WriteText(key);
        w.WriteText(value);
    }
}

} // namespace

TEST(PresetDataIdTest, DefaultIdentityReadsBackEqualWithEmptyMetadata)
{
    const PresetDataId read = RoundTrip(PresetDataId{});
    EXPECT_EQ(read, PresetDataId{});
    EXPECT_TRUE(read.metadata.empty());
}

// Uses edge values to check that each survives the trip: a newline in the name, the largest 64-bit
// timestamp, byte 255, the int32 maximum, the uint32 maximum and empty texts.
TEST(PresetDataIdTest, EveryArchivedMemberSurvivesAndRunTimeMembersDoNot)
{
    PresetDataId id;
    id.name = "Two words\nsecond line";
    id.bank = "Bank";
    id.instrumentId = 15;
    id.soundDesigner = "Designer";
    id.legacyType = "Pad";
    id.legacyCharacteristics = {"Warm", "", "Dark"};
    id.isFactory = true;
    id.isFavorite = true;
    id.comment = " ";
    id.timestamp = 18446744073709551615ull;
    id.instrumentVersion = "2.13.4";
    id.variationIndex = 3;
    id.legacyByte1 = 255;
    id.legacyByte2 = 7;
    id.legacyByte3 = 1;
    id.mode = 1;
    id.productIds = {-1, 0, 2147483647};
    id.productInfo = "info";
    id.metadata = {{"Custom", "kept"}, {"SampleDuration", "12"}};
    id.playlistPreset = 2;
    id.hardwareVersion = 4;
    id.isInitPreset = 0;
    id.originalPackName = "Pack";
    id.originalPresetName = "Orig";
    id.originalFactory = true;
    id.instrumentPart1 = 4294967295u;
    id.instrumentPart2 = 60;
    id.instrumentPart1VariationIdx = 0;
    id.instrumentPart2VariationIdx = 5;
    id.playerVersionFirst = "1.0";
    id.playerVersionLast = "1.1";
    id.instVersionPart1 = "";
    id.instVersionPart2 = "v2";
    id.artist = "Artist";
    id.subtype = "Sub";
    id.type = "Type";
    id.characteristics = {{"Genre", {}}, {"Mood", {"Dark", "Soft"}}};

    PresetDataId written = id;
    written.fallbackType = "Other";
    written.inMemoryFlag = true;
    written.inMemoryVersion = "x";
    written.convertedToMulti = true;
    written.dualPartMulti = true;
    PresetDataId read = RoundTrip(written);

    // Run-time members are not archived. After a read, fallbackType is "Custom" and the others are
    // cleared.
    EXPECT_EQ(read.fallbackType, "Custom");
    EXPECT_FALSE(read.inMemoryFlag);
    EXPECT_TRUE(read.inMemoryVersion.empty());
    EXPECT_FALSE(read.convertedToMulti);
    EXPECT_FALSE(read.dualPartMulti);
    // The read map is the written one after its refresh.
    written.RefreshMetadata();
    EXPECT_EQ(read.metadata, written.metadata);
    // Once the maps are made equal, full equality shows that every other member survived.
    read.metadata = id.metadata;
    EXPECT_EQ(read, id);
}

// A version 0 identity has only four fields. The bank comes from the factory flag ("Factory" or
// "User") and instrumentId stays 0.
TEST(PresetDataIdTest, VersionZeroHoldsNameDesignerTypeAndFactoryFlag)
{
    for (const bool factory : {true, false}) {
        SCOPED_TRACE(factory);
        const PresetDataId id = ReadIdentity(IdentityArchive(0, [&](TextArchiveWriter& w) {
            w.WriteText("Old");
            w.WriteText("SD");
            w.WriteText("Bass");
            w.WriteBool(factory);
        }));
        EXPECT_EQ(id.name, "Old");
        EXPECT_EQ(id.soundDesigner, "SD");
        EXPECT_EQ(id.legacyType, "Bass");
        EXPECT_EQ(id.isFactory, factory);
        EXPECT_EQ(id.bank, factory ? "Factory" : "User");
        EXPECT_EQ(id.instrumentId, 0);
    }
}

TEST(PresetDataIdTest, VersionsOneToFiveReadTheFieldsTheyCarry)
{
    const PresetDataId v1 = ReadIdentity(IdentityArchive(1, [](TextArchiveWriter& w) { WriteCommonFields(w, "One"); }));
    EXPECT_EQ(v1.name, "One");
    EXPECT_EQ(v1.instrumentId, 15);
    EXPECT_EQ(v1.timestamp, 1700000000u);
    EXPECT_EQ(v1.instrumentVersion, "2.13");
    EXPECT_TRUE(v1.isFavorite);
    // Version 1 carries no variation index, so the default -1 stays.
    EXPECT_EQ(v1.variationIndex, -1);

    const PresetDataId v5 = ReadIdentity(IdentityArchive(5, [](TextArchiveWriter& w) {
        WriteCommonFields(w, "Five");
        WriteVersion2To5Fields(w);
    }));
    EXPECT_EQ(v5.legacyByte1, 1);
    EXPECT_EQ(v5.legacyByte3, 3);
    EXPECT_EQ(v5.variationIndex, 2);
    EXPECT_EQ(v5.productIds, std::vector<std::int32_t>{42});
    EXPECT_EQ(v5.productInfo, "info");
}

// Version 6 adds a trailing duration. A non-zero value becomes a "SampleDuration" entry written as
// decimal text, and 0 adds no entry.
TEST(PresetDataIdTest, VersionSixTurnsTheSampleDurationIntoMetadata)
{
    for (const std::uint64_t duration : {12345ull, 0ull}) {
        SCOPED_TRACE(duration);
        const PresetDataId id = ReadIdentity(IdentityArchive(6, [&](TextArchiveWriter& w) {
            WriteCommonFields(w, "Six");
            WriteVersion2To5Fields(w);
            w.WriteUnsigned(duration);
        }));
        if (duration != 0)
            EXPECT_EQ(id.metadata, (PresetTextMap{{"SampleDuration", "12345"}}));
        else
            EXPECT_TRUE(id.metadata.empty());
        // Written again at version 7, the entry stays.
        EXPECT_EQ(RoundTrip(id).metadata, id.metadata);
    }
}

// At version 9, a text list and then a signed playlist value follow the map. The list is read and
// dropped, and the value 5 replaces the map's "3".
TEST(PresetDataIdTest, VersionNineTrailingPlaylistValueOverridesTheMap)
{
    const PresetDataId id = ReadIdentity(IdentityArchive(9, [](TextArchiveWriter& w) {
        WriteCommonFields(w, "Nine");
        WriteVersion2To5Fields(w);
        WriteMetadata(w, {{"PlaylistPreset", "3"}});
        w.WriteClassPreamble(ArchiveClass::TextList, 0);
        w.WriteCollectionHeader(2, 0);
        w.WriteText("dropped");
        w.WriteText("too");
        w.WriteSigned(5);
    }));
    EXPECT_EQ(id.playlistPreset, 5);
    EXPECT_TRUE(id.legacyCharacteristics.empty());
}

// Version 8 has the text list but no trailing value, so the map's playlist entry of 3 is kept.
TEST(PresetDataIdTest, VersionEightDropsItsTextList)
{
    const PresetDataId id = ReadIdentity(IdentityArchive(8, [](TextArchiveWriter& w) {
        WriteCommonFields(w, "Eight");
        WriteVersion2To5Fields(w);
        WriteMetadata(w, {{"PlaylistPreset", "3"}});
        w.WriteClassPreamble(ArchiveClass::TextList, 0);
        w.WriteCollectionHeader(1, 0);
        w.WriteText("dropped");
    }));
    EXPECT_EQ(id.playlistPreset, 3);
}

TEST(PresetDataIdTest, VersionTenIsRefused)
{
    const std::string archive = IdentityArchive(10, [](TextArchiveWriter& w) { WriteCommonFields(w, "Ten"); });
    try {
        ReadIdentity(archive);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The exact message is pinned, so changing its wording breaks this test.
        EXPECT_STREQ(e.what(), "PresetDataId version 10 is too high. Can't read preset.");
    }
}

// Each mirrored key whose member is at its default is removed. "SampleDuration" and the unknown
// key "Other" are kept.
TEST(PresetDataIdTest, SavingADefaultIdentityRemovesEveryMirroredKey)
{
    PresetDataId id;
    id.metadata = {{"SampleDuration", "9"}, {"Tags", "a"}, {"PlaylistPreset", "1"}, {"OriginalPackName", "p"},
                   {"OriginalPresetName", "n"}, {"OriginalFactory", "1"}, {"InstrumentPart1", "1"},
                   {"InstrumentPart2", "2"}, {"InstrumentPart1VariationIdx", "0"},
                   {"InstrumentPart2VariationIdx", "0"}, {"InstVersionPart1", "v"}, {"InstVersionPart2", "v"},
                   {"TBVersionFirst", "f"}, {"TBVersionLast", "l"}, {"Artist", "a"}, {"Type", "t"},
                   {"Subtype", "s"}, {"Characteristics", "A,b;"}, {"HardwareVersion", "1"},
                   {"IsInitPreset", "1"}, {"Other", "o"}};
    id.RefreshMetadata();
    EXPECT_EQ(id.metadata, (PresetTextMap{{"Other", "o"}, {"SampleDuration", "9"}}));
}

// playlistPreset of 0 or less is removed. hardwareVersion 0 is still written as "0".
// instrumentPart2 is written as an unsigned number. An explicitly set empty instVersionPart2
// writes the key with an empty value.
TEST(PresetDataIdTest, SavingWritesEachSetMemberInItsForm)
{
    PresetDataId id;
    id.playlistPreset = -4;   // 0 or less: removed
    id.originalFactory = true;
    id.instrumentPart2 = 3000000000u;
    id.instVersionPart2 = "";
    id.instrumentPart1VariationIdx = -2;
    id.characteristics = {{"Genre", {}}, {"Mood", {"Dark", "Soft"}}};
    id.hardwareVersion = 0;
    id.RefreshMetadata();
    // Each Characteristics entry is its name, a comma, its values joined by '|', and then ';'. A
    // name with no values keeps its comma.
    EXPECT_EQ(id.metadata, (PresetTextMap{{"Characteristics", "Genre,;Mood,Dark|Soft;"},
                                          {"HardwareVersion", "0"},
                                          {"InstVersionPart2", ""},
                                          {"InstrumentPart1VariationIdx", "-2"},
                                          {"InstrumentPart2", "3000000000"},
                                          {"OriginalFactory", "1"}}));
}

// The cases pin the integer parsing: OriginalFactory is true only for a positive value, leading
// whitespace is skipped, and trailing text after the digits is ignored, so "12abc" gives 12.
TEST(PresetDataIdTest, LoadingSetsMirroredMembersFromTheMap)
{
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const PresetDataId&)> check;
    };
    const Case cases[] = {
        {"InstrumentPart1", "0", [](const PresetDataId& id) { return id.instrumentPart1 == 0; }},
        {"OriginalFactory", "2", [](const PresetDataId& id) { return id.originalFactory; }},
        {"OriginalFactory", "0", [](const PresetDataId& id) { return !id.originalFactory; }},
        {"OriginalFactory", "-1", [](const PresetDataId& id) { return !id.originalFactory; }},
        {"HardwareVersion", "12abc", [](const PresetDataId& id) { return id.hardwareVersion == 12; }},
        {"IsInitPreset", " \t-3", [](const PresetDataId& id) { return id.isInitPreset == -3; }},
        {"Type", "Keys", [](const PresetDataId& id) { return id.type == "Keys"; }},
        {"InstrumentPart2", "60", [](const PresetDataId& id) { return id.instrumentPart2 == 60; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        PresetDataId id;
        id.metadata = {{c.key, c.value}};
        id.ApplyMetadata();
        EXPECT_TRUE(c.check(id));
    }
}

// After load and save, only OriginalFactory remains, with "2" written back as "1". The
// InstrumentPart1, InstVersionPart1 and Tags entries are all gone.
TEST(PresetDataIdTest, NextSaveNormalisesLoadedValues)
{
    PresetDataId id;
    id.metadata = {{"InstrumentPart1", "0"}, {"InstVersionPart1", "v"}, {"OriginalFactory", "2"}, {"Tags", "x"}};
    id.ApplyMetadata();
    id.RefreshMetadata();
    EXPECT_EQ(id.metadata, (PresetTextMap{{"OriginalFactory", "1"}}));
}

// A non-numeric value raises invalid_argument and a value past the int32 range raises
// out_of_range, each with the message pinned here. ParseMetadataInt itself accepts the int32
// minimum.
TEST(PresetDataIdTest, MalformedMirroredNumbersFailTheLoad)
{
    PresetDataId id;
    id.metadata = {{"HardwareVersion", "abc"}};
    try {
        id.ApplyMetadata();
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    id.metadata = {{"PlaylistPreset", "2147483648"}};
    try {
        id.ApplyMetadata();
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
    EXPECT_EQ(ParseMetadataInt("-2147483648"), -2147483648ll);
    EXPECT_THROW(ParseMetadataInt("-"), std::invalid_argument);
    EXPECT_THROW(ParseMetadataInt("99999999999999999999999"), std::out_of_range);
}

// The cases show that empty pieces between separators are skipped before the name is taken. So
// ",a|b;" gives a name "a|b" with no values, a third comma piece is ignored, and a repeated name
// keeps its last entry.
TEST(PresetDataIdTest, CharacteristicsGrammar)
{
    struct Case {
        const char* text;
        PresetCharacteristics expected;
    };
    const Case cases[] = {
        {"Mood,Dark||Soft;;", {{"Mood", {"Dark", "Soft"}}}},
        {"Mood;", {{"Mood", {}}}},
        {"Mood,Dark;Mood,Calm;", {{"Mood", {"Calm"}}}},
        {",,;", {}},
        {",a|b;", {{"a|b", {}}}},
        {"A,x|y;B;", {{"A", {"x", "y"}}, {"B", {}}}},
        {";;A,,x||;", {{"A", {"x"}}}},
        {"A,x,y;", {{"A", {"x"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PresetCharacteristics parsed;
        PresetDataId::ParseCharacteristics(c.text, parsed);
        EXPECT_EQ(parsed, c.expected);
    }
    // An empty name is still written with its comma. Reading that text back gives the name "a|b",
    // as the case above shows.
    EXPECT_EQ(PresetDataId::FormatCharacteristics({{"", {"a", "b"}}}), ",a|b;");
}

TEST(PresetDataIdTest, MissingCharacteristicsEmptiesTheMember)
{
    PresetDataId id;
    id.characteristics = {{"Old", {"x"}}};
    // With no "Characteristics" key, the member is emptied.
    id.ApplyMetadata();
    EXPECT_TRUE(id.characteristics.empty());
    id.metadata = {{"Characteristics", "New,y;"}};
    id.characteristics = {{"Old", {"x"}}, {"New", {"z"}}};
    // When the key is present, parsed entries replace entries of the same name and leave the other
    // existing entries in place.
    id.ApplyMetadata();
    EXPECT_EQ(id.characteristics, (PresetCharacteristics{{"New", {"y"}}, {"Old", {"x"}}}));
}
