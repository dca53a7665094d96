// The registry of the processors a parameter description declares.

#include "Params/ProcessorDescriptors.h"

#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Zentara::WrapperLib;
using ::testing::HasSubstr;

// Works on the process-wide registry that GetInstance returns, so records added by other tests are
// still present and every expected id here is counted from the size found on entry.
TEST(ProcessorDescriptors, AddAndFindByInstanceName)
{
    Testing::LogCapture log;
    ProcessorDescriptors& registry = *ProcessorDescriptors::GetInstance();
    // The next Add receives this count as its id. For example, with 5 records already present,
    // pd-main gets 5 and pd-fx gets 6.
    const auto first = static_cast<std::int32_t>(registry.GetCount());
    ASSERT_TRUE(registry.Add("x64/orvanelProcessor.dll", "pd-main", true));
    // The reference is taken before 202 more Adds. Comparing its address at the end checks that
    // growing the registry does not relocate stored records.
    const ProcessorDescriptor& main = registry.GetDescriptor("pd-main");
    ASSERT_TRUE(registry.Add("x64/fx.dll", "pd-fx", false));
    ASSERT_TRUE(registry.Add("x64/other.dll", "pd-main", false)); // duplicates are the loader's concern
    for (int i = 0; i < 200; ++i)                                  // records never move
        registry.Add("x64/filler.dll", "pd-filler", false);

    EXPECT_EQ(main.mLibraryPath, "x64/orvanelProcessor.dll");
    EXPECT_EQ(main.mProcessorId, first);
    EXPECT_EQ(main.mIsMain, 1);
    EXPECT_EQ(&registry.GetDescriptor("pd-main"), &main); // the first record with the name
    const ProcessorDescriptor& fx = registry.GetDescriptor("pd-fx");
    EXPECT_EQ(fx.mProcessorId, first + 1);
    EXPECT_EQ(fx.mIsMain, 0);
    EXPECT_TRUE(log.Lines().empty());

    // An unknown name yields a record with an empty instance name and id -1, and it logs the first
    // of the three error lines counted below.
    const ProcessorDescriptor& missing = registry.GetDescriptor("pd-none");
    EXPECT_EQ(missing.mProcessorInstanceName, "");
    EXPECT_EQ(missing.mProcessorId, -1);
    // An empty path or an empty name makes Add return false and log once; these two refusals give
    // lines[1] and lines[2].
    EXPECT_FALSE(registry.Add("", "pd-x", false));
    EXPECT_FALSE(registry.Add("x.dll", "", false));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr("| description | error   |"));
    EXPECT_THAT(lines[0], HasSubstr("ProcessorDescriptors: processor not found: pd-none\n"));
    EXPECT_THAT(lines[1], HasSubstr("empty id or type of descriptor\n"));
    EXPECT_THAT(lines[2], HasSubstr("empty id or type of descriptor\n"));
}
