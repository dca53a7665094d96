// The parameter objects of the slots: their creation from the descriptors, reads by
// id, descriptor queries by name, the replay of every value to the listeners after a
// load, and the road by which edits and control messages made on other threads reach
// the message thread.

#include "BaseController.h"

#include "GUI/ScopedTimer.h"
#include "Params/InstrumentParamDescArray.h"

#include "basictools/CLog.h"

#include <juce_events/juce_events.h>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

// Origin of the "PresetLoading" pulse around a slot's refresh.
constexpr std::int32_t kPresetLoadingOrigin = 8;
// Refresh types: 4 limits the replay to preset-saved values and triggers OnAfterPresetRefresh; 1
// skips unchanged host parameters flagged kOptimizedLoad.
constexpr std::int32_t kRefreshAfterPreset = 4;
constexpr std::int32_t kRefreshChanged = 1;

const InstrumentParamDesc* FindTable(std::uint32_t instrumentId)
{
    // Null when no descriptor table exists for the instrument id, including id 0.
    return InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId);
}

} // namespace

// ------------------------------------------------------------------------ lookup

SlotRecord& BaseController::SlotRecordFor(std::uint32_t slot)
{
    // While a preset is applied on the loader thread, every lookup goes to mLoadingSlots instead
    // of mSlots; at() throws std::out_of_range for a slot index past the end.
    return (IsApplyingPresetOnLoaderThread() ? mLoadingSlots : mSlots).at(slot);
}

const SlotRecord& BaseController::SlotRecordFor(std::uint32_t slot) const
{
    return (IsApplyingPresetOnLoaderThread() ? mLoadingSlots : mSlots).at(slot);
}

SlotData BaseController::GetSlotData(std::uint32_t slot)
{
    SlotData data;
    data.mSlot = &SlotRecordFor(slot);
    data.mSlotId = slot;
    // Only slot 0 carries the SDK parameter container; other slots keep their host parameters in
    // mVstParams.
    data.mVstParameters = slot == 0 ? &parameters : nullptr;
    data.mNotifier = mParameterNotifier.get();
    return data;
}

const BaseParameter* BaseController::FindParamInterface(ParamId id) const
{
    // Delegates to the non-const overload, which only reads the slot records.
    return const_cast<BaseController*>(this)->FindParamInterface(id);
}

BaseParameter* BaseController::FindParamInterface(ParamId id)
{
    if (id == kInvalidParamId)
        return nullptr;
    // An id decodes into slot and index; slots at or past kSlotCount and indexes past the created
    // lists give null.
    const std::uint32_t slot = GetSlotFromParamId(id);
    if (slot >= kSlotCount)
        return nullptr;
    SlotRecord& record = SlotRecordFor(slot);
    const std::uint32_t index = GetParamIndex(GetLocalParamId(id));
    if (IsInternalParamId(id))
        return index < record.mInternalParams.size() ? record.mInternalParams[index].get() : nullptr;
    if (slot == 0)
        return dynamic_cast<VstParam*>(parameters.getParameter(id));
    return index < record.mVstParams.size() ? record.mVstParams[index].get() : nullptr;
}

InternalParam* BaseController::FindInternalParamRecord(ParamId id)
{
    // The static_cast holds because AddParams fills mInternalParams only with InternalParam
    // objects.
    return IsInternalParamId(id) ? static_cast<InternalParam*>(FindParamInterface(id)) : nullptr;
}

float BaseController::GetParamValueFloat(ParamId id) const
{
    const BaseParameter* param = FindParamInterface(id);
    // -1 doubles as the answer for missing and data parameters, which callers such as
    // GetGlobalInputMidiChannel treat as unset.
    if (param == nullptr || !param->GetValue().IsFloat())
        return -1.0f;
    return param->GetValue().GetFloat();
}

std::optional<std::span<const std::uint8_t>> BaseController::GetParamDataBlock(ParamId id) const
{
    const BaseParameter* param = FindParamInterface(id);
    if (param == nullptr || !param->GetValue().IsData())
        return std::nullopt;
    return param->GetValue().GetBytes();
}

std::span<const std::uint8_t> BaseController::GetParamData(ParamId id) const
{
    // Unlike GetParamDataBlock, only internal ids are accepted and the value's kind is not
    // checked; any failure gives an empty span.
    if (!IsInternalParamId(id))
        return {};
    const BaseParameter* param = FindParamInterface(id);
    return param != nullptr ? param->GetValue().GetBytes() : std::span<const std::uint8_t>();
}

ParamId BaseController::GetParamIdFromName(const std::string& name, std::uint32_t slot) const
{
    const SlotParamName parsed = ParseSlotParamName(name);
    // A slot parsed from the name overrides the slot argument; the parsed name is then resolved in
    // that slot's instrument table and made global.
    const std::uint32_t effectiveSlot = parsed.slot != 0 ? parsed.slot : slot;
    if (effectiveSlot >= kSlotCount)
        return kInvalidParamId;
    const InstrumentParamDesc* table = FindTable(SlotRecordFor(effectiveSlot).mInstrumentId);
    if (table == nullptr)
        return kInvalidParamId;
    const auto local = table->FindParameterId(parsed.name);
    return local ? MakeGlobalParamId(effectiveSlot, *local) : kInvalidParamId;
}

namespace {

// The descriptor of a name in a slot, or null.
const ParamDescriptor* FindDescriptor(const BaseController& object, const std::string& name, std::uint32_t slot,
                                      float* defaultValue)
{
    const ParamId id = object.GetParamIdFromName(name, slot);
    if (id == kInvalidParamId)
        return nullptr;
    const InstrumentParamDesc* table = FindTable(object.GetSlot(GetSlotFromParamId(id)).mInstrumentId);
    if (table == nullptr)
        return nullptr;
    const ParamDescriptor& descriptor = table->GetDescriptor(GetLocalParamId(id));
    // defaultValue is written only when the descriptor's default is a float; otherwise the
    // caller's value stays as it was.
    if (defaultValue != nullptr && descriptor.mDefaultValue.IsFloat())
        *defaultValue = descriptor.mDefaultValue.GetFloat();
    return &descriptor;
}

} // namespace

bool BaseController::HasParam(const std::string& name, std::uint32_t slot) const
{
    return GetParamIdFromName(name, slot) != kInvalidParamId;
}

bool BaseController::IsOptimizeSaveParam(const std::string& name, float& defaultValue, std::uint32_t slot) const
{
    const ParamDescriptor* d = FindDescriptor(*this, name, slot, &defaultValue);
    return d != nullptr && d->HasFlag(ParamFlag::kOptimizedSave);
}

bool BaseController::IsSavedInStateParam(const std::string& name, float& defaultValue, std::uint32_t slot) const
{
    const ParamDescriptor* d = FindDescriptor(*this, name, slot, &defaultValue);
    return d != nullptr && d->HasFlag(ParamFlag::kSavedInState);
}

bool BaseController::IsSavedInPresetParam(const std::string& name, float& defaultValue, std::uint32_t slot) const
{
    const ParamDescriptor* d = FindDescriptor(*this, name, slot, &defaultValue);
    // Parameters also flagged kSavedOnMacroChange are excluded from preset saving.
    return d != nullptr && d->HasFlag(ParamFlag::kSavedInPreset) && !d->HasFlag(ParamFlag::kSavedOnMacroChange);
}

bool BaseController::IsResetOnLoadParam(const std::string& name, std::uint32_t slot) const
{
    const ParamDescriptor* d = FindDescriptor(*this, name, slot, nullptr);
    return d != nullptr && d->HasFlag(ParamFlag::kResetOnPresetLoad);
}

// ------------------------------------------------------------------------ creation

bool BaseController::AddParams(const SlotData& context, std::uint32_t instrumentId)
{
    SlotRecord& record = *context.mSlot;
    const std::uint32_t slot = context.mSlotId;
    // Reloading the same nonzero instrument keeps the existing parameter objects and their values;
    // an empty internal list forces a rebuild.
    if (instrumentId != 0 && instrumentId == record.mInstrumentId && !record.mInternalParams.empty())
        return true;

    ParameterNotifier* notifier = context.mNotifier != nullptr ? context.mNotifier : mParameterNotifier.get();
    // Only slots other than 0 have their listeners cleared; slot 0's registrations survive a
    // rebuild.
    if (slot != 0)
        notifier->ClearSlot(slot);
    record.mInternalParams.clear();

    const InstrumentParamDesc* table = instrumentId != 0 ? FindTable(instrumentId) : nullptr;
    // An unknown instrument fails after the internal parameters have already been cleared, with
    // host parameters and mInstrumentId left as they were; id 0 builds an empty slot and succeeds.
    if (instrumentId != 0 && table == nullptr) {
        ZLOG_HERE("internal", kLogError, "No parameter descriptors for instrument ", instrumentId);
        return false;
    }

    if (table != nullptr) {
        JuceZentaraLib::Performance::ScopedTimer timer("Add internal params", mPerformanceManager.get(), kLogInfo);
        const auto& descriptors = table->GetInternalParamDescriptors();
        record.mInternalParams.reserve(descriptors.size());
        for (std::size_t index = 0; index < descriptors.size(); ++index) {
            const ParamDescriptor& d = descriptors[index];
            // Internal ids carry kInternalParamFlag plus slot x kParamIdsPerSlot + index, so index
            // 5 of slot 2 is kInternalParamFlag + 2 x kParamIdsPerSlot + 5; host ids use the same
            // layout without the flag.
            const ParamId id = kInternalParamFlag + slot * kParamIdsPerSlot + static_cast<ParamId>(index);
            const float defaultFloat = d.mDefaultValue.IsFloat() ? d.mDefaultValue.GetFloat() : 0.0f;
            auto param = std::make_unique<InternalParam>(id, d.mName, d.mHasItemList, d.mItemList, d.mUnit,
                                                         defaultFloat, notifier);
            // InitValue receives the full default, so data defaults survive although the
            // constructor only takes a float.
            param->InitValue(d.mDefaultValue);
            record.mInternalParams.push_back(std::move(param));
        }
    }

    if (slot == 0) {
        if (context.mVstParameters != nullptr)
            context.mVstParameters->removeAll();
    } else {
        record.mVstParams.clear();
    }

    if (table != nullptr) {
        JuceZentaraLib::Performance::ScopedTimer timer("Add vst params", mPerformanceManager.get(), kLogInfo);
        const auto& descriptors = table->GetVstParamDescriptors();
        if (slot != 0)
            record.mVstParams.reserve(descriptors.size());
        for (std::size_t index = 0; index < descriptors.size(); ++index) {
            const ParamDescriptor& d = descriptors[index];
            const ParamId id = slot * kParamIdsPerSlot + static_cast<ParamId>(index);
            // GetFloat logs "GetFloat called on a ParamValue containing data." and gives 0.
            const float defaultFloat = d.mDefaultValue.GetFloat();
            // Units are given later by BuildUnits (program lists and parameter groups).
            auto* param = new VstParam(id, static_cast<std::int32_t>(index), d.mName, d.mUnit, defaultFloat,
                                       static_cast<std::int32_t>(d.mVstFlags), d.mItemList, Vst::kRootUnitId,
                                       d.mValueMapping, notifier);
            // With no container for slot 0 the fresh parameter is released instead of added, so it
            // is not kept.
            if (slot == 0) {
                if (context.mVstParameters != nullptr)
                    context.mVstParameters->addParameter(param);   // takes the reference
                else
                    param->release();
            } else {
                record.mVstParams.emplace_back(param, false);
            }
        }
    }

    OnSlotParamsCreated(instrumentId, context, slot);
    // mInstrumentId is set only after everything is built, so the early-return check above passes
    // only for a fully created slot.
    record.mInstrumentId = instrumentId;
    return true;
}

// ------------------------------------------------------------------------ edits

bool BaseController::IsOffMessageThread()
{
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    // Without a MessageManager instance the caller counts as being on the message thread and work
    // runs inline.
    return manager != nullptr && !manager->isThisTheMessageThread();
}

bool BaseController::PostToMessageThread(std::int32_t kind, std::int32_t arg, ParamId id, ParamValue value)
{
    // On a realtime thread only float values can be posted; data values, or a missing listener,
    // make the post fail and the edit is dropped.
    if (IsRealtimeThread()) {
        // Nothing may allocate here: only float records fit the preallocated ring.
        if (mMessageListener == nullptr || !value.IsFloat())
            return false;
        return mMessageListener->PostFromRealtimeThread({kind, arg, id, value.GetFloat()});
    }
    // Without a listener the message is handled synchronously on the calling thread.
    if (mMessageListener == nullptr) {
        HandleControlMessage(kind, arg, id, value);
        return true;
    }
    mMessageListener->postMessage(new PostMessageToMessageQueue(kind, arg, id, std::move(value)));
    return true;
}

bool BaseController::SetParamValue(std::int32_t origin, ParamId id, const ParamValue& value)
{
    // Off the message thread the edit is queued with origin carried in arg and replayed through
    // HandleControlMessage; the result then says whether it was posted, not whether it was
    // applied.
    if (IsOffMessageThread() || IsRealtimeThread())
        return PostToMessageThread(MessageKind::kSetParamValue, origin, id, value);
    std::uint32_t slot = 0;
    if (!mDescProxy.GetSlotIdFromParamId(id, slot))
        return false;
    return ApplyParamEdit(origin, id, value, FindParamInterface(id), slot);
}

bool BaseController::SetParamValueOnMessageThread(std::int32_t origin, ParamId id, const ParamValue& value)
{
    if (IsOffMessageThread() || IsRealtimeThread())
        return PostToMessageThread(MessageKind::kSetParamValueOnMessageThread, origin, id, value);
    std::uint32_t slot = 0;
    if (!mDescProxy.GetSlotIdFromParamId(id, slot))
        return false;
    BaseParameter* param = FindParamInterface(id);
    // A value of the other kind (float against data) is refused, and an equal value reports
    // success without an edit or notification.
    if (param == nullptr || param->GetValue().IsFloat() != value.IsFloat())
        return false;
    if (param->GetValue() == value)
        return true;
    return ApplyParamEdit(origin, id, value, param, slot);
}

// ApplyParamEdit: BaseControllerEditRoad.cpp.

void BaseController::AddParamListener(ParamId id, IParamListener* listener)
{
    mParameterNotifier->AddListener(id, listener, IsApplyingPresetOnLoaderThread());
}

void BaseController::RemoveParamListener(ParamId id, IParamListener* listener)
{
    mParameterNotifier->RemoveListener(id, listener);
}

// ------------------------------------------------------------------------ posting

void BaseController::PostControlMessage(std::int32_t kind, std::int32_t arg, float value)
{
    // Listener refreshes take their own route, which also marks every slot pending.
    if (kind == MessageKind::kListenerRefresh) {
        PostListenerRefresh(arg);
        return;
    }
    if (IsOffMessageThread() || IsRealtimeThread())
        PostToMessageThread(kind, arg, kInvalidParamId, ParamValue(value));
    else
        HandleControlMessage(kind, arg, kInvalidParamId, ParamValue(value));
}

void BaseController::PostListenerRefresh(std::int32_t type)
{
    // All slots are marked before the refresh runs, because the message handler refreshes every
    // pending slot by passing slot -1.
    for (SlotRecord& record : mSlots)
        record.mRefreshPending = true;
    if (IsOffMessageThread() || IsRealtimeThread())
        PostToMessageThread(MessageKind::kListenerRefresh, type, 0, ParamValue(0.0f));
    else
        HandleControlMessage(MessageKind::kListenerRefresh, type, 0, ParamValue(0.0f));
}

void BaseController::HandleControlMessage(std::int32_t kind, std::int32_t arg, ParamId id, const ParamValue& value)
{
    // Kinds not listed are ignored; kLoadMonoStereoDefault needs a float value.
    switch (kind) {
    case MessageKind::kSetParamValue:
        SetParamValue(arg, id, value);
        break;
    case MessageKind::kSetParamValueOnMessageThread:
        SetParamValueOnMessageThread(arg, id, value);
        break;
    case MessageKind::kApplyHostState:
        ApplyHostState();
        break;
    case MessageKind::kListenerRefresh:
        RefreshParamListeners(-1, arg, {});
        break;
    case MessageKind::kUnsupportedSampleRate:
        ShowUnsupportedSampleRate();
        break;
    case MessageKind::kLoadMonoStereoDefault:
        if (value.IsFloat())
            LoadMonoStereoDefault(value.GetFloat());
        break;
    default:
        break;
    }
}

void BaseController::DestroyMessageListener()
{
    if (mMessageListener == nullptr)
        return;
    // Detach comes first so that no new messages reach the listener while its deletion is pending.
    mMessageListener->Detach();
    // JUCE's listener and timers belong to the message thread: delete there, so that
    // no message or timer of this listener can be running meanwhile.
    auto* listener = mMessageListener.release();
    if (IsOffMessageThread())
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void* p) -> void* {
                delete static_cast<BaseControllerMessageListener*>(p);
                return nullptr;
            },
            listener);
    else
        delete listener;
}

// ------------------------------------------------------------------------ refresh

void BaseController::RequestListenerRefresh(std::int32_t slot, std::int32_t type,
                                            const std::function<void()>& callback)
{
    // Slot 0 or a negative slot marks every slot; an out-of-range slot marks none, though the
    // refresh still runs.
    if (slot <= 0) {
        for (SlotRecord& record : mSlots)
            record.mRefreshPending = true;
    } else if (static_cast<std::uint32_t>(slot) < kSlotCount) {
        mSlots[static_cast<std::size_t>(slot)].mRefreshPending = true;
    }
    RefreshParamListeners(slot, type, callback);
}

void BaseController::RefreshParamListeners(std::int32_t slot, std::int32_t type,
                                           const std::function<void()>& callback)
{
    // The all-slots path notifies only pending slots with an instrument and runs the callback once
    // at the end; a single slot passes the callback on, and it does not run when that slot is not
    // pending.
    if (slot <= 0) {
        for (std::uint32_t s = 0; s < kSlotCount; ++s)
            if (mSlots[s].mRefreshPending && mSlots[s].mInstrumentId != 0)
                NotifyAllParamsOfSlot(s, type, {});
        if (callback)
            callback();
    } else if (static_cast<std::uint32_t>(slot) < kSlotCount) {
        if (mSlots[static_cast<std::size_t>(slot)].mRefreshPending)
            NotifyAllParamsOfSlot(static_cast<std::uint32_t>(slot), type, callback);
    }
    // OnAfterPresetRefresh receives the slot as given, so -1 or 0 for an all-slot refresh.
    if (type == kRefreshAfterPreset)
        OnAfterPresetRefresh(slot);
}

void BaseController::NotifyAllParamsOfSlot(std::uint32_t slot, std::int32_t type,
                                           const std::function<void()>& callback)
{
    ParamId presetLoading = kInvalidParamId;
    // For slots other than 0, outside state application, the PresetLoading parameter is set to 1
    // before the replay and back to 0 after it, so listeners can bracket the burst of
    // notifications.
    if (slot != 0 && !IsApplyingState()) {
        presetLoading = GetReservedId(ReservedRow::kPresetLoading, slot).value_or(kInvalidParamId);
        if (presetLoading != kInvalidParamId) {
            SetParamValue(kPresetLoadingOrigin, presetLoading, ParamValue(1.0f));
            ZLOG("gui", kLogNotice, "[Controller] set param PresetLoading to 1");
        }
    }

    SlotRecord& record = SlotRecordFor(slot);
    // The pending flag is cleared before notifying, so a refresh requested by a listener during
    // the replay marks the slot again.
    record.mRefreshPending = false;
    const InstrumentParamDesc* table = FindTable(record.mInstrumentId);
    if (table != nullptr) {
        const bool stateApply = IsInitialised() && IsApplyingState();
        const auto& internals = table->GetInternalParamDescriptors();
        // Bounded by both the descriptors and the created objects, so a shorter parameter list
        // never gets indexed past its end.
        for (std::size_t index = 0; index < internals.size() && index < record.mInternalParams.size(); ++index) {
            const ParamDescriptor& d = internals[index];
            InternalParam& param = *record.mInternalParams[index];
            if (d.HasFlag(ParamFlag::kIgnoredOnPresetLoad))
                continue;
            if (d.HasFlag(ParamFlag::kOptimizedLoad) && !param.IsChanged())
                continue;
            // After a preset, internal values are replayed only if saved in presets, or saved in
            // state while an initialised object is applying state.
            if (type == kRefreshAfterPreset && !d.HasFlag(ParamFlag::kSavedInPreset) &&
                !(d.HasFlag(ParamFlag::kSavedInState) && stateApply))
                continue;
            param.NotifyValue(param.GetValue(), type);
        }
        // The callback runs between the internal and host replays, so it sees internal values
        // already notified.
        if (callback)
            callback();
        const auto& hosts = table->GetVstParamDescriptors();
        for (std::size_t index = 0; index < hosts.size(); ++index) {
            const ParamDescriptor& d = hosts[index];
            BaseParameter* param = FindParamInterface(slot * kParamIdsPerSlot + static_cast<ParamId>(index));
            if (param == nullptr || d.HasFlag(ParamFlag::kIgnoredOnPresetLoad))
                continue;
            const bool optimizedUnchanged = d.HasFlag(ParamFlag::kOptimizedLoad) && !param->IsChanged();
            // Host parameters ignore kSavedInState: after a preset they need kSavedInPreset, and
            // flagged-but-unchanged optimized ones are skipped for refresh types 4 and 1.
            if (type == kRefreshAfterPreset && (!d.HasFlag(ParamFlag::kSavedInPreset) || optimizedUnchanged))
                continue;
            if (type == kRefreshChanged && optimizedUnchanged)
                continue;
            param->NotifyValue(param->GetValue(), type);
        }
    }

    if (presetLoading != kInvalidParamId) {
        ZLOG("gui", kLogNotice, "[Controller] set param PresetLoading to 0");
        SetParamValue(kPresetLoadingOrigin, presetLoading, ParamValue(0.0f));
    }
}

} // namespace Zentara::WrapperLib
