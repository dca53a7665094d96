#pragma once
// Moving a preset record in and out of the host's state stream. The state is the
// record's text archive with nothing around it; a stream handed back by a host or a
// wrapper may carry other bytes before it, found by the archive signature.

#include "Preset/PresetData.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstddef>
#include <string>

namespace Zentara::WrapperLib {

// A host state is a few kilobytes to a few megabytes; anything above this is refused
// rather than read into memory.
inline constexpr std::size_t kMaxHostStateSize = std::size_t{256} << 20;

// Writes the record's archive with one stream write. A short write is logged under
// "preset" and answers false. Non-finite values become 0 in the record.
bool WritePresetData(JuceZentaraLib::PresetData& record, Steinberg::IBStream* stream);

// The bytes from the current position to the end, in one read. A short read is logged
// under "preset" and what arrived is kept; more than kMaxHostStateSize remaining bytes
// are not read and answer false. The position is left after what was read.
bool ReadRemainingBytes(Steinberg::IBStream* stream, std::string& bytes);

// Reads the rest of the stream and parses it into a fresh record. Throws on a stream
// that cannot be read and on any parse error.
JuceZentaraLib::PresetData ReadPresetData(Steinberg::IBStream* stream);

// True when more than 25 bytes remain and the next 25 are "22 serialization::archive".
// The position is left unchanged.
bool StreamStartsWithArchive(Steinberg::IBStream* stream);

// Offset of the archive in `bytes`: the only signature when there is one, the second
// when there are several (a wrapper's chunk followed by the state), none otherwise.
std::size_t FindHostStateOffset(std::string_view bytes, bool& found);

// Moves the stream to the archive signature found in its rest by FindHostStateOffset;
// with none, logs "No VST3 State found in IBstream" and goes back to where it started.
void SeekToVst3State(Steinberg::IBStream* stream);

} // namespace Zentara::WrapperLib
