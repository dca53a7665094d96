#pragma once
// The processor module's logging: its own logger, never configured here, so it is
// off unless the process turns it on. Not for the audio thread's processing path.

#include <string>

namespace Zentara::Orvanel {

void LogProcessorError(const char* category, const std::string& text);

}  // namespace Zentara::Orvanel
