// The scoped duration measure: reported to the performance sink, logged under "timing".

#include "GUI/ScopedTimer.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Zentara::Orvanel {
namespace {

using JuceZentaraLib::Performance::ScopedTimer;

// The timer with a sink must report exactly one measure under its label, in "ms"; since it lives
// across a 3 ms sleep, its value is at least 3.
TEST(ScopedTimerTest, ReportsToTheSinkAndLogsWithoutOne)
{
    WrapperLib::Testing::LogCapture capture;
    // Lets notice-level timer lines through the "timing" category so the capture sees them.
    CLog::GetInstance()->SetCategoryLevel("timing", kLogNotice);
    WrapperLib::PerformanceManagerImpl sink;
    {
        ScopedTimer timer("Read Parameter XML x.xml", &sink, kLogNotice);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const auto measures = sink.GetMeasures();
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].name, "Read Parameter XML x.xml");
    EXPECT_EQ(measures[0].unit, "ms");
    EXPECT_GE(measures[0].value, 3.0f);   // whole milliseconds, at least the sleep

    { ScopedTimer timer("Add vst params", nullptr, kLogNotice); }
    const auto lines = capture.Lines();
    // Each label must appear in some captured line together with " ms", so both the timer with a
    // sink and the one without log their duration.
    for (const char* label : {"Read Parameter XML x.xml : ", "Add vst params : "}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(label) != std::string::npos && line.find(" ms") != std::string::npos;
        }));
    }
}

} // namespace
} // namespace Zentara::Orvanel
