/*
 * Checks the character sets and reserved names used to validate user-entered names: the base and
 * extra character sets, the scan that reports the first refused character, and the table of
 * reserved device names.
 */
#include "basictools/vocabulary/NameCharacters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace Zentara {
namespace {

TEST(NameCharactersTest, SetsHoldTheListedCharactersOnce)
{
    EXPECT_EQ(kNameCharacters.size(), 74u);
    EXPECT_EQ(kExtraTextCharacters.size(), 13u);
    std::set<char> all(kNameCharacters.begin(), kNameCharacters.end());
    // Building a set from the 74 characters and still finding 74 entries shows that none is listed
    // twice.
    EXPECT_EQ(all.size(), 74u);
    for (char c : kExtraTextCharacters)
        EXPECT_TRUE(all.insert(c).second) << c;   // no overlap with the base set
    // Only ASCII codes are scanned, and every letter and digit among them must be in the base set.
    for (int c = 0; c < 128; ++c) {
        if (std::isalnum(c)) {
            EXPECT_TRUE(all.count(static_cast<char>(c))) << c;
        }
    }
    EXPECT_EQ(kBankImageFileName, "__Bank_Image");
}

TEST(NameCharactersTest, ValidationFindsTheFirstRefusedCharacter)
{
    struct Case {
        const char* text;
        bool extended;
        std::size_t expected;
    };
    // The result is a byte offset into the text, or npos when every byte passes. The extended flag
    // adds the extra set, so '+', '/', '\', ':' and '"' pass only with it. A tab, and the first
    // byte of a UTF-8 é at offset 3, are refused either way.
    const Case cases[] = {
        {"My Preset (v2) [A&B] {x} it's_ok-1.0", false, std::string_view::npos},
        {"a+b", false, 1},
        {"a+b", true, std::string_view::npos},
        {"a/b\\c:d", false, 1},
        {"a/b\\c:d\"e", true, std::string_view::npos},
        {"tab\there", true, 3},
        {"caf\xC3\xA9", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindFirstInvalidNameCharacter(c.text, c.extended), c.expected);
    }
}

TEST(NameCharactersTest, ReservedDeviceNamesAreExactUpperCaseMatches)
{
    EXPECT_EQ(kReservedFileNames.size(), 22u);
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
        return s;
    };
    for (const char* name : {"com1", "Com1", "COM1", "con", "lpt9", "Nul", "aux", "PRN"})
        EXPECT_TRUE(kReservedFileNames.count(upper(name))) << name;
    // Port numbers 0 and two-digit numbers are not reserved, and a suffix, a trailing space or an
    // empty name breaks the exact match.
    for (const char* name : {"COM10", "COM0", "LPT0", "CON.txt", "CON ", ""})
        EXPECT_FALSE(kReservedFileNames.count(upper(name))) << name;
    EXPECT_FALSE(kReservedFileNames.count("com1"));   // callers upper-case first
}

}  // namespace
}  // namespace Zentara
