// The host's parameter writes and the MIDI-assignment side of the plug-in object:
// setParamNormalized (MIDI-controller helpers with (N)RPN, bank select, MIDI learn and
// assigned controllers; host automation), getMidiControllerAssignment, and the MIDI
// learn operations of the assignment manager.

#include "BaseController.h"

#include "ReservedParameters.h"

#include "Midi/MidiAssignmentChange.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kMidi = "midi";
constexpr const char* kParameters = "parameters";

// Reserved rows used here (names in ReservedNames).
constexpr std::uint32_t kMidiAssignRow = 2;                // internal "MIDI Assign"
constexpr std::uint32_t kSelectedForMidiCCRow = 3;         // internal "CurrentParamIdSelectedForMidiCCAssignment"
constexpr std::uint32_t kAssignmentChangedRow = 4;         // internal "ParamIdMidiAssignmentChanged"
constexpr std::uint32_t kGlobalInputMidiChannelRow = 24;   // internal "GlobalInputMidiChannel"
constexpr std::uint32_t kProgramChange0Row = 3;            // host "VST_ProgramChange_0"
constexpr std::uint32_t kBrowsePresetRow = 5;              // host "Browse Preset"
constexpr std::uint32_t kBrowseFilterRow = 7;              // host "Browse Filter"

// 64/127 as a float: the centre of a relative (endless encoder) control.
constexpr float kRelativeCentre = 0.503937f;

// round(v x 127), halves away from zero.
std::int32_t To7Bit(double value) { return static_cast<std::int32_t>(std::lround(value * 127.0)); }

bool IsWrappedHost(const std::string& hostName)
{
    return hostName == "VST2 Wrapper" || hostName == "VST3-AU Wrapper" || hostName == "Standalone Zentara" ||
           hostName == "Zentara AAX Bridge";
}

// Throws rather than returning null, so callers need no null check; inside setParamNormalized the
// exception is caught, logged and reported to the host as kResultFalse.
PresetBrowserController& RequireBrowser(IPresetManager* manager)
{
    PresetBrowserController* browser = manager != nullptr ? manager->GetBrowserController() : nullptr;
    if (browser == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *browser;
}

} // namespace

// A result of 0 disables channel filtering, and any other value is a 1-based channel compared with
// channel + 1; a missing reserved row or a negative (unreadable) value also yields 0, e.g. a
// stored 2.0 lets only channel index 1 through.
std::int32_t BaseController::GetGlobalInputMidiChannel() const
{
    const auto id = GetReservedInternalId(kGlobalInputMidiChannelRow, 0);
    if (!id)
        return 0;
    const float value = GetParamValueFloat(*id);
    return value < 0.0f ? 0 : static_cast<std::int32_t>(std::lround(value));
}

// Compares against an optional, so this is false when the reserved row is absent.
bool BaseController::IsMidiLearnParam(ParamId id) const
{
    return GetReservedInternalId(kMidiAssignRow, 0) == id;
}

std::uint32_t BaseController::GetFirstMidiHelperId() const
{
    const InstrumentParamDesc* desc = GetMainInstrumentParamDesc();
    // kMidiHelperUnset when no main instrument descriptor exists; callers then skip every
    // helper-id path.
    return desc != nullptr ? desc->GetFirstMIDICCHelperVstIndex() : kMidiHelperUnset;
}

bool BaseController::IsPresetLoading() const
{
    return mPresetManager && mPresetManager->IsLoading();
}

// ---------------------------------------------------------------------------- host writes

Vst::ParamValue PLUGIN_API BaseController::getParamNormalized(Vst::ParamID tag)
{
    // Invalid tags read as 0; tags outside the controller's own tables fall back to the SDK's
    // parameter container, others are read through ReadFloatAnyThread.
    if (tag == kInvalidParamId)
        return 0.0;
    const BaseParameter* param = FindParamInterface(tag);
    if (param == nullptr)
        return SingleComponentEffect::getParamNormalized(tag);   // a parameter of the SDK's own, or 0
    return param->ReadFloatAnyThread();
}

tresult PLUGIN_API BaseController::setParamNormalized(Vst::ParamID tag, Vst::ParamValue value)
{
    // While a preset loads, host writes are refused with kResultFalse instead of being applied
    // over the values being loaded.
    if (IsPresetLoading()) {
        ZLOG(kParameters, kLogInfo, "Preset is loading : do not process host event.");
        return kResultFalse;
    }
    ZLOG(kParameters, kLogInfo, "Controller::setParamNormalized(cc:", tag, ") ", value);
    // -1 is the marker that the automation road writes into assigned helpers.
    if (value < 0.0)
        return value == -1.0 ? kResultOk : kResultFalse;
    if (value > 1.0)
        return kResultFalse;
    try {
        // Tags inside the helper block are decoded as MIDI controller input, and every other tag
        // takes the automation path.
        const std::uint32_t first = GetFirstMidiHelperId();
        if (first != kMidiHelperUnset && IsMIDICCHelperParam(first, tag))
            return WriteMidiHelper(tag, first, value);
        return WriteAutomation(tag, value);
    } catch (const std::exception& e) {
        ZLOG_HERE("internal", kLogError, "Condition failed  => ", "setParamNormalized", "\n", e.what());
    } catch (...) {
        ZLOG_HERE("internal", kLogError, "Condition failed  => ", "setParamNormalized");
    }
    return kResultFalse;
}

void BaseController::StoreHelperValue(ParamId id, float value)
{
    // Origin 1 stores without listeners and writes the SDK value without echoing it.
    if (BaseParameter* helper = FindParamInterface(id))
        helper->StoreValue(ParamValue(value), ParamChangeOrigin::kSilentStore, NotifyMode::kSilent);
}

tresult BaseController::WriteMidiHelper(ParamId id, std::uint32_t first, Vst::ParamValue value)
{
    // The browser is fetched before anything else, so a missing browser aborts the whole helper
    // write through the exception caught in setParamNormalized.
    PresetBrowserController& browser = RequireBrowser(mPresetManager.get());
    browser.OnMidiControllerValue();
    StoreHelperValue(id, static_cast<float>(value));

    // Helper ids are laid out channel-major from first: offset = channel x kMidiHelperControllers
    // + controller, so offset 2 x kMidiHelperControllers + 7 decodes to controller 7 on 0-based
    // channel 2, matching GetMidiHelperParamId and the assignment table key.
    const std::int32_t controller = static_cast<std::int32_t>((id - first) % kMidiHelperControllers);
    const std::int32_t channel = static_cast<std::int32_t>((id - first) / kMidiHelperControllers);
    ZLOG(kMidi, MidiRPN::IsRpnController(static_cast<std::uint32_t>(controller)) ? kLogDebug : kLogInfo,
         "setParamNormalized: midi cc ", controller, " chan ", channel, " val ", value);

    MidiRpnMessage message;
    // mMidiRpn keeps state across calls, so each controller byte advances an (N)RPN sequence; only
    // a kComplete step carries a full message in message.
    const MidiRPN::Step step = mMidiRpn.Feed(static_cast<std::uint32_t>(controller), channel,
                                             static_cast<std::uint8_t>(To7Bit(value)), message);
    if (step == MidiRPN::Step::kComplete) {
        ParamId target = kInvalidParamId;
        float targetValue = 0.0f;
        // A completed (N)RPN either drives its mapped parameter or yields kResultFalse; it never
        // reaches the assignment table.
        if (MapRpnToParam(target, targetValue, message) && target != kInvalidParamId) {
            SetParamValue(ParamChangeOrigin::kRpn, target, ParamValue(targetValue));
            return kResultOk;
        }
        return kResultFalse;
    }

    // Bytes that form an (N)RPN number skip the global channel filter and the controller 0 and 32
    // selections, going straight to the assignment path.
    if (step != MidiRPN::Step::kNumberByte) {
        const std::int32_t global = GetGlobalInputMidiChannel();
        // Filtered channels still answer kResultOk, so the host sees the write as accepted
        // although nothing changes.
        if (global != 0 && global != channel + 1)
            return kResultOk;
        if (controller == 0) {
            ZLOG(kMidi, kLogNotice, "Midi message catch to select a playlist ", 0, " chan ", channel, " val ", value);
            // Controller 0 and controller 32 are consumed here as playlist and song selections and
            // never reach assigned parameters; a value of 0.5 selects index 64.
            browser.SelectPlaylistByIndex(To7Bit(value));
            return kResultOk;
        }
        if (controller == 32) {
            ZLOG(kMidi, kLogNotice, "Midi message catch to select a song ", 32, " chan ", channel, " val ", value);
            browser.SelectSong(To7Bit(value));
            return kResultOk;
        }
    }
    return ApplyAssignedController(id, controller, channel, static_cast<float>(value));
}

tresult BaseController::ApplyAssignedController(ParamId helperId, std::int32_t controller, std::int32_t channel,
                                                float value)
{
    // Capture runs before the learn check, so while learning is active an incoming controller only
    // updates assignments and moves no parameter.
    CaptureMidiLearn(controller, channel);
    if (mMidiLearnActive.load())
        return kResultOk;

    MidiConfigAssignment a;
    if (!GetAssignment(static_cast<std::uint32_t>(controller), static_cast<std::uint32_t>(channel), a)) {
        ZLOG(kMidi, kLogInfo, " Param midi ", helperId, " not assigned");
        return kResultOk;
    }
    // Browsing encoders send changes only: their helper goes back to the centre.
    if (GetReservedHostId(kBrowsePresetRow, 0) == a.paramId || GetReservedHostId(kBrowseFilterRow, 0) == a.paramId)
        StoreHelperValue(helperId, 0.5f);

    // Scales the helper value into the assignment's range: low 0.2, high 0.6 and value 0.5 give
    // 0.4; with high below low the direction is inverted.
    float target = (a.high - a.low) * value + a.low;
    if (a.takeoverMode == 3)
        MidiConfigManager::ApplyTakeover(0, controller, channel, 3, target, target);

    const BaseParameter& param = GetParamInterface(a.paramId);
    // Only float parameters can be driven by a controller; a data parameter makes the write fail.
    if (!param.GetValue().IsFloat())
        return kResultFalse;
    const float current = param.GetValue().GetFloat();

    float next = current;
    bool applied = true;
    if (a.relative) {
        // Relative controls add their distance from the centre scaled by the range: with range
        // 0..1, a value of 65/127 adds about 0.0079 (one step of 1/127), and the sum is clamped to
        // low..high.
        next = std::clamp(current + (value - kRelativeCentre) * (a.high - a.low), a.low, a.high);
    } else if (a.takeoverMode == 3) {
        next = target;
    } else {
        // ApplyTakeover decides whether the move applies and writes the value to use into next;
        // without it, next stays at the current value.
        applied = MidiConfigManager::ApplyTakeover(0, controller, channel, a.takeoverMode, target, next);
        // Listeners see where the control is, the parameter keeps its value.
        if (a.takeoverMode != 0 || target != current)
            SetParamValue(ParamChangeOrigin::kMidiTakeoverPreview, a.paramId, ParamValue(target));
    }
    // With applyOnlyChanges set, a write that would leave the value unchanged is skipped, so
    // listeners get no redundant kMidiAssignment change.
    if (applied && !(a.applyOnlyChanges && next == current))
        SetParamValue(ParamChangeOrigin::kMidiAssignment, a.paramId, ParamValue(next));
    return kResultOk;
}

tresult BaseController::WriteAutomation(ParamId id, Vst::ParamValue value)
{
    const float floatValue = static_cast<float>(value);
    // Program-change parameters are consumed here whenever HandleProgramChange returns true and
    // never stored as automation.
    if (HandleProgramChange(id, floatValue, GetGlobalInputMidiChannel()))
        return kResultOk;

    // The controllers' stored positions are void while the host automates their target.
    const std::uint32_t first = GetFirstMidiHelperId();
    // Runs before the equal-value check, so even a redundant host write marks each assigned
    // controller's helper with -1, the marker setParamNormalized accepts as a no-op.
    for (const auto& [controller, channel] : GetControllersForParam(id)) {
        ZLOG(kMidi, kLogInfo, "Zentara::WrapperLib::BaseController::setParamNormalized", "[", 2653,
             "] Unassigned param id ", id, " cc ", controller, " chan ", channel);
        if (first != kMidiHelperUnset)
            SetParamValue(ParamChangeOrigin::kHost,
                          GetMidiHelperParamId(first, static_cast<std::uint32_t>(channel),
                                               static_cast<std::uint32_t>(controller)),
                          ParamValue(-1.0f));
    }

    // Exact float comparison; unknown or data parameters read as -1 and so never match a value in
    // 0..1.
    if (floatValue == GetParamValueFloat(id)) {
        ZLOG(kParameters, kLogInfo, " setParamNormalized ", id, "] IGNORED (equal value) ", value);
        return kResultOk;
    }
    // The parameter currently being edited ignores host writes until mEditedParamId changes.
    if (static_cast<std::int32_t>(id) == mEditedParamId) {
        ZLOG(kParameters, kLogInfo, " setParamNormalized ", id, "] IGNORED (param under edition) ", value);
        return kResultOk;
    }
    Vst::Parameter* sdkParam = getParameterObject(id);
    if (sdkParam == nullptr)
        return kResultFalse;
    // The SDK parameter object is updated first, then the controller's own value with host origin,
    // so both copies agree.
    sdkParam->setNormalized(value);
    SetParamValue(ParamChangeOrigin::kHost, id, ParamValue(floatValue));
    return kResultOk;
}

bool BaseController::HandleProgramChange(ParamId id, float value, std::int32_t globalChannel)
{
    // Only parameters whose VST flags include kProgramChange are handled; the others return false
    // and continue as automation.
    if ((GetParamDescriptor(id).mVstFlags & VstFlag::kProgramChange) == 0)
        return false;
    const auto first = GetReservedHostId(kProgramChange0Row, 0);
    if (!first)
        return false;
    // The channel is the offset from the first program-change parameter: the third one (first + 2)
    // is channel 2 and passes a global filter of 0 or 3.
    const std::int32_t channel = static_cast<std::int32_t>(id) - static_cast<std::int32_t>(*first);
    ZLOG(kMidi, kLogNotice, "Program Change message catch to select a preset chan ", channel, " val ", value);
    // A program change on a filtered channel returns false, so WriteAutomation stores it as an
    // ordinary parameter value.
    if (globalChannel != 0 && globalChannel != channel + 1)
        return false;
    // Without a preset manager the change is consumed but has no effect.
    if (!mPresetManager)
        return true;
    RequireBrowser(mPresetManager.get()).SelectProgram(To7Bit(value));
    return true;
}

// ---------------------------------------------------------------------------- MIDI mapping

tresult PLUGIN_API BaseController::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                              Vst::CtrlNumber controller, Vst::ParamID& id)
{
    const std::int32_t global = GetGlobalInputMidiChannel();
    // Without MPE the global input channel filters first; with MPE enabled every channel reaches
    // the zone checks below.
    if (!mMpe.enabled && global != 0 && global != channel + 1)
        return kResultFalse;
    if (channel < 0 || channel > 15)
        return kResultFalse;

    const InstrumentParamDesc* desc = GetMainInstrumentParamDesc();
    // Descriptor-defined assignments are consulted only on bus 0; other buses go straight to the
    // helper fallback.
    if (busIndex == 0 && desc != nullptr) {
        if (mMpe.enabled) {
            // MPE zone limits: with globalChannel 0 and 7 note channels, channels 8 to 15 are
            // refused; with globalChannel 15 and 7, channels 0 to 7 are refused.
            if (mMpe.globalChannel == 0 && channel > mMpe.noteChannelCount)
                return kResultFalse;
            if (mMpe.globalChannel == 15 && channel < 15 - mMpe.noteChannelCount)
                return kResultFalse;
            if (controller == mMpe.slideController || controller == 128 || controller == 129) {
                // The slide controller is looked up under 74, controllers 128 and 129 under their
                // own numbers, and the MPE global channel is passed as -1.
                const std::int32_t query = controller == mMpe.slideController ? 74 : controller;
                const std::int32_t mpeChannel = channel == mMpe.globalChannel ? -1 : channel;
                if (const auto found = desc->FindMidiControllerParam(query, mpeChannel)) {
                    id = *found;
                    return kResultOk;
                }
            }
        }
        ParamId local = kInvalidParamId;
        if (desc->GetMidiControllerAssignment(channel, controller, local) == kMidiAssignmentFound) {
            id = local;
            return kResultOk;
        }
    }
    // Fallback: any controller below kMidiHelperControllers on any channel maps to its helper id,
    // which WriteMidiHelper later decodes back into controller and channel.
    if (controller < 0 || controller >= static_cast<Vst::CtrlNumber>(kMidiHelperControllers))
        return kResultFalse;
    const std::uint32_t first = GetFirstMidiHelperId();
    if (first == kMidiHelperUnset)
        return kResultFalse;
    id = GetMidiHelperParamId(first, static_cast<std::uint32_t>(channel), static_cast<std::uint32_t>(controller));
    // The fixed buffer truncates the log line if it is longer than 95 characters.
    char line[96];
    std::snprintf(line, sizeof line, "get midi assignment : cc %u, chan %u, tag %u\n",
                  static_cast<unsigned>(controller), static_cast<unsigned>(channel), static_cast<unsigned>(id));
    ZLOG(kMidi, kLogDebug, line);
    return kResultOk;
}

// ---------------------------------------------------------------------------- MIDI learn

std::int32_t BaseController::MIDICCAssignmentParamChanged()
{
    // The selected parameter id is stored as a float in a reserved internal parameter; -1 means
    // none is selected or the row is missing.
    const auto id = GetReservedInternalId(kSelectedForMidiCCRow, 0);
    if (!id)
        return -1;
    const float value = GetParamValueFloat(*id);
    return value < 0.0f ? -1 : static_cast<std::int32_t>(std::lround(value));
}

void BaseController::SetSelectedParamForMidiAssignment(std::int32_t id, bool)
{
    if (const auto selected = GetReservedInternalId(kSelectedForMidiCCRow, 0))
        SetParamValue(ParamChangeOrigin::kProgrammatic, *selected, ParamValue(static_cast<float>(id < 0 ? -1 : id)));
}

void BaseController::ClearMidiAssignmentSelection()
{
    SetSelectedParamForMidiAssignment(-1, false);
}

void BaseController::SetMidiLearnActive(bool on)
{
    if (const auto id = GetReservedInternalId(kMidiAssignRow, 0))
        SetParamValue(ParamChangeOrigin::kProgrammatic, *id, ParamValue(on ? 1.0f : 0.0f));
}

std::int32_t BaseController::GetMidiLearnParamId() const
{
    const auto id = GetReservedInternalId(kMidiAssignRow, 0);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

std::int32_t BaseController::GetAssignmentChangedParamId() const
{
    const auto id = GetReservedInternalId(kAssignmentChangedRow, 0);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

std::int32_t BaseController::GetParamIdForController(std::int32_t controller, std::int32_t channel,
                                                     std::int32_t selector)
{
    return GetParamIdForControllerInConfig(controller, channel, selector);
}

void BaseController::CaptureMidiLearn(std::int32_t controller, std::int32_t channel)
{
    const std::int32_t selected = MIDICCAssignmentParamChanged();
    // Nothing is captured unless a parameter is selected and learning is active.
    if (selected == -1 || !mMidiLearnActive.load())
        return;
    const auto pairs = GetControllersForParam(static_cast<ParamId>(selected));
    // Returns early when the selected parameter already has exactly this one controller and
    // channel, avoiding a removal and restart for an unchanged assignment.
    if (pairs.size() == 1 && pairs.front() == std::pair{controller, channel})
        return;
    const std::int32_t previous = GetParamIdForController(controller, channel, 0);
    // The parameter that previously owned this controller loses its assignment without announcing,
    // so a capture triggers at most one restart, from the second call.
    if (previous != -1 && previous != selected)
        SetMIDICCAssigned(static_cast<ParamId>(previous), -1, -1, 0, false);
    SetMIDICCAssigned(static_cast<ParamId>(selected), controller, channel, 0, true);
}

bool BaseController::SetMIDICCAssigned(ParamId id, std::int32_t controller, std::int32_t channel,
                                       std::int32_t selector, bool announce)
{
    // The configuration is marked edited before the change is made, whether or not it succeeds.
    OnCurrentConfigEdited(selector);
    const bool result = MidiConfigManager::SetMIDICCAssigned(id, controller, channel, selector);
    if (result) {
        // A removal record is sent unless a controller was given; then low and takeover mode come
        // from the table entry keyed channel x kMidiHelperControllers + controller, defaulting to
        // 0 when absent.
        MidiAssignmentChange change = MidiAssignmentChange::Removal(id, selector);
        if (controller != -1) {
            const auto& table = GetConfig(static_cast<std::size_t>(selector)).assignments;
            const auto it = table.find(static_cast<std::uint32_t>(channel) * kMidiHelperControllers +
                                       static_cast<std::uint32_t>(controller));
            change = {GetParamIdForControllerInConfig(controller, channel, selector), controller, channel,
                      it != table.end() ? it->second.low : 0.0f, it != table.end() ? it->second.takeoverMode : 0,
                      selector};
        }
        if (const auto changedId = GetReservedInternalId(kAssignmentChangedRow, 0)) {
            // The change is serialised into the reserved data parameter so its listeners receive
            // the new assignment as bytes.
            const auto bytes = change.ToBytes();
            SetParamValue(ParamChangeOrigin::kProgrammatic, *changedId, ParamValue(bytes.data(), bytes.size()));
        }
    }
    // Live as a plain VST3 host rescans on its own.
    const bool plainLive = mHostApplicationCode == HostApplication::kAbletonLive && !IsWrappedHost(mHostName);
    // The host is asked to rescan assignments only when announce is set, a component handler
    // exists, and the host is not the one named in plainLive.
    if (announce && !plainLive)
        if (Vst::IComponentHandler* handler = getComponentHandler())
            handler->restartComponent(Vst::kMidiCCAssignmentChanged);
    return result;
}

void BaseController::SetLastSelectedParameterId(std::int32_t id, bool deselect, bool toggle)
{
    // Selecting the MIDI Assign parameter itself while learning only clears the current selection.
    if (id >= 0 && IsMidiLearnParam(static_cast<ParamId>(id)) && mMidiLearnActive.load()) {
        ClearMidiAssignmentSelection();
        return;
    }
    const ParamId paramId = static_cast<ParamId>(id);
    // Ids of -1 and parameters without kMidiAssignable are ignored silently; internal parameters
    // are refused with an error log.
    if (id == -1 || !GetParamDescriptor(paramId).HasFlag(ParamFlag::kMidiAssignable))
        return;
    if (IsInternalParamId(paramId)) {
        ZLOG(kMidi, kLogError,
             "SetLastSelectedParameterId::Framework does not allow to perform MIDI assignment on a internal parameter ",
             GetParamDescriptor(paramId).mName);
        return;
    }
    // With toggle, selecting turns learning on and deselecting turns it off; later steps read
    // mMidiLearnActive again, so they see whatever these writes have done to it.
    if (toggle) {
        if (!deselect && !mMidiLearnActive.load())
            SetMidiLearnActive(true);
        else if (deselect && mMidiLearnActive.load())
            SetMidiLearnActive(false);
    }
    if (!mMidiLearnActive.load())
        return;
    if (!deselect)
        SetSelectedParamForMidiAssignment(id, false);
    else
        SetMIDICCAssigned(paramId, -1, -1, 0, true);
}

bool BaseController::MapRpnToParam(ParamId& id, float& value, const MidiRpnMessage& message)
{
    // Mapping needs configuration 1 to have a name; an empty name disables every (N)RPN mapping.
    if (GetConfig(1).name.empty())
        return false;
    const auto found = FindRpnMapping(message.nrpn, message.number);
    if (!found)
        return false;
    const std::int32_t mode = mOutputMidiManager ? mOutputMidiManager->GetRpnValueMode() : 0;
    float result = 0.0f;
    if (mode == 1) {
        // Mode 1 reads the 14-bit value linearly: 8192 gives about 0.5, and values above 16383 are
        // capped at 1.
        result = std::min(static_cast<float>(message.value) / 16383.0f, 1.0f);
    } else if (mode == 0) {
        if (message.value > 16383)
            return false;
        // Two's-complement reading of 14 bits around 8192: -1 .. +1.
        float x = message.value < 8192 ? message.value / 8192.0f : message.value / 8192.0f - 2.0f;
        const ParamDescriptor& descriptor = GetParamDescriptor(*found);
        x /= descriptor.mRpnScaleFactor;
        const auto& mapping = descriptor.mValueMapping;
        const float low = std::min(mapping.GetRangeLow(), mapping.GetRangeHigh());
        const float high = std::max(mapping.GetRangeLow(), mapping.GetRangeHigh());
        if (x < low || x > high)
            return false;
        result = mapping.ToNormalized(x);
    } else {
        // Any mode other than 0 or 1 maps nothing.
        return false;
    }
    ZLOG(kMidi, kLogNotice, "midi ", message.nrpn ? "NRPN " : "RPN ", message.number, " val ", result);
    id = *found;
    value = result;
    return true;
}

} // namespace Zentara::WrapperLib
