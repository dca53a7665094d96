#pragma once
// Sink of named timing and statistics measures; keeps them for the performance report.

#include <mutex>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class IPerformanceManager {
public:
    virtual ~IPerformanceManager() = default;
    virtual void AddMeasure(const std::string& name, float value, const std::string& unit) = 0;
};

class PerformanceManagerImpl : public IPerformanceManager {
public:
    struct Measure {
        std::string name;
        float value;
        std::string unit;
    };

    void AddMeasure(const std::string& name, float value, const std::string& unit) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mMeasures.push_back({name, value, unit});
    }
    std::vector<Measure> GetMeasures() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mMeasures;
    }

private:
    mutable std::mutex mMutex;
    std::vector<Measure> mMeasures;
};

}  // namespace Zentara::WrapperLib
