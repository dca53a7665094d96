/*
 * Holds an instrument's parameter descriptors in two tables, host-visible (vst) and internal, both
 * indexed by GetParamIndex of a local id. Descriptors must arrive in id order under unique names,
 * and CheckNextId and RegisterParameterName throw otherwise. FileDescriptor sorts each added
 * descriptor into the id lists for saving, resetting and sending, and separate maps serve name
 * lookup, MIDI controllers and processor bindings. Lookups come in three strengths: GetDescriptor
 * logs and returns an empty descriptor, the mandatory variant throws, and FindMutableDescriptor
 * returns null. Item lists are owned here through unique_ptr, so the raw pointers handed out do
 * not move when the vector grows.
 */
#include "InstrumentParamDesc.h"

#include "ParamsLog.h"

#include "basictools/CException.h"
#include "basictools/PathHelpers.h"
#include "basictools/xml/XMLPrinter.h"


namespace Zentara::WrapperLib {

InstrumentParamDesc::InstrumentParamDesc() = default;
InstrumentParamDesc::~InstrumentParamDesc() = default;

// ---- Descriptors ---------------------------------------------------------------

bool InstrumentParamDesc::IsIndexInRange(std::uint32_t index, bool isVst) const
{
    // isVst chooses which table the index is checked against. The same index value can be valid in
    // one table and not the other.
    return index < (isVst ? mVstParamDescriptors.size() : mInternalParamDescriptors.size());
}

const ParamDescriptor& InstrumentParamDesc::GetDescriptor(ParamId localId) const
{
    const std::uint32_t index = GetParamIndex(localId);
    if (!IsInternalParamId(localId)) {
        if (index < mVstParamDescriptors.size())
            return mVstParamDescriptors[index];
        ORVANEL_PARAMS_LOG_ERROR("internal", "out of range vst param id ", {"inId", static_cast<long long>(localId)},
                                 {"mVstParamDescriptors.size()", static_cast<long long>(mVstParamDescriptors.size())});
    } else {
        if (index < mInternalParamDescriptors.size())
            return mInternalParamDescriptors[index];
        ORVANEL_PARAMS_LOG_ERROR(
            "internal", "out of range internal param idx ", {"param_idx", static_cast<long long>(index)},
            {"mInternalParamDescriptors.size()", static_cast<long long>(mInternalParamDescriptors.size())});
    }
    // After logging, callers still get a reference, to mEmptyDescriptor, so they must not assume
    // the descriptor belongs to the requested id.
    return mEmptyDescriptor;
}

const ParamDescriptor& InstrumentParamDesc::GetDescriptorForZentaraMandatoryParameter(ParamId localId) const
{
    const std::uint32_t index = GetParamIndex(localId);
    const bool isVst = !IsInternalParamId(localId);
    if (!IsIndexInRange(index, isVst))
        throw CException("GetDescriptorForZentaraMandatoryParameter", __FILE__, __LINE__);
    return isVst ? mVstParamDescriptors[index] : mInternalParamDescriptors[index];
}

ParamDescriptor* InstrumentParamDesc::FindMutableDescriptor(ParamId localId)
{
    const std::uint32_t index = GetParamIndex(localId);
    const bool isVst = !IsInternalParamId(localId);
    if (!IsIndexInRange(index, isVst))
        return nullptr;
    return isVst ? &mVstParamDescriptors[index] : &mInternalParamDescriptors[index];
}

void InstrumentParamDesc::CheckNextId(ParamId localId) const
{
    const bool isVst = !IsInternalParamId(localId);
    const std::size_t next = isVst ? mVstParamDescriptors.size() : mInternalParamDescriptors.size();
    // Example: with three vst descriptors already added, the next vst id must have index 3. Any
    // other index throws before anything changes.
    if (GetParamIndex(localId) != next)
        throw CException("Parameter id " + std::to_string(localId) + " does not follow its table (next index " +
                             std::to_string(next) + ")",
                         __FILE__, __LINE__);
}

void InstrumentParamDesc::AddDescriptor(const ParamDescriptor& descriptor, ParamId localId)
{
    // The copy is passed on to the rvalue overload, so both overloads share one checking and
    // filing path.
    AddDescriptor(ParamDescriptor(descriptor), localId);
}

void InstrumentParamDesc::AddDescriptor(ParamDescriptor&& descriptor, ParamId localId)
{
    // The id is checked before the name is registered, so a misordered id leaves no stray name
    // behind. A duplicate name throws before the table grows.
    CheckNextId(localId);
    RegisterParameterName(descriptor.mName, localId);
    auto& table = IsInternalParamId(localId) ? mInternalParamDescriptors : mVstParamDescriptors;
    table.push_back(std::move(descriptor));
    // The descriptor is filed from the stored element, because the argument has been moved from.
    FileDescriptor(table.back(), localId);
}

void InstrumentParamDesc::Reserve(std::size_t vstCount, std::size_t internalCount)
{
    mVstParamDescriptors.reserve(vstCount);
    mInternalParamDescriptors.reserve(internalCount);
    // The name map receives one entry per descriptor of both tables, hence the sum.
    mParamIdsByName.reserve(vstCount + internalCount);
}

void InstrumentParamDesc::FileDescriptor(const ParamDescriptor& d, ParamId localId)
{
    const bool isInternal = IsInternalParamId(localId);
    const bool savedInState = d.HasFlag(ParamFlag::kSavedInState);
    const bool savedInPreset = d.HasFlag(ParamFlag::kSavedInPreset);

    if (d.mMappingRoles != 0)
        mMappingParams.push_back(localId);
    if (d.HasFlag(ParamFlag::kSavedInPreferences))
        mPreferenceParams.push_back(localId);
    if (!d.mVersionedValues.empty())
        mVersionedParams.push_back(localId);
    // Saved in state but not in presets.
    if (savedInState && !savedInPreset)
        mStateOnlyParams.push_back(localId);
    // Neither saved in state nor reset when a preset loads.
    if (!savedInState && !d.HasFlag(ParamFlag::kResetOnPresetLoad))
        mNonResetParams.push_back(localId);
    if (d.HasFlag(ParamFlag::kOptimizedLoad))
        mOptimizedLoadParams.push_back(localId);
    // Stricter than the non-reset list: the parameter must also not be saved in presets.
    if (!savedInState && !savedInPreset && !d.HasFlag(ParamFlag::kResetOnPresetLoad))
        mKeptOnLoadParams.push_back(localId);
    if (d.IsTransmitted() && d.mEngineListener)
        mEngineListenerParams.push_back(localId);

    const bool samplePath = d.HasFlag(ParamFlag::kAudioSamplePath);
    if (d.IsTransmitted() && (samplePath || !d.HasFlag(ParamFlag::kIgnoredOnPresetLoad))) {
        // There are three sets of send lists: host-visible parameters, internal data parameters
        // and internal value parameters.
        SendLists& lists = !isInternal ? mVstSend : (d.IsData() ? mInternalDataSend : mInternalValueSend);
        if (savedInState || samplePath)
            lists.mState.push_back(localId);
        if (savedInPreset || samplePath)
            lists.mPreset.push_back(localId);
    }
    // Streams are kept in a set, so adding the same id twice leaves one entry.
    if (d.mIsStream)
        mStreamParams.insert(localId);
}

// ---- Names -----------------------------------------------------------------------

void InstrumentParamDesc::RegisterParameterName(std::string_view name, ParamId localId)
{
    // try_emplace never overwrites, so on a duplicate the first id stays mapped and the exception
    // reports the clash.
    const auto [it, inserted] = mParamIdsByName.try_emplace(std::string(name), localId);
    if (!inserted)
        throw CException(std::string(name) + ": duplicate parameter name.", __FILE__, __LINE__);
}

std::optional<ParamId> InstrumentParamDesc::FindParameterId(std::string_view name) const
{
    const auto it = mParamIdsByName.find(name);
    if (it == mParamIdsByName.end())
        return std::nullopt;
    return it->second;
}

// ---- Item lists --------------------------------------------------------------------

ItemList* InstrumentParamDesc::NewItemList()
{
    // Each list lives as long as this object. The returned pointer stays valid while more lists
    // are added, because only the unique_ptr moves.
    mItemLists.push_back(std::make_unique<ItemList>());
    return mItemLists.back().get();
}

ItemList* InstrumentParamDesc::AttachNewItemList(ParamDescriptor& descriptor)
{
    ItemList* list = NewItemList();
    descriptor.mItemList = list;
    return list;
}

// ---- MIDI controllers --------------------------------------------------------------

void InstrumentParamDesc::MarkReservedController(ParamId localId)
{
    if (ParamDescriptor* d = FindMutableDescriptor(localId)) {
        // Clearing all vst flags and the MIDI-assignable flag takes the parameter out of ordinary
        // controller assignment.
        d->mVstFlags = 0;
        d->SetFlag(ParamFlag::kMidiAssignable, false);
        d->mIsReservedMidiController = true;
    }
}

void InstrumentParamDesc::RegisterReservedMidiController(std::string_view name, std::int32_t controller)
{
    const std::optional<ParamId> base = FindParameterId(name);
    if (!base)
        return;
    // operator[] creates the entry on first use. Registering the same controller again appends to
    // the existing list.
    std::vector<ParamId>& ids = mReservedControllers[controller];
    ids.reserve(1 + kMidiHelperChannels);
    ids.push_back(*base);
    // The lookup tries "Channel1_<name>", "Channel2_<name>" and so on, up to kMidiHelperChannels,
    // and stops at the first name that is missing. Only a gap after channel 1 is logged. The list
    // ends up as base first, then channel copies in order.
    for (std::uint32_t channel = 1; channel <= kMidiHelperChannels; ++channel) {
        const std::string copyName = "Channel" + std::to_string(channel) + "_" + std::string(name);
        const std::optional<ParamId> copy = FindParameterId(copyName);
        if (!copy) {
            if (channel > 1)
                ORVANEL_PARAMS_LOG_ERROR("parameters", "A MIDI channel VST3 param is missing: " + copyName);
            break;
        }
        ids.push_back(*copy);
        MarkReservedController(*copy);
    }
    // The base parameter is marked after its copies, and only when its name was found.
    MarkReservedController(*base);
}

void InstrumentParamDesc::RegisterMidiControllerParam(std::string_view name, std::int32_t channel,
                                                      std::int32_t controller)
{
    if (const std::optional<ParamId> id = FindParameterId(name))
        mControllerAssignments[{channel, controller}] = *id;
}

std::optional<ParamId> InstrumentParamDesc::FindMidiControllerParam(std::int32_t controller, std::int32_t channel) const
{
    const auto it = mReservedControllers.find(controller);
    if (it == mReservedControllers.end() || it->second.empty())
        return std::nullopt;
    const std::vector<ParamId>& ids = it->second;
    // Channel c maps to ids[c + 1], so channel 0 gives the first channel copy. Negative channels,
    // channel 17 and channels beyond the copies found fall back to the base parameter.
    if (channel >= 0 && channel != 17 && static_cast<std::size_t>(channel) + 1 < ids.size())
        return ids[static_cast<std::size_t>(channel) + 1];
    return ids.front();
}

std::int32_t InstrumentParamDesc::GetMidiControllerAssignment(std::int32_t channel, std::int32_t controller,
                                                              ParamId& localId) const
{
    // The exact channel is tried first, then the entry registered with channel -1 for the same
    // controller.
    auto it = mControllerAssignments.find({channel, controller});
    if (it == mControllerAssignments.end())
        it = mControllerAssignments.find({-1, controller});
    if (it == mControllerAssignments.end())
        return kMidiAssignmentNotFound;
    localId = it->second;
    return kMidiAssignmentFound;
}

// ---- Processor binding -------------------------------------------------------------

ParamDescriptor* InstrumentParamDesc::FindForBinding(ParamId localId, const char* function)
{
    // The log entry names the table, and for internal ids it reports the index rather than the id.
    if (ParamDescriptor* d = FindMutableDescriptor(localId))
        return d;
    if (!IsInternalParamId(localId))
        detail::LogErrorEntry("parameters", __FILE__, __LINE__, function, "out of range vst param index ",
                              {{"inParamId", static_cast<long long>(localId)}});
    else
        detail::LogErrorEntry("parameters", __FILE__, __LINE__, function, "out of range internal param index ",
                              {{"param_index", static_cast<long long>(GetParamIndex(localId))}});
    return nullptr;
}

bool InstrumentParamDesc::SetDescriptorPlugInsBinding(ParamId localId, std::optional<std::uint32_t> preProcessorIndex,
                                                      std::uint32_t processorIndex)
{
    ParamDescriptor* d = FindForBinding(localId, "SetDescriptorPlugInsBinding");
    if (d == nullptr)
        return false;
    // The pre-processor index is only written when given, so an earlier value stays otherwise.
    d->mProcessorParamIndex = static_cast<std::int32_t>(processorIndex);
    if (preProcessorIndex)
        d->mPreProcessorParamIndex = preProcessorIndex;
    // Both indexes share one map. Binding another parameter to an index already present replaces
    // its owner there.
    mBindings[processorIndex] = localId;
    if (preProcessorIndex)
        mBindings[*preProcessorIndex] = localId;
    return true;
}

bool InstrumentParamDesc::SetShouldBeSentToEngine(ParamId localId)
{
    ParamDescriptor* d = FindForBinding(localId, "SetShouldBeSentToEngine");
    // Fails only for an id without a descriptor, which FindForBinding has already logged.
    if (d == nullptr)
        return false;
    d->mTransmission = Transmission::kNone;
    return true;
}

std::optional<ParamId> InstrumentParamDesc::FindParamForProcessorParam(std::uint32_t processorIndex) const
{
    const auto it = mBindings.find(processorIndex);
    if (it == mBindings.end())
        return std::nullopt;
    return it->second;
}

// ---- Parameter list ----------------------------------------------------------------

namespace {

// Names are written as attribute values with the XML printer's escapes, so
// quotes, markup characters and non-ASCII names keep the file well-formed.
void AppendParamLine(std::string& text, const ParamDescriptor& d)
{
    text += "<param name=\"";
    xml_tools::AppendEscaped(text, d.mName.data(), d.mName.size(), '\'');
    text += "\" display_name=\"";
    xml_tools::AppendEscaped(text, d.mDisplayName.data(), d.mDisplayName.size(), '\'');
    text += "\"/>\n";
}

} // namespace

bool InstrumentParamDesc::DumpParameterList(const std::filesystem::path& path) const
{
    std::string text = "<rootnode>\n<vst>\n";
    try {
        for (const ParamDescriptor& d : mVstParamDescriptors)
            if (d.mVstFlags != VstFlag::kMidiHelper)
                AppendParamLine(text, d);
        text += "</vst>\n<internal>\n";
        for (const ParamDescriptor& d : mInternalParamDescriptors)
            AppendParamLine(text, d);
        text += "</internal>\n</rootnode>\n";
    } catch (const std::exception&) { // a name that is not UTF-8
        return false;
    }
    // The whole text is built before writing, so a name that fails to escape returns false without
    // touching the file.
    return WriteFileAtomically(path, text);
}

} // namespace Zentara::WrapperLib
