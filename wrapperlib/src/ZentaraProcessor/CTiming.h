#pragma once
// Measures the time a scope takes and logs "<label> : <elapsed> ms" when it ends.

#include "basictools/CLog.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

class CTiming {
public:
    CTiming(std::string label, int level, std::string category)
        : mLabel(std::move(label)), mCategory(std::move(category)), mLevel(level),
          mStart(std::chrono::steady_clock::now())
    {
    }
    virtual ~CTiming()
    {
        const std::int64_t elapsed = GetElapsed();
        ZLOG(mCategory, mLevel, mLabel, " : ", elapsed, " ", UnitText());
    }
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // The end time is taken on the first call and kept.
    std::int64_t GetElapsed()
    {
        if (!mEnded) {
            mEnd = std::chrono::steady_clock::now();
            mEnded = true;
        }
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(mEnd - mStart).count();
        return mMilliseconds ? nanoseconds / 1000000 : nanoseconds / 1000;
    }
    virtual const char* UnitText() const { return mMilliseconds ? "ms" : "micros"; }

private:
    std::string mLabel;
    std::string mCategory;
    int mLevel;
    bool mMilliseconds = true;
    bool mEnded = false;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::time_point mEnd;
};

} // namespace Zentara::WrapperLib
