/*
 * Tests the text archive writer and reader. The header is "22 serialization::archive 10", and
 * tokens are separated by single blanks. Texts are written as a length and raw bytes, floats with
 * eight significant digits, and class preambles only before the first object of a class.
 * Collection headers are a count and an item version. The reader must parse all the writer writes,
 * track class versions and refuse malformed headers or tokens with ArchiveError.
 */
#include "Preset/TextArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Zentara::JuceZentaraLib;

namespace {

const std::string kHeader = "22 serialization::archive 10";

// Example: the header is 28 bytes, so for "…archive 10 0 7\n" the result is the text from offset
// 29 minus the line feed, giving "0 7".
std::string Body(const std::string& archive)
{
    // Everything after the header and its separating blank, without the final line feed.
    return archive.substr(kHeader.size() + 1, archive.size() - kHeader.size() - 2);
}

} // namespace

TEST(TextArchiveWriterTest, HeaderOnlyArchiveEndsWithOneLineFeed)
{
    TextArchiveWriter writer;
    // With nothing written, the archive is the header and a line feed.
    EXPECT_EQ(writer.Finish(), kHeader + "\n");
}

TEST(TextArchiveWriterTest, TextsAreLengthBlankAndRawBytes)
{
    TextArchiveWriter writer;
    writer.WriteText("");
    writer.WriteText("two words\nand a line");
    writer.WriteSigned(-3);
    writer.WriteUnsigned(18446744073709551615ull);
    writer.WriteBool(true);
    // The empty text is "0" and its separator: two blanks before the next token.
    EXPECT_EQ(Body(writer.Finish()), "0  20 two words\nand a line -3 18446744073709551615 1");
}

TEST(TextArchiveWriterTest, FloatsHaveEightSignificantDigitsInGeneralNotation)
{
    struct Case {
        float value;
        const char* text;
    };
    // NaN and both infinities are written as "0". 12345678 fits in eight digits, and 123456789
    // switches to an exponent.
    const Case cases[] = {
        {0.5f, "0.5"},
        {1.0f / 3.0f, "0.33333334"},
        {-1.75f, "-1.75"},
        {12345678.0f, "12345678"},
        {123456789.0f, "1.2345679e+08"},   // the float nearest is 123456792
        {1e10f, "1e+10"},
        {0.0078125f, "0.0078125"},
        {7.62939453125e-06f, "7.6293945e-06"},   // 2^-17: exponent below -5
        {0.0f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {-std::numeric_limits<float>::infinity(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextArchiveWriter writer;
        writer.WriteFloat(c.value);
        EXPECT_EQ(Body(writer.Finish()), c.text);
    }
}

TEST(TextArchiveWriterTest, ClassPreambleOnlyBeforeTheFirstObjectOfEachClass)
{
    TextArchiveWriter writer;
    writer.WriteClassPreamble(ArchiveClass::PresetData, 7);
    writer.WriteClassPreamble(ArchiveClass::TextMap, 0);
    writer.WriteClassPreamble(ArchiveClass::PresetData, 7);
    writer.WriteClassPreamble(ArchiveClass::TextMap, 0);
    writer.WriteCollectionHeader(2, 7);
    // The first PresetData preamble gives "0 7" and the first TextMap preamble "0 0". The repeats
    // write nothing, and the collection header adds "2 7".
    EXPECT_EQ(Body(writer.Finish()), "0 7 0 0 2 7");
}

TEST(TextArchiveReaderTest, ReadsWhatTheWriterWrites)
{
    TextArchiveWriter writer;
    writer.WriteClassPreamble(ArchiveClass::PresetDataId, 7);
    writer.WriteText("");
    writer.WriteText("a b\n");
    writer.WriteSigned(-2147483648ll);
    writer.WriteUnsigned(255);
    writer.WriteUnsigned(18446744073709551615ull);
    writer.WriteFloat(0.33333334f);
    writer.WriteCollectionHeader(0, 7);
    writer.WriteBool(false);
    const std::string text = writer.Finish();

    TextArchiveReader reader(text);
    EXPECT_EQ(reader.GetLibraryVersion(), 10u);
    EXPECT_EQ(reader.ReadClassPreamble(ArchiveClass::PresetDataId), 7u);
    // The version for a class already read is returned again without taking a token.
    EXPECT_EQ(reader.ReadClassPreamble(ArchiveClass::PresetDataId), 7u);   // remembered, nothing read
    EXPECT_EQ(reader.ReadText(), "");
    EXPECT_EQ(reader.ReadText(), "a b\n");
    EXPECT_EQ(reader.ReadInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader.ReadUInt8(), 255);
    EXPECT_EQ(reader.ReadUInt64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FLOAT_EQ(reader.ReadFloat(), 1.0f / 3.0f);
    const auto header = reader.ReadCollectionHeader();
    EXPECT_EQ(header.count, 0u);
    EXPECT_EQ(header.itemVersion, 7u);
    EXPECT_FALSE(reader.ReadBool());
    // Every token has been read; only the final line feed remains.
    EXPECT_EQ(reader.GetPosition(), text.size() - 1);
}

TEST(TextArchiveReaderTest, NumbersMayFollowAnyWhiteSpace)
{
    // Blanks, tabs, CR and LF all separate numbers, and an unsigned accepts a leading "+".
    TextArchiveReader reader("22 serialization::archive 10\n\t 12 \r\n-7   1e-05 +3");
    EXPECT_EQ(reader.ReadInt32(), 12);
    EXPECT_EQ(reader.ReadInt32(), -7);
    EXPECT_FLOAT_EQ(reader.ReadFloat(), 1e-05f);
    EXPECT_EQ(reader.ReadUInt32(), 3u);
}

TEST(TextArchiveReaderTest, ReadsSubnormalFloats)
{
    // 2^-140, as a writer prints it with 8 digits.
    const std::string text = kHeader + " 7.1746481e-43";
    TextArchiveReader reader(text);
    // 2^-140 is below the smallest normal float and must still parse, not be refused as out of
    // range.
    EXPECT_NEAR(reader.ReadFloat(), std::ldexp(1.0f, -140), 1e-45f);
}

TEST(TextArchiveReaderTest, OldLibraryVersionsHaveNoItemVersion)
{
    // With library version 3 the collection header is only the count, so 5 is the next token and
    // the item version is 0.
    TextArchiveReader reader("22 serialization::archive 3 2 5");
    const auto header = reader.ReadCollectionHeader();
    EXPECT_EQ(header.count, 2u);
    EXPECT_EQ(header.itemVersion, 0u);
    EXPECT_EQ(reader.ReadInt32(), 5);
}

TEST(TextArchiveReaderTest, MalformedHeadersAreRefused)
{
    // Refused: an empty text, a wrong signature, a length prefix other than 22, library version
    // 11, a missing version, and length tokens that overflow or are negative.
    const char* cases[] = {
        "",
        "22 serialization::archivX 10",
        "21 serialization::archiv 10",
        "22 serialization::archive 11",
        "22 serialization::archive",
        "99999999999999999999999 serialization::archive 10",
        "18446744073709551615 serialization::archive 10",
        "-1 serialization::archive 10",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TextArchiveReader{text}, ArchiveError);
    }
}

TEST(TextArchiveReaderTest, MalformedTokensAreRefused)
{
    using Read = void (*)(TextArchiveReader&);
    struct Case {
        const char* body;
        Read read;
    };
    // Bools take only 0 or 1, and integers are range-checked per width. Tokens with trailing
    // bytes, empty input, non-finite floats and 1e39 (beyond float) are refused. So are texts
    // whose length exceeds the bytes left, a class preamble whose first token is 1, and the
    // collection headers shown.
    const Case cases[] = {
        {"2", [](TextArchiveReader& r) { r.ReadBool(); }},
        {"-1", [](TextArchiveReader& r) { r.ReadBool(); }},
        {"256", [](TextArchiveReader& r) { r.ReadUInt8(); }},
        {"2147483648", [](TextArchiveReader& r) { r.ReadInt32(); }},
        {"-2147483649", [](TextArchiveReader& r) { r.ReadInt32(); }},
        {"-1", [](TextArchiveReader& r) { r.ReadUInt64(); }},
        {"18446744073709551616", [](TextArchiveReader& r) { r.ReadUInt64(); }},
        {"12abc", [](TextArchiveReader& r) { r.ReadInt32(); }},
        {"", [](TextArchiveReader& r) { r.ReadInt32(); }},
        {"x", [](TextArchiveReader& r) { r.ReadUInt32(); }},
        {"nan", [](TextArchiveReader& r) { r.ReadFloat(); }},
        {"inf", [](TextArchiveReader& r) { r.ReadFloat(); }},
        {"1e39", [](TextArchiveReader& r) { r.ReadFloat(); }},
        {"0.5x", [](TextArchiveReader& r) { r.ReadFloat(); }},
        {"", [](TextArchiveReader& r) { r.ReadFloat(); }},
        {"5 abc", [](TextArchiveReader& r) { r.ReadText(); }},
        {"3", [](TextArchiveReader& r) { r.ReadText(); }},
        {"18446744073709551615 x", [](TextArchiveReader& r) { r.ReadText(); }},
        {"1 0", [](TextArchiveReader& r) { r.ReadClassPreamble(ArchiveClass::PresetData); }},
        {"4 0", [](TextArchiveReader& r) { r.ReadCollectionHeader(); }},
        {"18446744073709551615 0", [](TextArchiveReader& r) { r.ReadCollectionHeader(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = kHeader + " " + c.body;
        TextArchiveReader reader(text);
        EXPECT_THROW(c.read(reader), ArchiveError);
    }
}

TEST(TextArchiveReaderTest, EmptyTextMayEndTheArchive)
{
    // "0" may end the archive with no separator after it.
    const std::string text = kHeader + " 0";
    TextArchiveReader reader(text);
    EXPECT_EQ(reader.ReadText(), "");
}
