/*
 * Resolves fixed parameter names into global parameter ids per slot, so other code can reach
 * reserved parameters by table index instead of by name. Four name lists (reserved, reserved host,
 * reserved internal and MIDI controller) match the four row tables of ReservedIdTables, with one
 * row per slot. Each table entry is either the global id of the named parameter in that slot's
 * processor, or empty (kNone or nullopt). FillReservedIds fills a slot's first three rows from its
 * processor's descriptors. The controller rows come from FillChannelControllerParamIds for slot 0
 * and from FillMidiControllerIds for the other slots. The lookup methods turn out-of-range indices
 * and empty entries into nullopt.
 */
#include "ReservedParameters.h"

#include "Params/InstrumentParamDescArray.h"

#include <algorithm>

namespace Zentara::WrapperLib {

namespace ReservedNames {

// Order matters: a name's position is the index passed to ReservedIdTables::Reserved, and Resolve
// fills the row in this same order.
const std::array<const char*, kReservedCount> kReserved = {
    "KeyboardNote1", "NoteColor1", "SlotActive1", "ControllerTabSelect1", "PresetLoading", "PresetMode", "GUI Size",
    "Anti-aliasing", "FrameLimiter", "Mono", "MonoInput", "MonoOutput", "MapAssignModeOn", "MapControllerTab",
    "Macro Edited", "CurrentMapAssignTargetParamId", "MacroAssignedParamIdChanged", "FirstPlayableNote", "MultiCore",
    "StandaloneTempo", "StandaloneTempoExternalSync", "Split Mode", "Split Point", "Bass On/Off", "Grey Keys",
    "Lower Split", "Upper Split", "MIDI Mode", "Piano Model", "Slot1_LowNote", "Slot1_HighNote", "Slot1_MidiChannel",
    "Slot1_Transpose", "Slot1_TransposeOctave", "Slot2_LowNote", "Slot2_HighNote", "Slot2_MidiChannel",
    "Slot2_Transpose", "Slot2_TransposeOctave", "StartPage", "SplitPointMode", "SplitPointSwap", "SplitOnOff",
    "ParamTransferAssignModeOn", "MPE_Enabled", "MPE_GlobalChannel", "MPE_NoteChannelsNb", "MPE_SlideCC",
    "MPE_SlideMode", "LatencyUpdated", "Firmware Update", "HardwarePartLEDControl", "HardwareDisplayLEDControl1",
    "HardwareDisplayLEDControl2", "HardwareDisplayLEDControl3", "HardwareDisplayLEDControl4", "UrlAudioStreamerPlay",
    "HardwareSaveLEDControl", "HardwareUndoLEDControl", "HardwareRedoLEDControl", "ControlPartShortcuts",
    "HWOctaveMinusLEDColor", "HWOctavePlusLEDColor", "HWTransposeMinusLEDColor", "HWTransposePlusLEDColor",
    "TransposeMinus", "TransposePlus", "MIDI Controller Lock", "MidiEvent"};

// Indexed the same way, for ReservedIdTables::ReservedHost.
const std::array<const char*, kReservedHostCount> kReservedHost = {
    "MPE_PitchBend_0", "MPE_Aftertouch_0", "MPE_Brightness_0", "VST_ProgramChange_0", "Select Preset Timeout",
    "Browse Preset", "Validate Preset", "Browse Filter", "Validate Filter", "Select Multi Filter", "Clear Filters",
    "Active Filter Preset", "Active Filter Category", "Browse Back", "SendValuesToMIDIController", "Previous Preset",
    "Next Preset", "HW Controller Shift", "Oct Minus", "Oct Plus", "Select DravoMk2 Filter", "MPE_GlobalBrightness",
    "HardwareSaveControl", "HardwareUndoControl", "HardwareRedoControl", "HardwareDisplayControl1",
    "HardwareDisplayControl2", "HardwareDisplayControl3", "HardwareDisplayControl4", "HardwareDisplayControl5",
    "HardwareDisplayControl6", "HardwareDisplayControl7", "HardwareDisplayControl8", "HardwareBackControl"};

// Indexed the same way, for ReservedIdTables::ReservedInternal.
const std::array<const char*, kReservedInternalCount> kReservedInternal = {
    "__Mapped__0", "__HW_Mapped__0", "MIDI Assign", "CurrentParamIdSelectedForMidiCCAssignment",
    "ParamIdMidiAssignmentChanged", "MIDI Channel", "CPU", "MIDI Controller", "MidiControllerName",
    "Hardware Display", "Preview Mode", "Hardware DravoMk2 Filter Mode", "Hardware DravoMk2 Filter Display",
    "MIDITakeOverMode", "GUI Visible", "PluginHostType", "PolyLimiter", "PolyBudget", "PolyMaxAllowedCPU",
    "HardwareMappingChanged", "EnableAccessibility", "HardwareReceiveSoftConnect", "HardwareSendSoftConnect",
    "WarnSafetyClip", "GlobalInputMidiChannel"};

// Base controller names. Each one takes kEntriesPerController entries in a controller row: the
// bare name first, then one entry per channel name.
const std::array<const char*, kMidiControllerCount> kMidiControllers = {
    "VST3_PitchBend", "VST3_AfterTouch", "VST3_CtrlSustainOnOff", "VST3_CtrlSustenutoOnOff",
    "VST3_CtrlSoftPedalOnOff", "VST3_CtrlExpression", "VST3_CtrlModWheel", "VST3_CtrlBreath",
    "VST3_CtrlAllNotesOff", "VST3_CtrlAllSoundsOff", "VST3_CtrlOmniModeOff", "VST3_CtrlOmniModeOn",
    "VST3_CtrlPolyModeOnOff", "VST3_CtrlPolyModeOn"};

// For channel 3 and VST3_PitchBend this gives Channel3_VST3_PitchBend.
std::string ChannelControllerName(std::uint32_t channel, std::string_view controller)
{
    return "Channel" + std::to_string(channel) + "_" + std::string(controller);
}

} // namespace ReservedNames

namespace {

template <std::size_t N>
std::optional<ParamId> Lookup(const std::vector<std::array<std::int32_t, N>>& rows, std::uint32_t index,
                              std::uint32_t slot)
{
    // A slot past the table's rows or an index past the row width gives none, as does a kNone
    // entry.
    if (slot >= rows.size() || index >= N)
        return std::nullopt;
    const std::int32_t id = rows[slot][index];
    if (id == ReservedIdTables::kNone)
        return std::nullopt;
    return static_cast<ParamId>(id);
}

template <std::size_t N>
void Resolve(std::array<std::int32_t, N>& row, const std::array<const char*, N>& names, std::uint32_t processorId,
             std::uint32_t slot)
{
    const InstrumentParamDescArray* descriptors = InstrumentParamDescArray::GetInstance();
    for (std::size_t i = 0; i < N; ++i) {
        // Each name is looked up in the processor's own descriptors. A found local id becomes this
        // slot's global id; a missing name leaves kNone.
        const std::optional<ParamId> local = descriptors->FindParamIdByName(processorId, names[i]);
        row[i] = local ? static_cast<std::int32_t>(MakeGlobalParamId(slot, *local)) : ReservedIdTables::kNone;
    }
}

} // namespace

// Every row of all four tables is sized to kRows and emptied, so lookups made before any fill
// return none.
ReservedIdTables::ReservedIdTables(std::int32_t v) : value(v)
{
    reserved.resize(kRows);
    reservedHost.resize(kRows);
    reservedInternal.resize(kRows);
    midiControllers.resize(kRows);
    for (std::uint32_t s = 0; s < kRows; ++s) {
        reserved[s].fill(kNone);
        reservedHost[s].fill(kNone);
        reservedInternal[s].fill(kNone);
        midiControllers[s].fill(std::nullopt);
    }
}

std::optional<ParamId> ReservedIdTables::Reserved(std::uint32_t index, std::uint32_t slot) const
{
    return Lookup(reserved, index, slot);
}

std::optional<ParamId> ReservedIdTables::ReservedHost(std::uint32_t index, std::uint32_t slot) const
{
    return Lookup(reservedHost, index, slot);
}

std::optional<ParamId> ReservedIdTables::ReservedInternal(std::uint32_t index, std::uint32_t slot) const
{
    return Lookup(reservedInternal, index, slot);
}

std::optional<ParamId> ReservedIdTables::MidiController(std::uint32_t entry, std::uint32_t slot) const
{
    // Controller rows are bounded by kMidiControllerEntries. Their entries are already optional,
    // so an empty one comes back as none without a kNone check.
    if (slot >= midiControllers.size() || entry >= ReservedNames::kMidiControllerEntries)
        return std::nullopt;
    return midiControllers[slot][entry];
}

void ReservedIdTables::SwapRows(ReservedIdTables& other, std::uint32_t slot)
{
    // Only this slot's rows are exchanged, in all four tables together, so reserved ids and
    // controller ids stay matched to the same slot. An out-of-range slot leaves both objects
    // unchanged.
    if (slot >= kRows || slot >= other.reserved.size())
        return;
    std::swap(reserved[slot], other.reserved[slot]);
    std::swap(reservedHost[slot], other.reservedHost[slot]);
    std::swap(reservedInternal[slot], other.reservedInternal[slot]);
    std::swap(midiControllers[slot], other.midiControllers[slot]);
}

void FillReservedIds(std::uint32_t processorId, ReservedIdTables& tables, std::uint32_t slot)
{
    if (slot >= ReservedIdTables::kRows)
        return;
    // Processor id 0 empties the slot's rows instead of resolving names. The controller row is
    // only touched for slot 0, since the other slots' controller rows are filled by
    // FillMidiControllerIds.
    if (processorId == 0) {
        tables.reserved[slot].fill(ReservedIdTables::kNone);
        tables.reservedHost[slot].fill(ReservedIdTables::kNone);
        tables.reservedInternal[slot].fill(ReservedIdTables::kNone);
        if (slot == 0)
            tables.midiControllers[0].fill(std::nullopt);
        return;
    }
    Resolve(tables.reserved[slot], ReservedNames::kReserved, processorId, slot);
    Resolve(tables.reservedHost[slot], ReservedNames::kReservedHost, processorId, slot);
    Resolve(tables.reservedInternal[slot], ReservedNames::kReservedInternal, processorId, slot);
    // Slot 0 resolves its controller row directly from its own processor's names.
    if (slot == 0)
        FillChannelControllerParamIds(processorId, 0, tables);
}

void FillChannelControllerParamIds(std::uint32_t instrumentId, std::uint32_t slot, ReservedIdTables& tables)
{
    // A slot past the controller rows is ignored.
    if (slot >= tables.midiControllers.size())
        return;
    const InstrumentParamDescArray* descriptors = InstrumentParamDescArray::GetInstance();
    auto& row = tables.midiControllers[slot];
    for (std::size_t k = 0; k < ReservedNames::kMidiControllerCount; ++k) {
        const char* name = ReservedNames::kMidiControllers[k];
        for (std::uint32_t c = 0; c < ReservedNames::kEntriesPerController; ++c) {
            // Channel 0 uses the bare name; channel c uses the name from ChannelControllerName, so
            // c = 2 looks for Channel2_VST3_AfterTouch.
            const std::optional<ParamId> local =
                c == 0 ? descriptors->FindParamIdByName(instrumentId, name)
                       : descriptors->FindParamIdByName(instrumentId, ReservedNames::ChannelControllerName(c, name));
            // Entries are laid out controller by controller. With E entries per controller,
            // controller k channel c sits at k * E + c, so controller 1 channel 2 is at E + 2.
            row[k * ReservedNames::kEntriesPerController + c] =
                local ? std::optional<ParamId>(MakeGlobalParamId(slot, *local)) : std::nullopt;
        }
    }
}

void FillMidiControllerIds(std::uint32_t referenceProcessorId, std::uint32_t processorId, ReservedIdTables& tables,
                           std::uint32_t slot, const ControllerAssignmentLookup& assignment)
{
    // Slot 0 is skipped, since its row comes from FillChannelControllerParamIds.
    if (slot == 0 || slot >= tables.midiControllers.size())
        return;
    const InstrumentParamDescArray* descriptors = InstrumentParamDescArray::GetInstance();
    const InstrumentParamDesc* reference = descriptors->FindInstrumentParamDesc(referenceProcessorId);
    const InstrumentParamDesc* own = descriptors->FindInstrumentParamDesc(processorId);
    auto& row = tables.midiControllers[slot];
    for (std::size_t k = 0; k < ReservedNames::kMidiControllerCount; ++k) {
        const char* base = ReservedNames::kMidiControllers[k];
        for (std::uint32_t c = 0; c < ReservedNames::kEntriesPerController; ++c) {
            const std::string name = c == 0 ? std::string(base) : ReservedNames::ChannelControllerName(c, base);
            std::optional<ParamId>& entry = row[k * ReservedNames::kEntriesPerController + c];
            // Every entry starts empty, so an id from an earlier fill does not survive when no new
            // one is found.
            entry.reset();
            // A parameter of this slot's own processor with the same name takes precedence over
            // any assignment.
            if (const auto local = own ? own->FindParameterId(name) : std::nullopt) {
                entry = MakeGlobalParamId(slot, *local);
                continue;
            }
            const auto referenceId = reference ? reference->FindParameterId(name) : std::nullopt;
            // The fallback needs the name in the reference processor, a non-empty assignment
            // lookup and this processor's descriptors; without all three the entry stays empty.
            if (!referenceId || !assignment || !own)
                continue;
            // The first of the reference's reserved controllers whose id list contains the
            // reference parameter is asked for its assigned index. The search stops there even if
            // that controller has no assignment.
            for (const auto& [controller, ids] : reference->GetReservedControllers()) {
                if (std::find(ids.begin(), ids.end(), *referenceId) == ids.end())
                    continue;
                const std::int32_t index = assignment(controller);
                // An index of -1 means no assignment. Any other index is only used if it lies
                // within this processor's internal or host range, as chosen by IsInternalParamId.
                if (index != -1 && own->IsIndexInRange(GetParamIndex(static_cast<ParamId>(index)),
                                                       !IsInternalParamId(static_cast<ParamId>(index))))
                    entry = MakeGlobalParamId(slot, static_cast<ParamId>(index));
                break;
            }
        }
    }
}

} // namespace Zentara::WrapperLib
