#pragma once
// The exception of the whole system: a message with the place that raised it.

#include <exception>
#include <string>
#include <string_view>

namespace Zentara {

class CException : public std::exception {
public:
    // `source` is, as a rule, the thrower's __FILE__; some sites pass a function name.
    CException(std::string_view message, std::string_view source, int line);

    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& GetText() const noexcept { return text_; }

private:
    std::string text_;   // message "(" source ":" line ")"
};

}  // namespace Zentara

// Throws a CException carrying this source file and line.
#define ZENTARA_THROW(message) throw ::Zentara::CException((message), __FILE__, __LINE__)
