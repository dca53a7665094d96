/*
 * Checks that CTiming logs one "label : elapsed unit" line when destroyed, that the elapsed figure
 * is fixed by the first GetElapsed call, and that a level below the log threshold writes nothing
 * while still measuring.
 */
#include "ZentaraProcessor/CTiming.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace Zentara::WrapperLib {
namespace {

using Testing::LogCapture;
using ::testing::HasSubstr;

TEST(CTimingTest, LogsLabelElapsedAndUnitAtTheEnd)
{
    LogCapture capture;
    {
        CTiming timing("load", kLogError, "timing");
        // The sleep only makes the elapsed time nonzero; the checks look for the label and unit
        // text, not a value.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("load : "));
    EXPECT_THAT(lines[0], HasSubstr(" ms"));
}

TEST(CTimingTest, EndTimeIsTakenOnce)
{
    LogCapture capture;
    auto timing = std::make_unique<CTiming>("early", kLogError, "timing");
    // Switches the unit to microseconds, reported as "micros".
    timing->SetMilliseconds(false);
    const std::int64_t first = timing->GetElapsed();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A live reading would grow over the 5 ms sleep, so equality shows the end time was captured
    // by the first call.
    EXPECT_EQ(timing->GetElapsed(), first);
    EXPECT_STREQ(timing->GetUnitText(), "micros");
    timing.reset();   // logs the figure taken first
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("early : " + std::to_string(first) + " micros"));
}

TEST(CTimingTest, DisabledCategoryWritesNothing)
{
    LogCapture capture;
    {
        CTiming timing("quiet", kLogDebug, "timing");   // debug is below the default threshold
        EXPECT_GE(timing.GetElapsed(), 0);
    }
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace Zentara::WrapperLib
