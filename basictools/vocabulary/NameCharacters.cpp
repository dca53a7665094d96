/*
 * Defines the reserved device names and the scan that finds the first character outside the
 * allowed name set.
 */
#include "basictools/vocabulary/NameCharacters.h"

namespace Zentara {

const ReservedNameSet kReservedFileNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

std::size_t FindFirstInvalidNameCharacter(std::string_view text, bool extended)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A character passes when it is in kNameCharacters or, if extended, in
        // kExtraTextCharacters; "a+b" gives 1, or npos when extended.
        if (kNameCharacters.find(c) == std::string_view::npos
            && (!extended || kExtraTextCharacters.find(c) == std::string_view::npos))
            return i;
    }
    return std::string_view::npos;
}

}  // namespace Zentara
