#include "ProcessorLog.h"

namespace Zentara::Orvanel {

void LogProcessorError(const char*, const std::string&) {}

}  // namespace Zentara::Orvanel
