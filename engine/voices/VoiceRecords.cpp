#include "voices/VoiceRecords.h"

#include <cstdint>

namespace Orvanel {

KeyboardState::KeyboardState() noexcept
{
    allNotes.MakeHead();
    heldNotes.MakeHead();
    pendingReleases.MakeHead();
    for (int k = 0; k < 128; ++k) {
        keyNotes[k].MakeHead();
        pendingRelease[k].key = k;
    }
    // A per-instance seed: the low bits of the seed word's own address, advanced five steps.
    std::uint32_t x = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&randomSeed));
    for (int i = 0; i < 5; ++i)
        x = x * 196314165u + 907633515u;
    randomSeed = static_cast<std::int32_t>(x);
}

}  // namespace Orvanel
