#pragma once
// Base64 with the standard alphabet and "=" as the fill character, for the data
// entries of the preferences file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

std::string EncodeBase64(const std::uint8_t* data, std::size_t length);

// Decodes `text` into `bytes` (replacing their content). False on a character
// outside the alphabet, misplaced fill or a length that is not a multiple of four;
// `bytes` then holds what was decoded before the fault.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

} // namespace Zentara::WrapperLib
