#pragma once
// Parser of registered and non-registered parameter numbers ((N)RPN) carried by the
// MIDI-controller helper parameters: controllers 101/100 (RPN number MSB/LSB),
// 99/98 (NRPN number MSB/LSB), then 6/38 (data entry MSB/LSB). One per plug-in
// object; nothing times it out. Message thread (the host's edit-controller thread).

#include <cstdint>

namespace Zentara::WrapperLib {

struct MidiRpnMessage {
    std::int32_t number = 0;   // MSB x 128 + LSB, 0..16383
    std::int32_t value = 0;    // data MSB x 128 + data LSB, 0..16383
    bool nrpn = false;
    std::int32_t channel = 0;
};

class MidiRPN {
public:
    static constexpr std::uint32_t kDataEntryMsb = 6;
    static constexpr std::uint32_t kDataEntryLsb = 38;
    static constexpr std::uint32_t kNrpnLsb = 98;
    static constexpr std::uint32_t kNrpnMsb = 99;
    static constexpr std::uint32_t kRpnLsb = 100;
    static constexpr std::uint32_t kRpnMsb = 101;

    enum class Step {
        kOther,        // not an (N)RPN controller
        kNumberByte,   // a number byte was stored; the controller is also an ordinary one
        kIncomplete,   // a data byte was stored, the message is not complete yet
        kComplete,     // a data byte completed the message written to `out`
    };

    // One controller value (0..127) of controller `controller` on `channel`. A channel
    // other than the last one first resets the data bytes.
    Step Feed(std::uint32_t controller, std::int32_t channel, std::uint8_t value, MidiRpnMessage& out);

    // True when the controller takes part in (N)RPN messages (logged at debug level).
    static constexpr bool IsRpnController(std::uint32_t c)
    {
        return c == kDataEntryMsb || c == kDataEntryLsb || (c >= kNrpnLsb && c <= kRpnMsb);
    }

    void ResetDataBytes() { mDataMsb = mDataLsb = kUnset; }
    bool IsComplete() const
    {
        return mNumberMsb < kUnset && mNumberLsb < kUnset && mDataMsb < kUnset && mDataLsb < kUnset;
    }

private:
    static constexpr std::uint8_t kUnset = 128;   // any byte of 128 or more is "not set"

    std::uint8_t mNumberMsb = kUnset;
    std::uint8_t mNumberLsb = kUnset;
    std::uint8_t mDataMsb = kUnset;
    std::uint8_t mDataLsb = kUnset;
    std::int32_t mChannel = -1;
    bool mNrpn = false;
};

} // namespace Zentara::WrapperLib
