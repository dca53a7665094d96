#pragma once
// Measures the time a scope takes and logs it when the scope ends:
// label + " : " + elapsed + " " + unit, under the category at the level.

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

class CTiming {
public:
    CTiming(std::string label, int level, std::string category);
    virtual ~CTiming();
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    virtual const char* GetUnitText() const;   // "ms" or "micros"

    // Takes the end time on the first call and keeps it; whole milliseconds, or
    // microseconds after SetMilliseconds(false).
    std::int64_t GetElapsed();
    void SetMilliseconds(bool milliseconds) { mMilliseconds = milliseconds; }

private:
    std::string mLabel;
    std::string mCategory;
    int mLevel;
    bool mMilliseconds = true;
    std::int64_t mStart;    // steady clock, nanoseconds
    std::int64_t mEnd = 0;  // 0 until taken
};

}  // namespace Zentara::WrapperLib
