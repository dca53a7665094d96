#pragma once
// The plug-in object's performance recorder as the processor host sees it.
// Implementations must answer at once and never block: handlers call it from the
// audio thread.

#include <cstdint>
#include <string_view>

namespace Zentara::WrapperLib {

// One block's statistics of the slot mixer (28 bytes).
struct MixerStatistics {
    std::uint32_t mFrames;
    std::uint32_t mPiecesRun;
    float mLoad;
    float mCostPerFrame;
    std::int32_t mSlot;
    std::int32_t mReserved[2];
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
