/*
 * Evaluates a text expression to a double by recursive descent. Parser walks a string_view with a
 * single position; each precedence level (or, and, equality, comparison, sum, product, unary)
 * calls the next tighter level and folds its operands from left to right. Truth values are 1.0 and
 * 0.0, and the words and, or, eq, ne, lt, le, gt and ge stand for the symbolic operators. Operands
 * are decimal numbers, count(...) and named constants looked up in the caller's table. Every error
 * throws a CException whose message puts a caret under the failing position.
 */
#include "basictools/math/ArithmeticExpression.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"

#include <cmath>
#include <sstream>

namespace Zentara {

namespace {

// These characters end a bare constant name, except '$' and '{', which ReadConstantName treats as
// part of the name.
constexpr std::string_view kReserved = " ()*/\\%+-<>=!&|${";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <class Table>
class Parser {
public:
    Parser(std::string_view text, const Table& constants)
        : text_(text), constants_(constants)
    {
    }

    double Run()
    {
        double v = ParseOr(0);
        SkipBlanks();
        // Leftover text, as in "2 x", means an operand followed by something that is not an
        // operator.
        if (pos_ < text_.size())
            Fail("Unknown character or missing operator");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& message) const
    {
        std::string text = message;
        text += " in expression:\n";
        text.append(text_);
        text += '\n';
        // Padding with pos_ spaces puts the caret under the character where parsing stopped.
        text.append(pos_, ' ');
        text += "^\n";
        throw CException(text, "ArithmeticExpression", __LINE__);
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next non-blank character, or 0 at the end.
    char Next()
    {
        SkipBlanks();
        return AtEnd() ? '\0' : text_[pos_];
    }

    void ExpectOperator(std::string_view expected)
    {
        // On failure, the message quotes the text consumed since the operator began.
        std::size_t start = pos_;
        for (char ch : expected) {
            // Blanks are allowed between an operator's characters, so "= =" is accepted as "==".
            SkipBlanks();
            if (AtEnd() || text_[pos_] != ch)
                Fail("Unknown operator '" + std::string(text_.substr(start, pos_ - start)) + "', did you mean '" +
                     std::string(expected) + "' ?");
            ++pos_;
        }
    }

    static double Truth(bool b) { return b ? 1.0 : 0.0; }

    double ParseOr(int depth)
    {
        double v = ParseAnd(depth);
        for (;;) {
            char c = Next();
            // Only the first letter is tested, so any 'o' in operator position must continue as
            // "or"; otherwise the whole expression fails.
            if (c == 'o')
                ExpectOperator("or");
            else if (c == '|')
                ExpectOperator("||");
            else
                return v;
            double r = ParseAnd(depth);
            // Both sides are always evaluated, without short-circuiting; the result is 1 or 0.
            v = Truth(r != 0 || v != 0);
        }
    }

    double ParseAnd(int depth)
    {
        double v = ParseEquality(depth);
        for (;;) {
            char c = Next();
            if (c == 'a')
                ExpectOperator("and");
            else if (c == '&')
                ExpectOperator("&&");
            else
                return v;
            double r = ParseEquality(depth);
            v = Truth(v != 0 && r != 0);
        }
    }

    double ParseEquality(int depth)
    {
        double v = ParseComparison(depth);
        for (;;) {
            bool equal;
            switch (Next()) {
            case '=': ExpectOperator("=="); equal = true; break;
            case '!': ExpectOperator("!="); equal = false; break;
            case 'e': ExpectOperator("eq"); equal = true; break;
            case 'n': ExpectOperator("ne"); equal = false; break;
            default: return v;
            }
            double r = ParseComparison(depth);
            // The comparison is exact on doubles.
            v = Truth(equal ? v == r : v != r);
        }
    }

    double ParseComparison(int depth)
    {
        double v = ParseSum(depth);
        for (;;) {
            char c = Next();
            bool less;
            bool inclusive = false;
            if (c == '<' || c == '>') {
                less = c == '<';
                ++pos_;
                // Next skips blanks, so "< =" is read as "<=".
                if (Next() == '=') {
                    ++pos_;
                    inclusive = true;
                }
            } else if (c == 'l' || c == 'g') {
                less = c == 'l';
                ++pos_;
                char second = Next();
                // After 'l' or 'g', a following 'e' gives le or ge and a 't' gives lt or gt; the
                // second letter is consumed below.
                if (second == 'e') {
                    inclusive = true;
                } else if (second != 't') {
                    // The message shows the letters read, e.g. "lx" reports "Unknown operator
                    // 'lx'".
                    std::string found(1, c);
                    if (second != '\0')
                        found += second;
                    Fail("Unknown operator '" + found + "', did you mean " +
                         (less ? "'lt' or 'le'" : "'gt' or 'ge'") + " ?");
                }
                ++pos_;
            } else {
                return v;
            }
            double r = ParseSum(depth);
            if (less)
                v = Truth(inclusive ? v <= r : v < r);
            else
                v = Truth(inclusive ? v >= r : v > r);
        }
    }

    double ParseSum(int depth)
    {
        double v = ParseProduct(depth);
        for (;;) {
            char c = Next();
            if (c != '+' && c != '-')
                return v;
            ++pos_;
            double r = ParseProduct(depth);
            v = c == '+' ? v + r : v - r;
        }
    }

    double ParseProduct(int depth)
    {
        double v = ParseUnary(depth);
        for (;;) {
            char c = Next();
            switch (c) {
            // 'M' is max, 'm' is min, '\\' is floored division and '^' is power, all at one
            // precedence and left-associative, so "2^3^2" is 64; unary minus binds tighter, so
            // "-2^2" is 4.
            case '*': case '/': case '%': case '\\': case '^': case 'M': case 'm': break;
            default: return v;
            }
            ++pos_;
            double r = ParseUnary(depth);
            switch (c) {
            case '*': v = v * r; break;
            case '/': v = v / r; break;
            case '%': v = std::fmod(v, r); break;
            // For example 7\2 gives 3 and -7\2 gives floor(-3.5) = -4.
            case '\\': v = std::floor(v / r); break;
            case '^': v = std::pow(v, r); break;
            case 'M': v = v > r ? v : r; break;
            case 'm': v = v < r ? v : r; break;
            }
        }
    }

    double ParseUnary(int depth)
    {
        // Depth grows only through '!', '(' and unary '-', so this limit caps recursion from
        // nesting and prefix chains.
        if (depth > ArithmeticExpression::kMaxNesting)
            Fail("Expression nested too deeply");
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                Fail("Unexpected end");
            char c = text_[pos_];
            if (c == '!') {
                ++pos_;
                return Truth(ParseUnary(depth + 1) == 0);
            }
            if (c == '(') {
                ++pos_;
                double v = ParseOr(depth + 1);
                if (Next() != ')')
                    Fail("Mismatched parentheses");
                ++pos_;
                return v;
            }
            // A leading '+' is skipped in the loop, without recursing.
            if (c == '+') {
                ++pos_;
                continue;
            }
            if (c == '-') {
                ++pos_;
                return -ParseUnary(depth + 1);
            }
            // A number may start with '.', as in ".5".
            if (IsDigit(c) || c == '.')
                return ParseNumber();
            if (text_.substr(pos_).starts_with("count("))
                return ParseCount();
            return ParseConstant();
        }
    }

    double ParseNumber()
    {
        double v = 0;
        for (;;) {
            SkipBlanks();
            if (AtEnd() || !IsDigit(text_[pos_]))
                break;
            // Blanks between digits are skipped, so "1 2" reads as 12; there is no exponent
            // syntax.
            v = v * 10 + (text_[pos_++] - '0');
        }
        if (!AtEnd() && text_[pos_] == '.') {
            ++pos_;
            double f = 0.1;
            for (;;) {
                SkipBlanks();
                if (AtEnd() || !IsDigit(text_[pos_]))
                    break;
                // Fraction digits are weighted 0.1, 0.01 and so on, so "2.25" is 2 + 0.2 + 0.05.
                v += (text_[pos_++] - '0') * f;
                f *= 0.1;
            }
        }
        return v;
    }

    double ParseCount()
    {
        pos_ += 6;
        std::size_t close = text_.find(')', pos_);
        // The list ends at the first ')', so the items cannot themselves contain parentheses.
        if (AtEnd() || close == std::string_view::npos)
            Fail("Mismatched parentheses for count().");
        std::string_view items = text_.substr(pos_, close - pos_);
        pos_ = close + 1;
        if (items.empty())
            return 0;
        // Items are counted by their commas and never evaluated: "count(a,b,c)" is 3, "count()" is
        // 0 and "count( )" is 1.
        double commas = 0;
        for (char ch : items)
            if (ch == ',')
                ++commas;
        return commas + 1;
    }

    double ParseConstant()
    {
        // The length consumed can differ from the name's length, because the "${" and "}" of a
        // braced name are not part of it.
        auto [name, length] = ArithmeticExpression::ReadConstantName(text_.substr(pos_));
        if (name.empty())
            Fail("Missing operand");
        auto it = constants_.find(name);
        if (it == constants_.end())
            Fail("Unknown constant: " + std::string(name));
        pos_ += length;
        return it->second;
    }

    std::string_view text_;
    const Table& constants_;
    std::size_t pos_ = 0;
};

[[noreturn]] void OutOfRange(std::string_view what, double value)
{
    std::ostringstream s;
    s << what << " out of range: " << value;
    ZENTARA_THROW(s.str());
}

}  // namespace

std::pair<std::string_view, std::size_t> ArithmeticExpression::ReadConstantName(std::string_view rest)
{
    // In the "${name}" form the name may contain reserved characters, and the length counts the
    // three brace characters; without a closing brace, everything after "${" is taken.
    if (rest.starts_with("${")) {
        std::size_t close = rest.find('}', 2);
        if (close == std::string_view::npos)
            return {rest.substr(2), rest.size()};
        std::string_view name = rest.substr(2, close - 2);
        return {name, name.size() + 3};
    }
    std::size_t i = 0;
    while (i < rest.size()) {
        // A '$' or '{' inside a bare name continues the name past the next '}', so in "x{1}*2" the
        // name is "x{1}" with length 4; with no '}', only that one character is skipped.
        i = rest.find_first_of(kReserved, i);
        if (i == std::string_view::npos) {
            i = rest.size();
            break;
        }
        if (rest[i] != '$' && rest[i] != '{')
            break;
        // Braces belong to the name: continue after the closing brace.
        std::size_t close = rest.find('}', i + 1);
        i = close == std::string_view::npos ? i + 1 : close + 1;
    }
    return {rest.substr(0, i), i};
}

double ArithmeticExpression::Evaluate(std::string_view text, const NumericConstants& constants)
{
    return Parser<NumericConstants>(text, constants).Run();
}

double ArithmeticExpression::Evaluate(std::string_view text, const OrderedNumericConstants& constants)
{
    return Parser<OrderedNumericConstants>(text, constants).Run();
}

float ArithmeticExpression::EvaluateOrDefault(const std::string& text, float defaultValue,
                                              const OrderedNumericConstants& constants)
{
    if (text.empty())
        return defaultValue;
    try {
        // Without constants, the text goes to std::stof, which reads a leading number and ignores
        // what follows, so "1.5abc" gives 1.5.
        if (constants.empty())
            return std::stof(text);
        return static_cast<float>(Evaluate(text, constants));
    } catch (...) {
        ZLOG("parameters", kLogError, "Invalid formula ", text);
        return -1.0f;
    }
}

std::pair<std::int32_t, std::int32_t> ArithmeticExpression::EvaluatePointPair(const std::string& text)
{
    if (text.empty())
        return {0, 0};
    std::vector<std::string> parts;
    // Exactly two comma-separated parts are required. Each part is evaluated with an empty table,
    // so only numbers, count() and operators are allowed, and y is checked before x.
    SplitAny(text, parts, ",");
    if (parts.size() != 2)
        ZENTARA_THROW("Two comma-separated values expected in " + text);
    static const NumericConstants kNone;
    std::int32_t y = TruncateToInt32(Evaluate(parts[1], kNone), "y");
    std::int32_t x = TruncateToInt32(Evaluate(parts[0], kNone), "x");
    return {x, y};
}

std::int32_t TruncateToInt32(double value, std::string_view what)
{
    // The range test is written so that NaN fails it too.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        OutOfRange(what, value);
    // The exclusive bounds lie one beyond the int32 range, so 2147483647.9 truncates to 2147483647
    // and -2147483648.9 to -2147483648.
    return static_cast<std::int32_t>(value);
}

std::int64_t TruncateToInt64(double value, std::string_view what)
{
    // The lower bound -2^63 is exactly representable and allowed; 2^63 itself does not fit, so the
    // upper bound is exclusive, and NaN fails both tests.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        OutOfRange(what, value);
    return static_cast<std::int64_t>(value);
}

}  // namespace Zentara
