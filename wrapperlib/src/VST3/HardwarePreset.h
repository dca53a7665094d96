#pragma once
// Preparing a preset for a hardware instrument of the maker: the optional conversion
// of the preset, then the relocation of its samples by the rules of its instrument.
// Message thread only.

#include "SamplesManagerSettings.h"

#include <cstdint>
#include <functional>
#include <string>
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

// Runs `operation` with the sample-export rules of the preset's instrument; not at
// all when none are found (the plug-in object's ApplySampleExportRules).
using ApplyExportRules = std::function<void(JuceZentaraLib::PresetData&, std::vector<SampleExportEntry>&,
                                            const SampleExportOperation&)>;

// The hardware's sample step as an export operation: appends the samples the hardware
// needs and rewrites the preset's absolute references to them.
void SendSamplesToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files,
                           const SampleExportRules& rules, const std::string& keyPrefix, bool flag);

// With `convert`, logs "[PrepareToSendToHardware] Need to convert preset before
// sending -> <name>" under "pc_comm" at debug and converts; then runs the hardware's
// sample step through `applyRules`.
void PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files, bool convert,
                             const VersionnedPresetConverter& converter, const ApplyExportRules& applyRules);

} // namespace Zentara::WrapperLib
