#pragma once
// Debug copies of what the plug-in object reads from and writes to the host's state
// stream, written into the resources folder for diagnosing host-state problems. Both
// writers do nothing unless the "state" log category is enabled at debug level.

#include "Preset/PresetData.h"

#include "pluginterfaces/base/ibstream.h"

#include <string>

namespace Zentara::WrapperLib {

// True when "state" logging is at debug level.
bool IsStateDumpEnabled();

// Copies the stream's bytes from its current position to its end into `fileName`
// in the resources folder; the stream is left where it was. An empty stream logs
// "Error when writing file to stream" under "state". A file that cannot be written
// is skipped. True when a file was written.
bool DumpStateStream(Steinberg::IBStream* stream, const std::string& fileName);

// Writes the preset's text archive into `fileName` in the resources folder. True when
// a file was written.
bool DumpPresetData(const JuceZentaraLib::PresetData& preset, const std::string& fileName);

} // namespace Zentara::WrapperLib
