#pragma once
// Instrument ids of the maker's catalogue that the user interface treats specially.

#include <cstdint>

namespace Zentara::WrapperLib {

// This instrument's own id.
inline constexpr std::uint32_t kOrvanelInstrumentId = 15;

// True for the instruments whose GUI elements go to the instrument component hook.
constexpr bool UsesInstrumentComponentHook(std::uint32_t instrumentId)
{
    switch (instrumentId) {
    case 71:
    case 77:
    case 78:
    case 82:
    case 84:
    case 86:
    case 96:
    case 101: return true;
    default: return false;
    }
}

} // namespace Zentara::WrapperLib
