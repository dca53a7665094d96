#pragma once
// UTF-16 text at the module boundary, UTF-8 inside the engine.

#include <string>

namespace Orvanel {

// Converts a NUL-terminated UTF-16 text; unpaired surrogates become U+FFFD.
// A null pointer gives an empty text.
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace Orvanel
