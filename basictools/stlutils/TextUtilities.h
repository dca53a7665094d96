#pragma once
// Expansion of text-constant references written as "${name}" (names may hold inner
// references, resolved first), the older alias replacement, and thread naming.

#include "basictools/stlutils/StringHelpers.h"

#include <string>

namespace Zentara {

namespace stlutils {

// Strict: an unknown name raises CException "In string \"<text>\", constant not found: <name>".
// A reference without its closing brace raises "Brackets mismatch in string: <text>".
// Inserted values are never expanded again.
std::string ReplaceConstants(const std::string& text, const TextConstants& constants);

// Replaces every constant name wherever it occurs (first syntax version of descriptions).
// A text (before or after replacement) that is a whole constant name gives its value.
// Constants with an empty name are ignored.
std::string ReplaceAliases(const std::string& text, const TextConstants& constants);

}  // namespace stlutils

// Lenient: unknown references stay in the text exactly as written.
std::string ExpandConstantReferences(const std::string& text, const TextConstants& constants);

// Names the calling thread for debuggers. A name that is not valid UTF-8 raises
// std::range_error.
void SetCurrentThreadName(const std::string& utf8Name);

}  // namespace Zentara
