/*
 * Converts between bare and slot-qualified parameter names ("_Slot<n>_<name>"), and builds a
 * global id only when the result stays below bit 31.
 */
#include "ParamIds.h"

namespace Zentara::WrapperLib {

std::string MakeSlotParamName(std::uint32_t slot, std::string_view name)
{
    if (slot == 0)
        return std::string(name);
    std::string text = "_Slot";
    text += std::to_string(slot);
    text += '_';
    text += name;
    return text;
}

SlotParamName ParseSlotParamName(std::string_view name)
{
    constexpr std::string_view prefix = "_Slot";
    SlotParamName whole{0, std::string(name)};
    if (name.substr(0, prefix.size()) != prefix)
        return whole;
    std::size_t pos = prefix.size();
    std::uint64_t slot = 0;
    const std::size_t digitsStart = pos;
    while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
        slot = slot * 10 + static_cast<std::uint64_t>(name[pos] - '0');
        if (slot > 0xFFFFFFFFull) // out of range: taken whole
            return whole;
        ++pos;
    }
    // No digits, nothing after them, or a character other than '_' keeps the name whole: "_Slot",
    // "_Slot3" and "_Slot3x" all parse as slot 0.
    if (pos == digitsStart || pos >= name.size() || name[pos] != '_')
        return whole;
    return {static_cast<std::uint32_t>(slot), std::string(name.substr(pos + 1))};
}

std::optional<ParamId> MakeCheckedGlobalParamId(std::uint32_t slot, ParamId localId)
{
    // Summed in 64 bits so nothing wraps: slot 2148 with index 0 gives 2,148,000,000, above the
    // 2,147,483,647 mask, so no id is returned; bit 31 of the local id is carried over.
    const std::uint64_t index = static_cast<std::uint64_t>(GetParamIndex(localId)) +
                                static_cast<std::uint64_t>(slot) * kParamIdsPerSlot;
    if (index > kParamIndexMask)
        return std::nullopt;
    return static_cast<ParamId>(index) | (localId & kInternalParamFlag);
}

} // namespace Zentara::WrapperLib
