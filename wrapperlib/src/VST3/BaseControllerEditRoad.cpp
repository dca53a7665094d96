// The parameter edit road: every change of a parameter value made on the message
// thread, from the user interface, the host, MIDI, actions and undo, on its way to
// undo, the preset's modified mark, the listeners, the mapping manager, the host and
// the processors. Also the edit gesture and the registration of parameter controllers.

#include "BaseController.h"

#include "ReservedParameters.h"

#include "Params/VstParam.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ParamChangeOrigin.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"

#include <exception>
#include <sstream>
#include <stdexcept>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kParameters = "parameters";
// Sentinel shared by mParamIdAutomation and mEditedParamId for "no parameter"; it works because
// AsSigned turns real ids into the same signed type before they are compared.
constexpr std::int32_t kNone = -1;

// Union of every mapping role. A descriptor holding any one of them enters the mapping-manager
// block of ApplyParamEdit, where each role is then tested on its own.
constexpr std::uint32_t kAnyMappingRole = MappingRole::kMappable | MappingRole::kAmount | MappingRole::kEnvelopeAmount |
                                          MappingRole::kBaseValue | MappingRole::kTotalValue | MappingRole::kMinValue |
                                          MappingRole::kMaxValue | MappingRole::kMacroName;

// Host parameters of slot 0, the only ones the host knows.
constexpr bool IsMainHostParam(std::int64_t id) { return id >= 0 && id < kParamIdsPerSlot; }

std::int32_t AsSigned(ParamId id) { return static_cast<std::int32_t>(id); }

// True for a mappable parameter with exactly one mapping whose mapped slot is -1. Such a parameter
// never gets performEdit, and its gestures are redirected to the mapping source.
bool IsSingleMappedToMacro(const ParamDescriptor& d)
{
    return (d.mMappingRoles & MappingRole::kMappable) != 0 && d.mNbMapping == 1 && d.mMappedSlot == -1;
}

// A parameter counts for the preset modified mark only if it is kept in at least one of state,
// preset or preferences.
bool IsSavedSomewhere(const ParamDescriptor& d)
{
    return d.HasFlag(ParamFlag::kSavedInState) || d.HasFlag(ParamFlag::kSavedInPreset) ||
           d.HasFlag(ParamFlag::kSavedInPreferences);
}

// Preference-saved parameters never mark the preset modified, even when they are also saved in the
// preset.
bool KeepsPresetUnmodified(const ParamDescriptor& d)
{
    return d.HasFlag(ParamFlag::kDoesNotModifyPreset) || d.HasFlag(ParamFlag::kSavedInPreferences);
}

} // namespace

// Polled while a change is applied; building any slot's GUI pushes values that must not mark the
// preset modified.
bool BaseController::IsAnySlotGuiBuilding() const
{
    for (const SlotRecord& slot : mSlots)
        if (slot.mGuiBuilding.load())
            return true;
    return false;
}

// Recognises slot 0's pitch bend and mod wheel rows, so that host edits of these non-automatable
// parameters can still be reported. With 17 entries per controller, pitch bend covers entries 0 to
// 16 and mod wheel covers 102 to 118.
bool BaseController::IsPitchBendOrModWheelParam(ParamId id) const
{
    // Entries k x 17 .. k x 17 + 16 of slot 0's controller row: the controller without
    // channel, then channels 1 to 16.
    constexpr std::uint32_t kPitchBend = 0;
    constexpr std::uint32_t kModWheel = 6;
    for (const std::uint32_t controller : {kPitchBend, kModWheel})
        for (std::uint32_t c = 0; c < ReservedNames::kEntriesPerController; ++c)
            if (GetMidiControllerId(controller * ReservedNames::kEntriesPerController + c, 0) == id)
                return true;
    return false;
}

// Applies one edit in a fixed order: host gesture open, undo, type and size checks, automation
// mark, preset mark, store and notify, linked or transfer handling, MIDI channel reset, mapping
// manager, preferences, outward report, gesture close. Returns false when the value is rejected,
// and also for a takeover preview, which stops before the outward step.
bool BaseController::ApplyParamEdit(std::int32_t origin, ParamId id, const ParamValue& value, BaseParameter* param,
                                    std::uint32_t slot)
{
    namespace Origin = ParamChangeOrigin;
    if (param == nullptr)
        return false;

    // Only host parameters of slot 0 have a host gesture; internal ids mean nothing to the host.
    Vst::IComponentHandler* handler = getComponentHandler();
    // The gesture is opened only for one-shot gestures, so each beginEdit here is matched by the
    // endEdit at the end or on an early rejection.
    const bool hostGesture = origin == Origin::kOneShotGesture && IsMainHostParam(id) && handler != nullptr;
    if (hostGesture)
        handler->beginEdit(id);

    // Undo sees the value as requested, with force false; the recorder applies its own rules about
    // which origins and ids count.
    if (OriginRules::ConsidersUndo(origin))
        RecordUndoableEdit(origin, id, value, false);

    const ParamDescriptor& descriptor = GetParamDescriptor(id);
    // A data value may not go to a numeric parameter, and a numeric value may not go to a data
    // parameter; either mix is logged and dropped.
    if (value.IsData() != descriptor.IsData()) {
        ZLOG(kParameters, kLogError, "Invalid parameter type", param->GetName());
        if (hostGesture)
            handler->endEdit(id);
        return false;
    }
    // Fixed-size data may not grow past its default. With a 16-byte default, a 20-byte value is
    // rejected and a 12-byte value is accepted; kVariableSize lifts the limit.
    if (value.IsData() && !descriptor.HasFlag(ParamFlag::kVariableSize) &&
        value.GetSize() > descriptor.mDefaultValue.GetSize()) {
        ZLOG(kParameters, kLogError, "parameter value size set (", value.GetSize(),
             ") is bigger than the param data descriptor size (", descriptor.mDefaultValue.GetSize(), ")",
             param->GetName());
        if (hostGesture)
            handler->endEdit(id);
        return false;
    }

    // Pro Tools sends program changes as engine values of a program-change parameter.
    if (mHostApplicationCode == HostApplication::kProTools && (descriptor.mVstFlags & VstFlag::kProgramChange) != 0 &&
        origin == Origin::kEngine && value.IsFloat()) {
        // The value is handed to program-change handling on the global input MIDI channel and is
        // not stored as a parameter value.
        HandleProgramChange(id, value.GetFloat(), GetGlobalInputMidiChannel());
        return true;
    }

    // The host is automating `id` for exactly as long as its change propagates; the guard
    // also clears the mark when a listener throws.
    if (origin == Origin::kHost && !IsInternalParamId(id) && mParamIdAutomation == kNone) {
        mParamIdAutomation = AsSigned(id);
        ZLOG(kParameters, kLogInfo, "Set mParamIdAutomation to ", id);
    }
    // The destructor runs on every exit after this point, including the early returns and
    // exceptions from listeners. It clears the mark only if it still names this id, so a nested
    // edit of another id cannot clear it.
    struct AutomationGuard {
        BaseController& owner;
        std::int32_t origin;
        ParamId id;
        ~AutomationGuard()
        {
            if (origin == ParamChangeOrigin::kHost && owner.mParamIdAutomation == AsSigned(id)) {
                owner.mParamIdAutomation = kNone;
                ZLOG(kParameters, kLogInfo, "Reset mParamIdAutomation to -1");
            }
        }
    } automationGuard{*this, origin, id};

    // Preset modified mark.
    if (mPresetManager && OriginRules::MayMarkPresetModified(origin) &&
        !(origin == Origin::kEngine && !descriptor.mUpdatePresetChangeFromEngine)) {
        // Host edits always count as a change, even when the value equals the stored one; other
        // origins count only when the value differs.
        const bool changed = !(param->GetValue() == value) || origin == Origin::kHost;
        // Loading a preset, building a GUI or reloading mapping pages all push values in bulk, and
        // none of them may mark the preset modified.
        if (IsSavedSomewhere(descriptor) && !KeepsPresetUnmodified(descriptor) && !mPresetManager->IsLoading() &&
            !IsAnySlotGuiBuilding() && !mMappingPagesReloading && !mMappingManager.IsReloadingPages() && changed)
            mPresetManager->ParamEdited(id, slot, descriptor.mSingleId);
    }

    // Store and notify.
    if (origin == Origin::kMidiTakeoverPreview)
        param->NotifyValue(value, origin);
    else if (!OriginRules::NotifiesListeners(origin))
        param->StoreValue(value, origin, NotifyMode::kSilent);
    else
        param->StoreValue(value, origin, NotifyMode::kAlways);
    // Reads the stored value rather than the argument. Learn is active from 0.5 up, so 0.49 turns
    // it off and 0.5 turns it on.
    if (origin != Origin::kMidiTakeoverPreview && IsMidiLearnParam(id) && param->GetValue().IsFloat())
        mMidiLearnActive.store(param->GetValue().GetFloat() >= 0.5f);

    // Transfer mode, else the product's linked parameters.
    const ParamValue& held = param->GetValue();
    // Transfer assign 0 suppresses both transfer display and linked changes. Modes 1 and 2 show
    // transfer state instead of applying links.
    if (mMappingManager.IsTransferAssignOn(0)) {
    } else if (mMappingManager.IsTransferAssignOn(1) || mMappingManager.IsTransferAssignOn(2)) {
        if (held.IsFloat())
            ShowTransferState(id, held.GetFloat());
    } else if (held.IsFloat()) {
        // Each linked change goes back through SetParamValue with the same origin, so it follows
        // this whole road in turn.
        for (const auto& [linkedId, linkedValue] : GetLinkedParamChanges(slot, id, held.GetFloat()))
            SetParamValue(origin, linkedId, ParamValue(linkedValue));
    }

    // A new MIDI channel silences what the old one left sounding.
    if (origin >= Origin::kMappingUser && GetReservedInternalId(ReservedRow::kMidiChannelInternal, 0) == id)
        SendAllSoundsOff();

    // Mapping manager.
    if ((descriptor.mMappingRoles & kAnyMappingRole) != 0 && OriginRules::FollowsMappingManager(origin)) {
        // A preview that reaches the mapping block stops here, before any mapping-manager update.
        if (origin == Origin::kMidiTakeoverPreview)
            return false;
        const std::uint32_t roles = descriptor.mMappingRoles;
        // Macro lookups must know whether the id lies outside slot 0's host range.
        const bool outsideMain = !IsMainHostParam(id);
        if ((roles & MappingRole::kMappable) != 0) {
            // Single-mapped parameters take the path that also gets the origin; parameters with
            // several mappings pass only id and value.
            if (descriptor.mNbMapping == 1)
                mMappingManager.OnSingleMappedParamEdited(origin, id, value);
            else
                mMappingManager.OnMappableParamEdited(id, value);
        }
        if ((roles & (MappingRole::kAmount | MappingRole::kEnvelopeAmount | MappingRole::kMinValue |
                      MappingRole::kMaxValue)) != 0)
            mMappingManager.OnMappingAttributeEdited(origin, id);
        if ((roles & MappingRole::kBaseValue) != 0)
            if (const auto target =
                    mMappingManager.IsParamDrivenByMacro(descriptor.mMappingParam, descriptor.mMappingIndex, outsideMain))
                mMappingManager.OnBaseValueEdited(origin, *target, value);
        // A total-value edit is forwarded as a full edit of the macro-driven target, so the target
        // travels this road with the same origin.
        if ((roles & MappingRole::kTotalValue) != 0)
            if (const auto target =
                    mMappingManager.IsParamDrivenByMacro(descriptor.mMappingParam, descriptor.mMappingIndex, outsideMain))
                SetParamValue(origin, *target, ParamValue(value));
        if ((roles & MappingRole::kMacroName) != 0)
            mMappingManager.OnMappedParamEdited(id);
    }
    // A preview whose descriptor had no mapping role, or whose origin does not follow the mapping
    // manager, also stops here.
    if (origin == Origin::kMidiTakeoverPreview)
        return false;

    // Outward: the host for slot 0's host parameters, the processor queue for the rest.
    const bool qualifies = OriginRules::QualifiesForReport(origin, mHostApplicationCode) ||
                           (origin == Origin::kHost && (descriptor.mVstFlags & VstFlag::kCanAutomate) == 0 &&
                            IsPitchBendOrModWheelParam(id));
    // Audio sample paths are reported even before initialisation and during termination.
    const bool report = (qualifies && IsInitialised() && !IsTerminating()) ||
                        descriptor.HasFlag(ParamFlag::kAudioSamplePath);
    // Engine edits of preference parameters are saved even when they are not reported outward.
    if ((report || origin == Origin::kEngine) && descriptor.HasFlag(ParamFlag::kSavedInPreferences) && IsInitialised())
        SavePreferenceParam(slot, id);
    if (report)
        ReportEditOutward(origin, id, *param, descriptor, slot);

    if (hostGesture)
        handler->endEdit(id);
    return true;
}

// Routes a reported edit either to the processor queue or to the host. Slots 1 and 2 and internal
// ids use the queue; only slot 0's host range may reach performEdit.
void BaseController::ReportEditOutward(std::int32_t origin, ParamId id, const BaseParameter& param,
                                       const ParamDescriptor& descriptor, std::uint32_t slot)
{
    if (slot == 1 || slot == 2 || IsInternalParamId(id)) {
        // For origins from kMappingUser upward, a mapped parameter outside slot 0 is skipped here.
        if (origin >= ParamChangeOrigin::kMappingUser && slot != 0 && mMappingManager.IsParamMapped(id))
            return;
        // No plugin manager skips this check. An entry with no handler, or one still binding,
        // drops the value.
        if (PlugInsManager* manager = GetPlugInsManager()) {
            const PluginSlot& entry = manager->GetEntry(PlugInsManager::Entry::Main, slot);
            if (!entry.mHandler || entry.mBindingPending)
                return;
        }
        SendParamToProcessor(id, param.GetValue());
        return;
    }
    if (!IsMainHostParam(id))
        return;
    // While Pro Tools automates another id, performEdit for this id is avoided and the value goes
    // straight to the processor instead.
    if (mHostApplicationCode == HostApplication::kProTools && mParamIdAutomation != kNone &&
        mParamIdAutomation != AsSigned(id)) {
        ZLOG(kParameters, kLogWarning, "dont performEdit ", id, " (", param.GetName(), ") during parameter ",
             mParamIdAutomation, " automation. Send directly to the processor.");
        SendParamToProcessor(id, param.GetValue());
        return;
    }
    // Single-mapped macro targets and data values are never sent through performEdit.
    if (IsSingleMappedToMacro(descriptor) || !param.GetValue().IsFloat())
        return;
    ZLOG(kParameters, kLogNotice, "[performEdit] ", id, " ", param.GetName());
    Vst::IComponentHandler* handler = getComponentHandler();
    const float value = param.GetValue().GetFloat();
    const tresult result = handler != nullptr ? handler->performEdit(id, value) : kNotInitialized;
    // Failures are not logged while mapping pages reload.
    if (result != kResultOk && !mMappingPagesReloading && !mMappingManager.IsReloadingPages())
        ZLOG(kParameters, kLogWarning, "could not send vst param perform edit : id ", id, " name ", param.GetName(),
             " value ", value);
}

// Pushes the value's raw bytes into the UI-to-processor queue. Both the plugin manager and the
// process data manager must exist; otherwise the value is dropped with an error log.
void BaseController::SendParamToProcessor(ParamId id, const ParamValue& value)
{
    const std::span<const std::uint8_t> bytes = value.GetBytes();
    ProcessDataManager* dataManager = GetProcessDataManager();
    if (GetPlugInsManager() != nullptr && dataManager != nullptr) {
        if (!dataManager->PushParamDataToProcessorFromUIThread(id, bytes.data(), bytes.size()))
            ZLOG(kParameters, kLogError, "Processor: could not process internal paramdata (id:", id,
                 ", name:", GetParamDescriptor(id).mName, ")");
        return;
    }
    ZLOG(kParameters, kLogError, "Processor: could not process internal paramdata (id:", id,
         ", name:", GetParamDescriptor(id).mName, ") PluginManager or ProcessDataMgr not initialized");
}

// Returns no linked changes here, so the loop in ApplyParamEdit applies nothing.
std::vector<std::pair<ParamId, float>> BaseController::GetLinkedParamChanges(std::uint32_t, ParamId, float)
{
    return {};
}

void BaseController::SendAllSoundsOff()
{
    // The all-sounds-off parameter is looked up by name in slot 0 of the current instrument; if it
    // is absent, nothing is sent at all.
    const auto allSoundsOff =
        InstrumentParamDescArray::GetInstance()->FindParamIdByNameInSlot(mSlots[0].mInstrumentId, 0,
                                                                          "VST3_CtrlAllSoundsOff");
    if (!allSoundsOff)
        return;
    // Setting 1 then 0 sends a pulse, so each call triggers the action and the parameter is left
    // at rest.
    SetParamValue(ParamChangeOrigin::kProgrammatic, *allSoundsOff, ParamValue(1.0f));
    SetParamValue(ParamChangeOrigin::kProgrammatic, *allSoundsOff, ParamValue(0.0f));
    // Note-offs go out for all 128 keyboard notes; PlayComputerKeyboardNote skips those whose
    // value is already 0.
    for (std::int32_t note = 0; note < 128; ++note)
        PlayComputerKeyboardNote(note, false, false);
}

// Keyboard note parameters are consecutive from the first reserved note id; for example, note 60
// uses that id plus 60. A note-on is sent at velocity 100/127, about 0.787, and a note-off at 0.
void BaseController::PlayComputerKeyboardNote(std::int32_t note, bool on, bool force)
{
    const auto first = GetReservedId(ReservedRow::kKeyboardNote1, 0);
    if (!first || note < 0 || note > 127)
        return;
    const ParamId id = *first + static_cast<ParamId>(note);
    // A note-off for a note that is already 0 is skipped unless force is set.
    if (!on && !force && GetParamValueFloat(id) == 0.0f)
        return;
    // Each note is wrapped in its own programmatic begin and end, so undo and host gestures see a
    // complete edit.
    BeginEdit(ParamChangeOrigin::kProgrammatic, id);
    SetParamValue(ParamChangeOrigin::kProgrammatic, id, ParamValue(on ? 100.0f / 127.0f : 0.0f));
    EndEdit(ParamChangeOrigin::kProgrammatic, id);
}

// ---------------------------------------------------------------------------- undo

// The rules and the history belong to the undo recorder (BaseControllerUndo.cpp).
bool BaseController::IsUndoableEdit(std::int32_t origin, ParamId id)
{
    return IsUndoableSource(origin, id);
}

// Nothing is recorded once termination has begun.
void BaseController::RecordUndoableEdit(std::int32_t origin, ParamId id, const ParamValue& value, bool force)
{
    if (IsTerminating())
        return;
    RecordParameterUndo(origin, id, value, force);
}

// ---------------------------------------------------------------------------- gestures

ParamId BaseController::GetEditTarget(const ParamDescriptor& descriptor, ParamId id)
{
    // Decides which parameter a gesture applies to. Later rules override earlier ones: first the
    // single-mapping source, then the macro driving an envelope, min or max role, then any slot -1
    // mapping source when the subject lies outside slot 0's host range (the last such mapping
    // wins). If none applies, the id itself is used.
    std::optional<ParamId> candidate;
    if (IsSingleMappedToMacro(GetParamDescriptor(id)))
        candidate = mMappingManager.GetSingleMappingSource(id);
    ParamId subject = id;
    if ((descriptor.mMappingRoles & (MappingRole::kEnvelopeAmount | MappingRole::kMinValue | MappingRole::kMaxValue)) !=
        0) {
        if (const auto target = mMappingManager.IsParamDrivenByMacro(descriptor.mMappingParam,
                                                                     descriptor.mMappingIndex, !IsMainHostParam(id))) {
            candidate = *target;
            subject = *target;
        }
    }
    if (!IsMainHostParam(subject))
        for (const ParamMappingMgr::Mapping& mapping : mMappingManager.CollectMappingsOfParam(subject))
            if (mapping.source != kInvalidParamId && mapping.slot == -1)
                candidate = mapping.source;
    return candidate.value_or(id);
}

void BaseController::BeginEdit(std::int32_t origin, ParamId id)
{
    const ParamId target = GetEditTarget(GetParamDescriptor(id), id);
    // mEditedParamId holds the one open host gesture. A repeated BeginEdit for the same target
    // does not call beginEdit again; a different target replaces the recorded one.
    if (IsMainHostParam(target) && AsSigned(target) != mEditedParamId) {
        if (mEditedParamId != kNone)
            ZLOG(kParameters, kLogError, "[BeginEdit] Currently editing param ", mEditedParamId,
                 " while receiving another param ", target);
        mEditedParamId = AsSigned(target);
        ZLOG(kParameters, kLogNotice, "[BeginEdit] ", target);
        if (Vst::IComponentHandler* handler = getComponentHandler())
            handler->beginEdit(target);
    }
    // Undo gesture tracking uses the original id, not the redirected target.
    if (IsUndoableEdit(origin, id))
        mUndoSystem.OnBeginEdit(id);
}

void BaseController::EndEdit(std::int32_t origin, ParamId id)
{
    const ParamId target = GetEditTarget(GetParamDescriptor(id), id);
    // Any open host gesture is closed and cleared, even when the target differs from the one
    // recorded; the mismatch is only logged.
    if (IsMainHostParam(target) && mEditedParamId != kNone) {
        if (AsSigned(target) != mEditedParamId)
            ZLOG(kParameters, kLogError, "[EndEdit] Trying to end parameter ", target,
                 " while the edited parameter is ", mEditedParamId);
        ZLOG(kParameters, kLogNotice, "[EndEdit] ", target);
        if (Vst::IComponentHandler* handler = getComponentHandler())
            handler->endEdit(target);
        mEditedParamId = kNone;
    }
    if (IsUndoableEdit(origin, id))
        mUndoSystem.OnEndEdit(id);
}

// ---------------------------------------------------------------------------- registration

BaseParameter& BaseController::GetParamInterface(ParamId id)
{
    // An invalid id is never looked up and goes straight to the not-found path.
    BaseParameter* param = id != kInvalidParamId ? FindParamInterface(id) : nullptr;
    if (param == nullptr) {
        ZLOG("internal", kLogError, "Condition failed  => ", "param != nullptr", "\n", "[LOG] ## ", "inParamId", " = ",
             id, "\n", "[LOG] ## ", "isInternal", " = ", IsInternalParamId(id) ? 1 : 0);
        // Throws rather than returning null, so callers that must not throw should use
        // FindParamInterface.
        throw std::out_of_range("ParamInterface " + std::to_string(id) + " not found");
    }
    return *param;
}

std::int32_t BaseController::RegisterController(ParamId id, IParamListener* listener)
{
    // An invalid id adds no listener, but it still consumes and returns a new listener origin.
    if (id != kInvalidParamId)
        mParameterNotifier->AddListener(id, listener, false);
    // Each call returns the next value of a counter, so each registration gets its own origin
    // number.
    return mNextListenerOrigin++;
}

void BaseController::LogUnresolvedController(const char* variable, const char* indexExpression, ParamId id,
                                             const char* function)
{
    // The index is computed from the id passed in, even though the id did not resolve to a
    // parameter.
    ZLOG("internal", kLogError, "\n", "[LOG] ## ", variable, " = ", id, "\n", "[LOG] ## ", indexExpression, " = ",
         GetParamIndex(id), "\n", "in file : ", GetFileName(__FILE__), ":", __LINE__, " [ ", function, " ] ");
}

void BaseController::UnregisterController(ParamId id, IParamListener* listener)
{
    if (id == kInvalidParamId)
        return;
    // A listener is removed only when the id still resolves to a parameter; otherwise the call is
    // just logged.
    if (FindParamInterface(id) != nullptr)
        RemoveParamListener(id, listener);
    else
        LogUnresolvedController("inParamId", "InternalParamIds::GetParamIndex(inParamId)", id,
                                "Zentara::WrapperLib::BaseController::UnregisterController");
}

// Moves a listener from one id to another. Either id may be invalid, which turns this into a plain
// add or a plain remove.
void BaseController::ChangeRegisteredController(IParamListener* listener, ParamId oldId, ParamId newId)
{
    if (oldId != kInvalidParamId) {
        if (FindParamInterface(oldId) != nullptr)
            RemoveParamListener(oldId, listener);
        else
            LogUnresolvedController("inOldParamId", "InternalParamIds::GetParamIndex(inOldParamId)", oldId,
                                    "Zentara::WrapperLib::BaseController::ChangeRegisteredController");
    }
    if (newId != kInvalidParamId)
        mParameterNotifier->AddListener(newId, listener, false);
}

bool BaseController::AddReservedInternalParamListener(std::uint32_t index, std::uint32_t slot,
                                                      IParamListener* listener)
{
    const auto id = GetReservedInternalId(index, slot);
    if (!id)
        return false;
    // Called for its throw: an id that is reserved but not registered raises out_of_range before
    // any listener is added.
    GetParamInterface(*id);
    AddParamListener(*id, listener);
    return true;
}

bool BaseController::RemoveReservedInternalParamListener(std::uint32_t index, std::uint32_t slot,
                                                         IParamListener* listener)
{
    const auto id = GetReservedInternalId(index, slot);
    if (!id)
        return false;
    RemoveParamListener(*id, listener);
    return true;
}

bool BaseController::AddReservedBlockParamListener(std::uint32_t index, std::uint32_t slot, IParamListener* listener)
{
    // Block ids come from GetReservedId; the internal variants above use GetReservedInternalId.
    const auto id = GetReservedId(index, slot);
    if (!id)
        return false;
    GetParamInterface(*id);
    AddParamListener(*id, listener);
    return true;
}

bool BaseController::RemoveReservedBlockParamListener(std::uint32_t index, std::uint32_t slot,
                                                      IParamListener* listener)
{
    const auto id = GetReservedId(index, slot);
    if (!id)
        return false;
    RemoveParamListener(*id, listener);
    return true;
}

// Returns null when the reserved id does not resolve, but throws when it resolves to an id with no
// parameter.
BaseParameter* BaseController::GetReservedBlockParamInterface(std::uint32_t index, std::uint32_t slot)
{
    const auto id = GetReservedId(index, slot);
    return id ? &GetParamInterface(*id) : nullptr;
}

// The reserved name goes into the message only when the index is inside the name table; otherwise
// the name part is empty.
BaseParameter& BaseController::GetReservedVstParamInterface(std::uint32_t index, std::uint32_t slot)
{
    const auto id = GetReservedHostId(index, slot);
    BaseParameter* param = id ? FindParamInterface(*id) : nullptr;
    if (param == nullptr)
        throw std::out_of_range(std::string("ParamInterface for reserved vst ") +
                                (index < ReservedNames::kReservedHostCount ? ReservedNames::kReservedHost[index] : "") +
                                " not found");
    return *param;
}

BaseParameter& BaseController::GetReservedInternalParamInterface(std::uint32_t index, std::uint32_t slot)
{
    const auto id = GetReservedInternalId(index, slot);
    BaseParameter* param = id ? FindParamInterface(*id) : nullptr;
    if (param == nullptr)
        throw std::out_of_range(
            std::string("ParamInterface for reserved internal ") +
            (index < ReservedNames::kReservedInternalCount ? ReservedNames::kReservedInternal[index] : "") +
            " not found");
    return *param;
}

// Answers only for host-visible parameters. On false, the output arguments are left untouched.
bool BaseController::GetParamInfo(ParamId id, bool& discrete, std::int32_t& itemCount, std::string& name)
{
    if (id == kInvalidParamId || IsInternalParamId(id))
        return false;
    const BaseParameter* param = FindParamInterface(id);
    if (param == nullptr)
        return false;
    discrete = param->IsList();
    // The item count is narrowed to a signed 32-bit value.
    itemCount = static_cast<std::int32_t>(param->GetItemCount());
    name = param->GetName();
    return true;
}

// ---------------------------------------------------------------------------- editor lifecycle

void BaseController::editorAttached(Vst::EditorView*)
{
    ZLOG("init", kLogDebug, "In : ", GetFileName(__FILE__), ":", __LINE__, " [", "editorAttached", "] ");
    SetGUIVisible(true);
}

void BaseController::editorRemoved(Vst::EditorView*)
{
    ZLOG("exit", kLogDebug, "In : ", GetFileName(__FILE__), ":", __LINE__, " [", "editorRemoved", "] ");
    SetGUIVisible(false);
}

// Slot 0's visibility is always updated; the internal GUI-visible parameter is written only after
// initialisation.
void BaseController::SetGUIVisible(bool visible)
{
    SetSlotGUIVisible(0, visible);
    if (!IsInitialised())
        return;
    if (const auto id = GetReservedInternalId(ReservedRow::kGuiVisibleInternal, 0))
        SetParamValue(ParamChangeOrigin::kProgrammatic, *id, ParamValue(visible ? 1.0f : 0.0f));
}

// mPlugView is cleared whatever view is passed in, including null; the null cases are only logged.
void BaseController::editorDestroyed(IPlugView* view)
{
    ZLOG("exit", kLogDebug, "In : ", GetFileName(__FILE__), ":", __LINE__, " [", "editorDestroyed", "] ");
    if (view == nullptr)
        ZLOG("gui", kLogError, "inView is null");
    if (mPlugView != nullptr) {
        if (view == nullptr)
            ZLOG("gui", kLogWarning, "mPlugView != null but inView == null -> we delete mPlugView anyway");
        mPlugView = nullptr;
    } else {
        ZLOG("gui", kLogError, "mPlugView already destroyed and null");
    }
    ZLOG("exit", kLogDebug, "Out : ", GetFileName(__FILE__), ":", __LINE__, " [", "editorDestroyed", "] ");
}

} // namespace Zentara::WrapperLib
