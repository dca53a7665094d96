/*
 * Tests PresetData::WriteArchive and ReadArchive against exact text forms, round trips of rich
 * records and reads of older class versions. These include version 0, version 2 and a form with an
 * extra preamble before the product ids. Other tests cover refusal of version 10 and of damaged
 * archives, and agreement with Boost's own text archive through a mirror type that Boost
 * serializes. A random mutation test requires that both the full reader and the parse helper
 * either return or throw a std::exception. Helpers build a rich record, write version-0 archives
 * by hand and compare archives token by token.
 */
#include "Preset/PresetData.h"
#include "Preset/PresetDataParseHelper.h"
#include "Preset/TextArchive.h"

#include "BoostPresetMirror.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace Zentara::JuceZentaraLib;

namespace {

// A multi preset with every kind of member filled, texts with blanks and line feeds.
PresetData RichRecord()
{
    // The name and data texts hold blanks and line feeds, so a reader that split at white space
    // instead of honouring the length prefix would fail.
    PresetData record;
    record.id.name = "Warm Pad\nsecond line";
    record.id.bank = "User Bank";
    record.id.instrumentId = 15;
    // The empty second entry checks an empty text inside a list, written as "0" plus its
    // separator.
    record.id.legacyCharacteristics = {"Warm", ""};
    record.id.isFavorite = true;
    record.id.timestamp = 1700000000;
    // A negative product id checks that the ids go through the signed path.
    record.id.productIds = {3, -4};
    record.id.mode = 1;
    record.id.type = "Keys";
    record.id.characteristics = {{"Mood", {"Dark", "Soft"}}};
    record.id.metadata = {{"Custom", "x y"}};
    PresetDataId child;
    child.name = "Part A";
    child.instrumentId = 15;
    child.artist = "Someone";
    record.children = {child, PresetDataId{}};
    // One inner list per child: the first child has one grandchild, the second none.
    record.childrenOfChildren = {{child}, {}};
    // The values exercise the float form: 1e10 needs an exponent, 2^-17 has an exponent below -5,
    // and 1/3 needs all eight digits.
    record.parameterValues = {{"Cutoff", 0.5f}, {"Volume", 0.70710677f}, {"Big", 1e10f}, {"Tiny", 7.62939453125e-06f},
                              {"Neg", -1.75f}, {"Third", 1.0f / 3.0f}};
    record.dataValues = {{"Sample", "kick.wav"}, {"Empty", ""}, {"Lines", "a\nb c"}};
    return record;
}

// Boost's writer stamps its own library version. Setting it to 10 lets ReadArchive, which refuses
// 11 and above, read Boost's output and lets the tokens line up.
std::string ReplaceLibraryVersion(std::string archive)
{
    // "22 serialization::archive N" -> "... 10"
    const std::size_t start = std::string_view("22 serialization::archive ").size();
    // end is the blank after the version token, so only that token is replaced.
    const std::size_t end = archive.find(' ', start);
    return archive.replace(start, end - start, "10");
}

// operator>> skips any white space, so a text containing blanks or line feeds yields several
// tokens; the token test therefore uses texts without blanks.
std::vector<std::string> SplitAtBlanks(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// Both tokens are the same text, or both are numbers of the same float value.
bool SameToken(const std::string& a, const std::string& b)
{
    // from_chars must consume the whole token, so "0.5" and "0.5x" differ. "1e+10" and
    // "10000000000" both parse to 1e10f and count as the same.
    if (a == b)
        return true;
    float fa = 0, fb = 0;
    const auto ra = std::from_chars(a.data(), a.data() + a.size(), fa);
    const auto rb = std::from_chars(b.data(), b.data() + b.size(), fb);
    return ra.ec == std::errc() && rb.ec == std::errc() && ra.ptr == a.data() + a.size() &&
           rb.ptr == b.data() + b.size() && fa == fb;
}

// The mirror is a separate type, so fields are compared one by one.
void ExpectSameId(const BoostMirror::Id& m, const PresetDataId& id)
{
    EXPECT_EQ(m.name, id.name);
    EXPECT_EQ(m.bank, id.bank);
    EXPECT_EQ(m.instrumentId, id.instrumentId);
    EXPECT_EQ(m.soundDesigner, id.soundDesigner);
    EXPECT_EQ(m.legacyType, id.legacyType);
    EXPECT_EQ(m.legacyCharacteristics, id.legacyCharacteristics);
    EXPECT_EQ(m.isFactory, id.isFactory);
    EXPECT_EQ(m.isFavorite, id.isFavorite);
    EXPECT_EQ(m.comment, id.comment);
    EXPECT_EQ(m.timestamp, id.timestamp);
    EXPECT_EQ(m.instrumentVersion, id.instrumentVersion);
    EXPECT_EQ(m.legacyByte1, id.legacyByte1);
    EXPECT_EQ(m.mode, id.mode);
    EXPECT_EQ(m.variationIndex, id.variationIndex);
    EXPECT_EQ(m.productIds, id.productIds);
    EXPECT_EQ(m.productInfo, id.productInfo);
    // The metadata is copied into a PresetTextMap so that it compares with the record's map
    // whatever container the mirror uses.
    EXPECT_EQ(PresetTextMap(m.metadata.begin(), m.metadata.end()), id.metadata);
}

} // namespace

// Pins the exact bytes, so any change to field order or separators shows up. Texts are a length
// and their bytes ("4 Init", "6 Volume"), an empty text is "0" followed by two blanks, and the
// archive ends with one line feed.
TEST(PresetDataTest, DefaultRecordWithOneValueHasTheExactFileForm)
{
    PresetData record;
    record.id.name = "Init";
    record.parameterValues = {{"Volume", 0.5f}};
    EXPECT_EQ(PresetData::WriteArchive(record),
              "22 serialization::archive 10 0 7 0 7 4 Init 0  0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 0 0 0  "
              "0 0 0 0 0 0 0 7 0 0 0 0 0 0 1 0 0 0 6 Volume 0.5 0 0\n");
}

TEST(PresetDataTest, DefaultRecordReadsBackEqual)
{
    PresetData record;
    const std::string archive = PresetData::WriteArchive(record);
    // Against the previous test's form, "4 Init" becomes "0" with its blank and the parameter
    // count 1 becomes 0.
    EXPECT_EQ(archive, "22 serialization::archive 10 0 7 0 7 0  0  0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 0 0 0  "
                       "0 0 0 0 0 0 0 7 0 0 0 0 0 0 0 0 0 0\n");
    // A default record must read back equal to a default-constructed PresetData.
    EXPECT_EQ(PresetData::ReadArchive(archive), PresetData{});
}

TEST(PresetDataTest, RichRecordReadsBackEqual)
{
    PresetData record = RichRecord();
    const std::string archive = PresetData::WriteArchive(record);
    const PresetData read = PresetData::ReadArchive(archive);
    EXPECT_EQ(read.id, record.id);
    EXPECT_EQ(read.children, record.children);
    EXPECT_EQ(read.childrenOfChildren, record.childrenOfChildren);
    EXPECT_EQ(read.dataValues, record.dataValues);
    // Floats go through eight significant digits, so parameters are compared with
    // CompareParameterValues, which allows a small difference.
    EXPECT_TRUE(PresetData::CompareParameterValues(read.parameterValues, record.parameterValues));
}

TEST(PresetDataTest, ReadsTheOlderFormWithAPreambleBeforeTheProductIds)
{
    const PresetData read = PresetData::ReadArchive(
        "22 serialization::archive 10 0 7 0 7 4 Init 9 User Bank 0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 "
        "0 0 0 0 0  0 0 1 0 0 0 4 Type 4 Keys 0 0 0 7 0 0 0 0 0 0 2 0 0 0 6 Cutoff 0.5 6 Volume 0.70710677 0 0\n");
    EXPECT_EQ(read.id.name, "Init");
    EXPECT_EQ(read.id.bank, "User Bank");
    EXPECT_EQ(read.id.type, "Keys");
    EXPECT_EQ(read.parameterValues, (PresetFloatMap{{"Cutoff", 0.5f}, {"Volume", 0.70710677f}}));
    EXPECT_TRUE(read.dataValues.empty());

    // Written again in the current form: no preamble before the product ids.
    PresetData again = read;
    EXPECT_EQ(PresetData::WriteArchive(again),
              "22 serialization::archive 10 0 7 0 7 4 Init 9 User Bank 0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 "
              "0 0 0  0 0 1 0 0 0 4 Type 4 Keys 0 0 0 7 0 0 0 0 0 0 2 0 0 0 6 Cutoff 0.5 6 Volume 0.70710677 0 0\n");
}

// Each non-finite float is written as "0". The call also replaces the value in the record it was
// given, as the check on the record shows.
TEST(PresetDataTest, NonFiniteValuesAreWrittenAndLeftAsZero)
{
    PresetData record;
    record.parameterValues = {{"A", std::numeric_limits<float>::quiet_NaN()},
                              {"B", std::numeric_limits<float>::infinity()},
                              {"C", -std::numeric_limits<float>::infinity()}};
    const std::string archive = PresetData::WriteArchive(record);
    // Traced: each pair is the name's length, the name and "0", and the two empty data-map tokens
    // "0 0" end the archive.
    EXPECT_NE(archive.find("1 A 0 1 B 0 1 C 0 0 0\n"), std::string::npos) << archive;
    EXPECT_EQ(record.parameterValues, (PresetFloatMap{{"A", 0.0f}, {"B", 0.0f}, {"C", 0.0f}}));
}

namespace {

// A class-version-0 record: legacy bytes, mode and flag, a version-0 identity, an empty
// child list, then the two maps.
std::string VersionZeroArchive(std::int32_t legacyMode, const PresetFloatMap& floats, const PresetTextMap& texts)
{
    // Tokens in order: PresetData preamble version 0, legacy values 10, 20 and 30, the legacy
    // mode, and a true flag. Then a version-0 identity of three texts and a flag, an empty child
    // list, and the two maps.
    TextArchiveWriter w;
    w.WriteClassPreamble(ArchiveClass::PresetData, 0);
    w.WriteUnsigned(10);
    w.WriteUnsigned(20);
    w.WriteUnsigned(30);
    w.WriteSigned(legacyMode);
    w.WriteBool(true);
    w.WriteClassPreamble(ArchiveClass::PresetDataId, 0);
    w.WriteText("Old");
    w.WriteText("");
    w.WriteText("Bass");
    w.WriteBool(true);
    w.WriteClassPreamble(ArchiveClass::IdList, 0);
    w.WriteCollectionHeader(0, 0);
    w.WriteClassPreamble(ArchiveClass::FloatMap, 0);
    w.WriteCollectionHeader(floats.size(), 0);
    for (const auto& [k, v] : floats) {
        // Written before every pair; the writer emits the preamble only for the first object of
        // the class.
        w.WriteClassPreamble(ArchiveClass::FloatPair, 0);
        w.WriteText(k);
        w.WriteFloat(v);
    }
    w.WriteClassPreamble(ArchiveClass::TextMap, 0);
    w.WriteCollectionHeader(texts.size(), 0);
    for (const auto& [k, v] : texts) {
        w.WriteClassPreamble(ArchiveClass::TextPair, 0);
        w.WriteText(k);
        w.WriteText(v);
    }
    return w.Finish();
}

} // namespace

TEST(PresetDataTest, VersionZeroMovesLegacyValuesAndNumericTexts)
{
    // Text values that parse as finite floats move into the parameters and override a float of the
    // same name. "Volume" becomes 0.75 rather than 0.1, and "  -2.5dB" gives -2.5 despite its
    // leading blanks and unit. "1e999" overflows and "nan" is not finite, so both stay as texts.
    const PresetData read = PresetData::ReadArchive(VersionZeroArchive(
        5, {{"Volume", 0.1f}, {"Pan", 0.2f}},
        {{"Volume", "0.75"}, {"Sample", "kick.wav"}, {"Level", "  -2.5dB"}, {"Huge", "1e999"}, {"NotANumber", "nan"}}));
    // The three legacy values land as 10 in legacyByte2, 20 in legacyByte1 and 30 in legacyByte3.
    EXPECT_EQ(read.id.legacyByte2, 10);
    EXPECT_EQ(read.id.legacyByte1, 20);
    EXPECT_EQ(read.id.legacyByte3, 30);
    // Legacy mode 5 becomes 1, and the true flags give the bank "Factory".
    EXPECT_EQ(read.id.mode, 1);
    EXPECT_EQ(read.id.bank, "Factory");
    EXPECT_EQ(read.parameterValues, (PresetFloatMap{{"Level", -2.5f}, {"Pan", 0.2f}, {"Volume", 0.75f}}));
    EXPECT_EQ(read.dataValues, (PresetTextMap{{"Huge", "1e999"}, {"NotANumber", "nan"}, {"Sample", "kick.wav"}}));
}

TEST(PresetDataTest, VersionZeroLegacyModeBelowTwoStays)
{
    // Modes -1, 0 and 1 come through unchanged, unlike 4 and 5.
    for (const std::int32_t mode : {-1, 0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(PresetData::ReadArchive(VersionZeroArchive(mode, {}, {})).id.mode, mode);
    }
}

TEST(PresetDataTest, VersionTwoHasNoChildrenOfChildren)
{
    TextArchiveWriter w;
    w.WriteClassPreamble(ArchiveClass::PresetData, 2);
    PresetDataId id;
    id.name = "Two";
    id.Write(w);
    w.WriteClassPreamble(ArchiveClass::IdList, 0);
    // One child with item version 7. Its identity is written by the same Write, so its class
    // preamble is not repeated.
    w.WriteCollectionHeader(1, 7);
    id.Write(w);
    w.WriteClassPreamble(ArchiveClass::FloatMap, 0);
    w.WriteCollectionHeader(0, 0);
    w.WriteCollectionHeader(0, 0);   // the text map: its type appeared in the identity
    const PresetData read = PresetData::ReadArchive(w.Finish());
    EXPECT_EQ(read.id.name, "Two");
    ASSERT_EQ(read.children.size(), 1u);
    EXPECT_EQ(read.children[0].name, "Two");
    // A version-2 record has no grandchild lists, so the reader leaves them empty.
    EXPECT_TRUE(read.childrenOfChildren.empty());
}

TEST(PresetDataTest, VersionTenIsRefused)
{
    try {
        // Library version 10 is fine; the class preamble "0 10" is what is refused.
        PresetData::ReadArchive("22 serialization::archive 10 0 10 0 7 4 Init");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The full reader and the parse helper refuse with the same message.
        EXPECT_STREQ(e.what(), "PresetData version 10 is too high. Can't read preset.");
    }
}

TEST(PresetDataTest, DuplicateMapKeysKeepTheFirst)
{
    PresetData record;
    record.parameterValues = {{"A", 1.0f}};
    std::string archive = PresetData::WriteArchive(record);
    // Count 1 -> 2 and the pair repeated with another value.
    const std::string pair = "1 A 1";
    // rfind takes the last match, which is the float map near the end of the archive.
    const std::size_t at = archive.rfind("1 0 0 0 " + pair);
    ASSERT_NE(at, std::string::npos);
    archive.replace(at, 1, "2");
    archive.insert(archive.find(pair, at) + pair.size(), " 1 A 2");
    // The reader keeps the first value for a repeated key, so A stays 1.
    EXPECT_EQ(PresetData::ReadArchive(archive).parameterValues, (PresetFloatMap{{"A", 1.0f}}));
}

TEST(PresetDataTest, ParameterValueComparison)
{
    struct Case {
        PresetFloatMap a, b;
        bool equal;
    };
    // 0.5 against 0.500001 counts as equal and against 0.50002 as unequal, so the allowed
    // difference lies between these. Missing, extra or renamed keys always make the maps unequal.
    const Case cases[] = {
        {{{"A", 0.5f}}, {{"A", 0.500001f}}, true},
        {{{"A", 0.5f}}, {{"A", 0.5f}, {"B", 1.0f}}, false},
        {{{"A", 0.5f}}, {{"A", 0.50002f}}, false},
        {{{"A", 0.5f}}, {{"B", 0.5f}}, false},
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresetData::CompareParameterValues(c.a, c.b), c.equal);
    }
    EXPECT_TRUE(PresetData::CompareDataValues({{"S", "a"}}, {{"S", "a"}}));
    // Data values are compared exactly: a trailing blank makes them differ.
    EXPECT_FALSE(PresetData::CompareDataValues({{"S", "a"}}, {{"S", "a "}}));
}

// ------------------------------------------------------------------ Boost's own reader

TEST(PresetDataBoostTest, BoostReadsWhatWeWrite)
{
    // Boost's text_iarchive reads our output into the mirror, which shows that the writer keeps
    // Boost's format.
    PresetData record = RichRecord();
    const std::string archive = PresetData::WriteArchive(record);

    BoostMirror::Preset mirror;
    {
        std::istringstream in(archive);
        boost::archive::text_iarchive boostIn(in);
        boostIn >> mirror;
    }
    ExpectSameId(mirror.id, record.id);
    ASSERT_EQ(mirror.children.size(), record.children.size());
    for (std::size_t i = 0; i < record.children.size(); ++i)
        ExpectSameId(mirror.children[i], record.children[i]);
    // The rich record has two inner lists, the first with one identity and the second empty.
    ASSERT_EQ(mirror.childrenOfChildren.size(), 2u);
    ASSERT_EQ(mirror.childrenOfChildren[0].size(), 1u);
    ExpectSameId(mirror.childrenOfChildren[0][0], record.childrenOfChildren[0][0]);
    EXPECT_TRUE(mirror.childrenOfChildren[1].empty());
    EXPECT_EQ(PresetTextMap(mirror.dataValues.begin(), mirror.dataValues.end()), record.dataValues);
    ASSERT_EQ(mirror.parameterValues.size(), record.parameterValues.size());
    for (const auto& [name, value] : record.parameterValues) {
        SCOPED_TRACE(name);
        // EXPECT_FLOAT_EQ allows a few units in the last place, because the eight-digit text need
        // not give back the exact float.
        EXPECT_FLOAT_EQ(mirror.parameterValues.at(name), value);
    }
}

TEST(PresetDataBoostTest, BoostWritesTheSameTokensExceptForTheFloatForm)
{
    // Texts without blanks, so that both archives split into the same tokens.
    PresetData record = RichRecord();
    record.id.name = "Pad";
    record.id.bank = "Bank";
    record.id.metadata.clear();
    record.id.legacyCharacteristics = {"Warm"};
    record.dataValues = {{"Sample", "kick.wav"}, {"Empty", ""}};
    record.children[0].name = "PartA";
    record.childrenOfChildren[0][0].name = "PartA";
    // What we write is read by Boost, written again by Boost and then compared token by token.
    const std::string ours = PresetData::WriteArchive(record);

    BoostMirror::Preset mirror;
    {
        std::istringstream in(ours);
        boost::archive::text_iarchive boostIn(in);
        boostIn >> mirror;
    }
    std::ostringstream out;
    {
        boost::archive::text_oarchive boostOut(out);
        boostOut << mirror;
    }
    const std::string boosts = ReplaceLibraryVersion(out.str());
    const auto ourTokens = SplitAtBlanks(ours);
    const auto boostTokens = SplitAtBlanks(boosts);
    ASSERT_EQ(ourTokens.size(), boostTokens.size()) << ours << "\n" << boosts;
    // Only the float form may differ; SameToken accepts two spellings of the same float.
    for (std::size_t i = 0; i < ourTokens.size(); ++i)
        EXPECT_TRUE(SameToken(ourTokens[i], boostTokens[i])) << i << ": " << ourTokens[i] << " / " << boostTokens[i];

    // And what Boost wrote reads back into the record we wrote.
    const PresetData read = PresetData::ReadArchive(boosts);
    EXPECT_EQ(read.id, record.id);
    EXPECT_EQ(read.children, record.children);
    EXPECT_EQ(read.childrenOfChildren, record.childrenOfChildren);
    EXPECT_EQ(read.dataValues, record.dataValues);
    EXPECT_TRUE(PresetData::CompareParameterValues(read.parameterValues, record.parameterValues));
}

// ------------------------------------------------------------------ malformed archives

TEST(PresetDataMalformedTest, DamagedArchivesAreRefused)
{
    PresetData record = RichRecord();
    const std::string good = PresetData::WriteArchive(record);
    // The float map starts just before "6 Cutoff". The cases below cut or edit the good archive at
    // positions found from such texts.
    const std::size_t floats = good.find("6 Cutoff");
    ASSERT_NE(floats, std::string::npos);

    struct Case {
        const char* name;
        std::string archive;
    };
    // "Warm Pad\nsecond line" is 20 bytes, so "20 Warm" becomes "99999 Warm". In " 0 0 2 7 ", +5
    // is the child count 2. floats + 9 skips "6 Cutoff" (8 bytes) and its blank, reaching "0.5".
    // Offset 26 is the library version token after "22 serialization::archive ".
    const Case cases[] = {
        {"empty", ""},
        {"header only", "22 serialization::archive 10"},
        {"cut inside the name", good.substr(0, good.find("Warm Pad") + 4)},
        {"cut before the float map", good.substr(0, floats - 8)},
        {"cut before the data map", good.substr(0, good.find("5 Empty") - 6)},
        {"cut inside the last text", good.substr(0, good.size() - 4)},
        {"name longer than the archive", std::string(good).replace(good.find("20 Warm"), 2, "99999")},
        {"huge child count", std::string(good).replace(good.find(" 0 0 2 7 ") + 5, 1, "4000000000")},
        {"bool 2", std::string(good).replace(good.find(" 1 0  1700000000") + 1, 1, "2")},
        {"float not a number", std::string(good).replace(floats + 9, 3, "nan")},
        {"library version 11", std::string(good).replace(26, 2, "11")},
        {"mirrored number not a number", [&] {
             PresetData r;
             r.id.hardwareVersion = 7;
             std::string a = PresetData::WriteArchive(r);
             // The hardware version appears as the text "7" under "HardwareVersion". +19 skips "15
             // HardwareVersion" and its blank, and the text becomes "x", which must fail to read
             // as a number.
             return a.replace(a.find("15 HardwareVersion 1 7") + 19, 3, "1 x");
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(PresetData::ReadArchive(c.archive));
    }
}

TEST(PresetDataMalformedTest, RandomMutationsNeverCrash)
{
    PresetData record = RichRecord();
    const std::string good = PresetData::WriteArchive(record);
    // A fresh seed each run, shown through SCOPED_TRACE, so a failing run can be repeated.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Returns 0 to n-1, so n must be at least 1; the loop stops once the text is empty.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Pieces chosen to hit edge cases: line feeds, a minus sign, the largest 64-bit value, a large
    // count, "nan", a float overflow and the header's "22".
    const char* pieces[] = {"0", "9", " ", "\n", "-", "18446744073709551615", "99999999", "nan", "1e40", "22"};

    int read = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string mutated = good;
        // One to three edits per mutation: cut the tail, replace a byte, erase up to 8 bytes,
        // insert a piece, or insert a copy of up to 16 bytes from elsewhere.
        const int edits = 1 + static_cast<int>(pick(3));
        for (int e = 0; e < edits && !mutated.empty(); ++e) {
            const std::size_t at = pick(mutated.size());
            switch (pick(5)) {
            case 0: mutated.resize(at); break;
            case 1: mutated[at] = static_cast<char>(pick(256)); break;
            case 2: mutated.erase(at, 1 + pick(8)); break;
            case 3: mutated.insert(at, pieces[pick(std::size(pieces))]); break;
            default: mutated.insert(at, mutated.substr(pick(mutated.size()), pick(16))); break;
            }
        }
        try {
            PresetData::ReadArchive(mutated);
            ++read;
        } catch (const std::exception&) {
        }
        try {
            PresetDataParseHelper::Read(mutated);
        } catch (const std::exception&) {
        }
    }
    // Many mutations only touch text bytes and still read; most do not.
    EXPECT_LT(read, 4000);
}
