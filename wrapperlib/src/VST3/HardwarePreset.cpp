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

bool PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files, bool convert,
                             const VersionnedPresetConverter& converter, const SlotSamplesManagers& slots)
{
    if (convert) {
        ZLOG("pc_comm", kLogDebug, "[PrepareToSendToHardware] Need to convert preset before sending -> ",
             preset.id.name);
        ConvertPresetForHardware(preset, static_cast<std::uint32_t>(preset.id.instrumentId), converter);
    }
    const SampleExportOperation sendToHardware = [](JuceZentaraLib::PresetData& p, std::vector<SampleExportEntry>& list,
                                                    const SampleExportRules& rules, const std::string& prefix, bool) {
        PrepareSamplesForHardware(p, list, rules, prefix);
    };
    return ApplySampleExportRules(preset, files, sendToHardware, false, slots);
}

} // namespace Zentara::WrapperLib
