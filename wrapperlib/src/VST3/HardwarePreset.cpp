/*
 * Prepares a preset for sending to a hardware instrument. When asked, it first converts the preset
 * through a VersionnedPresetConverter that sees the instrument's descriptors. It then runs the
 * sample step: the caller's applyRules supplies the instrument's export rules and calls
 * SendSamplesToHardware with them, which hands on to PrepareSamplesForHardware.
 */
#include "HardwarePreset.h"

#include "Params/InstrumentParamDescArray.h"
#include "Preset/PresetData.h"

#include "basictools/CLog.h"

namespace Zentara::WrapperLib {

bool ConvertPresetForHardware(JuceZentaraLib::PresetData& preset, std::uint32_t instrumentId,
                              const VersionnedPresetConverter& converter)
{
    PresetConversionContext context{
        instrumentId, InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId), preset};
    return converter.Convert(context);
}

void SendSamplesToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files,
                           const SampleExportRules& rules, const std::string& keyPrefix, bool)
{
    PrepareSamplesForHardware(preset, files, rules, keyPrefix);
}

void PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files, bool convert,
                             const VersionnedPresetConverter& converter, const ApplyExportRules& applyRules)
{
    if (convert) {
        ZLOG("pc_comm", kLogDebug, "[PrepareToSendToHardware] Need to convert preset before sending -> ",
             preset.id.name);
        // The converter's answer is dropped, so the sample step runs whether or not anything was
        // converted.
        ConvertPresetForHardware(preset, static_cast<std::uint32_t>(preset.id.instrumentId), converter);
    }
    // An empty applyRules skips the sample step and leaves files unchanged.
    if (applyRules)
        applyRules(preset, files, SendSamplesToHardware);
}

} // namespace Zentara::WrapperLib
