#pragma once
// The module's processor factory: identity texts and processor creation.

#include "processor/IProcessor.h"

namespace Zentara::Orvanel {

class Orvanel2ProcessorFactory final : public Processor::IProcessorFactory {
public:
    Orvanel2ProcessorFactory();
    std::int32_t GetInterfaceVersion() override;
    // A failed construction (sound-file library not found) leaves by its exception.
    Processor::IProcessor* CreateProcessor() override;
};

}  // namespace Zentara::Orvanel
