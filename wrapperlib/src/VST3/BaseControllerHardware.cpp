// Presets on their way to a hardware instrument: the conversion step, the sample
// relocation with the rules of the preset's instrument, and where those rules come
// from. Message thread.

#include "BaseController.h"

#include "HardwarePreset.h"

namespace Zentara::WrapperLib {

namespace {

const VersionnedPresetConverter gDefaultConverter;

} // namespace

const VersionnedPresetConverter& BaseController::GetPresetConverter() const
{
    return gDefaultConverter;
}

SlotSamplesManagers BaseController::GetSlotSamplesManagers() const
{
    SlotSamplesManagers slots;
    for (std::uint32_t i = 0; i < kSlotCount; ++i)
        slots[i] = {mSlots[i].mInstrumentId, mSlots[i].mSamplesManager.get()};
    return slots;
}

bool BaseController::GetSamplesManagerSettings(std::uint32_t processorId, SamplesManagerSettings& settings)
{
    return WrapperLib::GetSamplesManagerSettings(processorId, GetSlotSamplesManagers(), settings);
}

bool BaseController::ConvertPresetForHardware(JuceZentaraLib::PresetData& preset, std::uint32_t instrumentId)
{
    return WrapperLib::ConvertPresetForHardware(preset, instrumentId, GetPresetConverter());
}

void BaseController::PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files,
                                             bool convert)
{
    WrapperLib::PrepareToSendToHardware(
        preset, files, convert, GetPresetConverter(),
        [this](JuceZentaraLib::PresetData& p, std::vector<SampleExportEntry>& list,
               const SampleExportOperation& operation) { ApplySampleExportRules(p, list, operation, false); });
}

} // namespace Zentara::WrapperLib
