// (N)RPN messages assembled from controller writes of the MIDI-controller helpers.

#include "Midi/MidiRPN.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zentara::WrapperLib {
namespace {

struct Write {
    std::uint32_t controller;
    std::int32_t channel;
    std::uint8_t value;
};

// Feeds the writes; the steps of each and the last complete message.
std::vector<MidiRPN::Step> FeedAll(MidiRPN& parser, const std::vector<Write>& writes, MidiRpnMessage& last)
{
    std::vector<MidiRPN::Step> steps;
    for (const Write& w : writes)
        steps.push_back(parser.Feed(w.controller, w.channel, w.value, last));
    return steps;
}

using Step = MidiRPN::Step;

TEST(MidiRPNTest, RpnZeroGivesNumberZeroValue256)
{
    MidiRPN parser;
    MidiRpnMessage message;
    // Controllers 101 and 100 set the two number bytes, and 6 and 38 the data bytes. Each number
    // byte reports kNumberByte, the first data byte kIncomplete and the second kComplete.
    const auto steps = FeedAll(parser, {{101, 0, 0}, {100, 0, 0}, {6, 0, 2}, {38, 0, 0}}, message);
    EXPECT_EQ(steps, (std::vector<Step>{Step::kNumberByte, Step::kNumberByte, Step::kIncomplete, Step::kComplete}));
    EXPECT_EQ(message.number, 0);
    EXPECT_EQ(message.value, 256);   // 2 x 128 + 0
    EXPECT_FALSE(message.nrpn);
    EXPECT_EQ(message.channel, 0);
}

TEST(MidiRPNTest, NrpnNumberAndValueCombineSevenBitHalves)
{
    MidiRPN parser;
    MidiRpnMessage message;
    // 99 and 98 are the NRPN number bytes, so the message is flagged nrpn; the data bytes can
    // arrive LSB first (38 before 6) and still complete.
    FeedAll(parser, {{99, 3, 1}, {98, 3, 2}, {38, 3, 127}, {6, 3, 127}}, message);
    EXPECT_TRUE(parser.IsComplete());
    EXPECT_EQ(message.number, 130);     // 1 x 128 + 2
    EXPECT_EQ(message.value, 16383);    // both data bytes at 127
    EXPECT_TRUE(message.nrpn);
    EXPECT_EQ(message.channel, 3);
}

TEST(MidiRPNTest, DataEntryOnAnotherChannelFirstResetsTheDataBytes)
{
    MidiRPN parser;
    MidiRpnMessage message;
    FeedAll(parser, {{101, 0, 0}, {100, 0, 0}, {6, 0, 2}}, message);
    // The LSB arrives on channel 1: the MSB of channel 0 is forgotten.
    EXPECT_EQ(parser.Feed(38, 1, 0, message), Step::kIncomplete);
    // Only the two bytes on channel 1 count: 5 x 128 + 0.
    EXPECT_EQ(parser.Feed(6, 1, 5, message), Step::kComplete);
    EXPECT_EQ(message.value, 5 * 128);
    EXPECT_EQ(message.channel, 1);
}

TEST(MidiRPNTest, NumberByteResetsDataBytesAndOtherControllersPassThrough)
{
    MidiRPN parser;
    MidiRpnMessage message;
    FeedAll(parser, {{101, 0, 0}, {100, 0, 0}, {6, 0, 2}, {38, 0, 0}}, message);
    // A new number byte drops the data bytes already received, so the parser is no longer
    // complete. Only the LSB changes, so the number becomes 0 x 128 + 1 = 1.
    EXPECT_EQ(parser.Feed(100, 0, 1, message), Step::kNumberByte);
    EXPECT_FALSE(parser.IsComplete());
    // Controller 7 is not an (N)RPN controller: it returns kOther and leaves the pending number as
    // it is.
    EXPECT_EQ(parser.Feed(7, 0, 64, message), Step::kOther);
    EXPECT_EQ(parser.Feed(6, 0, 0, message), Step::kIncomplete);
    EXPECT_EQ(parser.Feed(38, 0, 9, message), Step::kComplete);
    EXPECT_EQ(message.number, 1);
    // The value is 0 x 128 + 9.
    EXPECT_EQ(message.value, 9);
}

TEST(MidiRPNTest, DataWithoutNumberNeverCompletes)
{
    MidiRPN parser;
    MidiRpnMessage message;
    // With no number byte received, data entry stays kIncomplete even after both bytes.
    EXPECT_EQ(parser.Feed(6, 0, 1, message), Step::kIncomplete);
    EXPECT_EQ(parser.Feed(38, 0, 1, message), Step::kIncomplete);
}

} // namespace
} // namespace Zentara::WrapperLib
