/*
 * Tests the performance logger in two layers: PerfLoggerConf parsing of PERF_ settings and
 * log.conf files, then the PerfLogger singleton with real measures. Settings reach the parser
 * through a getter callback, so the configuration tests feed it a map. The fixture tests instead
 * write environment variables, always before taking a logger reference or creating a measure.
 * Output, setting errors included, goes through the callback installed in SetUp. That callback is
 * guarded by a mutex and signals a condition variable, because the report thread may print.
 * Measures are released through MeasurePtr, and several tests then check that the singleton's
 * reference count is back to zero.
 */
#include "basictools/PerfLogger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace Zentara {
namespace {

using Settings = std::map<std::string, std::string, std::less<>>;

// Adapts a settings map to the name-to-optional getter that PerfLoggerConf::Read takes, returning
// nullopt for an absent name. The map's transparent comparator lets find take the string_view
// directly, and Read appends its messages to errors.
PerfLoggerConf ReadConf(const Settings& settings, std::string& errors)
{
    return PerfLoggerConf::Read(
        [&settings](std::string_view name) -> std::optional<std::string> {
            auto it = settings.find(name);
            if (it == settings.end())
                return std::nullopt;
            return it->second;
        },
        errors);
}

// The expected error messages, both from Read and as printed by the logger, start with this
// prefix.
const std::string kError = "PerfLogger error: ";

// Released on every exit of a test, so a failed check leaves no logger behind.
struct MeasureRelease {
    void operator()(PerfMeasure* m) const { PerfLogger::ReleaseMeasure(m); }
};
using MeasurePtr = std::unique_ptr<PerfMeasure, MeasureRelease>;

MeasurePtr Create(const std::vector<std::string>& names)
{
    // The measure gets one column per name, in order; column indices passed to AddSample and
    // SetReference follow this order.
    return MeasurePtr(PerfLogger::CreateMeasure(names));
}

TEST(PerfLoggerConfTest, SwitchesAndDefaults)
{
    std::string errors;
    // With no settings at all: disabled, colour on, no histogram column, 10 bars, 4 rows, and an
    // upper duration bound of 1,000,000 ns. That bound is 1 ms, since '3ms' reads as 3,000,000
    // below.
    PerfLoggerConf conf = ReadConf({}, errors);
    EXPECT_FALSE(conf.mEnabled);
    EXPECT_TRUE(conf.mColor);
    EXPECT_TRUE(conf.mHistoColumn.empty());
    EXPECT_EQ(conf.mNbBars, 10);
    EXPECT_EQ(conf.mHeight, 4);
    EXPECT_EQ(conf.mMaxDuration, 1'000'000);
    EXPECT_TRUE(errors.empty());

    struct Case {
        const char* logger;
        const char* color;
        bool enabled;
        bool colored;
    };
    // Only the exact text '1' enables the logger, and only the exact text '0' turns colour off.
    // 'true', 'no', empty, a leading space and '00' all keep the defaults. errors is reused across
    // these cases and not checked here.
    const Case cases[] = {{"1", "0", true, false}, {"true", "no", false, true}, {"", "", false, true},
                          {" 1", "00", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logger) + "/" + c.color);
        conf = ReadConf({{"PERF_LOGGER", c.logger}, {"PERF_LOGGER_COLOR", c.color}}, errors);
        EXPECT_EQ(conf.mEnabled, c.enabled);
        EXPECT_EQ(conf.mColor, c.colored);
    }
    // Without a histogram column the histogram settings are not read.
    conf = ReadConf({{"PERF_HISTO_NB_BARS", "3"}, {"PERF_HISTO_CHARSET", "Bad"}}, errors);
    EXPECT_EQ(conf.mNbBars, 10);
    EXPECT_TRUE(errors.empty());
}

TEST(PerfLoggerConfTest, HistogramSettings)
{
    struct Case {
        const char* name;
        Settings settings;
        std::string errors;
        float minLoad, maxLoad;
        std::int64_t minDuration, maxDuration;
    };
    const std::string required =
        kError + "PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.\n";
    const std::string units = kError + "PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.\n";
    // Durations are stored in nanoseconds and loads as fractions, so '5%' is 0.05 and '3ms' is
    // 3,000,000. Each bound is parsed on its own: in 'unknown unit' the maximum still becomes 7 ns
    // while the minimum keeps 0. '1.9us' keeps only its integer part, 1 us. 10,000,000,000 s is
    // 10^19 ns, beyond the roughly 9.22 × 10^18 a signed 64-bit count holds, so that bound keeps
    // its default.
    const Case cases[] = {
        {"bounds missing", {{"PERF_HISTO_MIN", "1us"}}, required, 0.0f, 1.0f, 0, 1'000'000},
        {"mixed units", {{"PERF_HISTO_MIN", "10%"}, {"PERF_HISTO_MAX", "50us"}},
         kError + "PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n", 0.1f, 1.0f, 0, 1'000'000},
        {"loads", {{"PERF_HISTO_MIN", "5%"}, {"PERF_HISTO_MAX", "80%"}}, "", 0.05f, 0.8f, 0, 1'000'000},
        {"durations", {{"PERF_HISTO_MIN", "2us"}, {"PERF_HISTO_MAX", "3ms"}}, "", 0.0f, 100.0f, 2'000, 3'000'000},
        {"integer part", {{"PERF_HISTO_MIN", "1.9us"}, {"PERF_HISTO_MAX", "2s"}}, "", 0.0f, 100.0f, 1'000,
         2'000'000'000},
        {"unknown unit", {{"PERF_HISTO_MIN", "5min"}, {"PERF_HISTO_MAX", "7ns"}}, units, 0.0f, 100.0f, 0, 7},
        {"too big", {{"PERF_HISTO_MIN", "3ns"}, {"PERF_HISTO_MAX", "10000000000s"}},
         kError + "10000000000s is too big for a measure duration.\n", 0.0f, 100.0f, 3, 1'000'000},
        {"above 2^63", {{"PERF_HISTO_MIN", "99999999999999999999ns"}, {"PERF_HISTO_MAX", "1ms"}},
         kError + "99999999999999999999ns is too big for a measure duration.\n", 0.0f, 100.0f, 0, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = c.settings;
        // A non-empty PERF_HISTO is what makes Read look at the histogram bounds at all.
        settings["PERF_HISTO"] = "render";
        std::string errors;
        PerfLoggerConf conf = ReadConf(settings, errors);
        EXPECT_EQ(conf.mHistoColumn, "render");
        EXPECT_EQ(errors, c.errors);
        EXPECT_FLOAT_EQ(conf.mMinLoad, c.minLoad);
        EXPECT_FLOAT_EQ(conf.mMaxLoad, c.maxLoad);
        EXPECT_EQ(conf.mMinDuration, c.minDuration);
        EXPECT_EQ(conf.mMaxDuration, c.maxDuration);
    }
}

TEST(PerfLoggerConfTest, BarsHeightAndCharset)
{
    struct Case {
        const char* bars;
        const char* height;
        const char* charset;
        std::int32_t expectedBars, expectedHeight, expectedCharset;
        bool error;
    };
    // Bars are clamped to 1..20 and height to at least 1, without any message. Only an unknown
    // charset name produces an error, and it falls back to FillBlock. Empty values keep the
    // defaults 10 and 4.
    const Case cases[] = {
        {"", "", "", 10, 4, PerfLoggerConf::kFillBlock, false},
        {"20", "1", "Shaded", 20, 1, PerfLoggerConf::kShaded, false},
        {"50", "0", "Ascii", 20, 1, PerfLoggerConf::kAscii, false},   // limited to the 20 bins, at least 1 row
        {"0", "-2", "FillBlock", 1, 1, PerfLoggerConf::kFillBlock, false},
        {"-3", "7", "Weird", 1, 7, PerfLoggerConf::kFillBlock, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bars) + "/" + c.height + "/" + c.charset);
        std::string errors;
        PerfLoggerConf conf = ReadConf({{"PERF_HISTO", "x"}, {"PERF_HISTO_MIN", "0us"}, {"PERF_HISTO_MAX", "1ms"},
                                        {"PERF_HISTO_NB_BARS", c.bars}, {"PERF_HISTO_HEIGHT", c.height},
                                        {"PERF_HISTO_CHARSET", c.charset}},
                                       errors);
        EXPECT_EQ(conf.mNbBars, c.expectedBars);
        EXPECT_EQ(conf.mHeight, c.expectedHeight);
        EXPECT_EQ(conf.mCharset, c.expectedCharset);
        EXPECT_EQ(errors, c.error ? kError + "unknown PERF_HISTO_CHARSET : " + c.charset + "\n" : "");
    }
}

TEST(PerfLoggerConfTest, ReadsPerfPairsOfLogConf)
{
    TestSupport::TempFolder folder;
    // Each line is a name, then spaces or a tab, then a value. A line starting with '#' is
    // skipped, and '#' right after a value ends it. A quoted value keeps its inner space and drops
    // what follows. A name in the middle of a line is not read, and a repeated name keeps its last
    // value.
    const std::string path = folder.Write("log.conf",
                                          "# PERF_LOGGER 1\n"
                                          "PERF_LOGGER 1\n"
                                          "PERF_HISTO   \"render block\" trailing\n"
                                          "PERF_HISTO_MIN 10us#comment\n"
                                          "OutputFile x.txt PERF_LOGGER_COLOR 0\n"
                                          "PERF_HISTO_MAX\t50us\n"
                                          "PERF_LOGGER 0\n");
    auto table = PerfLoggerConf::ReadConfFile(path);
    EXPECT_EQ(table["PERF_LOGGER"], "0");   // the later pair wins
    EXPECT_EQ(table["PERF_HISTO"], "render block");
    EXPECT_EQ(table["PERF_HISTO_MIN"], "10us");
    EXPECT_EQ(table["PERF_HISTO_MAX"], "50us");
    EXPECT_EQ(table.count("PERF_LOGGER_COLOR"), 0u);
}

// Sets the PERF_ variables for one test and clears them afterwards; collects the output.
class PerfLoggerTest : public ::testing::Test {
protected:
    static constexpr const char* kNames[] = {"PERF_LOGGER", "PERF_LOGGER_COLOR", "PERF_HISTO",
                                             "PERF_HISTO_NB_BARS", "PERF_HISTO_HEIGHT", "PERF_HISTO_MIN",
                                             "PERF_HISTO_MAX", "PERF_HISTO_CHARSET"};
    // Clearing the variables first keeps values from the process environment, or from an earlier
    // test, out of the logger's configuration.
    void SetUp() override
    {
        for (const char* name : kNames)
            ::unsetenv(name);
        // The report thread may call this callback, so appending happens under mutex, and waiters
        // on arrived are woken after each piece of text.
        PerfLogger::SetOutput([this](std::string_view text) {
            std::lock_guard<std::mutex> lock(mutex);
            output += text;
            arrived.notify_all();
        });
    }
    void TearDown() override
    {
        // The callback captures this, so it is removed before the fixture object goes away.
        PerfLogger::SetOutput(nullptr);
        for (const char* name : kNames)
            ::unsetenv(name);
    }
    void Set(const Settings& settings)
    {
        // The third argument, 1, overwrites any value already set.
        for (const auto& [name, value] : settings)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::string Output()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }
    void ClearOutput()
    {
        std::lock_guard<std::mutex> lock(mutex);
        output.clear();
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::string output;
};

TEST_F(PerfLoggerTest, WithoutVariablesNoThreadRunsAndNothingIsPrinted)
{
    // With PERF_LOGGER unset, creating a measure starts no report thread, and neither samples nor
    // explicit reports print anything.
    MeasurePtr measure = Create({"a", "b"});
    EXPECT_FALSE(PerfLogger::GetInstance()->IsReportThreadRunning());
    measure->SetReference(1, 1000);
    measure->Begin(0);
    measure->End(0);
    measure->AddSample(1, 2000);
    PerfLogger::GetInstance()->ReportOnce();
    PerfLogger::GetInstance()->ReportOnce();
    measure.reset();
    EXPECT_EQ(Output(), "");
    // Releasing the only measure brings the singleton's reference count back to zero.
    EXPECT_EQ(CRefCountedSingleton<PerfLogger>::ReferenceCount(), 0);
}

TEST_F(PerfLoggerTest, ReportAndHistogramLayout)
{
    Set({{"PERF_LOGGER", "1"}, {"PERF_HISTO", "dsp"}, {"PERF_HISTO_MIN", "0us"}, {"PERF_HISTO_MAX", "100us"},
         {"PERF_HISTO_NB_BARS", "4"}, {"PERF_HISTO_HEIGHT", "2"}, {"PERF_HISTO_CHARSET", "Ascii"}});
    {
        CRefCountedSingleton<PerfLogger>::Ref logger;
        logger->SetReportPeriod(0);   // reports only on request, for an exact comparison
        MeasurePtr measure = Create({"dsp", "io"});
        // A period of 0 set before the measure is created leaves no report thread, so the single
        // ReportOnce below produces the whole output.
        EXPECT_FALSE(logger->IsReportThreadRunning());
        // Samples are in nanoseconds; column 0 has no reference, so it reports durations.
        for (std::int64_t us : {10, 30, 30, 60, 99, 100, 150})
            measure->AddSample(0, us * 1000);
        measure->SetReference(1, 1000);   // load mode
        // Against the 1000 ns reference, 500 and 1200 give loads of 50 % and 120 %, which average
        // 85 %.
        measure->AddSample(1, 500);
        measure->AddSample(1, 1200);
        logger->ReportOnce();

        const std::string red = "\033[1;31m";
        const std::string reset = "\033[0m";
        // dsp: 479 us over 7 samples. Bars of 25 us: 1, 2, 1, 1; 100 and 150 us overflow.
        const std::string expected =
            "dsp| Avg: 68us, Min: 10us, Max: 150us, N: 7.\n"
            "dsp:\n"
            "  2|        |||         ||||\n"
            "   |    ||| ||| ||| ||| ||||\n"
            "us |   0   25  50  75 100  |\n" +
            red + "io " + reset + "| Avg: 85.0%, Min: 50.0%, Max: " + red + "120.0" + reset +
            "%. >100%: 1, N: 2.\n\n";
        // Colour is on by default, so the load column's name and its maximum above 100 % carry the
        // red escape codes. The histogram uses Ascii bars two rows high, with the top row marked
        // by the peak count, 2.
        EXPECT_EQ(Output(), expected);
        measure.reset();
    }
    // The Ref and the measure are both gone once the block ends, so the count returns to zero.
    EXPECT_EQ(CRefCountedSingleton<PerfLogger>::ReferenceCount(), 0);
}

// The sample counts of a column's report lines, added up (samples may straddle a report).
std::int64_t CountedSamples(const std::string& report, const std::string& column, const std::string& expectedStats)
{
    // Adds up the N of each line for column, since one period's samples can be split over two
    // reports. Group 1 is the statistics text between 'Avg: ' and ', N:'. When expectedStats is
    // given and a line differs, the function returns -1, which no positive count matches, so a
    // waiting predicate keeps waiting.
    std::int64_t total = 0;
    const std::regex line(column + "\\| Avg: ([^\\n]*), N: ([0-9]+)\\.\\n");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
        if (!expectedStats.empty() && (*it)[1] != expectedStats)
            return -1;
        total += std::stoll((*it)[2]);
    }
    return total;
}

TEST_F(PerfLoggerTest, EnabledLoggerPrintsReportAndHistogramWithinTheReportPeriod)
{
    Set({{"PERF_LOGGER", "1"}, {"PERF_LOGGER_COLOR", "0"}, {"PERF_HISTO", "render"}, {"PERF_HISTO_MIN", "0us"},
         {"PERF_HISTO_MAX", "1ms"}});
    const auto start = std::chrono::steady_clock::now();
    MeasurePtr measure = Create({"render"});
    // With the logger enabled and the default period, creating the first measure starts the report
    // thread.
    EXPECT_TRUE(PerfLogger::GetInstance()->IsReportThreadRunning());
    // 100 samples, from 100 us to 199 us.
    for (int i = 0; i < 100; ++i)
        measure->AddSample(0, 100'000 + i * 1000);

    std::unique_lock<std::mutex> lock(mutex);
    // Reports come every 2 s; the bound only keeps a broken logger from hanging the test.
    const bool printed = arrived.wait_for(lock, std::chrono::seconds(20), [this] {
        return CountedSamples(output, "render", "") == 100 && output.find("render:\n") != std::string::npos &&
               output.find("us |     0   100  200") != std::string::npos;
    });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Output() and the callback lock the same non-recursive mutex, so this lock must be dropped
    // before calling Output().
    lock.unlock();
    EXPECT_TRUE(printed) << Output();
    EXPECT_LT(elapsed, std::chrono::seconds(10));   // well within reach of the 2 s period

    // Samples of a later period come with the next reports.
    ClearOutput();
    // After the clear, any render line whose statistics are not exactly 500 us makes
    // CountedSamples return -1. A late report of the first batch would therefore keep this wait
    // from succeeding.
    for (int i = 0; i < 10; ++i)
        measure->AddSample(0, 500'000);
    lock.lock();
    const bool next = arrived.wait_for(lock, std::chrono::seconds(20), [this] {
        return CountedSamples(output, "render", "500us, Min: 500us, Max: 500us") == 10;
    });
    lock.unlock();
    EXPECT_TRUE(next) << Output();
    measure.reset();
    EXPECT_EQ(CRefCountedSingleton<PerfLogger>::ReferenceCount(), 0);
}

TEST_F(PerfLoggerTest, BadSettingsArePrintedAndTheLoggerStillWorks)
{
    Set({{"PERF_LOGGER", "1"}, {"PERF_HISTO", "x"}, {"PERF_HISTO_MIN", "10%"}, {"PERF_HISTO_MAX", "50us"},
         {"PERF_HISTO_NB_BARS", "50"}, {"PERF_HISTO_HEIGHT", "0"}, {"PERF_HISTO_CHARSET", "Weird"}});
    CRefCountedSingleton<PerfLogger>::Ref logger;
    // The errors are already in the output once the Ref exists, because the callback was installed
    // in SetUp before the logger read its settings.
    logger->SetReportPeriod(0);
    const std::string errors = Output();
    EXPECT_NE(errors.find(kError + "unknown PERF_HISTO_CHARSET : Weird\n"), std::string::npos);
    EXPECT_NE(errors.find(kError + "PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n"),
              std::string::npos);
    ClearOutput();

    // The logger runs on fallbacks: the 50 bars clamp to 20, the height becomes 1 and the charset
    // falls back. The load range uses the valid 10 % minimum with the default maximum of 100 %.
    MeasurePtr measure = Create({"x"});
    measure->SetReference(0, 100);
    for (std::int64_t ns : {0, 5, 9, 10, 50, 99, 100, 120, 1000})   // loads 0 .. 10 over 10 % .. 100 %
        measure->AddSample(0, ns);
    logger->ReportOnce();
    const std::string report = Output();
    EXPECT_NE(report.find("x:\n"), std::string::npos);
    EXPECT_NE(report.find("N: 9."), std::string::npos);
    // 20 bars, not 50: the axis shows 20 lower edges and the upper bound.
    const std::size_t axis = report.find("\n% |");
    ASSERT_NE(axis, std::string::npos) << report;
    // Cuts out the axis line, from its leading newline to the next one, and keeps only the numeric
    // labels.
    std::istringstream words(report.substr(axis, report.find('\n', axis + 1) - axis));
    std::vector<std::string> labels;
    for (std::string w; words >> w;)
        if (w != "%" && w != "|")
            labels.push_back(w);
    ASSERT_EQ(labels.size(), 21u) << report;
    EXPECT_EQ(labels.front(), "10");
    EXPECT_EQ(labels.back(), "100");
    measure.reset();
}

TEST_F(PerfLoggerTest, SamplesOnTheBoundsLandInTheOuterBins)
{
    // No bar count is set, so the default 10 bars split 10 us to 20 us into 1 us bars. 19,999 ns
    // falls at (19,999 − 10,000) / 1,000 = 9.999, which is bar 9.
    Set({{"PERF_LOGGER", "1"}, {"PERF_HISTO", "d"}, {"PERF_HISTO_MIN", "10us"}, {"PERF_HISTO_MAX", "20us"}});
    CRefCountedSingleton<PerfLogger>::Ref logger;
    logger->SetReportPeriod(0);
    MeasurePtr measure = Create({"d"});
    measure->AddSample(0, 9'999);    // just below the lower bound
    measure->AddSample(0, 20'000);   // exactly the upper bound
    measure->AddSample(0, 10'000);   // first bar
    measure->AddSample(0, 19'999);   // last bar
    std::array<std::int32_t, PerfMeasure::kBinCount> bins{};
    // A sample goes to whichever of the two buffers is current, so both are summed rather than
    // assuming one.
    for (std::int32_t buffer : {0, 1})
        for (std::size_t i = 0; i < bins.size(); ++i)
            bins[i] += measure->GetBins(buffer)[i];
    EXPECT_EQ(bins[PerfMeasure::kUnderflowBin], 1);
    EXPECT_EQ(bins[PerfMeasure::kOverflowBin], 1);
    EXPECT_EQ(bins[0], 1);
    EXPECT_EQ(bins[9], 1);
    measure.reset();
}

TEST_F(PerfLoggerTest, NoSampleIsLostWhileReportsSwitchBuffers)
{
    // Colour off keeps escape codes out of the lines the regex reads.
    Set({{"PERF_LOGGER", "1"}, {"PERF_LOGGER_COLOR", "0"}});
    CRefCountedSingleton<PerfLogger>::Ref logger;
    logger->SetReportPeriod(0);
    MeasurePtr measure = Create({"w", "l"});
    measure->SetReference(1, 1000);
    constexpr int kSamples = 200'000;
    // The writer adds samples while the main thread keeps reporting, so buffer switches happen in
    // the middle of writes.
    std::thread writer([m = measure.get()] {
        for (int i = 0; i < kSamples; ++i) {
            m->AddSample(0, 1000);
            m->AddSample(1, 500);
        }
    });
    for (int i = 0; i < 200; ++i)
        logger->ReportOnce();
    writer.join();
    // The test relies on two reports after the join being enough to print what is left in either
    // buffer.
    logger->ReportOnce();
    logger->ReportOnce();

    // Every report line gives its count; the counts of all reports add up to the samples.
    std::int64_t durations = 0;
    std::int64_t loads = 0;
    const std::string report = Output();
    // Each line, from any report, must show constant statistics: 1000 ns prints as 1 us, and 500
    // against the 1000 ns reference prints as 50.0 %.
    std::regex line("(w|l)\\| Avg: [^\\n]* N: ([0-9]+)\\.\\n");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
        const std::int64_t n = std::stoll((*it)[2]);
        ((*it)[1] == "w" ? durations : loads) += n;
        if ((*it)[1] == "w")
            EXPECT_NE(it->str().find("Avg: 1us, Min: 1us, Max: 1us"), std::string::npos) << it->str();
        else
            EXPECT_NE(it->str().find("Avg: 50.0%, Min: 50.0%, Max: 50.0%"), std::string::npos) << it->str();
    }
    EXPECT_EQ(durations, kSamples);
    EXPECT_EQ(loads, kSamples);
    measure.reset();
}

}  // namespace
}  // namespace Zentara
