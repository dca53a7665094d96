#pragma once
// Characters a user may type into names, the extra characters of free-text fields,
// the device names the file system reserves, and the stored name of an imported bank
// image. Built before any caller runs; never written afterwards.

#include "basictools/stlutils/StringHelpers.h"

#include <string>
#include <string_view>

#include <tsl/robin_set.h>

namespace Zentara {

// Used as a character set: letters, digits and ._- (){}[]&'
inline constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
// Added to kNameCharacters (after it) where a field accepts more than a plain name.
inline constexpr std::string_view kExtraTextCharacters = "+,;:!?=<>#/\\\"";
inline constexpr std::string_view kBankImageFileName = "__Bank_Image";

using ReservedNameSet = tsl::robin_set<std::string, TransparentStringHash, std::equal_to<>>;
// Upper-case entries; membership is exact and case-sensitive, so callers upper-case first.
extern const ReservedNameSet kReservedFileNames;

// Position of the first character of `text` that is not in the allowed set
// (kNameCharacters, plus kExtraTextCharacters when `extended`); npos when all are allowed.
std::size_t FindFirstInvalidNameCharacter(std::string_view text, bool extended);

}  // namespace Zentara
