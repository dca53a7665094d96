/*
 * Collects timing statistics for a set of columns, where column 0 carries the measure's own name.
 * Start stamps a column with the high-resolution counter. Stop turns the elapsed ticks into
 * nanoseconds and passes them to AddSample. AddSample folds the value into the column's count,
 * total, lowest, highest and histogram, then clears the start stamp and accumulated time.
 * SetReferencePeriod switches a column between raw durations and ratios of a period, and restarts
 * its statistics. The name is guarded by its own mutex, so Rename and GetName can run alongside
 * the timing calls.
 */
#include "PerfMeasure.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace Zentara::WrapperLib {

namespace {

// Ratios fill buckets of a tenth (0 to 2 and above); durations buckets of powers of
// two of microseconds (1 us and below to 2^20 us and above).
std::size_t BucketOf(double value, bool ratio)
{
    // Ratio 1.25 gives position 12.5, which is bucket 12. A duration of 3,000,000 ns is 3000 us,
    // and log2 of that is about 11.55, so bucket 11. Anything under 1000 ns is raised to 1 us,
    // giving log2 0 and bucket 0. The clamp caps every position at bucket 20.
    const double position = ratio ? value * 10.0 : std::log2(std::max(value / 1000.0, 1.0));
    return static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(PerfMeasure::kBuckets - 1)));
}

} // namespace

PerfMeasure::PerfMeasure(std::string name, const std::vector<std::string>& columns) : mName(std::move(name))
{
    // Slot 0 is reserved for the measure itself, so caller column i lands at index i + 1.
    mColumns.resize(columns.size() + 1);
    mColumns[0].mName = mName;
    for (std::size_t i = 0; i < columns.size(); ++i)
        mColumns[i + 1].mName = columns[i];
}

std::int64_t PerfMeasure::TicksToNanoseconds(std::int64_t ticks)
{
    // Static, so the counter frequency is read and the factor computed only on the first call.
    static const double factor = 1.0e9 / static_cast<double>(Platform::HighResolutionFrequency());
    return static_cast<std::int64_t>(static_cast<double>(ticks) * factor);
}

void PerfMeasure::Start(std::size_t column)
{
    // An out-of-range column is ignored without any error.
    if (column < mColumns.size())
        mColumns[column].mStart = Platform::HighResolutionCounter();
}

std::int64_t PerfMeasure::Stop(std::size_t column)
{
    // A start stamp of 0 marks a column that was never started; it gives 0 and records no sample.
    if (column >= mColumns.size() || mColumns[column].mStart == 0)
        return 0;
    Column& c = mColumns[column];
    // Time already accumulated on the column is added to this interval before it becomes one
    // sample.
    const std::int64_t elapsed = TicksToNanoseconds(Platform::HighResolutionCounter() - c.mStart) + c.mAccumulated;
    AddSample(column, elapsed);
    return elapsed;
}

void PerfMeasure::AddSample(std::size_t column, std::int64_t nanoseconds)
{
    if (column >= mColumns.size())
        return;
    Column& c = mColumns[column];
    // When disabled, no statistics change, but the start stamp and accumulated time are still
    // cleared below.
    if (mEnabled) {
        const bool ratio = c.mReferencePeriod > 0;
        const double value = ratio ? static_cast<double>(nanoseconds) / static_cast<double>(c.mReferencePeriod)
                                   : static_cast<double>(nanoseconds);
        // The first sample sets both extremes; after that they only widen.
        c.mLowest = c.mCount == 0 ? value : std::min(c.mLowest, value);
        c.mHighest = c.mCount == 0 ? value : std::max(c.mHighest, value);
        c.mTotal += value;
        ++c.mCount;
        ++c.mHistogram[BucketOf(value, ratio)];
    }
    c.mStart = 0;
    c.mAccumulated = 0;
}

void PerfMeasure::SetReferencePeriod(std::size_t column, std::int64_t nanoseconds)
{
    if (column >= mColumns.size())
        return;
    Column& c = mColumns[column];
    // A negative period is stored as 0, meaning plain durations. Statistics are wiped because
    // ratios and nanoseconds cannot share one total.
    c.mReferencePeriod = nanoseconds > 0 ? nanoseconds : 0;
    c.mCount = 0;
    c.mTotal = c.mLowest = c.mHighest = 0.0;
    c.mHistogram.fill(0);
}

void PerfMeasure::Rename(std::string name)
{
    std::lock_guard<std::mutex> lock(mNameMutex);
    mName = std::move(name);
}

std::string PerfMeasure::GetName() const
{
    std::lock_guard<std::mutex> lock(mNameMutex);
    return mName;
}

} // namespace Zentara::WrapperLib
