/*
 * Tests the string helpers through tables of inputs and expected outputs. These cover decimal
 * appending, replacement, splitting, float and hex parsing, hashing, lowercasing, random hex
 * filling, constant substitution, version parsing and comparison, natural ordering and file names.
 * One test installs a Collector on a fresh CLog singleton to check the exact notices and errors
 * logged under "common", and destroys the singleton afterwards.
 */
#include "basictools/stlutils/StringHelpers.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>

namespace Zentara {
namespace {

TEST(StringHelpersTest, AppendDecimal)
{
    // The cases cross the 255/256 and digit-count boundaries and reach 2^64-1. The "x" prefix
    // shows that digits are appended, not assigned.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}, {100, "100"}, {255, "255"}, {256, "256"},
        {1000, "1000"}, {18446744073709551615ull, "18446744073709551615"},
    };
    for (auto [value, text] : cases) {
        std::string s = "x";
        AppendDecimal(s, value);
        EXPECT_EQ(s, std::string("x") + text);
    }
}

TEST(StringHelpersTest, ReplaceAll)
{
    std::string s = "aaaa";
    // Replacement goes left to right without rescanning inserted text: "aaaa" holds two "aa", each
    // becomes "aaa", giving six. The return value reports whether anything changed.
    EXPECT_TRUE(ReplaceAllInPlace(s, "aa", "aaa"));
    EXPECT_EQ(s, "aaaaaa");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    std::string unchanged = "abc";
    EXPECT_FALSE(ReplaceAllInPlace(unchanged, "x", "y"));
    EXPECT_EQ(ReplaceAll("abcabc", "abc", ""), "");
    // An empty search pattern throws a CException.
    EXPECT_THROW(ReplaceAllInPlace(unchanged, "", ""), CException);
    EXPECT_THROW(ReplaceAll("abc", "", "x"), CException);
}

TEST(StringHelpersTest, SplitAny)
{
    struct Case {
        const char* text;
        const char* separators;
        bool whole;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"  a  b ", " ", false, {"a", "b"}},
        {"a,b;;c", ",;", false, {"a", "b", "c"}},
        {"", ",", false, {}},
        {",a,,b,", ",", true, {"a", "", "b", ""}},
        {"", ",", true, {""}},
        {"a::b", "::", true, {"a", "b"}},
        {"::a", "::", true, {"a"}},
        {"abc", "", true, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" by \"" + c.separators + "\"");
        // The "stale" entry must be gone afterwards, which shows that SplitAny clears its output
        // first.
        std::vector<std::string> out = {"stale"};
        SplitAny(c.text, out, c.separators, c.whole);
        EXPECT_EQ(out, c.pieces);
    }
    std::vector<std::string_view> views;
    // Split into views drops the empty pieces between repeated spaces.
    Split(" x  yz ", views, " ");
    EXPECT_EQ(views, (std::vector<std::string_view>{"x", "yz"}));
}

TEST(StringHelpersTest, IsFloatText)
{
    // A leading space is accepted, but trailing text of any kind, even a space, fails.
    const std::pair<const char*, bool> cases[] = {
        {"1.5", true}, {" 1.5", true}, {"1.5 ", false}, {"1.5x", false}, {"-2e3", true}, {"", false}, {"x", false},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(IsFloatText(text), expected) << '"' << text << '"';
}

TEST(StringHelpersTest, HexTextToBytes)
{
    // An odd digit count gives an empty result, and the hex digits may be upper or lower case.
    EXPECT_EQ(HexTextToBytes("0a1"), "");
    EXPECT_EQ(HexTextToBytes("0aff"), std::string("\x0a\xff", 2));
    EXPECT_EQ(HexTextToBytes("0AFf"), std::string("\x0a\xff", 2));
    EXPECT_EQ(HexTextToBytes(""), "");
}

TEST(StringHelpersTest, Fnv1a64MatchesPublishedVectors)
{
    // The static_assert shows that Fnv1a64 can be evaluated at compile time.
    static_assert(Fnv1a64("") == 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(StringHelpersTest, ToLowerAsciiLeavesOtherBytes)
{
    EXPECT_EQ(ToLowerAscii("Mono LEGATO 8 .WAV"), "mono legato 8 .wav");
    EXPECT_EQ(ToLowerAscii("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");   // "ÉTé": only the T changes
    EXPECT_EQ(ToLowerAscii(""), "");
}

TEST(StringHelpersTest, FillRandomHexDigits)
{
    // Each '%' becomes a lowercase hex digit and every other character is kept.
    std::string id = FillRandomHexDigits("%%%%-%%%%-%%%%-%%%%");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}"))) << id;
    EXPECT_NE(FillRandomHexDigits("%%%%%%%%%%%%%%%%"), FillRandomHexDigits("%%%%%%%%%%%%%%%%"));
}

TEST(StringHelpersTest, ReplaceConstantNames)
{
    // 1/3 prints with six significant digits. The third argument names constants that are left as
    // text.
    NumericConstants constants = {{"WIDTH", 640}, {"RATIO", 0.5}, {"THIRD", 1.0 / 3}};
    EXPECT_EQ(ReplaceConstantNames("WIDTH*RATIO", constants), "640*0.5");
    EXPECT_EQ(ReplaceConstantNames("THIRD", constants), "0.333333");
    EXPECT_EQ(ReplaceConstantNames("WIDTH+RATIO", constants, {"RATIO"}), "640+RATIO");
}

TEST(StringHelpersTest, Versions)
{
    struct Case {
        const char* text;
        VersionNumbers expected;
    };
    const Case cases[] = {
        {"1.2", {1, 2, 0}}, {"1.2.3", {1, 2, 3}}, {"1.2.3.4", {1, 2, 3}}, {"", {0, 0, 0}},
        {"2.x.7", {2, 0, 7}}, {"10.20b.3", {10, 20, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersion(c.text), c.expected);
    }
    EXPECT_TRUE(IsVersionAtMost(ParseVersion("1.2.3"), ParseVersion("1.2.3")));
    // A string second argument is parsed first, and 2 < 10 compares as numbers, not as text.
    EXPECT_TRUE(IsVersionAtMost(ParseVersion("1.2.3"), "1.10"));
    EXPECT_FALSE(IsVersionAtMost(ParseVersion("2.0"), "1.9.9"));
    EXPECT_TRUE(IsVersionAtMost(ParseVersion("1.2.3"), "1.2.4"));
    EXPECT_FALSE(IsVersionAtMost(ParseVersion("1.2.4"), "1.2.3"));
}

// The lock serialises pushes onto lines if Receive is called from more than one thread.
class Collector : public CLog::Output {
public:
    void Receive(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The notices and the range error, read through a listener under "common".
TEST(StringHelpersTest, MessagesUnderCommon)
{
    TestSupport::TempFolder folder;
    // The singleton is destroyed before and after, so this configuration does not reach other
    // tests.
    CSingleton<CLog>::Destroy();
    CLog* log = CLog::GetInstance();
    ::testing::internal::CaptureStdout();
    // Init's console text is captured and thrown away. The configuration enables notices for
    // "common".
    log->Init(folder.Write("log.conf", "LogInRelease 1\ncommon notice\n"), "", true);
    ::testing::internal::GetCapturedStdout();
    log->SetConsoleStream(nullptr);
    Collector collector;
    log->SetOutput(&collector);

    ParseVersion("");
    ParseVersion("1.2.3.4");
    // A well-formed version logs nothing.
    ParseVersion("1.2.3");
    // The 20-digit run is beyond long long range. Across these two calls, exactly one out-of-range
    // error is expected.
    EXPECT_TRUE(NaturalLess("a99999999999999999999", "b"));
    EXPECT_FALSE(NaturalLess("x99999999999999999999", "x5"));
    log->SetOutput(nullptr);
    CSingleton<CLog>::Destroy();

    // The log is destroyed, so the collected lines can be read without locking.
    ASSERT_EQ(collector.lines.size(), 3u);
    EXPECT_TRUE(collector.lines[0].ends_with("| common      | notice  | Empty version\n")) << collector.lines[0];
    EXPECT_TRUE(collector.lines[1].ends_with(
        "| notice  | Version provided with more than 3 numbers. Be careful, comparison is only performed on the 3 "
        "first numbers\n"));
    EXPECT_TRUE(collector.lines[2].ends_with(
        "| common      | error   | Conversion from string to Long Long Int reached out of range.\n"));
}

TEST(StringHelpersTest, NaturalLess)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Worked cases: case is ignored, so "abc" and "ABC" are equal and neither is less. "a01" and
    // "a1" have equal values, and the leading zero sorts first. 9 < 10 puts "x9y" before "x10".
    const Case cases[] = {
        {"file2", "File10", true}, {"File10", "file2", false}, {"abc", "ABCD", true}, {"ABCD", "abc", false},
        {"abc", "ABC", false},     {"ABC", "abc", false},      {"a01", "a1", true},   {"a1", "a01", false},
        {"a", "b", true},          {"B", "a", false},          {"x9y", "x10", true},  {"", "a", true},
        {"a", "", false},          {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(StringHelpersTest, FileNameFromPath)
{
    // The static_assert shows that the call works at compile time and returns the text after the
    // last separator.
    static_assert(GetFileNameFromPath("/a/b\\c.cpp", "/\\")[0] == 'c');
    EXPECT_STREQ(GetFileNameFromPath("/src/x/File.cpp", "/\\"), "File.cpp");
    EXPECT_STREQ(GetFileNameFromPath("C:\\src\\File.cpp", "/\\"), "File.cpp");
    EXPECT_STREQ(GetFileNameFromPath("File.cpp", "/\\"), "File.cpp");
}

}  // namespace
}  // namespace Zentara
