#pragma once
// A developer facility that measures named stages of real-time work and prints their
// statistics on standard output every two seconds, optionally with a histogram of one
// stage. Switched on by "PERF_" variables from the environment or from log.conf.
//
// Threads: a measure's samples come from one real-time thread per column; AddSample and
// SetReference take no lock and never allocate. Each measure keeps two buffers; the
// reporting thread makes the other buffer active, waits until no writer is still inside
// the old one (a per-buffer count of writers in flight), then reads it. Creation, release
// and printing take the logger's mutex.

#include "basictools/CSingleton.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Zentara {

class PerfMeasure;

struct PerfLoggerConf {
    enum Charset : std::int32_t { kFillBlock = 0, kShaded = 1, kAscii = 2 };
    static constexpr std::int32_t kMaxBars = 20;   // the bins hold 20 bars

    bool mEnabled = false;                   // PERF_LOGGER is exactly "1"
    bool mColor = true;                      // PERF_LOGGER_COLOR is not exactly "0"
    std::string mHistoColumn;                // PERF_HISTO: column drawn as a histogram
    std::int32_t mNbBars = 10;               // PERF_HISTO_NB_BARS, 1..20
    std::int32_t mHeight = 4;                // PERF_HISTO_HEIGHT in rows, at least 1
    std::int64_t mMinDuration = 0;           // PERF_HISTO_MIN, nanoseconds
    std::int64_t mMaxDuration = 1'000'000;   // PERF_HISTO_MAX, nanoseconds
    float mMinLoad = 0.0f;                   // fraction of the reference (1 = 100 %)
    float mMaxLoad = 100.0f;
    std::int32_t mCharset = kFillBlock;      // PERF_HISTO_CHARSET

    // A variable's value: set (possibly empty) or not set.
    using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
    // Reads the settings; each configuration error appends its "PerfLogger error: " line.
    static PerfLoggerConf Read(const Lookup& lookup, std::string& errors);
    // The "PERF_" pairs of a log.conf file; a later pair replaces an earlier one.
    static std::map<std::string, std::string, std::less<>> ReadConfFile(const std::string& path);
};

class PerfLogger : public CRefCountedSingleton<PerfLogger>, public PerfLoggerConf {
public:
    // Receives each printed report and each configuration error, whole.
    using Output = std::function<void(std::string_view text)>;

    ~PerfLogger() override;

    // A measure with one column per name, owned by the caller until ReleaseMeasure.
    // The first measure starts the reporting thread when the logger is enabled.
    static PerfMeasure* CreateMeasure(const std::vector<std::string>& names);
    static void ReleaseMeasure(PerfMeasure* measure);

    // Where reports and errors go (standard output by default); null restores the default.
    static void SetOutput(Output output);

    // Milliseconds between reports, taken when the thread starts; 0 starts no thread
    // (reports then come from ReportOnce only).
    void SetReportPeriod(std::int64_t milliseconds);
    // One report: switch buffers, wait for writers to leave the old one, print it.
    void ReportOnce();
    bool IsReportThreadRunning() const;

private:
    friend class CSingleton<PerfLogger>;
    PerfLogger();

    static void Print(std::string_view text);
    void StartThreadLocked();
    void ThreadMain();

    std::int64_t mReportPeriodMs = 2000;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<std::int32_t> mActiveBuffer{0};
    mutable std::mutex mMutex;   // the list of measures and the buffer switch
    std::condition_variable mWake;
    std::vector<PerfMeasure*> mMeasures;   // not owned
};

class PerfMeasure {
public:
    static constexpr std::size_t kBinCount = 22;
    static constexpr std::size_t kOverflowBin = 20;    // at or above the upper bound
    static constexpr std::size_t kUnderflowBin = 21;   // below the lower bound

    PerfMeasure(const PerfMeasure&) = delete;
    PerfMeasure& operator=(const PerfMeasure&) = delete;

    // Nanoseconds above 0 put the column in load mode (samples as fractions of it).
    void SetReference(std::uint32_t column, std::int64_t nanoseconds);
    // One duration. Also clears the column's start tick and accumulated time.
    void AddSample(std::uint32_t column, std::int64_t nanoseconds);

    // Timing with the time-stamp counter: Begin stores the start tick; End adds the
    // elapsed time plus the accumulated time as a sample.
    void Begin(std::uint32_t column);
    void End(std::uint32_t column);

    std::size_t GetColumnCount() const { return mColumns.size(); }
    double GetMicrosecondsPerTick() const { return mMicrosecondsPerTick; }
    // The report of one buffer: a line per column with samples, then the histogram.
    void Format(std::string& out, std::size_t nameWidth, bool color, std::int32_t buffer) const;
    std::size_t LongestNameLength() const;
    // Histogram counters of a buffer (tests and the report).
    const std::array<std::int32_t, kBinCount>& GetBins(std::int32_t buffer) const { return mBins[buffer]; }

private:
    friend class PerfLogger;

    struct Stats {
        bool loadMode = false;
        std::int64_t minNs = 0, maxNs = 0, totalNs = 0;
        double minLoad = 0.0, maxLoad = 0.0, totalLoad = 0.0;
        std::uint32_t count = 0;         // load mode: samples above 100 %
        std::uint32_t loadSamples = 0;   // load mode only
        void Reset(bool load);
    };
    struct Column {
        std::string name;
        std::int64_t startTick = 0;     // 0 when not running; owned by the measuring thread
        std::int64_t accumulated = 0;   // nanoseconds
        std::atomic<std::int64_t> reference{0};
    };

    PerfMeasure(const std::vector<std::string>& names, bool enabled, std::atomic<std::int32_t>* activeBuffer);

    // Enter the active buffer as a writer; returns its index.
    std::int32_t EnterActive() noexcept;
    void Leave(std::int32_t buffer) noexcept { mInFlight[buffer].fetch_sub(1, std::memory_order_release); }
    // The reporter's side: clear the buffer that is about to become active.
    void ResetBuffer(std::int32_t buffer);
    void WaitForWriters(std::int32_t buffer) const;
    void ConfigureHistogram(std::uint32_t column, const PerfLoggerConf& conf);
    std::size_t BinOfDuration(std::int64_t ns) const;
    std::size_t BinOfLoad(double load) const;
    void FormatHistogram(std::string& out, const std::string& name, bool loadMode, std::int32_t buffer) const;

    std::uint8_t mUnit = 1;   // power of 1000 dividing nanoseconds: ns, us, ms
    std::atomic<std::int32_t>* mActiveBuffer;
    std::array<std::atomic<std::int32_t>, 2> mInFlight{};
    std::array<std::vector<Stats>, 2> mStats;
    std::vector<Column> mColumns;
    double mMicrosecondsPerTick = 0.0;
    bool mEnabled = false;
    std::array<std::array<std::int32_t, kBinCount>, 2> mBins{};
    std::uint32_t mHistoColumn = 0;
    bool mHistoOn = false;
    PerfLoggerConf mHisto;   // the histogram settings, bounds ordered
    CRefCountedSingleton<PerfLogger>::Ref mLoggerRef;
};

}  // namespace Zentara
