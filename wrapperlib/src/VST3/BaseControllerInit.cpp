// Initialise and terminate of the plug-in object: the fixed order in which the
// managers, the parameter description, the parameters, the units, the actions and
// the processing side come to life, and the order in which they go.

#include "BaseController.h"

#include "DefaultPreset.h"
#include "GUI/ScopedTimer.h"
#include "Services/InstrumentTable.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/ContentLoader.h"
#include "ZentaraProcessor/HostType.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLDocument.h"
#include "platform/Platform.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

// BuildUnits gives channel c (0..15) unit id c + 1 and program list id c. getUnitByBus uses the
// same range.
constexpr std::int32_t kProgramChangeChannels = 16;
// Programs in each list are named 1 to 128.
constexpr std::int32_t kProgramsPerList = 128;
// Group units are numbered after the root unit (0) and the sixteen program-change units (1..16).
constexpr Vst::UnitID kFirstGroupUnit = 17;
// Origin passed to StoreValue when preference values are applied.
constexpr std::int32_t kPreferenceOrigin = 4;

// Plug-in objects using the GUI layer (host main thread; locked all the same, since
// hosts differ in which thread they use for initialise and terminate).
std::mutex gGuiInstancesMutex;
// Holds each registered object at most once, because RegisterGuiInstance refuses duplicates. Its
// size is what the GUI log messages report.
std::vector<const BaseController*> gGuiInstances;

// Logs at debug level the direction, this file's name, the line and the function.
void Trace(const char* category, const char* direction, int line, const char* function)
{
    ZLOG(category, kLogDebug, direction, GetFileName(__FILE__), ":", line, " [", function, "] ");
}

// The result is read from the buffer up to its first null character, so it holds only what
// CopyUtf8ToUtf16 wrote within 128 units.
std::u16string ToUtf16(const std::string& text)
{
    char16_t buffer[128];
    CopyUtf8ToUtf16(text, buffer, 128);
    return buffer;
}

} // namespace

// ------------------------------------------------------------------------ host kinds

std::uint8_t HostApplicationCodeFromDetection(std::int32_t detectionCode)
{
    // Groups the detected versions of one host under a single code from 1 to 11. Any unlisted
    // detection gives 0. initialize stores the result in mHostApplicationCode and the transition
    // state.
    switch (detectionCode) {
    case kHostAbletonLive6:
    case kHostAbletonLive7:
    case kHostAbletonLive8:
    case kHostAbletonLive:
        return 1;
    case kHostAppleLogic:
        return 2;
    case kHostFruityLoops:
        return 3;
    case kHostCubase4:
    case kHostCubase5:
    case kHostCubase5Bridged:
    case kHostCubase6:
    case kHostCubase7:
    case kHostCubase:
        return 4;
    case kHostCakewalkSonar8:
    case kHostCakewalkSonar:
        return 5;
    case kHostStudioOne:
        return 6;
    case kHostProTools:
        return 7;
    case kHostMainStage:
        return 8;
    case kHostGarageBand:
        return 9;
    case kHostReaper:
        return 10;
    case kHostDigitalPerformer:
        return 11;
    default:
        return 0;
    }
}

// A non-zero code uses GetHostTypeName. Code 0 falls back to the file name of the host executable.
std::string GetHostDisplayName(std::int32_t hostCode)
{
    if (hostCode != 0)
        return GetHostTypeName(static_cast<std::uint8_t>(hostCode));
    return GetFileName(Zentara::Platform::HostExecutablePath().string());
}

// ------------------------------------------------------------------------ GUI instances

bool BaseController::RegisterGuiInstance()
{
    // Returns false without logging when this object is already registered. The first registration
    // logs a notice; later ones log an error with the count already running.
    std::lock_guard<std::mutex> lock(gGuiInstancesMutex);
    if (std::find(gGuiInstances.begin(), gGuiInstances.end(), this) != gGuiInstances.end())
        return false;
    if (gGuiInstances.empty())
        ZLOG("gui", kLogNotice, "JUCE INITIALIZE GUI");
    else
        ZLOG("gui", kLogError, "JUCE already initialized, ", gGuiInstances.size(), " running.");
    gGuiInstances.push_back(this);
    return true;
}

bool BaseController::UnregisterGuiInstance()
{
    std::lock_guard<std::mutex> lock(gGuiInstancesMutex);
    const auto it = std::find(gGuiInstances.begin(), gGuiInstances.end(), this);
    if (it == gGuiInstances.end())
        return false;
    gGuiInstances.erase(it);
    // Frees spare storage once less than half the capacity is in use.
    if (gGuiInstances.size() < gGuiInstances.capacity() / 2)
        gGuiInstances.shrink_to_fit();
    if (!gGuiInstances.empty())
        ZLOG("gui", kLogError, "JUCE shutdowned asked, still ", gGuiInstances.size(), " running.");
    else
        ZLOG("gui", kLogNotice, "JUCE SHUTDOWN GUI ", gGuiInstances.size(), " instance");
    return true;
}

std::size_t BaseController::GetGuiInstanceCount()
{
    std::lock_guard<std::mutex> lock(gGuiInstancesMutex);
    return gGuiInstances.size();
}

// ------------------------------------------------------------------------ overridable steps

bool BaseController::InitDefaultPreset(const std::string& bank)
{
    // The path is built from the presets root, the instrument's display name, the featured-list
    // file name and the bank. On a load failure, mDefaultPreset keeps its previous value and false
    // is returned; initialize ignores that result.
    const std::string root = GetPresetsRootFolder();
    const std::string path = FindDefaultPresetPath(GetInstrumentDisplayName(kOrvanelInstrumentId), root,
                                                   kFeaturedListFileName, bank);
    JuceZentaraLib::PresetData record;
    if (!LoadDefaultPresetFile(path, root, record))
        return false;
    mDefaultPreset = std::move(record);
    return true;
}

// ------------------------------------------------------------------------ initialize

tresult PLUGIN_API BaseController::initialize(FUnknown* context)
{
    // Returns early only for an already initialised object in a plain VST3 host. Every other
    // repeat call runs the whole sequence again.
    if (mInitialised && IsPlainVst3Host())
        return kResultOk;
    Trace("init", "In : ", __LINE__, "initialize");
    ZLOG("description", kLogNotice, "VST3 64 bits");
    try {
        // The result is ignored, so a repeated initialize on the same object is harmless to the
        // registry.
        RegisterGuiInstance();

        // The old listener is destroyed before the new one is made, so each object has one
        // listener.
        DestroyMessageListener();
        mMessageListener = std::make_unique<BaseControllerMessageListener>(this);
        // Posts only if JUCE's message manager already exists; getInstanceWithoutCreating never
        // creates one.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            mMessageListener->postMessage(new juce::Message());

        mParameterNotifier->ResetClearedFlag();
        CreateOutputMidiManager();
        mInstrumentId = kOrvanelInstrumentId;

        // On this path the steps above have already run again: there is a new listener and a new
        // MIDI manager, and mInstrumentId has been reset.
        if (hostContext != nullptr)
            return kResultFalse;   // a wrapper's second call
        const tresult base = SingleComponentEffect::initialize(context);
        if (base != kResultOk)
            return base;

        // Creates a "tmp" folder beside the resources folder. Errors go into `error`, so this step
        // never throws and never stops initialisation.
        const std::string resources = Resources::GetInstance()->GetResourcesFolder();
        if (!resources.empty()) {
            std::error_code error;
            const std::filesystem::path tmp = std::filesystem::path(GetParentFolder(resources)) / "tmp";
            if (!std::filesystem::exists(tmp, error))
                std::filesystem::create_directories(tmp, error);
        }

        // The parameter wrapper is set before the manager is stored and this object starts
        // listening to it.
        auto presetManager = std::make_unique<PresetManager>();
        presetManager->SetParamWrapper(mPresetParamWrapper.get());
        mPresetManager = std::move(presetManager);
        mPresetManager->AddListener(this);
        mSlots[0].mPreferences.Load();
        InitPresetBrowser();

        // Comes after the MIDI manager, which CreateOutputHWManager then links to the new hardware
        // manager.
        CreateOutputHWManager();

        // An unset slot 0 falls back to kOrvanelInstrumentId, and the loading record mirrors slot
        // 0.
        if (mSlots[0].mInstrumentId == 0)
            mSlots[0].mInstrumentId = kOrvanelInstrumentId;
        mLoadingSlots[0].mInstrumentId = mSlots[0].mInstrumentId;
        const std::uint32_t instrumentId = mSlots[0].mInstrumentId;
        std::unique_ptr<ContentLoader> loader = CreateContentLoader(instrumentId, true, {});

        // Cleared first so that a failed query leaves it empty. LoadRetryingFailure below and
        // ToggleForHost read it.
        mHostName.clear();
        if (auto host = FUnknownPtr<Vst::IHostApplication>(context)) {
            Vst::String128 name{};
            if (host->getName(name) == kResultOk)
                mHostName = Utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
        }

        int loadResult = kContentReadFailed;
        {
            JuceZentaraLib::Performance::ScopedTimer timer("Read Parameter XML " + GetFileName(mParamXML),
                                                           mPerformanceManager.get(), kLogNotice);
            // Success is kept for the process; a failed file is read again by a later initialize.
            loadResult = loader->LoadRetryingFailure(mParamXML, mHostName);
        }
        // The resources version is taken from the description whenever one exists, even when the
        // load below failed.
        if (const InstrumentParamDesc* table =
                InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId))
            mResourcesVersion = table->mInstrumentVersionGenerated;
        if (loadResult == kContentReadFailed)
            return kResultFalse;

        // Effect instruments use the "Stereo" bank; the result is ignored.
        InitDefaultPreset(IsEffectInstrument() ? "Stereo" : "");

        // Parameters must exist before BuildUnits assigns them to units, and before the actions
        // and presets use them.
        if (!AddParams(GetSlotData(0), instrumentId))
            return kResultFalse;

        BuildUnits();
        ReadActionsFile(GetSlotData(0), "");

        // A processor module that cannot be loaded leaves a silent instrument that still
        // keeps the project's state, rather than one the host drops with that state.
        if (!InitProcessing())
            ZLOG("init", kLogError, "Processing could not be set up; the instrument stays silent");
        // A default preset with both a bank and a name is applied as state through a copy, so
        // mDefaultPreset stays unchanged. Otherwise slot 0's default is loaded with
        // mLoadingDefaultPreset raised for the duration of the call.
        if (!mDefaultPreset.id.bank.empty() && !mDefaultPreset.id.name.empty()) {
            JuceZentaraLib::PresetData record = mDefaultPreset;
            mLastStateRestoreResult = setStateFromPresetData(record, true);
        } else {
            mLoadingDefaultPreset = true;
            LoadDefaultPresetOfSlot(0);
            mLoadingDefaultPreset = false;
        }
        // Runs after the preset, so parameters flagged as saved in preferences end up with the
        // preference value.
        ApplyPreferenceParams(0);
        ListenToReservedParams();
        // May be kInvalidParamId when no parameter has that name.
        mPanicParamId = GetParamIdFromName("Panic", 0);

        const std::int32_t detection = GetHostType();
        mHostApplicationCode = HostApplicationCodeFromDetection(detection);
        mTransitionState.hostKind = mHostApplicationCode;

        // mInitialised becomes true only here. Any earlier return leaves it false, so the early
        // return at the top cannot skip a failed initialisation.
        OnAfterInitialize();
        mInitialised = true;
        mTerminating = false;
        if (mPresetManager)
            mPresetManager->NotifyListeners(2);
        mMappingManager.ReloadSlots(0, -1);

        // Last step, because it needs the parameters and writes the state file.
        ApplyAccessibilityState();
    } catch (const std::exception& e) {
        ZLOG("internal", kLogError, "assert fail  => ", e.what(), "\n", "at file : ", GetFileName(__FILE__), ":",
             __LINE__, "\n");
        return kResultFalse;
    } catch (...) {
        ZLOG("internal", kLogError, "assert fail  => ", "false", "\n", "at file : ", GetFileName(__FILE__), ":",
             __LINE__, "\n");
        return kResultFalse;
    }
    Trace("init", "Out : ", __LINE__, "initialize");
    return kResultOk;
}

// Each reserved index gives either nothing or the first id of a range. This object becomes a
// listener only for ids that have a parameter. For example, block index 0 covers 128 ids and block
// index 5 covers one id.
void BaseController::ListenToReservedParams()
{
    auto listen = [this](std::optional<ParamId> first, std::uint32_t count) {
        if (!first)
            return;
        for (std::uint32_t i = 0; i < count; ++i)
            if (FindParamInterface(*first + i) != nullptr)
                mParameterNotifier->AddListener(*first + i, this);
    };
    // Block parameters: four ranges (128, 128, 2 and 3 ids), then single ids.
    constexpr std::uint32_t kBlockRanges[] = {128, 128, 2, 3};
    // Inclusive bounds: 69 block indices, 34 host indices and 25 internal indices.
    for (std::uint32_t index = 0; index <= 68; ++index)
        listen(GetReservedId(index, 0), index < 4 ? kBlockRanges[index] : 1);
    // Host parameters: four ranges of 16 (one per MIDI channel), then single ids.
    for (std::uint32_t index = 0; index <= 33; ++index)
        listen(GetReservedHostId(index, 0), index < 4 ? 16 : 1);
    // Internal parameters: two ranges of 20 (the mapping slots), then single ids.
    for (std::uint32_t index = 0; index <= 24; ++index)
        listen(GetReservedInternalId(index, 0), index < 2 ? 20 : 1);
}

// Only for an internal parameter. If the state file has a first line, it wins: a line starting
// with "1" enables and anything else disables. If the file is missing or empty, the parameter's
// current value is written to it, and its folders are created first.
void BaseController::ApplyAccessibilityState()
{
    const ParamId id = GetParamIdFromName("EnableAccessibility", 0);
    if (id == kInvalidParamId || !IsInternalParamId(id))
        return;
    std::ifstream in(mAccessibilityStatePath);
    std::string line;
    if (in && std::getline(in, line)) {
        const bool enabled = line.starts_with("1");
        SetParamValue(2, id, ParamValue(enabled ? 1.0f : 0.0f));
        return;
    }
    const float value = GetParamValueFloat(id);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(mAccessibilityStatePath).parent_path(), error);
    std::ofstream(mAccessibilityStatePath) << (value > 0.5f ? "1" : "0");
}

// ------------------------------------------------------------------------ preset browser

bool BaseController::InitPresetBrowser()
{
    // Returns false without throwing when the GUI XML is missing or lacks "rootnode". An unknown
    // instrument name throws a CException, which initialize turns into kResultFalse.
    std::unique_ptr<XMLDocument> document;
    const XmlNode* root = nullptr;
    if (!mGUIXML.empty() && LoadXMLDocumentFromFile(mGUIXML, document))
        root = document->GetDocument().first_node("rootnode");
    if (root == nullptr) {
        ZLOG("init", kLogError, "GUI XML file not found for database initialization ", mGUIXML);
        return false;
    }
    std::vector<std::string> names;
    if (const XmlNode* database = root->first_node("database")) {
        if (const XmlAttribute* attribute = database->first_attribute("instruments")) {
            const std::string value(attribute->value(), attribute->value_size());
            std::size_t start = 0;
            // Splits on commas, and `<=` makes the text after the last comma count. For example,
            // "A, B," gives "A" and "B" (the leading space is trimmed), then an empty piece that
            // is skipped. `start` then passes the size and the loop ends. Only leading whitespace
            // is trimmed. A name passes if it matches either an internal name or a display name.
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                std::string name = value.substr(start, comma - start);
                // For an all-whitespace piece, find_first_not_of gives npos, so erase clears the
                // whole name and the piece is skipped.
                name.erase(0, name.find_first_not_of(" \t\r\n"));
                start = comma + 1;
                if (name.empty())
                    continue;
                if (InstrumentTable::GetIdByName(name) == 0 && InstrumentTable::GetIdByDisplayName(name) == 0)
                    throw CException("Error: Unknown instrument name '" + name + "' in gui xml. ",
                                     "wrapperlib/src/VST3/BaseController", __LINE__);
                names.push_back(name);
            }
        } else {
            // With no "instruments" attribute, the default instrument's internal name is used and
            // checked.
            const std::string name = InstrumentTable::Get(kOrvanelInstrumentId).name;
            if (InstrumentTable::GetIdByName(name) == 0)
                throw CException("Error: Unknown default instrument name '" + name + "' for browser config. ",
                                 "wrapperlib/src/VST3/BaseController", __LINE__);
            names.push_back(name);
        }
    } else {
        // With no "database" node, the display name is used unchecked, and only when it is
        // non-empty.
        const std::string display = GetInstrumentDisplayName(kOrvanelInstrumentId);
        if (!display.empty())
            names.push_back(display);
    }
    mBrowserInstruments = std::move(names);
    return true;
}

// ------------------------------------------------------------------------ units

void BaseController::BuildUnits()
{
    addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(u"Root"), Vst::kRootUnitId, Vst::kNoParentUnitId,
                          Vst::kNoProgramListId));

    // Program-change units are built only when channel 0's parameter exists. Each channel's
    // parameter is taken at programChange + channel, and ids that are not a VstParam keep their
    // unit.
    const ParamId programChange = GetParamIdFromName("VST_ProgramChange_0", 0);
    if (programChange != kInvalidParamId) {
        for (std::int32_t channel = 0; channel < kProgramChangeChannels; ++channel) {
            const std::u16string unitName = ToUtf16("Program Ch" + std::to_string(channel + 1));
            addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(unitName.c_str()), channel + 1,
                                  Vst::kRootUnitId, channel));
            if (auto* param = dynamic_cast<VstParam*>(parameters.getParameter(programChange + channel)))
                param->setUnitID(channel + 1);
            const std::u16string listName = ToUtf16("ProgramList Ch" + std::to_string(channel + 1));
            auto* list = new Vst::ProgramList(reinterpret_cast<const Vst::TChar*>(listName.c_str()), channel,
                                              channel + 1);
            for (std::int32_t program = 1; program <= kProgramsPerList; ++program) {
                const std::u16string programName = ToUtf16("ProgramChange " + std::to_string(program));
                list->addProgram(reinterpret_cast<const Vst::TChar*>(programName.c_str()));
            }
            // Adding a list registers this object as one of its dependents, which
            // ClearProgramLists undoes.
            addProgramList(list);
        }
    }

    // Parameter groups of slot 0's host parameters: parent group, then group.
    const InstrumentParamDesc* table =
        InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(mSlots[0].mInstrumentId);
    if (table == nullptr)
        return;
    // subGroupOrder keeps the order in which subgroups first appear, and the map finds a subgroup
    // by name.
    struct Group {
        std::vector<std::string> subGroupOrder;
        std::map<std::string, std::vector<ParamId>> subGroups;
    };
    std::vector<std::string> groupOrder;
    std::map<std::string, Group> groups;
    const auto& descriptors = table->GetVstParamDescriptors();
    for (std::size_t index = 0; index < descriptors.size(); ++index) {
        const ParamDescriptor& d = descriptors[index];
        // MIDI-helper and program-change parameters are left out, as are those saved neither in
        // state nor in presets.
        if ((d.mVstFlags & (VstFlag::kMidiHelper | VstFlag::kProgramChange)) != 0)
            continue;
        if (!d.HasFlag(ParamFlag::kSavedInState) && !d.HasFlag(ParamFlag::kSavedInPreset))
            continue;
        const std::string groupName = d.mParentGroupName.empty() ? "Master" : d.mParentGroupName;
        const std::string subGroupName = d.mGroupName.empty() ? "Main" : d.mGroupName;
        auto [it, inserted] = groups.try_emplace(groupName);
        if (inserted)
            groupOrder.push_back(groupName);
        auto [sub, subInserted] = it->second.subGroups.try_emplace(subGroupName);
        if (subInserted)
            it->second.subGroupOrder.push_back(subGroupName);
        // A descriptor's index in the table is used as its parameter id.
        sub->second.push_back(static_cast<ParamId>(index));
    }
    // Units are numbered in order of appearance. For example, group A with subgroups x and y, then
    // group B with one subgroup, gives A=17, x=18, y=19 and B=20. B's parameters go directly into
    // unit 20.
    Vst::UnitID next = kFirstGroupUnit;
    for (const std::string& groupName : groupOrder) {
        const Group& group = groups[groupName];
        const Vst::UnitID groupUnit = next++;
        const std::u16string name = ToUtf16(groupName);
        addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(name.c_str()), groupUnit, Vst::kRootUnitId,
                              Vst::kNoProgramListId));
        // A group with a single subgroup gets no extra unit level.
        const bool split = group.subGroupOrder.size() >= 2;
        for (const std::string& subGroupName : group.subGroupOrder) {
            Vst::UnitID unit = groupUnit;
            if (split) {
                unit = next++;
                const std::u16string subName = ToUtf16(subGroupName);
                addUnit(new Vst::Unit(reinterpret_cast<const Vst::TChar*>(subName.c_str()), unit, groupUnit,
                                      Vst::kNoProgramListId));
            }
            for (const ParamId id : group.subGroups.at(subGroupName))
                if (Vst::Parameter* param = parameters.getParameter(id))
                    param->setUnitID(unit);
        }
    }
}

// Only event input bus 0, channels 0 to 15, resolve, to units 1 to 16, as BuildUnits numbered
// them.
tresult PLUGIN_API BaseController::getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                                int32 channel, Vst::UnitID& unitId)
{
    if (type == Vst::kEvent && dir == Vst::kInput && busIndex == 0 && channel >= 0 &&
        channel < kProgramChangeChannels) {
        unitId = channel + 1;
        return kResultOk;
    }
    return kResultFalse;
}

// ------------------------------------------------------------------------ actions file

void BaseController::ReadActionsFile(const SlotData& slot, const std::string&)
{
    // Only slot 0 with a configured path reads actions. Backslashes become slashes before loading.
    if (slot.mSlotId != 0 || mActionsXML.empty())
        return;
    std::string path = mActionsXML;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::unique_ptr<XMLDocument> document;
    const XmlNode* root = nullptr;
    // A parse failure is logged and the whole file is skipped.
    try {
        if (LoadXMLDocumentFromFile(path, document))
            root = document->GetDocument().first_node("rootnode");
    } catch (const std::exception& e) {
        ZLOG("description", kLogError, "[XML] Error on parse file ", path, " : ", e.what());
        return;
    }
    if (root == nullptr) {
        ZLOG("description", kLogError, "[XML] Error on parse file ", path, " : ", "Node (rootnode) required not defined ");
        return;
    }
    // One bad action must not keep the plug-in from loading: it is logged and left out.
    for (const XmlNode* child = root->first_node(); child != nullptr; child = child->next_sibling()) {
        const std::string name(child->name(), child->name_size());
        // Every child except "constants" must be accepted by CreateProductAction.
        if (name == "constants")
            continue;
        try {
            if (!CreateProductAction(slot, *child))
                throw CException("Unknown action: " + name, "wrapperlib/src/VST3/BaseController", __LINE__);
        } catch (const std::exception& e) {
            ZLOG("description", kLogError, "[XML] Error on parse file ", path, " : ", e.what());
        }
    }
}

// ------------------------------------------------------------------------ preferences

bool BaseController::ApplyPreferenceParams(std::uint32_t slot)
{
    // Nothing happens and true is returned for an out-of-range slot, an empty non-zero slot or an
    // instrument with no description.
    if (slot >= kSlotCount || (slot != 0 && mSlots[slot].mInstrumentId == 0))
        return true;
    const InstrumentParamDesc* table =
        InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(mSlots[slot].mInstrumentId);
    if (table == nullptr)
        return true;
    const Preferences& preferences = mSlots[slot].mPreferences;
    // Unknown names and parameters not flagged as saved in preferences are ignored. A float
    // preference needs a float default of at least 4 bytes unless the size is variable. A data
    // preference needs a data default at least as large unless the size is variable. Values are
    // stored silently.
    auto apply = [&](const std::string& name, const ParamValue& value) {
        const auto local = table->FindParameterId(name);
        if (!local)
            return;
        const ParamDescriptor& d = table->GetDescriptor(*local);
        if (!d.HasFlag(ParamFlag::kSavedInPreferences))
            return;
        const bool variable = d.HasFlag(ParamFlag::kVariableSize);
        const bool fits = value.IsFloat()
                              ? d.mDefaultValue.IsFloat() && (variable || d.mDefaultValue.GetSize() >= 4)
                              : d.mDefaultValue.IsData() && (variable || d.mDefaultValue.GetSize() >= value.GetSize());
        BaseParameter* param = FindParamInterface(MakeGlobalParamId(slot, *local));
        if (fits && param != nullptr)
            param->StoreValue(value, kPreferenceOrigin, NotifyMode::kSilent);
    };
    for (const Preferences::ValuePref& p : preferences.GetValuePrefs())
        apply(p.mName, ParamValue(p.mValue));
    for (const Preferences::DataPref& p : preferences.GetDataPrefs())
        apply(p.mName, ParamValue(p.mBytes.data(), p.mBytes.size()));
    return true;
}

// With an id, one parameter is saved, even at its default. Without one, every preference parameter
// is saved, except float values equal to the default when kOptimizedSave is set. Data values are
// always saved. The result is what preferences.Save reports.
bool BaseController::SavePreferenceParams(std::uint32_t slot, std::optional<ParamId> id)
{
    if (slot >= kSlotCount || (slot != 0 && mSlots[slot].mInstrumentId == 0))
        return true;
    const InstrumentParamDesc* table =
        InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(mSlots[slot].mInstrumentId);
    if (table == nullptr)
        return true;
    Preferences& preferences = mSlots[slot].mPreferences;
    auto save = [&](ParamId localId, bool all) {
        const ParamDescriptor& d = table->GetDescriptor(localId);
        const BaseParameter* param = FindParamInterface(MakeGlobalParamId(slot, localId));
        if (param == nullptr)
            return;
        const ParamValue& value = param->GetValue();
        if (d.mDefaultValue.IsFloat()) {
            if (!value.IsFloat())
                return;
            if (all && d.HasFlag(ParamFlag::kOptimizedSave) && value == d.mDefaultValue)
                return;
            preferences.SetValuePref(d.mName, value.GetFloat());
        } else {
            const auto bytes = value.GetBytes();
            preferences.SetDataPref(d.mName, bytes.data(), bytes.size());
        }
    };
    if (id) {
        // The id is global, so it is converted to the slot-local id the table uses.
        save(GetLocalParamId(*id), false);
    } else {
        for (const ParamId localId : table->GetPreferenceParams())
            save(localId, true);
    }
    return preferences.Save();
}

// ------------------------------------------------------------------------ terminate

void BaseController::ClearProgramLists()
{
    // The SDK registered this object as a dependent of every list it added; a list
    // destroyed with that registration in place leaves the update handler a dead entry
    // that a later object at the same address would trigger.
    for (const auto& list : programLists)
        if (list)
            list->removeDependent(this);
    // The index map is cleared together with the lists it refers to.
    programLists.clear();
    programIndexMap.clear();
}

tresult PLUGIN_API BaseController::terminate()
{
    Trace("exit", "In : ", __LINE__, "terminate");
    // Raised first, before any shutdown step.
    mTerminating = true;
    // Messages still queued for this object must not run while its parameters go:
    // the listener is detached (waiting for one being handled) and deleted first.
    DestroyMessageListener();
    tresult result = kResultFalse;
    try {
        // The destructor runs the parameter, unit and program-list cleanup and the base terminate
        // whenever `result` is still kResultFalse at scope exit. That happens during exception
        // unwinding, or when the base terminate below returned kResultFalse.
        struct Guard {
            BaseController& object;
            tresult& result;
            ~Guard()
            {
                if (result != kResultFalse)
                    return;
                object.parameters.removeAll();
                object.units.clear();
                object.ClearProgramLists();
                object.SingleComponentEffect::terminate();
            }
        } guard{*this, result};

        // The pending load is cancelled before processing shuts down.
        if (mPresetManager)
            mPresetManager->CancelPendingLoad();
        // The processing timers are JUCE timers: stopped where their callbacks run.
        if (IsOffMessageThread())
            juce::MessageManager::getInstance()->callFunctionOnMessageThread(
                [](void* object) -> void* {
                    static_cast<BaseController*>(object)->ShutdownProcessing();
                    return nullptr;
                },
                this);
        else
            ShutdownProcessing();
        mMappingManager.Terminate();
        mParameterNotifier->Clear();
        // Preferences are saved while the parameters can still be found, before the slot records'
        // parameter lists are cleared.
        for (std::uint32_t slot = 0; slot < kSlotCount; ++slot)
            SavePreferenceParams(slot, std::nullopt);
        for (SlotRecords* set : {&mSlots, &mLoadingSlots})
            for (SlotRecord& record : *set) {
                record.mInternalParams.clear();
                record.mVstParams.clear();
            }
        if (mPresetManager)
            mPresetManager->RemoveListener(this);
        // Leaves the undo listeners before the manager is destroyed on the next line.
        if (mOutputHWManager)
            mUndoSystem.RemoveListener(*mOutputHWManager);
        mOutputHWManager.reset();
        mOutputMidiManager.reset();
        mPresetManager.reset();
        mUndoSystem.Clear();
        // Slots from 1 up are emptied, while slot 0 keeps its instrument id for a later
        // initialize.
        for (std::uint32_t slot = 1; slot < kSlotCount; ++slot) {
            mSlots[slot].mInstrumentId = 0;
            mSlots[slot].mInstrumentUI.clear();
        }
        Trace("exit", "Out : ", __LINE__, "terminate");

        parameters.removeAll();
        units.clear();
        ClearProgramLists();
        result = SingleComponentEffect::terminate();
        // With the default preset cleared and mInitialised false, a later initialize runs in full.
        mDefaultPreset = JuceZentaraLib::PresetData();
        mInitialised = false;
        UnregisterGuiInstance();
    } catch (const std::exception& e) {
        // Any guard cleanup has already run during unwinding. The object stays registered as a GUI
        // instance because UnregisterGuiInstance was not reached.
        ZLOG("internal", kLogError, "could not terminate with exception : ", e.what());
        return kResultFalse;
    } catch (...) {
        ZLOG("internal", kLogError, "could not terminate");
        return kResultFalse;
    }
    return result;
}

} // namespace Zentara::WrapperLib
