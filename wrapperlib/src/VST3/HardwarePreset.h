#pragma once
// Preparing a preset for a hardware instrument of the maker: the optional conversion
// of the preset, then the relocation of its samples by the rules of its instrument.
// Message thread only.

#include "SamplesManagerSettings.h"

#include <cstdint>
#include <vector>

namespace Zentara::JuceZentaraLib {
class PresetData;
}

namespace Zentara::WrapperLib {

class InstrumentParamDesc;

// What a preset converter works on: the instrument's descriptors (null when the
// process has none for it) and the preset, changed in place.
struct PresetConversionContext {
    std::uint32_t instrumentId = 0;
    const InstrumentParamDesc* descriptors = nullptr;
    JuceZentaraLib::PresetData& preset;
};

// Brings a preset written by another version of an instrument to the form the
// hardware expects. The default converts nothing.
class VersionnedPresetConverter {
public:
    virtual ~VersionnedPresetConverter() = default;
    // True when the preset was converted.
    virtual bool Convert(PresetConversionContext&) const { return false; }
};

// The converter's answer for the preset of `instrumentId`.
bool ConvertPresetForHardware(JuceZentaraLib::PresetData& preset, std::uint32_t instrumentId,
                              const VersionnedPresetConverter& converter);

// With `convert`, logs "[PrepareToSendToHardware] Need to convert preset before
// sending -> <name>" under "pc_comm" at debug and converts; then appends to `files`
// the samples the hardware needs and rewrites the preset's references to them. True
// when a rule set was found for the preset's instrument.
bool PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files, bool convert,
                             const VersionnedPresetConverter& converter, const SlotSamplesManagers& slots);

} // namespace Zentara::WrapperLib
