#pragma once
// The fake processor module's test hooks, resolved by name from the loaded module.

#include "platform/Platform.h"

#include <string>

namespace Zentara::WrapperLib::Testing {

inline std::string FakeModulePath() { return std::string(ORVANEL_FAKE_PROCESSOR_DIR) + "/fakeProcessor.so"; }

// Keeps the module loaded while the test asks it questions.
class FakeModuleProbe {
public:
    FakeModuleProbe() : mHandle(Platform::LoadModule(FakeModulePath())) {}
    ~FakeModuleProbe()
    {
        if (mHandle)
            Platform::FreeModule(mHandle);
    }
    int LiveCount() { return Call<int (*)()>("FakeProcessorLiveCount")(); }
    std::string LastDestroyThread()
    {
        char name[32] = {};
        Call<void (*)(char*, std::size_t)>("FakeProcessorLastDestroyThread")(name, sizeof name);
        return name;
    }
    void SetDuplicateNames(bool on) { Call<void (*)(bool)>("FakeProcessorSetDuplicateNames")(on); }

private:
    template <class F>
    F Call(const char* name)
    {
        return reinterpret_cast<F>(Platform::FindSymbol(mHandle, name));
    }
    Platform::ModuleHandle mHandle;
};

} // namespace Zentara::WrapperLib::Testing
