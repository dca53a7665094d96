/*
 * Tests for the timbre text format: writing a Timbre as text, reading text back into a Timbre
 * under a partial mask, formatting numbers, and the key catalogues. Writing uses two calls, first
 * with a null buffer to learn the size, then into a buffer of that size. Reading returns Loaded,
 * Refused or Malformed, and a refused or malformed read is expected to leave the timbre as it was.
 * A text starts with a name line, a description line and a version line whose first number is the
 * format version. Each later line holds a key, indexes, a count where the value is a vector, and
 * the values.
 */
#include "timbre/TimbreText.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "model/Timbre.h"
#include "timbre/TimbreTextKeys.h"

using namespace Orvanel;

namespace {

// The header written for a default timbre: its name, an empty description line and the version
// line for format 4.
constexpr char kHeader[] = "*Unnamed Timbre*\n\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\n";

class TimbreTextTest : public ::testing::Test {
protected:
    std::unique_ptr<Timbre> timbre_ = std::make_unique<Timbre>();

    // Returns the complete text. The first call passes nullptr so that only size is filled in; the
    // second writes exactly size bytes into a string preallocated to match.
    static std::string Text(const Timbre& t)
    {
        std::int32_t size = 0;
        EXPECT_TRUE(WriteTimbreText(t, &size, nullptr));
        std::string text(static_cast<std::size_t>(size), '\0');
        EXPECT_TRUE(WriteTimbreText(t, &size, text.data()));
        return text;
    }
    // Reads into the fixture's timbre. The default mask selects every partial.
    TimbreTextReadResult Read(const std::string& text, std::uint32_t mask = kFullPartialMask)
    {
        return ReadTimbreText(*timbre_, mask, std::string_view(text));
    }
};

TEST_F(TimbreTextTest, KeyListsMatchTheCatalogueSizesAndIndexes)
{
    // Spot checks pin catalogue entries at fixed indexes. Each name list has an empty entry right
    // after its last name, at 56 for sources and 32 for destinations.
    EXPECT_STREQ(kTimbreTextTimbreKeys[56].key, "OrvanelTBPIDynEnvSrc");
    EXPECT_STREQ(kTimbreTextPartialKeys[77].key, "OrvanelPTPIFrameLoopRelease");
    EXPECT_EQ(kTimbreTextPartialKeys[67].decimals, 6);
    EXPECT_STREQ(kTimbreTextFrameKeys[11].key, "OrvanelTFPIStop");
    EXPECT_STREQ(kTimbreTextSourceNames[55], "OrvanelES5FEffects5");
    EXPECT_STREQ(kTimbreTextSourceNames[56], "");
    EXPECT_STREQ(kTimbreTextDestinationNames[31], "OrvanelEDSustain");
    EXPECT_STREQ(kTimbreTextDestinationNames[32], "");
    // Found with or without the indexes.
    for (bool indexed : {false, true}) {
        // Lookup must give the same results by plain search and after the indexes are built. A
        // name that belongs to another list gives -1.
        if (indexed) BuildTimbreTextKeyIndexes();
        EXPECT_EQ(FindTimbreTextKey(TimbreTextKeyList::Partial, "OrvanelPTPIVibLink"), 42);
        EXPECT_EQ(FindTimbreTextKey(TimbreTextKeyList::Modulator, "OrvanelEMPILFO"), 4);
        EXPECT_EQ(FindTimbreTextKey(TimbreTextKeyList::Timbre, "OrvanelPTPIVibLink"), -1);
    }
}

TEST_F(TimbreTextTest, NumbersDropTrailingZerosButKeepOneDigit)
{
    // Decimals caps the precision. Trailing zeros are removed, but one digit stays after the point
    // when decimals is above 0, as in 1.0 and 234.0. A value that rounds to zero prints without a
    // sign: -0.0001 becomes 0.0, and -0.4 at 0 decimals becomes 0.
    const struct {
        float value;
        int decimals;
        const char* text;
    } cases[] = {{1.0f, 3, "1.0"}, {0.05f, 3, "0.05"}, {-12.25f, 2, "-12.25"}, {7.0f, 0, "7"},
                 {-0.0001f, 3, "0.0"}, {-0.4f, 0, "0"}, {234.0f, 2, "234.0"}, {0.309804f, 6, "0.309804"}};
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(FormatTimbreTextNumber(out, c.value, c.decimals));
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST_F(TimbreTextTest, HarmonicVectorsEndAtTheLastDifferingElement)
{
    // Element 23 of the carrier phases in partial 2, frame 7 is set, so the vector must be written
    // up to 24 elements. Element 0 of the modulator coefficients in partial 4, frame 0 is set to
    // 0, so only one element is written there.
    timbre_->partials[2].frames[7].harmonics[CarrierPhases][23] = 0.5f;
    timbre_->partials[4].frames[0].harmonics[ModulatorCoefficients][0] = 0.0f;
    const std::string text = Text(*timbre_);
    // Builds 23 "0.0 " entries, one for each element 0 to 22, which come before the 0.5.
    const std::string zeros22 = [] {
        std::string s;
        for (int i = 0; i < 23; ++i) s += "0.0 ";
        return s;
    }();
    // On this line the key is followed by the partial, the frame, the element count and then the
    // values.
    EXPECT_NE(text.find("\nOrvanelPTCarrierPhases 2 7 24 " + zeros22), std::string::npos) << text;
    EXPECT_NE(text.find("\nOrvanelPTModulatorCoeffs 4 0 1 0.0\n"), std::string::npos) << text;
}

TEST_F(TimbreTextTest, ASmallBufferKeepsOnlyTheWholePiecesThatFit)
{
    timbre_->values[TimbreIndex::Mod] = 0.0f;
    const std::string text = Text(*timbre_);
    ASSERT_GT(text.size(), sizeof kHeader - 1);
    // The buffer is one byte shorter than the full text and is prefilled with '#', so untouched
    // bytes can be seen.
    std::string buffer(text.size() - 1, '#');
    std::int32_t size = static_cast<std::int32_t>(buffer.size());
    EXPECT_FALSE(WriteTimbreText(*timbre_, &size, buffer.data()));
    // The write fails but still reports the full size it needs.
    EXPECT_EQ(size, static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(buffer.substr(0, sizeof kHeader - 1), kHeader);
    // Only whole pieces are written: the header fits and is copied, and the byte after it stays
    // '#'.
    EXPECT_EQ(buffer[sizeof kHeader - 1], '#');
}

TEST_F(TimbreTextTest, NamesAreCutAndCarriageReturnsLeaveOnlyTheHeaderLines)
{
    // 200 and 1500 characters exceed the limits, so only 127 characters of the name and 1023 of
    // the description are kept.
    const std::string longName(200, 'n'), longDescription(1500, 'd');
    ASSERT_EQ(Read(longName + "\r\n" + longDescription + "\r\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\r\n"
                   "OrvanelPTWaveFilePath 1 C:\\w.wav\r\n"),
              TimbreTextReadResult::Loaded);
    EXPECT_EQ(std::string(timbre_->name), longName.substr(0, 127));
    EXPECT_EQ(std::string(timbre_->description), longDescription.substr(0, 1023));
    // CRLF endings are trimmed only on the three header lines. A later value such as this path
    // keeps its carriage return.
    EXPECT_STREQ(timbre_->partials[1].wavePath, "C:\\w.wav\r");
}

TEST_F(TimbreTextTest, SourceNamesWinOverNumbersAndStayOnTheirLine)
{
    // A source name after the number overrides it, so 7 with the velocity name gives code 8. A
    // bare number, 60, is used as it stands. The volume line that follows must still be read, so a
    // name is only taken from its own line. Destination 3 with no name and destination 3 with an
    // unknown name both give code 0.
    ASSERT_EQ(Read(std::string(kHeader) +
                   "OrvanelEMPISource 2 0 0 7 OrvanelESVelocity\n"
                   "OrvanelEMPISource 3 0 0 60\n"
                   "OrvanelTBPIVolume 0 0 0 -6.0\n"
                   "OrvanelEMPIDest 4 0 0 3\n"
                   "OrvanelEMPIDest 5 0 0 3 OrvanelEDNoSuchName\n"),
              TimbreTextReadResult::Loaded);
    EXPECT_FLOAT_EQ(timbre_->modulators[2].routing[RoutingIndex::Source], 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(timbre_->modulators[3].routing[RoutingIndex::Source], 60.0f / 64.0f);
    EXPECT_NE(timbre_->values[TimbreIndex::Volume].Load(), TimbreDefault(TimbreIndex::Volume)) << "the next line was read";
    EXPECT_EQ(timbre_->modulators[4].routing[RoutingIndex::Destination].Load(), 0.0f) << "no name gives code 0";
    EXPECT_EQ(timbre_->modulators[5].routing[RoutingIndex::Destination].Load(), 0.0f);
}

TEST_F(TimbreTextTest, LegacyTextsAreConverted)
{
    // Version 0, flags 0: normalised values, count before frame, one portamento
    // value, transitions one frame early, no partial envelope levels.
    ASSERT_EQ(Read("Old\r\nDesc\r\nOrvanelVirtualInstrumentTimbreVersion000 0 12 24 0 99 21\n"
                   "OrvanelTBPIPortOnOff 0 0 0 2\n"
                   "OrvanelPTPIVolume 1 0 0 0.5\n"
                   "OrvanelPTCarrierCoeffs 2 3 5 0.25 0.5 0.75\n"
                   "OrvanelTFPIDelay 3 0 7 0.3\n"
                   "OrvanelTFPISpliceTime 3 0 99 0.2\n"),
              TimbreTextReadResult::Loaded);
    // Legacy conversions traced: PortOnOff 2 becomes on/off 1 plus linear/exponential 1. The
    // carrier line "2 3 5" reads as partial 2, count 3, frame 5. Frame 7's delay lands in frame 8,
    // and frame 99 moves to frame 0.
    const Timbre& t = *timbre_;
    EXPECT_STREQ(t.name, "Old");
    EXPECT_STREQ(t.description, "Desc");
    EXPECT_EQ(t.values[TimbreIndex::PortOnOff].Load(), 1.0f);
    EXPECT_EQ(t.values[TimbreIndex::PortLinExp].Load(), 1.0f);
    using namespace PartialIndex;
    // A partial with neither volume nor levels gets the current defaults back.
    EXPECT_EQ(t.partials[0].values[Volume].Load(), 0.0f);
    EXPECT_EQ(t.partials[0].values[VEnvPeak].Load(), 1.0f);
    EXPECT_EQ(t.partials[0].values[Mod].Load(), 0.0f);
    EXPECT_EQ(t.partials[0].values[IEnvSust].Load(), 1.0f);
    // Partial 1 has a volume line, so its defaults are not restored and its peak level reads 0.
    EXPECT_EQ(t.partials[1].values[Volume].Load(), 0.5f);
    EXPECT_EQ(t.partials[1].values[VEnvPeak].Load(), 0.0f);
    EXPECT_EQ(t.partials[2].frames[5].harmonics[CarrierCoefficients][2].Load(), 0.75f);
    EXPECT_EQ(t.partials[3].frames[8].values[FrameIndex::Delay].Load(), 0.3f);
    EXPECT_EQ(t.partials[3].frames[7].values[FrameIndex::Delay].Load(), 0.0f);
    EXPECT_EQ(t.partials[3].frames[0].values[FrameIndex::SpliceTime].Load(), 0.2f) << "frame 99 moves to frame 0";
}

TEST_F(TimbreTextTest, RefusedAndMalformedTextsChangeNothing)
{
    // A non-default pan and name make any partial reset of the timbre show up in the text
    // comparison.
    timbre_->values[TimbreIndex::Pan] = 0.25f;
    std::strcpy(timbre_->name, "Kept");
    const std::string before = Text(*timbre_);
    const struct {
        const char* text;
        TimbreTextReadResult result;
    } cases[] = {
        {"", TimbreTextReadResult::Refused},
        {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 5 12 24 63 99 21\n", TimbreTextReadResult::Refused},
        {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 -1 12 24 63 99 21\n", TimbreTextReadResult::Refused},
        {"a\nb\nSomeOtherWord 4 12 24 63 99 21\n", TimbreTextReadResult::Refused},
        {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 x 12 24 63 99 21\n", TimbreTextReadResult::Malformed},
        {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\nOrvanelTBPIPan 0 0 0 10\n"
         "OrvanelTBPIVolume 0 0 0 abc\n",
         TimbreTextReadResult::Malformed},
        {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\nOrvanelPTCarrierCoeffs 0 0 3 1.0 2.0\n",
         TimbreTextReadResult::Malformed},
    };
    // Each case must return its result and leave the written text exactly as before. In the
    // Malformed case with Pan 10 the good line comes before the bad value, so values read before a
    // failure are not kept either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.text), c.result);
        EXPECT_EQ(Text(*timbre_), before);
    }
}

TEST_F(TimbreTextTest, UnusableLinesAreSkipped)
{
    // Each of these lines is skipped without failing the read: blank lines, an unknown key,
    // partial 12, frame 100, modulator 21 and pan 1000. The last pan line, -63.0, is read and
    // stored as 0.
    ASSERT_EQ(Read(std::string(kHeader) +
                   "\n   \n"
                   "OrvanelSomethingNewer 1 2 3 what ever\n"
                   "OrvanelPTPIVolume 12 0 0 0.0\n"
                   "OrvanelTFPIVolume 0 100 0 50.0\n"
                   "OrvanelEMPICurve 21 0 0 1\n"
                   "OrvanelTBPIPan 0 0 0 1000\n"
                   "OrvanelTBPIPan 0 0 0 -63.0\n"),
              TimbreTextReadResult::Loaded);
    EXPECT_EQ(timbre_->values[TimbreIndex::Pan].Load(), 0.0f);
}

TEST_F(TimbreTextTest, APartialMaskReadsOnlyItsPartials)
{
    // Transitions not in place, so the rotation would reach every partial.
    const std::string text =
        "Name\nDescription\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 47 99 21\n"
        "OrvanelTBPIPan 0 0 0 -63.0\n"
        "OrvanelEMPICurve 0 0 0 0\n"
        "OrvanelPTWaveFilePath 0 zero.wav\n"
        "OrvanelPTWaveFilePath 1 one.wav\n"
        "OrvanelPTPIVolume 1 0 0 0.0\n"
        "OrvanelPTPIVolume 2 0 0 0.0\n"
        "OrvanelPTPIVolume 3 0 0 0.0\n";
    // Frame 99 delays are set on partials 0 and 1 before the read, so the test can check whether
    // partial 0's frames were moved.
    timbre_->partials[0].frames[99].values[FrameIndex::Delay] = 0.5f;
    timbre_->partials[1].frames[99].values[FrameIndex::Delay] = 0.5f;
    // Mask 0x00A selects partials 1 and 3 only. The name, the timbre values and the modulators are
    // left alone, and partial 2 keeps volume 0 because its bit is clear.
    ASSERT_EQ(Read(text, 0x00A), TimbreTextReadResult::Loaded);
    const Timbre& t = *timbre_;
    EXPECT_STREQ(t.name, "*Unnamed Timbre*");
    EXPECT_EQ(t.values[TimbreIndex::Pan].Load(), TimbreDefault(TimbreIndex::Pan));
    EXPECT_EQ(t.modulators[0].routing[RoutingIndex::Curve].Load(), 1.0f);
    EXPECT_STREQ(t.partials[0].wavePath, "");
    EXPECT_STREQ(t.partials[1].wavePath, "one.wav");
    // In the current format a volume of 0.0 reads as normalised 1.0.
    EXPECT_EQ(t.partials[1].values[PartialIndex::Volume].Load(), 1.0f);
    EXPECT_EQ(t.partials[2].values[PartialIndex::Volume].Load(), 0.0f);
    EXPECT_EQ(t.partials[3].values[PartialIndex::Volume].Load(), 1.0f);
    EXPECT_EQ(t.partials[0].frames[99].values[FrameIndex::Delay].Load(), 0.5f) << "partial 0 was not read";
    EXPECT_EQ(t.partials[0].frames[0].values[FrameIndex::Delay].Load(), 0.0f);
}

TEST_F(TimbreTextTest, StreamsAreReadToTheirEnd)
{
    std::istringstream in(std::string(kHeader) + "OrvanelPTPIVolume 0 0 0 0.0\n");
    // The stream overload must consume the whole stream, including its last line, which sets
    // partial 0's volume to 1.0.
    ASSERT_EQ(ReadTimbreText(*timbre_, kFullPartialMask, in), TimbreTextReadResult::Loaded);
    EXPECT_EQ(timbre_->partials[0].values[PartialIndex::Volume].Load(), 1.0f);
}

}  // namespace
