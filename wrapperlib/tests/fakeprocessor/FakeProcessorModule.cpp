// A processor module for the processor-host tests: the fake processor behind the
// module entry point that real processor modules export.
#include "../support/FakeProcessor.h"

#include <new>

extern "C" __attribute__((visibility("default"))) Zentara::Processor::IProcessorFactory* GetProcessorFactory()
{
    return new (std::nothrow) Zentara::WrapperLib::Testing::FakeFactory({}, "FakeModuleProcessor");
}

// How many fake processors of this module are alive.
extern "C" __attribute__((visibility("default"))) int FakeProcessorLiveCount()
{
    return Zentara::WrapperLib::Testing::FakeProcessor::sLive.load();
}
