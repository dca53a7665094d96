/*
 * Checks the tick-to-nanosecond conversion, including large counts, and how text archives are
 * recognised by their leading signature and split where each signature starts.
 */
#include "basictools/SharedKeys.h"

#include <gtest/gtest.h>

namespace Zentara {
namespace {

TEST(SharedKeysTest, CounterToNanoseconds)
{
    // Worked: 12,345 ticks at 10 MHz is 1.2345 ms, which is 1,234,500 ns.
    EXPECT_EQ(CounterToNanoseconds(12'345, 10'000'000), 1'234'500);
    // Worked: one second plus one 3 MHz tick, 333.33 ns, truncated to 333.
    EXPECT_EQ(CounterToNanoseconds(3'000'001, 3'000'000), 1'000'000'333);
    // Large counts at odd frequencies do not overflow.
    EXPECT_EQ(CounterToNanoseconds(3'000'000LL * 86'400 * 365, 3'000'000), 1'000'000'000LL * 86'400 * 365);
    EXPECT_GE(MonotonicNanoseconds(), kModuleLoadTime);
}

TEST(SharedKeysTest, TextArchives)
{
    const std::string sig(kTextArchiveSignature);
    EXPECT_FALSE(IsTextArchive(sig));   // not longer than the signature
    EXPECT_FALSE(IsTextArchive("x" + sig + " 1"));
    EXPECT_TRUE(IsTextArchive(sig + " 0 1"));
    std::string two = sig + " 0 a " + sig + " 0 b";
    auto parts = SplitTextArchives(two);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], sig + " 0 a ");
    EXPECT_EQ(parts[1], sig + " 0 b");
}

}  // namespace
}  // namespace Zentara
