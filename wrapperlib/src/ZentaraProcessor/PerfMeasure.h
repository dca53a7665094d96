#pragma once
// A named performance measure with timed columns. Column 0 carries the measure's own
// name; each column keeps a start stamp (high-resolution counter ticks, 0 when not
// started), count, total, lowest and highest value and a 21-bucket histogram. A column
// with a reference period records ratios of it instead of durations.
//
// Threads: one writer per column (the audio thread, or the part worker for its own
// column); Rename and GetName may run on any thread (the name has its own mutex);
// statistics are read while no block runs.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class PerfMeasure {
public:
    static constexpr std::size_t kBuckets = 21;

    struct Column {
        std::string mName;
        std::int64_t mStart = 0;            // ticks
        std::int64_t mAccumulated = 0;      // nanoseconds
        std::int64_t mReferencePeriod = 0;  // nanoseconds; 0: plain durations
        std::uint64_t mCount = 0;
        double mTotal = 0.0;                // nanoseconds, or ratios of the reference period
        double mLowest = 0.0;
        double mHighest = 0.0;
        std::array<std::uint32_t, kBuckets> mHistogram{};
    };

    PerfMeasure(std::string name, const std::vector<std::string>& columns);

    // Starts a column now.
    void Start(std::size_t column);
    // Closes a started column: adds the time since its start as a sample; gives that
    // time in nanoseconds (0 for a column never started).
    std::int64_t Stop(std::size_t column);
    // Adds a sample, then clears the column's start stamp and accumulated time.
    void AddSample(std::size_t column, std::int64_t nanoseconds);
    // A positive period makes the column record ratios of it (statistics restart);
    // 0 or less records plain durations again.
    void SetReferencePeriod(std::size_t column, std::int64_t nanoseconds);

    void Rename(std::string name);
    std::string GetName() const;
    const Column& GetColumn(std::size_t column) const { return mColumns.at(column); }
    std::size_t GetColumnCount() const { return mColumns.size(); }
    void SetEnabled(bool enabled) { mEnabled = enabled; }

    static std::int64_t TicksToNanoseconds(std::int64_t ticks);

private:
    mutable std::mutex mNameMutex;
    std::string mName;
    std::vector<Column> mColumns;
    bool mEnabled = true;
};

} // namespace Zentara::WrapperLib
