#pragma once
// Evaluates one-line arithmetic and logical expressions written in resource files
// against a table of named numeric constants. Reads the text in place (no tokens, no
// tree) and allocates only to build an error message. Thread-safe: no shared state.
//
// Precedence, lowest first: or/||, and/&&, ==/!=/eq/ne, < <= > >= lt le gt ge, + -,
// * / % \ ^ M m, unary ! - +, then numbers, (..), count(..), constants and ${name}.
// All binary operators are left-associative; only the space (0x20) is blank.

#include "basictools/stlutils/StringHelpers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Zentara {

class ArithmeticExpression {
public:
    // Parentheses and unary operators nested deeper than this raise an error instead
    // of exhausting the stack.
    static constexpr int kMaxNesting = 200;

    // Raises CException (source "ArithmeticExpression") with the message, the expression
    // and a caret line.
    static double Evaluate(std::string_view text, const NumericConstants& constants);
    static double Evaluate(std::string_view text, const OrderedNumericConstants& constants);

    // The mapping manager's formula reader: empty text -> default; empty table -> plain
    // float conversion; failure -> logs "Invalid formula " under "parameters" and gives -1.
    static float EvaluateOrDefault(const std::string& text, float defaultValue,
                                   const OrderedNumericConstants& constants);

    // Two comma-separated expressions (x, y) over an empty table, truncated to integers.
    // An empty text gives (0, 0); a text without two parts raises CException.
    static std::pair<std::int32_t, std::int32_t> EvaluatePointPair(const std::string& text);

    // The name at the front of `rest` and how many characters its reference occupies.
    static std::pair<std::string_view, std::size_t> ReadConstantName(std::string_view rest);
};

// Truncates toward zero. NaN, infinities and values outside the target range raise
// CException "<what> out of range: <value>".
std::int32_t TruncateToInt32(double value, std::string_view what);
std::int64_t TruncateToInt64(double value, std::string_view what);

}  // namespace Zentara
