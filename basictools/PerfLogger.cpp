/*
 * Times named columns and prints their statistics, plus an optional histogram of one column, from
 * a background thread at a fixed period. Settings come from PerfLoggerConf::Read, where the
 * environment takes precedence over a log.conf table. CreateMeasure registers each PerfMeasure
 * with the shared logger and starts the report thread. Begin/End or AddSample write into one of
 * two buffers, which they enter through EnterActive. ReportOnce switches the active buffer, waits
 * for writers still in the old one, then formats it. All output goes through one process-wide sink
 * under its own mutex.
 */
#include "basictools/PerfLogger.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/stlutils/TextUtilities.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Zentara {

namespace {

constexpr std::string_view kError = "PerfLogger error: ";

// The two sources count in different units, so the PerfMeasure constructor calibrates ticks to
// microseconds.
std::int64_t ReadTimeStampCounter() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::int64_t>(__rdtsc());
#else
    return Platform::HighResolutionCounter();
#endif
}

// The leading decimal number of a bound and the unit written directly after it.
struct Bound {
    bool valid = false;
    double number = 0.0;
    std::string numberText;
    std::string unit;
};

// "2.5ms" gives number 2.5 and unit "ms"; "ms" alone leaves numberText empty and invalid;
// "1.2.3us" parses only "1.2", so ptr stops short and it is invalid.
Bound SplitBound(const std::string& text)
{
    Bound bound;
    std::size_t end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    bound.numberText = text.substr(0, end);
    bound.unit = text.substr(end);
    const char* first = bound.numberText.data();
    const char* last = first + bound.numberText.size();
    auto [ptr, error] = std::from_chars(first, last, bound.number);
    bound.valid = !bound.numberText.empty() && error == std::errc() && ptr == last;
    return bound;
}

// Only a leading integer must parse: "12x" gives 12, "x" gives the fallback.
std::int32_t DecimalOr(const std::string& text, std::int32_t fallback)
{
    if (text.empty())
        return fallback;
    std::int32_t value = fallback;
    auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : fallback;
}

// One duration bound in nanoseconds; errors are appended and give `fallback`.
std::int64_t DurationBound(const Bound& bound, std::int64_t fallback, std::string& errors)
{
    // A factor of 0 marks an unknown unit.
    std::int64_t factor = 0;
    if (bound.unit == "ns")
        factor = 1;
    else if (bound.unit == "us")
        factor = 1'000;
    else if (bound.unit == "ms")
        factor = 1'000'000;
    else if (bound.unit == "s")
        factor = 1'000'000'000;
    if (factor == 0 || !bound.valid) {
        errors += std::string(kError) + "PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.\n";
        return fallback;
    }
    // The fraction is dropped before scaling, so "1.5ms" gives 1'000'000 ns.
    const double whole = std::floor(bound.number);
    constexpr double kLimit = 9223372036854775808.0;   // 2^63
    // Comparing in double keeps the int64 product from overflowing: "10000000000s" is 1e19 ns,
    // above 2^63, and is rejected.
    if (whole >= kLimit || whole * static_cast<double>(factor) >= kLimit) {
        errors += std::string(kError) + bound.numberText + bound.unit + " is too big for a measure duration.\n";
        return fallback;
    }
    return static_cast<std::int64_t>(whole) * factor;
}

// These function-local statics are shared by all loggers, so a sink set before any logger exists
// is still used.
std::mutex& OutputMutex()
{
    static std::mutex m;
    return m;
}

PerfLogger::Output& OutputSink()
{
    static PerfLogger::Output sink;
    return sink;
}

// Percent of a load fraction, one decimal, right-aligned in 4 characters.
std::string Percent(double load)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << std::setw(4) << load * 100.0;
    return s.str();
}

constexpr std::array<std::string_view, 3> kUnitNames = {"ns", "us", "ms"};

// 0, 1 and 2 give 1, 1'000 and 1'000'000, matching kUnitNames.
std::int64_t UnitDivisor(std::uint8_t unit)
{
    std::int64_t d = 1;
    for (std::uint8_t i = 0; i < unit; ++i)
        d *= 1000;
    return d;
}

// The odd extra space goes on the left: "ab" in width 5 gets two spaces before it and one after.
void AppendCentred(std::string& out, const std::string& text, std::size_t width)
{
    if (text.size() >= width) {
        out += text;
        return;
    }
    const std::size_t room = width - text.size();
    out.append(room - room / 2, ' ');
    out += text;
    out.append(room / 2, ' ');
}

void AppendRight(std::string& out, const std::string& text, std::size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

// Each list runs from blank to full, and appendCell indexes it by how much of a row a count fills.
const std::vector<std::string_view>& Glyphs(std::int32_t charset)
{
    static const std::vector<std::string_view> fill = {" ", "\u2581", "\u2582", "\u2583", "\u2584",
                                                       "\u2585", "\u2586", "\u2587", "\u2588"};
    static const std::vector<std::string_view> shaded = {" ", "\u2591", "\u2592", "\u2593", "\u2588"};
    static const std::vector<std::string_view> ascii = {" ", "_", ".", ":", "!", "|"};
    switch (charset) {
    case PerfLoggerConf::kShaded:
        return shaded;
    case PerfLoggerConf::kAscii:
        return ascii;
    default:
        return fill;
    }
}

}  // namespace

// ---- Configuration -----------------------------------------------------------

PerfLoggerConf PerfLoggerConf::Read(const Lookup& lookup, std::string& errors)
{
    PerfLoggerConf conf;
    auto value = [&lookup](std::string_view name) { return lookup(name).value_or(std::string()); };
    // Only exactly "1" enables logging, while colour stays on unless the setting is exactly "0".
    conf.mEnabled = value("PERF_LOGGER") == "1";
    conf.mColor = value("PERF_LOGGER_COLOR") != "0";
    conf.mHistoColumn = value("PERF_HISTO");
    // Without a histogram column, no histogram setting is read and no bound error is reported.
    if (conf.mHistoColumn.empty())
        return conf;

    // The bins hold 20 bars and the rows divide the counts: keep both in range.
    conf.mHeight = std::max(1, DecimalOr(value("PERF_HISTO_HEIGHT"), 4));
    conf.mNbBars = std::clamp(DecimalOr(value("PERF_HISTO_NB_BARS"), 10), 1, kMaxBars);

    const std::string charset = value("PERF_HISTO_CHARSET");
    if (charset.empty() || charset == "FillBlock") {
        conf.mCharset = kFillBlock;
    } else if (charset == "Shaded") {
        conf.mCharset = kShaded;
    } else if (charset == "Ascii") {
        conf.mCharset = kAscii;
    } else {
        errors += std::string(kError) + "unknown PERF_HISTO_CHARSET : " + charset + "\n";
        conf.mCharset = kFillBlock;
    }

    const std::string low = value("PERF_HISTO_MIN");
    const std::string high = value("PERF_HISTO_MAX");
    // Both kinds of bound get defaults here, 0–100% and 0–1 ms, because the unit is unknown.
    if (low.empty() || high.empty()) {
        errors += std::string(kError) + "PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.\n";
        conf.mMinLoad = 0.0f;
        conf.mMaxLoad = 1.0f;
        conf.mMinDuration = 0;
        conf.mMaxDuration = 1'000'000;
        return conf;
    }
    const Bound lower = SplitBound(low);
    Bound upper = SplitBound(high);
    // The lower bound's unit alone picks load mode: "10%" and "80%" give 0.1 and 0.8, and a
    // non-percent upper bound becomes 100%, giving 0.1–1.0.
    if (lower.unit == "%") {
        if (upper.unit != "%" || !upper.valid) {
            errors += std::string(kError) + "PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n";
            upper.number = 100.0;
        }
        conf.mMinLoad = static_cast<float>((lower.valid ? lower.number : 0.0) * 0.01);
        conf.mMaxLoad = static_cast<float>(upper.number * 0.01);
    } else {
        conf.mMinDuration = DurationBound(lower, 0, errors);
        conf.mMaxDuration = DurationBound(upper, 1'000'000, errors);
    }
    return conf;
}

// Each line holds at most one setting: a first word starting with "PERF_", then its value. A
// missing file gives an empty table, and a name repeated on a later line overwrites the earlier
// one.
std::map<std::string, std::string, std::less<>> PerfLoggerConf::ReadConfFile(const std::string& path)
{
    std::map<std::string, std::string, std::less<>> table;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::size_t pos = 0;
        while (pos < line.size()) {
            pos = line.find_first_not_of(" \t\r", pos);
            if (pos == std::string::npos)
                break;
            const std::size_t wordEnd = std::min(line.find_first_of(" \t\r", pos), line.size());
            const std::string word = line.substr(pos, wordEnd - pos);
            if (word[0] == '#' || word[0] == '/' || word.size() < 5 || !word.starts_with("PERF_"))
                break;   // any other word: the rest of the line is skipped
            // A name with nothing after it stores an empty value.
            std::size_t v = std::min(line.find_first_not_of(" \t", wordEnd), line.size());
            std::string val;
            // A quoted value may hold spaces, "#" and "/"; an unclosed quote takes the rest of the
            // line.
            if (v < line.size() && line[v] == '"') {
                const std::size_t close = line.find('"', v + 1);
                val = line.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
            } else {
                // An unquoted value stops at whitespace, "#" or "/": "PERF_LOGGER 1 # on" stores
                // "1", so a value holding "/" must be quoted.
                const std::size_t stop = std::min(line.find_first_of(" \t#/\r", v), line.size());
                val = line.substr(v, stop - v);
            }
            table[word] = val;
            break;   // the rest of the line is the value
        }
    }
    return table;
}

// ---- Logger ------------------------------------------------------------------

PerfLogger::PerfLogger()
{
    std::map<std::string, std::string, std::less<>> table;
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string folder;
    if (resources->FindFile("log.conf", folder, false)) {
        table = ReadConfFile(folder + "log.conf");
    } else {
        // For a module at "/opt/app/lib/x.so" the candidates are "/opt/app/lib/log.conf" and then
        // "/opt/log.conf".
        const std::string module = GetParentFolder(resources->GetModulePath());
        const std::string above = GetParentFolder(GetParentFolder(module));
        for (const std::string& candidate : {module + "/log.conf", above + "/log.conf"}) {
            if (PathExists(candidate)) {
                table = ReadConfFile(candidate);
                break;
            }
        }
    }
    std::string errors;
    // Only the PerfLoggerConf base is overwritten; errors are printed once it is fully read.
    static_cast<PerfLoggerConf&>(*this) = PerfLoggerConf::Read(
        [&table](std::string_view name) -> std::optional<std::string> {
            if (auto env = Platform::FindEnvironment(std::string(name).c_str()))
                return env;
            if (auto it = table.find(name); it != table.end())
                return it->second;
            return std::nullopt;
        },
        errors);
    if (!errors.empty())
        Print(errors);
}

PerfLogger::~PerfLogger()
{
    {
        // Setting mStop under mMutex means the report thread cannot test its wait predicate just
        // before the store and then sleep through the notify.
        std::lock_guard<std::mutex> lock(mMutex);
        mStop.store(true);
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void PerfLogger::SetOutput(Output output)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    OutputSink() = std::move(output);
}

void PerfLogger::Print(std::string_view text)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    // A set sink replaces stdout, and the lock keeps texts from several threads from interleaving.
    if (OutputSink()) {
        OutputSink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

PerfMeasure* PerfLogger::CreateMeasure(const std::vector<std::string>& names)
{
    // The temporary reference keeps the logger alive while the measure is built.
    CRefCountedSingleton<PerfLogger>::Ref temporary;
    PerfLogger& logger = *temporary;

    std::optional<std::uint32_t> histoColumn;
    if (!logger.mHistoColumn.empty()) {
        // Only the first column whose name matches the setting gets the histogram.
        auto it = std::find(names.begin(), names.end(), logger.mHistoColumn);
        if (it != names.end())
            histoColumn = static_cast<std::uint32_t>(it - names.begin());
    }
    auto* measure = new PerfMeasure(names, logger.mEnabled, &logger.mActiveBuffer);

    std::lock_guard<std::mutex> lock(logger.mMutex);
    logger.mMeasures.push_back(measure);
    // The thread starts when the list goes from empty to one measure; StartThreadLocked does
    // nothing if a thread already runs.
    if (logger.mMeasures.size() == 1)
        logger.StartThreadLocked();
    // Configuring under mMutex keeps a report, which formats while holding that lock, from reading
    // the histogram half set up.
    if (histoColumn)
        measure->ConfigureHistogram(*histoColumn, logger);
    return measure;
}

void PerfLogger::ReleaseMeasure(PerfMeasure* measure)
{
    if (measure == nullptr)
        return;
    {
        PerfLogger& logger = *PerfLogger::GetInstance();   // alive: the measure holds a reference
        std::lock_guard<std::mutex> lock(logger.mMutex);
        // Removal under mMutex happens before the delete, so ReportOnce never formats a deleted
        // measure.
        logger.mMeasures.erase(std::remove(logger.mMeasures.begin(), logger.mMeasures.end(), measure),
                               logger.mMeasures.end());
    }
    // Drops the measure's reference; the last one destroys the logger and joins its thread.
    delete measure;
}

void PerfLogger::StartThreadLocked()
{
    // No thread runs when logging is off or the period is 0; a started thread runs until the
    // destructor.
    if (mThread.joinable() || !mEnabled || mReportPeriodMs == 0)
        return;
    mThread = std::thread([this] { ThreadMain(); });
}

void PerfLogger::SetReportPeriod(std::int64_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReportPeriodMs = milliseconds;
}

bool PerfLogger::IsReportThreadRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mThread.joinable() && !mStop.load();
}

void PerfLogger::ThreadMain()
{
    SetCurrentThreadName("PerfLogger");
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop.load()) {
        // The lock is dropped because ReportOnce takes mMutex itself.
        lock.unlock();
        ReportOnce();
        lock.lock();
        // The period is read on every pass, so SetReportPeriod affects the next wait; a stop
        // request ends the wait at once.
        mWake.wait_for(lock, std::chrono::milliseconds(mReportPeriodMs), [this] { return mStop.load(); });
    }
}

void PerfLogger::ReportOnce()
{
    std::string report;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const std::int32_t old = mActiveBuffer.load();
        const std::int32_t next = 1 - old;
        // The next buffer is cleared before it is published, so writers arriving after the switch
        // start from empty statistics.
        for (PerfMeasure* m : mMeasures)
            m->ResetBuffer(next);
        mActiveBuffer.store(next);
        // Writers that entered the old buffer before the switch finish their sample first.
        for (PerfMeasure* m : mMeasures)
            m->WaitForWriters(old);

        // Names are padded to the longest across all measures, so every report lines up.
        std::size_t width = 0;
        for (const PerfMeasure* m : mMeasures)
            width = std::max(width, m->LongestNameLength());
        for (const PerfMeasure* m : mMeasures)
            m->Format(report, width, mColor, old);
    }
    // Nothing is printed when no measure had samples.
    if (!report.empty()) {
        report += "\n";
        Print(report);
    }
}

// ---- Measure -----------------------------------------------------------------

void PerfMeasure::Stats::Reset(bool load)
{
    *this = Stats{};
    loadMode = load;
    // The minimums start at the largest value so the first sample sets them.
    minNs = std::numeric_limits<std::int64_t>::max();
    minLoad = std::numeric_limits<double>::max();
}

PerfMeasure::PerfMeasure(const std::vector<std::string>& names, bool enabled,
                         std::atomic<std::int32_t>* activeBuffer)
    : mActiveBuffer(activeBuffer), mColumns(names.size()), mEnabled(enabled)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        mColumns[i].name = names[i];
    for (auto& stats : mStats) {
        stats.resize(names.size());
        for (Stats& s : stats)
            s.Reset(false);
    }
    // Calibrate the time-stamp counter against the steady clock over 10 ms.
    const auto t0 = std::chrono::steady_clock::now();
    const std::int64_t c0 = ReadTimeStampCounter();
    Platform::SleepMs(10);
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t c1 = ReadTimeStampCounter();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    mMicrosecondsPerTick = c1 > c0 ? us / static_cast<double>(c1 - c0) : 0.0;
}

std::int32_t PerfMeasure::EnterActive() noexcept
{
    for (;;) {
        const std::int32_t b = mActiveBuffer->load();
        // Counting first and checking the buffer afterwards means a switch that happened in
        // between is seen and undone, so WaitForWriters on the old buffer cannot miss a writer
        // that went on to use it.
        mInFlight[b].fetch_add(1);
        if (mActiveBuffer->load() == b)
            return b;
        mInFlight[b].fetch_sub(1);   // switched meanwhile: use the new buffer
    }
}

void PerfMeasure::WaitForWriters(std::int32_t buffer) const
{
    while (mInFlight[buffer].load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void PerfMeasure::ResetBuffer(std::int32_t buffer)
{
    for (std::size_t i = 0; i < mColumns.size(); ++i)
        mStats[buffer][i].Reset(mColumns[i].reference.load(std::memory_order_relaxed) > 0);
    mBins[buffer].fill(0);
}

void PerfMeasure::ConfigureHistogram(std::uint32_t column, const PerfLoggerConf& conf)
{
    mHisto = conf;
    mHistoColumn = column;
    mHistoOn = true;
    // Swapping reversed bounds and widening equal ones by 1 keeps the ranges in BinOfDuration and
    // BinOfLoad above zero.
    if (mHisto.mMinLoad > mHisto.mMaxLoad)
        std::swap(mHisto.mMinLoad, mHisto.mMaxLoad);
    if (mHisto.mMinLoad == mHisto.mMaxLoad)
        mHisto.mMaxLoad = mHisto.mMinLoad + 1.0f;
    if (mHisto.mMinDuration > mHisto.mMaxDuration)
        std::swap(mHisto.mMinDuration, mHisto.mMaxDuration);
    if (mHisto.mMinDuration == mHisto.mMaxDuration)
        mHisto.mMaxDuration = mHisto.mMinDuration + 1;
    mHisto.mNbBars = std::clamp(mHisto.mNbBars, 1, PerfLoggerConf::kMaxBars);
    mHisto.mHeight = std::max(1, mHisto.mHeight);
    mBins[mActiveBuffer->load()].fill(0);
    // The console's UTF-8 output needs no switch on this platform.
}

void PerfMeasure::SetReference(std::uint32_t column, std::int64_t nanoseconds)
{
    Column& c = mColumns[column];
    const std::int32_t b = EnterActive();
    const std::int64_t before = c.reference.load(std::memory_order_relaxed);
    // Changing between duration and load mode clears the column's statistics in the active buffer,
    // so the two kinds of sample are not mixed; staying in one mode keeps them.
    if (before > 0 && nanoseconds <= 0)
        mStats[b][column].Reset(false);
    else if (before <= 0 && nanoseconds > 0)
        mStats[b][column].Reset(true);
    c.reference.store(nanoseconds, std::memory_order_relaxed);
    Leave(b);
}

std::size_t PerfMeasure::BinOfDuration(std::int64_t ns) const
{
    if (ns < mHisto.mMinDuration)
        return kUnderflowBin;
    if (ns >= mHisto.mMaxDuration)
        return kOverflowBin;
    // 128-bit: the product of a large duration and the bar count must not overflow.
    const auto offset = static_cast<unsigned __int128>(ns - mHisto.mMinDuration);
    const auto range = static_cast<unsigned __int128>(mHisto.mMaxDuration - mHisto.mMinDuration);
    // With bounds 0–1'000'000 ns and 10 bars, 250'000 ns gives 250'000 * 10 / 1'000'000 = bin 2.
    const auto bin = static_cast<std::size_t>(offset * static_cast<unsigned>(mHisto.mNbBars) / range);
    return std::min(bin, static_cast<std::size_t>(mHisto.mNbBars - 1));
}

std::size_t PerfMeasure::BinOfLoad(double load) const
{
    if (load < mHisto.mMinLoad)
        return kUnderflowBin;
    if (load >= mHisto.mMaxLoad)
        return kOverflowBin;
    // With 0.1–0.8 and 10 bars, load 0.45 gives 0.35 * 10 / 0.7 = bin 5; the min guards the top
    // edge against rounding.
    const double bin = (load - mHisto.mMinLoad) * mHisto.mNbBars / (mHisto.mMaxLoad - mHisto.mMinLoad);
    return std::min(static_cast<std::size_t>(bin), static_cast<std::size_t>(mHisto.mNbBars - 1));
}

void PerfMeasure::AddSample(std::uint32_t column, std::int64_t nanoseconds)
{
    Column& c = mColumns[column];
    // These are cleared even when disabled, so an End without a Begin adds no stale ticks.
    c.startTick = 0;
    c.accumulated = 0;
    if (!mEnabled)
        return;
    const std::int32_t b = EnterActive();
    Stats& s = mStats[b][column];
    const std::int64_t reference = c.reference.load(std::memory_order_relaxed);
    // kBinCount means no bin, which is the case for every column but the histogram one.
    std::size_t bin = kBinCount;
    if (reference <= 0) {
        s.minNs = std::min(s.minNs, nanoseconds);
        s.maxNs = std::max(s.maxNs, nanoseconds);
        s.totalNs += nanoseconds;
        ++s.count;
        if (mHistoOn && column == mHistoColumn)
            bin = BinOfDuration(nanoseconds);
    } else {
        // In load mode, count holds samples over the reference: 12 ms against 10 ms gives 1.2 and
        // is counted.
        const double load = static_cast<double>(nanoseconds) / static_cast<double>(reference);
        if (nanoseconds > reference)
            ++s.count;
        s.totalLoad += load;
        s.minLoad = std::min(s.minLoad, load);
        s.maxLoad = std::max(s.maxLoad, load);
        ++s.loadSamples;
        if (mHistoOn && column == mHistoColumn)
            bin = BinOfLoad(load);
    }
    if (bin < kBinCount)
        ++mBins[b][bin];
    Leave(b);
}

void PerfMeasure::Begin(std::uint32_t column)
{
    mColumns[column].startTick = ReadTimeStampCounter();
}

void PerfMeasure::End(std::uint32_t column)
{
    Column& c = mColumns[column];
    // A start tick of 0 means Begin was not called, and only the accumulated time is added.
    const std::int64_t ticks = c.startTick != 0 ? ReadTimeStampCounter() - c.startTick : 0;
    const auto ns = static_cast<std::int64_t>(static_cast<double>(ticks) * mMicrosecondsPerTick * 1000.0);
    AddSample(column, ns + c.accumulated);
}

std::size_t PerfMeasure::LongestNameLength() const
{
    std::size_t width = 0;
    for (const Column& c : mColumns)
        width = std::max(width, c.name.size());
    return width;
}

void PerfMeasure::Format(std::string& out, std::size_t nameWidth, bool color, std::int32_t buffer) const
{
    const std::int64_t divisor = UnitDivisor(mUnit);
    const std::string_view unit = kUnitNames[mUnit];
    for (std::size_t i = 0; i < mColumns.size(); ++i) {
        const Stats& s = mStats[buffer][i];
        std::string name = mColumns[i].name;
        name.resize(std::max(name.size(), nameWidth), ' ');
        if (s.loadMode && s.loadSamples > 0) {
            std::string c;
            if (color)
                c = s.maxLoad >= 1.0 ? "\033[1;31m" : s.maxLoad >= 0.4 ? "\033[1;33m" : s.maxLoad >= 0.1 ? "\033[1;32m" : "";
            const std::string r = color ? "\033[0m" : "";
            out += c + name + r + "| Avg: " + Percent(s.totalLoad / s.loadSamples) + "%, Min: " + Percent(s.minLoad) +
                   "%, Max: " + c + Percent(s.maxLoad) + r + "%. >100%: " + std::to_string(s.count) +
                   ", N: " + std::to_string(s.loadSamples) + ".\n";
        } else if (!s.loadMode && s.count > 0) {
            // Values are divided as integers: 1'500'000 ns shown in ms prints "1ms".
            auto in = [&](std::int64_t ns) { return std::to_string(ns / divisor) + std::string(unit); };
            out += name + "| Avg: " + in(s.totalNs / s.count) + ", Min: " + in(s.minNs) + ", Max: " + in(s.maxNs) +
                   ", N: " + std::to_string(s.count) + ".\n";
        }
        if (mHistoOn && i == mHistoColumn) {
            const auto& bins = mBins[buffer];
            // The histogram is printed even when the statistics line is not, as long as some bin
            // is non-zero.
            if (std::any_of(bins.begin(), bins.end(), [](std::int32_t v) { return v > 0; }))
                FormatHistogram(out, mColumns[i].name, s.loadMode, buffer);
        }
    }
}

void PerfMeasure::FormatHistogram(std::string& out, const std::string& name, bool loadMode,
                                  std::int32_t buffer) const
{
    const auto& bins = mBins[buffer];
    // Format only calls this when a bin is positive, so peak and rows are at least 1 and perRow is
    // never 0.
    const std::int32_t peak = *std::max_element(bins.begin(), bins.end());
    const std::int32_t rows = std::min(peak, mHisto.mHeight);
    // Peak 10 and height 4 give 4 rows of 2 counts each, the integer quotient.
    const std::int32_t perRow = peak / rows;
    const std::int32_t bars = mHisto.mNbBars;
    if (!name.empty())
        out += name + ":\n";

    const std::string unit = loadMode ? "%" : std::string(kUnitNames[mUnit]);
    auto label = [&](std::int32_t index) {   // lower edge of a bar; index == bars gives the upper bound
        if (loadMode) {
            // With 0.1–0.8 and 10 bars, index 5 gives 0.45, labelled "45".
            const double v = mHisto.mMinLoad + (mHisto.mMaxLoad - mHisto.mMinLoad) * index / bars;
            return std::to_string(static_cast<std::int64_t>(std::llround(v * 100.0)));
        }
        const auto range = static_cast<__int128>(mHisto.mMaxDuration - mHisto.mMinDuration);
        const auto v = static_cast<std::int64_t>(mHisto.mMinDuration + range * index / bars);
        return std::to_string(v / UnitDivisor(mUnit));
    };
    const std::string lowLabel = label(0);
    const std::string highLabel = label(bars);
    // Every bar is drawn as wide as the wider end label.
    const std::size_t cell = std::max(lowLabel.size(), highLabel.size());
    const std::string peakText = std::to_string(peak);
    // The margin fits the peak with "|" or the unit with " |", whichever is longer.
    const std::size_t margin = std::max(peakText.size() + 1, unit.size() + 2);

    const auto& glyphs = Glyphs(mHisto.mCharset);
    const auto glyphCount = static_cast<std::int32_t>(glyphs.size());
    auto appendCell = [&](std::int32_t value, std::int32_t row) {
        // A count of 7 on row 2 with 2 per row gives f = 3, a full cell; f = 1 gives glyph 9 * 1 /
        // 2 = 4 with the fill set.
        const std::int32_t f = value - row * perRow;
        std::int32_t g = 0;
        if (f >= perRow)
            g = glyphCount - 1;
        else if (f > 0)
            g = std::max(row == 0 ? 1 : 0, glyphCount * f / perRow);
        for (std::size_t k = 0; k < cell; ++k)
            out += glyphs[static_cast<std::size_t>(g)];
    };
    for (std::int32_t row = rows - 1; row >= 0; --row) {
        AppendRight(out, row == rows - 1 ? peakText + "|" : "|", margin);
        appendCell(bins[kUnderflowBin], row);
        for (std::int32_t b = 0; b < bars; ++b) {
            out += ' ';
            appendCell(bins[static_cast<std::size_t>(b)], row);
        }
        out += ' ';
        appendCell(bins[kOverflowBin], row);
        out += "|\n";
    }
    AppendRight(out, unit + " |", margin);
    // This offset puts each label, the lower edge of its bar, under the space before that bar;
    // with cell 3 it is centred exactly.
    out.append((cell + 1) / 2 + (cell % 2 == 0 ? 1 : 0), ' ');
    for (std::int32_t b = 0; b < bars; ++b) {
        AppendCentred(out, label(b), cell);
        out += ' ';
    }
    AppendCentred(out, highLabel, cell);
    out.append((cell + 1) / 2, ' ');
    out += "|\n";
}

}  // namespace Zentara
