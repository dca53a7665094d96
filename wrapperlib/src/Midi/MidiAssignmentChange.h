#pragma once
// The record that announces a change of a MIDI-learn assignment: the data value of
// the reserved internal parameter "ParamIdMidiAssignmentChanged", 24 bytes,
// little-endian, read by the MIDI-learn views.

#include "Params/ParamIds.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace Zentara::WrapperLib {

struct MidiAssignmentChange {
    static constexpr std::size_t kSize = 24;

    std::int32_t paramId = -1;      // assigned parameter, or the one whose assignment was removed
    std::int32_t controller = -1;   // -1 for a removal
    std::int32_t channel = -1;      // -1 for a removal
    float minimum = 0.0f;           // normalized lower end of the assignment; 0 for a removal
    std::int32_t takeover = 0;      // takeover mode; 0 for a removal
    std::int32_t selector = 0;      // 0 current configuration, 1 the manager's second one

    static MidiAssignmentChange Removal(ParamId id, std::int32_t selector)
    {
        return {static_cast<std::int32_t>(id), -1, -1, 0.0f, 0, selector};
    }

    std::array<std::uint8_t, kSize> ToBytes() const;
    // None unless exactly 24 bytes.
    static std::optional<MidiAssignmentChange> FromBytes(std::span<const std::uint8_t> bytes);

    bool operator==(const MidiAssignmentChange&) const = default;
};

} // namespace Zentara::WrapperLib
