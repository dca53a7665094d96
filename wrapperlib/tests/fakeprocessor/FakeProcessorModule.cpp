// A processor module for the processor-host tests: the fake processor behind the
// module entry point that real processor modules export.
#include "../support/FakeProcessor.h"

#include <new>

namespace {

using Zentara::WrapperLib::Testing::FakeConfig;
using Zentara::WrapperLib::Testing::FakeProcessor;

std::atomic<bool> gDuplicateNames{false};

FakeConfig ModuleConfig()
{
    FakeConfig config;
    config.parameters = {{"Gain", 0}, {"Mode", 1, 4}, {"PresetLoading", 2}, {"AllSoundsOff", 3}, {"Level", 4}};
    if (gDuplicateNames)
        config.parameters.push_back({"Gain", 5});
    return config;
}

class ModuleFactory : public Zentara::WrapperLib::Testing::FakeFactory {
public:
    ModuleFactory() : FakeFactory(ModuleConfig(), "FakeModuleProcessor") {}
    // Called from several cache threads at once: touches no member but the counter.
    Zentara::Processor::IProcessor* CreateProcessor() override
    {
        ++mCreated;
        return new FakeProcessor(ModuleConfig());
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) Zentara::Processor::IProcessorFactory* GetProcessorFactory()
{
    return new (std::nothrow) ModuleFactory();
}

// How many fake processors of this module are alive.
extern "C" __attribute__((visibility("default"))) int FakeProcessorLiveCount() { return FakeProcessor::sLive.load(); }

// The thread that destroyed the module's last processor.
extern "C" __attribute__((visibility("default"))) void FakeProcessorLastDestroyThread(char* out, std::size_t size)
{
    std::lock_guard<std::mutex> lock(FakeProcessor::sNameMutex);
    std::strncpy(out, FakeProcessor::sLastDestroyThread, size - 1);
    out[size - 1] = '\0';
}

// Processors made from now on report two parameters named "Gain".
extern "C" __attribute__((visibility("default"))) void FakeProcessorSetDuplicateNames(bool on) { gDuplicateNames = on; }
