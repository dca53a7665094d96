#pragma once
// The plug-in object's performance recorder as the processor host sees it.
// Implementations must answer at once and never block: handlers call it from the
// audio thread.

#include <cstdint>
#include <string_view>

namespace Zentara::WrapperLib {

// One block's statistics of the slot mixer (28 bytes).
struct MixerStatistics {
    float mProcessingMs;          // the block's processing time, milliseconds
    float mCost[4];               // per mixer record: microseconds per processed frame, 0 when inactive
    std::uint16_t mFrames;        // frames of the host block
    std::uint16_t mInputBuses;    // the host's input bus count
    float mSampleRate;            // Hz
};
static_assert(sizeof(MixerStatistics) == 28);

class IPerformanceManager {
public:
    virtual ~IPerformanceManager() = default;
    virtual bool IsEnabled() const = 0;
    // False when the recorder's queue is full.
    virtual bool PushStatistics(const MixerStatistics& statistics) = 0;
    // A named duration, `owner` then `measure` ("<owner>: async load duration"), in `unit` ("ms" or "s").
    virtual void RecordDuration(std::string_view owner, std::string_view measure, double value,
                                std::string_view unit) = 0;
};

} // namespace Zentara::WrapperLib
