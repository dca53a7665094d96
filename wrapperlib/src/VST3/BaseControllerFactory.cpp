// Collaborators the plug-in object creates through operations that the product class
// may replace, and the descriptors of its own instrument. Message thread.

#include "BaseController.h"

#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDescArray.h"
#include "Services/InstrumentTable.h"
#include "ZentaraProcessor/ContentLoader.h"
#include "actions/ActionFileParsingHelper.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLDocument.h"

namespace Zentara::WrapperLib {

// Builds the new MIDI manager and links it to the current hardware manager, if there is one,
// before installing it. This keeps the installed MIDI manager linked whenever a hardware manager
// exists. When the hardware manager is created later, CreateOutputHWManager makes the link
// instead.
void BaseController::CreateOutputMidiManager()
{
    auto created = std::make_unique<OutputMidiManager>();
    if (mOutputHWManager)
        created->RegisterHWManager(mOutputHWManager.get());
    mOutputMidiManager.swap(created);   // the old one goes after the replacement
}

// Replaces the hardware manager and keeps undo-listener registration balanced. The old manager
// leaves the undo system's listeners before the swap moves it into `created`, and it is destroyed
// when `created` leaves scope at the end of the function. The MIDI manager, if any, is then
// pointed at the new manager.
void BaseController::CreateOutputHWManager()
{
    IUndoSystem* undo = GetUndoSystem();
    if (mOutputHWManager && undo)
        undo->RemoveListener(*mOutputHWManager);
    auto created = std::make_unique<OutputHWManager>();
    mOutputHWManager.swap(created);
    if (mOutputMidiManager)
        mOutputMidiManager->RegisterHWManager(mOutputHWManager.get());
    if (undo) {
        // The new manager is given the current undo history before it starts listening, so its
        // state matches changes made before it existed.
        mOutputHWManager->UndoHistoryChanged(*undo);
        undo->AddListener(*mOutputHWManager);
    }
}

// Passes its arguments straight to the ContentLoader constructor. The initialize call gives the
// slot-0 instrument id, true and an empty processor list.
std::unique_ptr<ContentLoader> BaseController::CreateContentLoader(std::uint32_t instrumentId, bool flag,
                                                                   std::vector<std::string> processors)
{
    return std::make_unique<ContentLoader>(instrumentId, flag, std::move(processors));
}

// Returns whatever the process-wide description array finds for mInstrumentId, which initialize
// sets.
InstrumentParamDesc* BaseController::GetMainInstrumentParamDesc() const
{
    return InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(mInstrumentId);
}

// For kOrvanelInstrumentId, the rules come from slot 0's samples manager, and nothing runs if that
// slot has none. For any other instrument, the rules are filled by FillSampleExportRules, and the
// operation runs only when that call reports success.
void BaseController::ApplySampleExportRules(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                                            const SampleExportOperation& operation, bool flag)
{
    const auto instrument = static_cast<std::uint32_t>(preset.id.instrumentId);
    if (instrument == kOrvanelInstrumentId) {
        if (const SamplesManager* samples = mSlots[0].mSamplesManager.get())
            operation(preset, list, samples->GetExportRules(), "", flag);
        return;
    }
    SampleExportRules rules;
    if (FillSampleExportRules(instrument, rules))
        operation(preset, list, rules, "", flag);
}

// Same as the overload above, with CollectSamplesToExport as the operation.
void BaseController::ApplySampleExportRules(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                                            bool flag)
{
    ApplySampleExportRules(preset, list, CollectSamplesToExport, flag);
}

// Rules come from GetSamplesManagerSettings, which looks through the slots' instrument ids and
// samples managers.
bool BaseController::FillSampleExportRules(std::uint32_t instrumentId, SampleExportRules& rules)
{
    return GetSamplesManagerSettings(instrumentId, rules);
}

} // namespace Zentara::WrapperLib
