/*
 * Creates Orvanel2Processor objects on the heap and reports their interface version, after filling
 * the factory's version, vendor and name texts.
 */
#include "Orvanel2ProcessorFactory.h"

#include "Orvanel2Processor.h"

#include <cstring>

namespace Zentara::Orvanel {

Orvanel2ProcessorFactory::Orvanel2ProcessorFactory()
{
    // Each copy is limited to one byte less than its buffer.
    std::strncpy(mVersionText, "1.0.0", sizeof mVersionText - 1);
    std::strncpy(mVendorText, "Orvanel Digital", sizeof mVendorText - 1);
    std::strncpy(mNameText, "Orvanel II", sizeof mNameText - 1);
}

std::int32_t Orvanel2ProcessorFactory::GetInterfaceVersion()
{
    return Orvanel2Processor::kInterfaceVersion;
}

Processor::IProcessor* Orvanel2ProcessorFactory::CreateProcessor()
{
    return new Orvanel2Processor();
}

}  // namespace Zentara::Orvanel
