/*
 * Checks the text helpers: constant references expanded strictly by stlutils::ReplaceConstants and
 * leniently by ExpandConstantReferences, the wording of their errors, alias substitution by
 * ReplaceAliases, and naming the current thread. Each table row runs against both expanders, so
 * one row states how the two differ.
 */
#include "basictools/stlutils/TextUtilities.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace Zentara {
namespace {

// Some entries exist for particular rows: ax is reached only after the inner ${b} becomes x, loop
// holds a reference that must stay literal, and k${b} has braces in its own name.
const TextConstants kConstants = {{"a", "1"}, {"b", "x"}, {"a2", "ok"}, {"empty", ""}, {"ax", "found"},
                                  {"loop", "${a}"}, {"k${b}", "braced"}};

struct Case {
    const char* text;
    const char* strict;    // null: raises
    const char* lenient;   // null: raises
};

TEST(TextUtilitiesTest, ConstantReferences)
{
    // An unknown name raises only in the strict reader, while the lenient one keeps it as written.
    // An unclosed ${ raises in both. $a{b} has no ${ pair, so it is plain text.
    const Case cases[] = {
        {"${a} and ${b}", "1 and x", "1 and x"},
        {"no references }", "no references }", "no references }"},
        {"${a${b}}", "found", "found"},                    // inner first: a + x
        {"${a${empty}}", "1", "1"},                        // empty inner value
        {"${loop}", "${a}", "${a}"},                       // inserted values are not expanded again
        {"x ${nosuch} y", nullptr, "x ${nosuch} y"},
        {"${nosuch}${a}", nullptr, "${nosuch}1"},
        {"${a", nullptr, nullptr},
        {"${a${b}", nullptr, nullptr},
        {"$a{b}", "$a{b}", "$a{b}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.strict)
            EXPECT_EQ(stlutils::ReplaceConstants(c.text, kConstants), c.strict);
        else
            EXPECT_THROW(stlutils::ReplaceConstants(c.text, kConstants), CException);
        if (c.lenient)
            EXPECT_EQ(ExpandConstantReferences(c.text, kConstants), c.lenient);
        else
            EXPECT_THROW(ExpandConstantReferences(c.text, kConstants), CException);
    }
}

TEST(TextUtilitiesTest, ErrorMessages)
{
    // Only the prefix up to "(" is compared; whatever the exception appends after it is not
    // checked.
    auto message = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const CException& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_TRUE(message([] { stlutils::ReplaceConstants("x ${nosuch} y", kConstants); })
                    .starts_with("In string \"x ${nosuch} y\", constant not found: nosuch("));
    EXPECT_TRUE(message([] { ExpandConstantReferences("${a", kConstants); })
                    .starts_with("Brackets mismatch in string: ${a("));
    EXPECT_TRUE(message([] { stlutils::ReplaceConstants("${a${b", kConstants); })
                    .starts_with("Brackets mismatch in string: ${a${b("));
}

TEST(TextUtilitiesTest, DeeplyNestedReferencesFailCleanly)
{
    std::string deep;
    // This builds 100,000 nested openings with no closing brace, and the test expects an ordinary
    // CException at that depth.
    for (int i = 0; i < 100'000; ++i)
        deep += "${";
    EXPECT_THROW(ExpandConstantReferences(deep, kConstants), CException);
}

TEST(TextUtilitiesTest, ReplaceAliases)
{
    const TextConstants c = {{"W", "100"}, {"H", "50"}, {"AB", "final"}, {"", "ignored"}};
    EXPECT_EQ(stlutils::ReplaceAliases("W", c), "100");
    EXPECT_EQ(stlutils::ReplaceAliases("W*2", c), "100*2");
    EXPECT_EQ(stlutils::ReplaceAliases("WH", c), "10050");   // H first (map order), then W
    EXPECT_EQ(stlutils::ReplaceAliases("nothing", c), "nothing");
    const TextConstants chained = {{"A", "B"}, {"B", "C"}, {"BC", "joined"}, {"X", "BC"}};
    // A -> B -> C ... the whole text of a constant's name after replacement gives its value.
    EXPECT_EQ(stlutils::ReplaceAliases("X", chained), "BC");
    // Each constant is applied once over the whole text in map order. A turns AC into BC, then B
    // turns it into CC, and BC no longer matches. X comes last, so the BC it inserts is never
    // replaced.
    EXPECT_EQ(stlutils::ReplaceAliases("AC", chained), "CC");
}

TEST(TextUtilitiesTest, ThreadName)
{
    std::string seen;
    std::thread t([&] {
        SetCurrentThreadName("Slot B");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
        EXPECT_THROW(SetCurrentThreadName(std::string("bad\xff", 4)), std::range_error);
    });
    // join makes the thread's write to seen visible here before it is read.
    t.join();
    EXPECT_EQ(seen, "Slot B");
}

}  // namespace
}  // namespace Zentara
