/*
 * Times the span from construction to destruction on the steady clock. At destruction the span is
 * logged in milliseconds or microseconds, depending on mMilliseconds, if the category and level
 * are enabled.
 */
#include "CTiming.h"

#include "basictools/CLog.h"

#include <chrono>

namespace Zentara::WrapperLib {

namespace {

std::int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CTiming::CTiming(std::string label, int level, std::string category)
    : mLabel(std::move(label)), mCategory(std::move(category)), mLevel(level), mStart(SteadyNanoseconds())
{
}

CTiming::~CTiming()
{
    const std::int64_t elapsed = GetElapsed();
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(mCategory, mLevel))
        log->Log(mCategory, mLevel, mLabel, " : ", elapsed, " ", GetUnitText());
}

const char* CTiming::GetUnitText() const
{
    return mMilliseconds ? "ms" : "micros";
}

std::int64_t CTiming::GetElapsed()
{
    // The first call fixes the end, so later calls and the destructor report the same span.
    if (mEnd == 0)
        mEnd = SteadyNanoseconds();
    // Integer division truncates: 1,500,000 ns gives 1 ms or 1500 micros.
    return (mEnd - mStart) / (mMilliseconds ? 1000000 : 1000);
}

}  // namespace Zentara::WrapperLib
