#pragma once
// Measures a scope in whole milliseconds: reports the duration to the performance
// sink (when given) on destruction, then logs it under "timing" through CTiming.

#include "ZentaraProcessor/CTiming.h"
#include "VST3/Services/PerformanceManager.h"

#include <string>

namespace Zentara::JuceZentaraLib::Performance {

class ScopedTimer : public WrapperLib::CTiming {
public:
    ScopedTimer(const std::string& name, WrapperLib::PerformanceManagerImpl* sink, int level)
        : CTiming(name, level, "timing"), mName(name), mSink(sink)
    {
    }
    ~ScopedTimer() override
    {
        const auto elapsed = GetElapsed();
        if (mSink != nullptr)
            mSink->AddMeasure(mName, static_cast<float>(elapsed), "ms");
    }

private:
    std::string mName;
    WrapperLib::PerformanceManagerImpl* mSink;
};

} // namespace Zentara::JuceZentaraLib::Performance
