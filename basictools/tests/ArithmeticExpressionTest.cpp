/*
 * Checks ArithmeticExpression::Evaluate against a table of texts and expected doubles. It also
 * checks the exact text and caret column of its parse errors, its refusal of very deep nesting,
 * and the helpers EvaluateOrDefault, EvaluatePointPair, TruncateToInt32/64 and ReadConstantName.
 * Every Evaluate case uses the same constant table, so name lookup and the "${name}" form are
 * exercised together with the operators. Each table loop wraps its check in SCOPED_TRACE, so a
 * failure names the offending text.
 */
#include "basictools/math/ArithmeticExpression.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Zentara {
namespace {

// Names are picked for lookup edge cases: "a${b}c" and "a{b}c" are whole names containing braces,
// and "my value" holds a blank, so the tests reach it as "${my value}".
const NumericConstants kConstants = {
    {"my value", 3}, {"a${b}c", 7}, {"a{b}c", 8}, {"W", 100}, {"ten", 10}, {"x1", 0.5},
};

struct ValueCase {
    const char* text;
    double value;
};

TEST(ArithmeticExpressionTest, Values)
{
    const double inf = std::numeric_limits<double>::infinity();
    const ValueCase cases[] = {
        // precedence and associativity
        {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"10 - 4 - 3", 3}, {"2^3^2", 64}, {"2*3^2", 36}, {"-2^2", 4},
        {"10 \\ 4", 2}, {"-7 \\ 2", -4}, {"7 % -2", 1}, {"-7 % 2", -1}, {"3 M 5", 5}, {"3 m 5", 3},
        {"8 / 2 / 2", 2}, {"1 + 2 M 5", 6},
        // logic, equality and comparisons
        {"1 < 2 == 1", 1}, {"3 > 2 > 1", 0}, {"2 lt 3 and 4 ge 4", 1}, {"0 or 0", 0}, {"0 || 2", 1},
        {"1 && 0", 0}, {"!0", 1}, {"!!5", 1}, {"2 eq 2", 1}, {"2 ne 2", 0}, {"2 != 3", 1}, {"3 <= 3", 1},
        {"3 >= 4", 0}, {"3 gt 2", 1}, {"3 le 2", 0}, {"1 | | 0", 1}, {"1 a n d 1", 1}, {"1 < = 1", 1},
        {"1 l e 1", 1}, {"0 or 1 and 0", 0},
        // numbers and blanks
        {"1 2", 12}, {"1 . 5", 1.5}, {".5", 0.5}, {".", 0}, {"0.3", 3 * 0.1}, {"  42  ", 42}, {"+-+3", -3},
        {"--3", 3},
        // count()
        {"count()", 0}, {"count( )", 1}, {"count(a,b,c)", 3}, {"count(,)", 2}, {"count(a) + 1", 2},
        // constants
        {"${my value} * 2", 6}, {"a${b}c", 7}, {"a{b}c", 8}, {"W/ten", 10}, {"x1*4", 2},
        // floating-point results without errors
        {"1/0", inf}, {"-1/0", -inf},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ArithmeticExpression::Evaluate(c.text, kConstants), c.value);
    }
    // NaN never compares equal to itself, so 0/0 and 5 % 0 are checked with isnan instead of the
    // table.
    EXPECT_TRUE(std::isnan(ArithmeticExpression::Evaluate("0/0", kConstants)));
    EXPECT_TRUE(std::isnan(ArithmeticExpression::Evaluate("5 % 0", kConstants)));
}

// The ordered table type must give the same results as NumericConstants for three texts that cover
// "${...}", count() and a braced name.
TEST(ArithmeticExpressionTest, OrderedTableGivesTheSameResults)
{
    OrderedNumericConstants ordered(kConstants.begin(), kConstants.end());
    for (const char* text : {"${my value} * 2", "W/ten + count(a,b)", "a{b}c M 2"})
        EXPECT_EQ(ArithmeticExpression::Evaluate(text, ordered), ArithmeticExpression::Evaluate(text, kConstants))
            << text;
}

struct ErrorCase {
    const char* text;
    const char* message;
    std::size_t caret;
};

// Only this prefix is compared, through starts_with, because the exception text goes on after
// "(ArithmeticExpression:". The caret line is caret blanks followed by "^".
std::string Expected(const ErrorCase& c)
{
    return std::string(c.message) + " in expression:\n" + c.text + "\n" + std::string(c.caret, ' ') + "^\n" +
           "(ArithmeticExpression:";
}

TEST(ArithmeticExpressionTest, ErrorsCarryTheExpressionAndACaret)
{
    // The caret is a zero-based column. For "1 +" it sits at 3, one past the last character. For
    // "1\t+ 2" it sits at 1, so a tab is not taken as a blank. For "aMb" the whole text is
    // reported as one unknown constant, so the letters around M are read as a single name.
    const ErrorCase cases[] = {
        {"", "Unexpected end", 0},
        {"1 +", "Unexpected end", 3},
        {"(1", "Mismatched parentheses", 2},
        {"(1 x", "Mismatched parentheses", 3},
        {"1 = 2", "Unknown operator '= ', did you mean '==' ?", 4},
        {"1 lx 2", "Unknown operator 'lx', did you mean 'lt' or 'le' ?", 3},
        {"1 g", "Unknown operator 'g', did you mean 'gt' or 'ge' ?", 3},
        {"1 & 2", "Unknown operator '& ', did you mean '&&' ?", 4},
        {"1 ok", "Unknown operator 'o', did you mean 'or' ?", 3},
        {"1 x", "Unknown character or missing operator", 2},
        {"1\t+ 2", "Unknown character or missing operator", 1},
        {"1.2.3", "Unknown character or missing operator", 3},
        {"1 + * 2", "Missing operand", 4},
        {"${}", "Missing operand", 0},
        {"1 or nosuch", "Unknown constant: nosuch", 5},
        {"count(a,b", "Mismatched parentheses for count().", 6},
        {"count(", "Mismatched parentheses for count().", 6},
        {"aMb", "Unknown constant: aMb", 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ArithmeticExpression::Evaluate(c.text, kConstants);
            ADD_FAILURE() << "no error";
        } catch (const CException& e) {
            std::string text = e.what();
            EXPECT_TRUE(text.starts_with(Expected(c))) << text;
        }
    }
}

// 100000 leading '(', '!' or '-' must end in a CException, not a crash. A nesting of 100
// parentheses must still evaluate to 1.
TEST(ArithmeticExpressionTest, DeepNestingFailsCleanly)
{
    for (char opener : {'(', '!', '-'}) {
        SCOPED_TRACE(opener);
        std::string deep(100'000, opener);
        deep += "1";
        EXPECT_THROW(ArithmeticExpression::Evaluate(deep, kConstants), CException);
    }
    // Nesting within the limit still evaluates.
    std::string fine = std::string(100, '(') + "1" + std::string(100, ')');
    EXPECT_EQ(ArithmeticExpression::Evaluate(fine, kConstants), 1);
}

// The result is a float. Empty text yields the given default, here 2.5. Failures such as "abc" or
// "K +" yield -1, not the default. With no constants, " 1.5xyz" gives 1.5, so a leading number is
// taken and the trailing text is dropped.
TEST(ArithmeticExpressionTest, EvaluateOrDefault)
{
    const OrderedNumericConstants none;
    const OrderedNumericConstants some = {{"K", 4}};
    EXPECT_EQ(ArithmeticExpression::EvaluateOrDefault("", 2.5f, some), 2.5f);
    EXPECT_EQ(ArithmeticExpression::EvaluateOrDefault(" 1.5xyz", 0, none), 1.5f);
    EXPECT_EQ(ArithmeticExpression::EvaluateOrDefault("abc", 0, none), -1.0f);
    EXPECT_EQ(ArithmeticExpression::EvaluateOrDefault("K * 2", 0, some), 8.0f);
    EXPECT_EQ(ArithmeticExpression::EvaluateOrDefault("K +", 0, some), -1.0f);
}

// The text is "x, y" with each part evaluated and then truncated toward zero: "3.9, -2*2" gives
// (3, -4), and empty text gives (0, 0). A single value, or a part with no integer such as 1/0,
// throws.
TEST(ArithmeticExpressionTest, PointPair)
{
    EXPECT_EQ(ArithmeticExpression::EvaluatePointPair(""), std::make_pair(0, 0));
    EXPECT_EQ(ArithmeticExpression::EvaluatePointPair("3.9, -2*2"), std::make_pair(3, -4));
    EXPECT_THROW(ArithmeticExpression::EvaluatePointPair("3"), CException);
    EXPECT_THROW(ArithmeticExpression::EvaluatePointPair("1/0,1"), CException);
}

TEST(ArithmeticExpressionTest, TruncationRefusesWhatHasNoInteger)
{
    EXPECT_EQ(TruncateToInt32(-3.9, "v"), -3);
    EXPECT_EQ(TruncateToInt32(2147483647.5, "v"), 2147483647);
    EXPECT_EQ(TruncateToInt64(-9223372036854775808.0, "v"), std::numeric_limits<std::int64_t>::min());
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TruncateToInt32(bad, "v"), CException);
    }
    EXPECT_THROW(TruncateToInt64(9223372036854775808.0, "v"), CException);
}

// ReadConstantName returns the name at the start of the text and how many characters it took. "${a
// b}+1" gives "a b" with length 6, counting "${" and "}". A "${b}" after other letters stays
// inside the name, as in "a${b}c*2". "+" gives an empty name of length 0, and an unclosed "a{b" is
// taken whole.
TEST(ArithmeticExpressionTest, ReadConstantName)
{
    struct Case {
        const char* rest;
        const char* name;
        std::size_t length;
    };
    const Case cases[] = {
        {"abc+1", "abc", 3}, {"abc", "abc", 3}, {"${a b}+1", "a b", 6}, {"a${b}c*2", "a${b}c", 6},
        {"a{b}c", "a{b}c", 5}, {"+", "", 0}, {"a{b", "a{b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        auto [name, length] = ArithmeticExpression::ReadConstantName(c.rest);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(length, c.length);
    }
}

}  // namespace
}  // namespace Zentara
