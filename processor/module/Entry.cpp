// The processor module's one export.
#include "Orvanel2ProcessorFactory.h"

#include <new>

extern "C" __attribute__((visibility("default"))) Zentara::Processor::IProcessorFactory* GetProcessorFactory()
{
    return new (std::nothrow) Zentara::Orvanel::Orvanel2ProcessorFactory();
}
