#pragma once
// Sink of named timing and statistics measures; keeps them for the performance report.
// Measures added on the message or set-up thread go to a locked list; durations the
// processor host records (possibly on the audio thread) go to a small fixed table
// without lock or allocation, and are dropped when it is full.

#include "ZentaraProcessor/IPerformanceManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

class PerformanceManagerImpl : public IPerformanceManager {
public:
    struct Measure {
        std::string name;
        float value;
        std::string unit;
    };

    void AddMeasure(const std::string& name, float value, const std::string& unit)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mMeasures.push_back({name, value, unit});
    }
    std::vector<Measure> GetMeasures() const
    {
        std::vector<Measure> result;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            result = mMeasures;
        }
        const std::uint32_t count = std::min<std::uint32_t>(mRecordCount.load(std::memory_order_acquire), kRecords);
        for (std::uint32_t i = 0; i < count; ++i)
            if (mRecords[i].ready.load(std::memory_order_acquire))
                result.push_back({mRecords[i].name, static_cast<float>(mRecords[i].value), mRecords[i].unit});
        return result;
    }

    // IPerformanceManager: no statistics queue in this build.
    bool IsEnabled() const override { return false; }
    bool PushStatistics(const MixerStatistics&) override { return false; }
    void RecordDuration(std::string_view owner, std::string_view measure, double value,
                        std::string_view unit) override
    {
        const std::uint32_t index = mRecordCount.fetch_add(1, std::memory_order_acq_rel);
        if (index >= kRecords)
            return;
        Record& r = mRecords[index];
        std::size_t n = 0;
        auto append = [&](std::string_view text) {
            const std::size_t take = std::min(text.size(), sizeof(r.name) - 1 - n);
            std::memcpy(r.name + n, text.data(), take);
            n += take;
        };
        append(owner);
        append(": ");
        append(measure);
        r.name[n] = '\0';
        const std::size_t u = std::min(unit.size(), sizeof(r.unit) - 1);
        std::memcpy(r.unit, unit.data(), u);
        r.unit[u] = '\0';
        r.value = value;
        r.ready.store(true, std::memory_order_release);
    }

private:
    static constexpr std::uint32_t kRecords = 32;
    struct Record {
        char name[96] = {};
        char unit[8] = {};
        double value = 0.0;
        std::atomic<bool> ready{false};
    };

    mutable std::mutex mMutex;
    std::vector<Measure> mMeasures;
    std::array<Record, kRecords> mRecords{};
    std::atomic<std::uint32_t> mRecordCount{0};
};

}  // namespace Zentara::WrapperLib
