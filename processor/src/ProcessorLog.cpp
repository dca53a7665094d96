/*
 * Passes processor error messages, with their category, on to LogError.
 */
#include "ProcessorLog.h"

#include "basictools/CLog.h"

namespace Zentara::Orvanel {

void LogProcessorError(const char* category, const std::string& text)
{
    LogError(category, text);
}

}  // namespace Zentara::Orvanel
