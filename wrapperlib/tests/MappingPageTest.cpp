// The mapping page record when new, and the instrument ids the UI treats specially.

#include "Params/InstrumentIds.h"
#include "Params/MappingPage.h"

#include <gtest/gtest.h>

using namespace Zentara::WrapperLib;

TEST(MappingPage, NewPageIsEmpty)
{
    const MappingPage page;
    // A new page starts at index 3, not 0.
    EXPECT_EQ(page.mPageIndex, 3u);
    EXPECT_EQ(page.mInstrumentId, 0u);
    EXPECT_FALSE(page.mPressed);
    EXPECT_TRUE(page.mMappingSources.empty());
    EXPECT_TRUE(page.mMacroIds.empty());
    EXPECT_TRUE(page.mMacroNameIds.empty());
    EXPECT_TRUE(page.mMacroNames.empty());
    EXPECT_TRUE(page.mMappableParams.empty());
    EXPECT_TRUE(page.mSelectors.empty());
    EXPECT_TRUE(page.mListenedIds.empty());
    EXPECT_TRUE(page.mMappingParamPositions.empty());
}

TEST(MappingPage, UsesInstrumentComponentHook)
{
    for (std::uint32_t id : {71u, 77u, 78u, 82u, 84u, 86u, 96u, 101u})
        EXPECT_TRUE(UsesInstrumentComponentHook(id)) << id;
    // 70 and 72 sit next to hooked ids and must stay outside the set.
    for (std::uint32_t id : {0u, 15u, 47u, 70u, 72u, 102u})
        EXPECT_FALSE(UsesInstrumentComponentHook(id)) << id;
    // Every id from 105 to 1999 is checked; ASSERT stops at the first hit, so a wrong range
    // reports one id instead of hundreds.
    for (std::uint32_t id = 105; id < 2000; ++id)
        ASSERT_FALSE(UsesInstrumentComponentHook(id)) << id;
}
