/*
 * Feed drives a small state machine. Number controllers store a number byte and clear the data
 * bytes; data-entry controllers store a data byte. Once all four bytes are below 128, the message
 * is written to out. The number and data bytes persist after completion, so one further data entry
 * completes again without a new number.
 */
#include "MidiRPN.h"

namespace Zentara::WrapperLib {

MidiRPN::Step MidiRPN::Feed(std::uint32_t controller, std::int32_t channel, std::uint8_t value, MidiRpnMessage& out)
{
    // A channel change clears only the data bytes; the number bytes stay.
    if (channel != mChannel) {
        ResetDataBytes();
        mChannel = channel;
    }
    const std::uint8_t byte = value & 0x7F;
    switch (controller) {
    case kNrpnMsb:
    case kNrpnLsb:
    case kRpnMsb:
    case kRpnLsb:
        if (controller == kNrpnMsb || controller == kRpnMsb)
            mNumberMsb = byte;
        else
            mNumberLsb = byte;
        mNrpn = controller == kNrpnMsb || controller == kNrpnLsb;
        ResetDataBytes();
        return Step::kNumberByte;
    case kDataEntryMsb:
    case kDataEntryLsb:
        (controller == kDataEntryMsb ? mDataMsb : mDataLsb) = byte;
        if (!IsComplete())
            return Step::kIncomplete;
        // E.g. number MSB 0 and LSB 7 with data MSB 1 and LSB 0 give number 7 and value 128.
        out.number = mNumberMsb * 128 + mNumberLsb;
        out.value = mDataMsb * 128 + mDataLsb;
        out.nrpn = mNrpn;
        out.channel = mChannel;
        return Step::kComplete;
    default:
        return Step::kOther;
    }
}

} // namespace Zentara::WrapperLib
