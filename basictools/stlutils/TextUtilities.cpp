/*
 * Expands "${name}" references from a table of text constants. In strict mode an unknown name
 * throws; in lenient mode it is left as written. The file also replaces aliases in whole texts and
 * names threads after checking the name is UTF-8. Expander copies the text into a working string
 * and resolves references left to right. An inner reference is resolved first by recursion, so in
 * "${a${b}}" the outer name is "a" followed by b's value. Resolve answers the position after the
 * inserted value, so values are never scanned again.
 */
#include "basictools/stlutils/TextUtilities.h"

#include "basictools/CException.h"

#include "platform/Platform.h"

#include <stdexcept>
#include <utf8.h>

namespace Zentara {

namespace {

// References nested deeper than this are refused instead of exhausting the stack.
constexpr int kMaxReferenceNesting = 200;

class Expander {
public:
    Expander(const std::string& original, const TextConstants& constants, bool strict)
        : original_(original), constants_(constants), strict_(strict)
    {
    }

    std::string Run()
    {
        std::size_t start = original_.find("${");
        if (start == std::string::npos)
            return original_;
        w_.reserve(original_.size() * 2);
        w_ = original_;
        while (start != std::string::npos) {
            // Resolve takes the position of the "{", one after the "$".
            std::size_t after = Resolve(start + 1, 0);
            start = w_.find("${", after);
        }
        return std::move(w_);
    }

private:
    [[noreturn]] void Mismatch() const { ZENTARA_THROW("Brackets mismatch in string: " + original_); }

    // Resolves the reference whose "{" is at `brace`; answers the position after it.
    std::size_t Resolve(std::size_t brace, int depth)
    {
        if (depth > kMaxReferenceNesting)
            ZENTARA_THROW("Constant references nested too deeply in string: " + original_);
        std::size_t scan = brace + 1;
        for (;;) {
            std::size_t close = w_.find('}', scan);
            std::size_t inner = w_.find("${", scan);
            // With no "}" left and no further reference, the braces cannot match.
            if (close == std::string::npos && inner == std::string::npos)
                Mismatch();
            // An inner "${" before the next "}" is resolved first. Scanning resumes after its
            // result, so the next "}" found belongs to this reference.
            if (inner != std::string::npos && (close == std::string::npos || inner < close)) {
                scan = Resolve(inner + 1, depth + 1);
                continue;
            }
            std::string_view name(w_.data() + brace + 1, close - brace - 1);
            auto it = constants_.find(name);
            if (it == constants_.end()) {
                if (strict_)
                    ZENTARA_THROW("In string \"" + original_ + "\", constant not found: " + std::string(name));
                // In lenient mode an unknown reference stays as written: "${x}" remains "${x}",
                // and the search continues after its "}".
                return close + 1;
            }
            std::size_t dollar = brace - 1;
            // The whole reference, from "$" to "}", is replaced by the value.
            w_.replace(dollar, close - dollar + 1, it->second);
            return dollar + it->second.size();
        }
    }

    const std::string& original_;
    const TextConstants& constants_;
    bool strict_;
    std::string w_;
};

}  // namespace

namespace stlutils {

std::string ReplaceConstants(const std::string& text, const TextConstants& constants)
{
    return Expander(text, constants, true).Run();
}

std::string ReplaceAliases(const std::string& text, const TextConstants& constants)
{
    // A text that is itself a name returns its value directly.
    if (auto it = constants.find(text); it != constants.end())
        return it->second;
    std::string result = text;
    bool replaced = false;
    // Names are replaced in the map's byte-wise order, and later names see the text left by
    // earlier replacements. Empty names are skipped because ReplaceAllInPlace throws on them.
    for (const auto& [name, value] : constants)
        if (!name.empty())
            replaced |= ReplaceAllInPlace(result, name, value);
    // If the replacements turned the text into a name, that name's value is returned.
    if (replaced)
        if (auto it = constants.find(result); it != constants.end())
            return it->second;
    return result;
}

}  // namespace stlutils

std::string ExpandConstantReferences(const std::string& text, const TextConstants& constants)
{
    return Expander(text, constants, false).Run();
}

void SetCurrentThreadName(const std::string& utf8Name)
{
    // Invalid UTF-8 is refused with std::range_error before the name reaches the platform call.
    if (!utf8::is_valid(utf8Name.begin(), utf8Name.end()))
        throw std::range_error("invalid UTF-8 in thread name");
    Platform::SetCurrentThreadName(utf8Name);
}

}  // namespace Zentara
