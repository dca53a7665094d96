// Base64 with the standard alphabet and "=" fill: the RFC 4648 test vectors, all
// byte values both ways, and the faults a decoder must refuse.

#include "Params/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zentara::WrapperLib;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(Base64, Rfc4648Vectors)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::vector<std::uint8_t> plain = Bytes(c.plain);
        EXPECT_EQ(EncodeBase64(plain.data(), plain.size()), c.encoded);
        std::vector<std::uint8_t> decoded{9, 9};
        EXPECT_TRUE(DecodeBase64(c.encoded, decoded));
        EXPECT_EQ(decoded, plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    const std::string text = EncodeBase64(all.data(), all.size());
    EXPECT_EQ(text.substr(0, 4), "//79");   // 0xFF 0xFE 0xFD
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(DecodeBase64(text, decoded));
    EXPECT_EQ(decoded, all);
}

TEST(Base64, FaultsAreRefusedKeepingEarlierGroups)
{
    const struct {
        const char* text;
        std::vector<std::uint8_t> kept;   // bytes of the groups before the fault
    } cases[] = {
        {"Zm9vYm", {}},                       // length not a multiple of four
        {"Zm9v*mFy", {'f', 'o', 'o'}},        // character outside the alphabet
        {"Zm==Zm9v", {}},                     // fill before the last group
        {"Zm9v=mFy", {'f', 'o', 'o'}},        // fill in the first places of a group
        {"Zm9vY=Fy", {'f', 'o', 'o'}},        // ditto
        {"Zm9vYg=y", {'f', 'o', 'o'}},        // digit after fill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint8_t> decoded;
        EXPECT_FALSE(DecodeBase64(c.text, decoded));
        EXPECT_EQ(decoded, c.kept);
    }
}
