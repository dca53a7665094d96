#pragma once
// Parameter ids. A local id indexes one instrument's descriptor tables: the
// host-visible (VST) table as is, the internal table with bit 31 set. A global
// id adds slot x 1,000,000 and keeps bit 31.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

using ParamId = std::uint32_t;

inline constexpr ParamId kInternalParamFlag = 0x80000000u;
inline constexpr ParamId kParamIndexMask = 0x7FFFFFFFu;
inline constexpr std::uint32_t kParamIdsPerSlot = 1000000u;
inline constexpr ParamId kInvalidParamId = 0xFFFFFFFFu;

// MIDI-controller helper block: 16 channels x 130 controller numbers (the 128
// controllers, then 128 channel aftertouch and 129 pitch bend).
inline constexpr std::uint32_t kMidiHelperChannels = 16;
inline constexpr std::uint32_t kMidiHelperControllers = 130;
inline constexpr std::uint32_t kMidiHelperCount = kMidiHelperChannels * kMidiHelperControllers;
inline constexpr std::uint32_t kMidiHelperUnset = 0xFFFFFFFFu;

constexpr bool IsInternalParamId(ParamId id) { return (id & kInternalParamFlag) != 0; }
constexpr std::uint32_t GetParamIndex(ParamId id) { return id & kParamIndexMask; }
constexpr ParamId MakeInternalParamId(std::uint32_t index) { return index | kInternalParamFlag; }

constexpr std::uint32_t GetSlotFromParamId(ParamId globalId) { return (globalId & kParamIndexMask) / kParamIdsPerSlot; }
// Bit 31 stays set for internal parameters.
constexpr ParamId GetLocalParamId(ParamId globalId) { return globalId - GetSlotFromParamId(globalId) * kParamIdsPerSlot; }
constexpr ParamId MakeGlobalParamId(std::uint32_t slot, ParamId localId) { return localId + slot * kParamIdsPerSlot; }

// The helper of `channel` (0..15) and `controller` (0..129).
constexpr ParamId GetMidiHelperParamId(std::uint32_t firstHelper, std::uint32_t channel, std::uint32_t controller)
{
    return firstHelper + channel * kMidiHelperControllers + controller;
}

// True when first <= id < first + 2,080 (no wrap-around near the top of the id range).
constexpr bool IsMIDICCHelperParam(std::uint32_t firstHelper, ParamId id)
{
    return id >= firstHelper && static_cast<std::uint64_t>(id) - firstHelper < kMidiHelperCount;
}

// "_Slot<n>_<name>" for slots above 0, the bare name for slot 0.
std::string MakeSlotParamName(std::uint32_t slot, std::string_view name);

struct SlotParamName {
    std::uint32_t slot = 0;
    std::string name;
};
// The inverse of MakeSlotParamName; a name that does not parse is taken whole, slot 0.
SlotParamName ParseSlotParamName(std::string_view name);

// Global id of `localId` in `slot`, or none when it would not fit below bit 31.
std::optional<ParamId> MakeCheckedGlobalParamId(std::uint32_t slot, ParamId localId);

} // namespace Zentara::WrapperLib
