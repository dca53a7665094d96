// Parameters every instrument has whatever its description declares, and the
// final checks of the description.

#include "ContentLoader.h"
#include "ContentLoaderPrivate.h"
#include "HostType.h"
#include "ParametersParsingHelper.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ParamIds.h"
#include "Params/ProcessorDescriptors.h"

#include "basictools/CLog.h"

#include <initializer_list>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// Resolves the main processor's id from the helper's main instance name; an empty instance name in
// the returned descriptor is reported through Fail.
std::int32_t MainProcessorId(const ParametersParsingHelper& helper)
{
    const ProcessorDescriptor& main = ProcessorDescriptors::GetInstance()->GetDescriptor(helper.mMainProcessorInstanceName);
    if (main.mProcessorInstanceName.empty())
        Fail("No main processor !", __LINE__);
    return main.mProcessorId;
}

// Only the listed storage flags on; MIDI assignment off.
void SetStorage(ParamDescriptor& d, std::initializer_list<std::size_t> on)
{
    // Clears all five storage flags first, so a descriptor ends with exactly the listed ones.
    // Every caller starts from a fresh descriptor.
    for (std::size_t bit : {ParamFlag::kSavedInState, ParamFlag::kSavedInPreset, ParamFlag::kSavedInPreferences,
                            ParamFlag::kDoesNotModifyPreset, ParamFlag::kIgnoredOnPresetLoad})
        d.SetFlag(bit, false);
    for (std::size_t bit : on)
        d.SetFlag(bit, true);
    d.SetFlag(ParamFlag::kMidiAssignable, false);
}

// A new descriptor sent nowhere by default; the display name falls back to the internal name.
ParamDescriptor Named(const std::string& name, const std::string& display = {})
{
    ParamDescriptor d;
    d.mName = name;
    d.mDisplayName = display.empty() ? name : display;
    d.mTransmission = Transmission::kNone;
    return d;
}

// Fixed texts come first, then the decimal numbers from rangeFrom to rangeTo. Processor values are
// the item indices. {"All"}, 1, 16 gives 17 items, "All", "1" .. "16", with values 0 .. 16. The
// default rangeTo of -1 adds no numbers.
void AttachItems(ParametersParsingHelper& helper, ParamDescriptor& d, std::initializer_list<const char*> first,
                 int rangeFrom = 0, int rangeTo = -1)
{
    ItemList* list = helper.mDescriptorTable->AttachNewItemList(d);
    d.mHasItemList = true;
    for (const char* text : first)
        list->mTexts.emplace_back(text);
    for (int i = rangeFrom; i <= rangeTo; ++i)
        list->mTexts.push_back(std::to_string(i));
    list->mProcessorValues.resize(list->mTexts.size());
    for (std::size_t i = 0; i < list->mProcessorValues.size(); ++i)
        list->mProcessorValues[i] = static_cast<std::int32_t>(i);
}

void AttachItems(ParametersParsingHelper& helper, ParamDescriptor& d, const std::vector<std::string>& texts)
{
    ItemList* list = helper.mDescriptorTable->AttachNewItemList(d);
    d.mHasItemList = true;
    list->mTexts = texts;
    list->mProcessorValues.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        list->mProcessorValues[i] = static_cast<std::int32_t>(i);
}

// The default is size bytes, all equal to fill; for example, 4 bytes of 0xFF for each mapping
// slot.
void Data(ParamDescriptor& d, std::size_t size, std::uint8_t fill = 0)
{
    const std::string bytes(size, static_cast<char>(fill));
    d.mDefaultValue = ParamValue(bytes.data(), bytes.size());
}

// Sends the parameter to the main processor under its own name.
void ToMain(ParamDescriptor& d, std::int32_t mainId)
{
    d.mTransmission = Transmission::kProcessor;
    d.mProcessorId = mainId;
    d.mProcessorParamName = d.mName;
}

// Strips the directories and the last extension: "dir\\Corvina.xml" gives "Corvina" and
// "a/b.c.xml" gives "b.c".
std::string DescriptionBaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

// One 128-entry list, "0" .. "127" with values 0 .. 127, is built once per helper and shared by
// every program-change descriptor.
ParamDescriptor ContentLoader::MakeProgramChangeDescriptor(ParametersParsingHelper& helper, int channel)
{
    if (helper.mProgramChangeItems == nullptr) {
        ItemList* list = helper.mDescriptorTable->NewItemList();
        list->mTexts.reserve(128);
        for (int i = 0; i < 128; ++i) {
            list->mTexts.push_back(std::to_string(i));
            list->mProcessorValues.push_back(i);
        }
        helper.mProgramChangeItems = list;
    }
    ParamDescriptor d = Named("VST_ProgramChange_" + std::to_string(channel));
    d.mVstFlags = VstFlag::kProgramChange;
    d.mDefaultValue = ParamValue(0.0f);
    d.mItemList = helper.mProgramChangeItems;
    d.mHasItemList = true;
    SetStorage(d, {ParamFlag::kIgnoredOnPresetLoad});
    return d;
}

// Adds, in this order: 16 program-change parameters, 11 read-only browsing rows at 0.5 and 18
// hardware rows at 0.0. Then come 49 MPE parameters for the main processor and, when asked, the
// MIDI CC helper grid.
void ContentLoader::AddReservedVstParameters(ParametersParsingHelper& helper, bool addMidiHelpers)
{
    for (int channel = 0; channel < 16; ++channel)
        helper.AddDescriptor(MakeProgramChangeDescriptor(helper, channel));

    struct Row {
        std::string name;
        std::string display;
        bool midiAssignable;
    };
    const auto addCommon = [&](const Row& row, float defaultValue) {
        ParamDescriptor d = Named(row.name, row.display);
        d.mVstFlags = VstFlag::kReadOnly;
        d.mDefaultValue = ParamValue(defaultValue);
        SetStorage(d, {ParamFlag::kIgnoredOnPresetLoad});
        // Comes after SetStorage, which switches MIDI assignment off, so the row's own setting
        // wins.
        d.SetFlag(ParamFlag::kMidiAssignable, row.midiAssignable);
        helper.AddDescriptor(std::move(d));
    };

    const Row groupB[] = {
        {"Select Preset Timeout", "", false},
        {"Browse Preset", "Navigate through presets", true},
        {"Validate Preset", "Select Preset", true},
        {"Browse Filter", "Navigate through filters", true},
        {"Validate Filter", "Add/Remove selected filter", true},
        {"Select Multi Filter", "", false},
        {"Clear Filters", "", false},
        {"Active Filter Preset", "", false},
        {"Active Filter Category", "", false},
        {"Browse Back", "", false},
        {"SendValuesToMIDIController", "", false},
    };
    for (const Row& row : groupB)
        addCommon(row, 0.5f);

    // The description file named Corvina swaps the two preset-stepping rows for unused
    // placeholders. Group C has 18 rows either way.
    const bool corvina = DescriptionBaseName(GetCurrentFile()) == "Corvina";
    std::vector<Row> groupC;
    groupC.reserve(18);
    if (corvina) {
        groupC.push_back({"Unused", "", false});
        groupC.push_back({"Unused2", "", false});
    } else {
        groupC.push_back({"Previous Preset", "", true});
        groupC.push_back({"Next Preset", "", true});
    }
    // Four hardware rows, then save/undo/redo, eight display controls and back: 2 + 4 + 3 + 8 + 1
    // = 18, matching the reserve.
    for (const char* name : {"HW Controller Shift", "Select DravoMk2 Filter", "Oct Minus", "Oct Plus"})
        groupC.push_back({name, "", false});
    groupC.push_back({"HardwareSaveControl", "Saves the current preset", true});
    groupC.push_back({"HardwareUndoControl", "Undo the last action", true});
    groupC.push_back({"HardwareRedoControl", "Redo the last action", true});
    for (int i = 1; i <= 8; ++i)
        groupC.push_back({"HardwareDisplayControl" + std::to_string(i), "", false});
    groupC.push_back({"HardwareBackControl", "", false});
    for (const Row& row : groupC)
        addCommon(row, 0.0f);

    // Resolved here, before any MPE row, so a missing main processor stops the work before the MPE
    // parameters and CC helpers are added.
    const std::int32_t mainId = MainProcessorId(helper);
    InstrumentParamDesc& table = *helper.mDescriptorTable;
    // Each MPE parameter is sent to the main processor, defaults to 0.5 and maps onto the range
    // from low to 1. It is also registered against a MIDI channel and controller number.
    const auto addMpe = [&](const std::string& name, float low, std::int32_t channel, std::int32_t controller) {
        ParamDescriptor d = Named(name);
        ToMain(d, mainId);
        d.mVstFlags = VstFlag::kMidiHelper;
        d.mDefaultValue = ParamValue(0.5f);
        SetStorage(d, {ParamFlag::kIgnoredOnPresetLoad});
        d.mValueMapping = MappingTools::ValueMapping(MappingTools::PotardMappingHolder(), low, 1.0f);
        helper.AddDescriptor(std::move(d));
        table.RegisterMidiControllerParam(name, channel, controller);
    };
    // 128 and 129 are the VST 3 SDK controller numbers for aftertouch and pitch bend, and 74 is
    // the controller MPE uses for brightness. Each series covers channels 0 .. 15.
    for (int n = 0; n < 16; ++n)
        addMpe("MPE_PitchBend_" + std::to_string(n), -1.0f, n, 129);
    for (int n = 0; n < 16; ++n)
        addMpe("MPE_Aftertouch_" + std::to_string(n), 0.0f, n, 128);
    for (int n = 0; n < 16; ++n)
        addMpe("MPE_Brightness_" + std::to_string(n), 0.0f, n, 74);
    addMpe("MPE_GlobalBrightness", 0.0f, -1, 74);
    // These two names are registered without a descriptor being added here.
    table.RegisterMidiControllerParam("VST3_PitchBend", -1, 129);
    table.RegisterMidiControllerParam("VST3_AfterTouch", -1, 128);

    if (!addMidiHelpers)
        return;
    // Records the VST parameter count before the loop as the index of the first helper. The
    // helpers then form a channel-major block of kMidiHelperChannels × kMidiHelperControllers.
    table.SetFirstMIDICCHelperVstIndex(static_cast<std::uint32_t>(table.GetVstParamCount()));
    for (std::uint32_t channel = 1; channel <= kMidiHelperChannels; ++channel) {
        for (std::uint32_t cc = 0; cc < kMidiHelperControllers; ++cc) {
            ParamDescriptor d =
                Named("MIDI CC helper " + std::to_string(cc) + " [" + std::to_string(channel) + "]");
            // Helpers default to and reset to -1 and get no storage flags.
            d.mDefaultValue = ParamValue(-1.0f);
            d.mResetValue = -1.0f;
            d.mVstFlags = VstFlag::kMidiHelper;
            SetStorage(d, {});
            helper.AddDescriptor(std::move(d));
        }
    }
}

// Only the first five parameters go through addChecked, which warns and skips one the description
// already declares. The rest are added unconditionally.
void ContentLoader::AddAutomaticInternalParameters(ParametersParsingHelper& helper)
{
    const std::int32_t mainId = MainProcessorId(helper);
    InstrumentParamDesc& table = *helper.mDescriptorTable;
    using F = std::size_t;
    constexpr F kState = ParamFlag::kSavedInState;
    constexpr F kPreset = ParamFlag::kSavedInPreset;
    constexpr F kPref = ParamFlag::kSavedInPreferences;
    constexpr F kNotModified = ParamFlag::kDoesNotModifyPreset;
    constexpr F kIgnore = ParamFlag::kIgnoredOnPresetLoad;

    // The name lookup runs before the add, so a duplicate from the description keeps the
    // description's version.
    const auto addChecked = [&](ParamDescriptor&& d) {
        if (table.FindParameterId(d.mName)) {
            ZLOG("description", kLogWarning, "Internal parameter ", d.mName,
                 " is automatically added on the ContentLoader - please remove it from the param xml file");
            return;
        }
        helper.AddDescriptor(std::move(d));
    };
    // The value, data and items lambdas build descriptors that are not yet added, so callers can
    // adjust them before the add.
    const auto value = [&](const std::string& name, float defaultValue, std::initializer_list<F> storage) {
        ParamDescriptor d = Named(name);
        d.mDefaultValue = ParamValue(defaultValue);
        SetStorage(d, storage);
        return d;
    };
    const auto data = [&](const std::string& name, std::size_t size, std::uint8_t fill,
                          std::initializer_list<F> storage) {
        ParamDescriptor d = Named(name);
        Data(d, size, fill);
        SetStorage(d, storage);
        return d;
    };
    const auto items = [&](const std::string& name, std::initializer_list<const char*> texts, int from, int to,
                           float defaultValue, std::initializer_list<F> storage) {
        ParamDescriptor d = Named(name);
        AttachItems(helper, d, texts, from, to);
        d.mDefaultValue = ParamValue(defaultValue);
        SetStorage(d, storage);
        return d;
    };

    addChecked(value("CPU", 0.0f, {kNotModified}));
    {
        // "All" plus channels 1 .. 16: 17 items, with "All" at index 0 as the default.
        ParamDescriptor d = items("MIDI Channel", {"All"}, 1, 16, 0.0f, {kState, kPref, kNotModified});
        d.mTextDesc = "Defines the instrument input MIDI channel";
        addChecked(std::move(d));
    }
    {
        ParamDescriptor d = items("MIDI Assign", {"Off", "On"}, 0, -1, 0.0f, {kNotModified, kIgnore});
        d.mTextDesc = "Enables the MIDI learn mode";
        addChecked(std::move(d));
    }
    // A 24-byte zero block, ignored on preset load.
    addChecked(data("ParamIdMidiAssignmentChanged", 24, 0, {kNotModified, kIgnore}));
    addChecked(value("CurrentParamIdSelectedForMidiCCAssignment", -1.0f, {kNotModified, kIgnore}));

    // When mTimbrelParams is set, adds 2 × 20 four-byte slots, "__Mapped__0" .. "__Mapped__19" and
    // "__HW_Mapped__0" .. "__HW_Mapped__19". Each starts as FF FF FF FF and is saved in state and
    // preset.
    if (mTimbrelParams) {
        for (const char* prefix : {"__Mapped__", "__HW_Mapped__"}) {
            for (int i = 0; i < 20; ++i) {
                ParamDescriptor d = data(prefix + std::to_string(i), 4, 0xFF, {kState, kPreset});
                d.mMappingRoles |= MappingRole::kMappingParam;
                helper.AddDescriptor(std::move(d));
            }
        }
    }

    {
        ParamDescriptor d = Named("MIDI Controller");
        // Falls back to a single "None" item so the list is never empty.
        if (mControllerNames.empty())
            AttachItems(helper, d, std::vector<std::string>{"None"});
        else
            AttachItems(helper, d, mControllerNames);
        d.mDefaultValue = ParamValue(0.5f);
        SetStorage(d, {kIgnore});
        d.mTextDesc = "Sets the MIDI Controller type for the MIDI mapping";
        d.mVstFlags = VstFlag::kReadOnly;
        helper.AddDescriptor(std::move(d));
    }
    {
        ParamDescriptor d = data("MidiControllerName", 32, 0, {kState, kNotModified});
        d.mVstFlags = VstFlag::kReadOnly;
        helper.AddDescriptor(std::move(d));
    }
    helper.AddDescriptor(data("Hardware Display", 1024, 0, {kNotModified}));
    {
        ParamDescriptor d = items("Hardware DravoMk2 Filter Display", {"Off"}, 0, -1, 0.0f, {kNotModified});
        // The cast is needed because mItemList is a pointer to const. Appending "Btn1" .. "Btn9"
        // with values 1 .. 9 after "Off" at 0 keeps each value equal to its index.
        ItemList* list = const_cast<ItemList*>(d.mItemList); // owned by the table, just made
        for (int i = 1; i <= 9; ++i) {
            list->mTexts.push_back("Btn" + std::to_string(i));
            list->mProcessorValues.push_back(i);
        }
        helper.AddDescriptor(std::move(d));
    }
    helper.AddDescriptor(items("Hardware DravoMk2 Filter Mode", {"Category", "Preset"}, 0, -1, 0.0f, {kNotModified}));
    {
        ParamDescriptor d = items("MIDITakeOverMode", {"None", "Hook", "Scale"}, 0, -1, 1.0f, {kPref, kNotModified});
        d.mDisplayName = "Fader Pick-Up Mode";
        helper.AddDescriptor(std::move(d));
    }
    {
        ParamDescriptor d = items("GUI Visible", {"Off", "On"}, 0, -1, 0.0f, {kNotModified});
        ToMain(d, mainId);
        helper.AddDescriptor(std::move(d));
    }
    {
        // One item per host type code, 0 .. kHostTypeCount - 1, with the value equal to the code.
        ParamDescriptor d = Named("PluginHostType");
        std::vector<std::string> hosts;
        hosts.reserve(kHostTypeCount);
        for (std::uint8_t code = 0; code < kHostTypeCount; ++code)
            hosts.emplace_back(GetHostTypeName(code));
        AttachItems(helper, d, hosts);
        d.mDefaultValue = ParamValue(0.0f);
        SetStorage(d, {kNotModified});
        // Gets a processor parameter name but keeps the kNone transmission from Named.
        d.mProcessorParamName = d.mName;
        helper.AddDescriptor(std::move(d));
    }
    {
        // "None" at index 0, then 1 .. 512: 513 items. PolyBudget likewise has "None" plus 1 ..
        // 1000.
        ParamDescriptor d = items("PolyLimiter", {"None"}, 1, 512, 0.0f, {kNotModified});
        ToMain(d, mainId);
        helper.AddDescriptor(std::move(d));
    }
    {
        ParamDescriptor d = items("PolyBudget", {"None"}, 1, 1000, 0.0f, {kNotModified});
        ToMain(d, mainId);
        helper.AddDescriptor(std::move(d));
    }
    {
        ParamDescriptor d = value("PolyMaxAllowedCPU", 0.0f, {kNotModified});
        ToMain(d, mainId);
        helper.AddDescriptor(std::move(d));
    }
    helper.AddDescriptor(items("HardwareMappingChanged", {"Off", "On"}, 0, -1, 0.0f, {kPreset}));
    {
        ParamDescriptor d = items("EnableAccessibility", {"Off", "On"}, 0, -1, 0.0f, {kNotModified, kIgnore});
        d.mProcessorParamName = d.mName;
        helper.AddDescriptor(std::move(d));
    }
    // Both soft-connect switches default to 1.0, are read-only and take a spaced display name.
    for (const auto& [name, display] : {std::pair{"HardwareReceiveSoftConnect", "Hardware Receive Soft Connect"},
                                        std::pair{"HardwareSendSoftConnect", "Hardware Send Soft Connect"}}) {
        ParamDescriptor d = items(name, {"Off", "On"}, 0, -1, 1.0f, {kNotModified, kIgnore});
        d.mDisplayName = display;
        d.mVstFlags = VstFlag::kReadOnly;
        helper.AddDescriptor(std::move(d));
    }
    helper.AddDescriptor(value("WarnSafetyClip", 0.0f, {kNotModified}));
    {
        ParamDescriptor d = items("GlobalInputMidiChannel", {"All"}, 1, 16, 0.0f, {kState, kPref, kNotModified});
        d.mTextDesc = "Defines the global input MIDI channel";
        helper.AddDescriptor(std::move(d));
    }
}

// ---- Final checks ------------------------------------------------------------------

namespace {

// The 128 parameters from the one named <prefix>1 on must be <prefix>1 .. <prefix>128.
bool CheckSeries(InstrumentParamDesc& table, const std::string& prefix)
{
    // The series is optional: without "<prefix>1" the check passes.
    const std::optional<ParamId> first = table.FindParameterId(prefix + "1");
    if (!first)
        return true;
    // The ids must be consecutive from the first. With "KeyboardNote1" at id N, ids N .. N+127
    // must be named "KeyboardNote1" .. "KeyboardNote128"; a gap or a wrong name fails.
    for (std::uint32_t i = 0; i < 128; ++i) {
        const ParamDescriptor* d = table.FindMutableDescriptor(*first + i);
        if (d == nullptr || d->mName != prefix + std::to_string(i + 1))
            return false;
    }
    return true;
}

// Drops state and preset saving and ignores the value on preset load. The preferences flag is left
// as it is.
void MakeSessionOnly(ParamDescriptor& d)
{
    d.SetFlag(ParamFlag::kSavedInState, false);
    d.SetFlag(ParamFlag::kSavedInPreset, false);
    d.SetFlag(ParamFlag::kIgnoredOnPresetLoad, true);
}

} // namespace

// Checks the table of the loader's instrument and stops at the first failure, after logging it.
bool CheckZentaraMandatoryParameterDescriptors(const ContentLoader& loader)
{
    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(loader.GetInstrumentId());
    // PresetLoading is optional; when present it becomes session-only.
    if (const std::optional<ParamId> id = table.FindParameterId("PresetLoading"))
        if (ParamDescriptor* d = table.FindMutableDescriptor(*id))
            MakeSessionOnly(*d);

    if (!CheckSeries(table, "KeyboardNote")) {
        ZLOG("description", kLogError,
             "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui "
             "automatically");
        return false;
    }
    if (!CheckSeries(table, "NoteColor")) {
        ZLOG("description", kLogError,
             "[XML] One parameter NoteColor is defined - 128 need to be defined to handle the note colors "
             "automatically");
        return false;
    }
    // The two VST3 control parameters are required only when processors were read. Each must exist
    // and is made session-only.
    if (loader.GetReadProcessors()) {
        for (const char* name : {"VST3_CtrlAllSoundsOff", "VST3_CtrlAllNotesOff"}) {
            const std::optional<ParamId> id = table.FindParameterId(name);
            ParamDescriptor* d = id ? table.FindMutableDescriptor(*id) : nullptr;
            if (d == nullptr) {
                ZLOG("description", kLogError, "[XML] Cannot find mandatory parameter ", name);
                return false;
            }
            MakeSessionOnly(*d);
        }
    }
    return true;
}

} // namespace Zentara::WrapperLib
