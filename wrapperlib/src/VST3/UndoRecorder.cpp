/*
 * Decides which parameter edits and preset loads enter the undo history and how they are grouped.
 * RecordParameterUndo filters each change by suspension, origin and descriptor, and skips the
 * second half of a macro gesture. It also keeps mCurrentPreset's values current, then hands a
 * ParameterUndoableChange to the UndoSystem when both rules agree and the value changed. Preset
 * loads must be bracketed by BeginPresetChange and EndPresetChange (or AbortPresetChange): the
 * undo system is disabled in between, and the before and after records become one
 * PresetUndoableChange that PresetTarget replays through the host's preset manager.
 */
#include "UndoRecorder.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Zentara::WrapperLib {

using JuceZentaraLib::PresetData;

namespace {

constexpr const char* kNoBrowserController = "The preset Browser Controller hasn't been created yet";

std::string BytesOf(const ParamValue& value)
{
    const auto bytes = value.GetBytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "Voice<n><suffix>" with n = 1..10; 0 when the name has another form.
int VoiceNumber(std::string_view name, std::string_view suffix)
{
    constexpr std::string_view kPrefix = "Voice";
    // The length check rejects names with no digits between prefix and suffix, such as "Voice"
    // followed directly by the suffix.
    if (!name.starts_with(kPrefix) || !name.ends_with(suffix) || name.size() <= kPrefix.size() + suffix.size())
        return 0;
    const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
    int number = 0;
    for (const char c : digits) {
        // Stopping once number exceeds 10 keeps long digit runs from overflowing: for "Voice123"
        // the digits give 1, then 12, and the '3' then returns 0.
        if (c < '0' || c > '9' || number > 10)
            return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 10 ? number : 0;
}

struct NamedAction {
    std::string_view parameter;
    std::string_view transaction;
};

// Each generator or clear parameter names the transaction its step edits fall into;
// ShouldRecordArpSequencer matches these by exact name, and any value names it, pressed or not.
constexpr std::array<NamedAction, 7> kArpGenerators = {{
    {"ArpSeq_GeneratePitch", "Pitch Random Generation"},
    {"ArpSeq_GenerateOnOff", "OnOff Random Generation"},
    {"ArpSeq_GenerateOctave", "Octave Random Generation"},
    {"ArpSeq_GenerateVelocity", "Velocity Random Generation"},
    {"ArpSeq_GenerateGateLength", "Gate Length Random Generation"},
    {"ArpSeq_GenerateSlide", "Slide Random Generation"},
    {"ArpSeq_ClearPitch", "Sequencer Reset Pitch"},
}};

constexpr std::array<std::string_view, 7> kArpStepPrefixes = {
    "ArpSeq_Pitch", "ArpSeq_Octave", "ArpSeq_Velocity", "ArpSeq_TrigProba",
    "ArpSeq_OnOff", "ArpSeq_GateLength", "ArpSeq_Slide",
};

} // namespace

std::string PresetDataSnapshot::GetPartName(std::int32_t part) const
{
    // Parts are numbered from 1 and map to children[part - 1]; 0, negatives and numbers beyond the
    // child count give an empty name.
    if (part < 1 || static_cast<std::size_t>(part) > mData.children.size())
        return {};
    return mData.children[static_cast<std::size_t>(part - 1)].name;
}

// ---- The preset manager as a preset change replays through it ---------------------

void UndoRecorder::PresetTarget::ApplyPresetSnapshot(const IPresetSnapshot& preset, std::int32_t)
{
    IPresetManager* manager = mHost.GetUndoPresetManager();
    // Only snapshots made by this recorder can be replayed; any other IPresetSnapshot is ignored,
    // as is a missing preset manager, and the origin argument is not used.
    const auto* snapshot = dynamic_cast<const PresetDataSnapshot*>(&preset);
    if (manager == nullptr || snapshot == nullptr)
        return;
    PresetLoadRequest request;
    manager->LoadPresetData(snapshot->GetData(), request);
}

bool UndoRecorder::PresetTarget::RefreshBrowserSelection()
{
    IPresetManager* manager = mHost.GetUndoPresetManager();
    return manager != nullptr && manager->GetBrowserController() != nullptr;
}

void UndoRecorder::PresetTarget::MarkCurrentPresetModified()
{
    if (IPresetManager* manager = mHost.GetUndoPresetManager())
        manager->SetModified(true);
}

// ---- Recorder ------------------------------------------------------------------------

UndoRecorder::UndoRecorder(IUndoRecorderHost& host, IUndoParamHost& paramHost, UndoSystem& undoSystem)
    : mHost(host), mParamHost(paramHost), mUndo(undoSystem), mPresetTarget(host)
{
}

UndoRecorder::~UndoRecorder() = default;

void UndoRecorder::RecordParameterUndo(std::int32_t source, ParamId id, const ParamValue& newValue, bool force)
{
    if (mHost.IsUndoSuspended() || !mUndoEnabled || source == UndoOrigin::kTakeoverEcho)
        return;
    const ParamDescriptor* descriptor = mHost.FindUndoDescriptor(id);
    // The preset record is keyed by parameter name, so parameters without a name are ignored
    // entirely.
    if (descriptor == nullptr || descriptor->mName.empty())
        return;

    // A macro moving its target reports the target with the host's origin first; the
    // macro's own change that follows is then part of the same gesture.
    const std::vector<ParamId> sources = mHost.GetUndoMappingSources(id);
    // Example: macro M alone drives target T. T's change arrives with origin kHost, so M is put in
    // mSkipNextChange and T goes on; M's own change then finds itself in the set, is erased and
    // returns early. A target with several sources marks none, and each mark is used once.
    if (source != UndoOrigin::kHost || sources.empty()) {
        if (mSkipNextChange.erase(id) != 0)
            return;
    } else if (sources.size() == 1) {
        mSkipNextChange.insert(sources.front());
    }

    // Called before the recording test below so its transaction opening and naming happen even for
    // changes that end up not recorded.
    const bool record = ShouldRecordUndo(source, id, newValue);
    // A parameter without a current value compares against a default ParamValue;
    // UpdatePresetSnapshot may then replace oldValue with the value the preset record held.
    ParamValue oldValue = mHost.GetUndoCurrentValue(id).value_or(ParamValue());
    if (descriptor->HasFlag(UndoFlag::kSavedInPreset))
        UpdatePresetSnapshot(id, oldValue, newValue);

    // Recording needs ShouldRecordUndo's consent, an undoable origin or force, and an actual
    // difference, so writing the same value again adds nothing.
    if (record && (force || IsUndoableSource(source, id)) && !(oldValue == newValue)) {
        mUndo.AddChange(std::make_unique<ParameterUndoableChange>(mParamHost, id, oldValue, newValue));
        mHost.OnParameterUndoRecorded();
    }
}

bool UndoRecorder::IsUndoableSource(std::int32_t source, ParamId id)
{
    // An undo walk in progress, a disabled undo system or a host-state restore makes every origin
    // non-undoable.
    if (!mUndoEnabled || mUndo.IsBusy() || !mUndo.IsEnabled() || mHost.IsRestoringHostStateForUndo())
        return false;
    const ParamDescriptor* descriptor = mHost.FindUndoDescriptor(id);
    if (descriptor == nullptr)
        return false;
    // Only parameters saved in presets or holding an audio sample path are candidates, and the
    // exclusion flag overrides both.
    if (descriptor->HasFlag(UndoFlag::kExcludedFromUndo) ||
        (!descriptor->HasFlag(UndoFlag::kSavedInPreset) && !descriptor->HasFlag(UndoFlag::kAudioSamplePath)))
        return false;
    if (source == UndoOrigin::kProcessor)
        return !descriptor->HasFlag(UndoFlag::kNoUndoFromProcessor);
    // The processor and origins from kMappingManager upward each have their own opt-out flag;
    // otherwise only MIDI learn and origins 9 and 10 qualify, so kHost returns false.
    if (source >= UndoOrigin::kMappingManager)
        return !descriptor->HasFlag(UndoFlag::kNoUndoFromUI);
    return source == UndoOrigin::kMidiLearn || source == 9 || source == 10;
}

bool UndoRecorder::UpdatePresetSnapshot(ParamId id, ParamValue& oldValue, const ParamValue& newValue)
{
    const ParamDescriptor* descriptor = mHost.FindUndoDescriptor(id);
    if (descriptor == nullptr)
        return false;
    const std::string& name = descriptor->mName;
    // Data values and float values live in separate maps keyed by parameter name; the first
    // sighting of a name only inserts and leaves oldValue as the caller passed it.
    if (newValue.IsData()) {
        auto& map = mCurrentPreset.dataValues;
        auto it = map.find(name);
        if (it == map.end()) {
            map.emplace(name, BytesOf(newValue));
            return false;
        }
        oldValue.SetData(it->second.data(), it->second.size());
        it->second = BytesOf(newValue);
        return true;
    }
    auto& map = mCurrentPreset.parameterValues;
    auto it = map.find(name);
    if (it == map.end()) {
        map.emplace(name, newValue.GetFloat());
        return false;
    }
    oldValue.SetFloat(it->second);
    it->second = newValue.GetFloat();
    return true;
}

bool UndoRecorder::ShouldRecordUndo(std::int32_t source, ParamId id, const ParamValue& newValue)
{
    if (!mUndoEnabled)
        return true;
    // Nothing is recorded during an undo walk or a preset load: their writes must not
    // open or name transactions for the edits that follow.
    if (mUndo.IsBusy() || !mUndo.IsEnabled())
        return true;
    // The instrument rules are chosen by the processor in the parameter's slot; only the sample
    // voices and the arpeggiator sequencer have any.
    const std::uint32_t processorId = mHost.GetUndoSlotProcessorId(GetSlotFromParamId(id));
    if (processorId == 0)
        return true;
    const ParamDescriptor* descriptor = mHost.FindUndoDescriptor(id);
    if (descriptor == nullptr)
        return true;
    if (processorId == kSampleVoicesProcessorId)
        return ShouldRecordSampleVoices(descriptor->mName, newValue);
    if (processorId == kArpSequencerProcessorId)
        return ShouldRecordArpSequencer(source, descriptor->mName, newValue);
    return true;
}

bool UndoRecorder::ShouldRecordSampleVoices(const std::string& name, const ParamValue& newValue)
{
    // An analyse switch of voice 1 to 10 set to exactly 1.0, such as
    // Voice3_Quenmere_Voice_Analyse, opens "Track 3 Convert To Synthesis"; the next wavetable path
    // change of any voice closes it.
    if (const int voice = VoiceNumber(name, "_Quenmere_Voice_Analyse");
        voice != 0 && newValue.IsFloat() && newValue.GetFloat() == 1.0f) {
        // Changes undo in the order they were made: the analysis before the new wave table.
        mUndo.BeginTransaction("Track " + std::to_string(voice) + " Convert To Synthesis", false);
        mConversionTransaction = true;
    } else if (mConversionTransaction && VoiceNumber(name, "_WavetableVoicePath") != 0) {
        // The path change itself still joins the conversion.
        mUndo.EndTransaction(true);
        mConversionTransaction = false;
    }
    return true;
}

bool UndoRecorder::ShouldRecordArpSequencer(std::int32_t source, const std::string& name,
                                            const ParamValue& newValue)
{
    if (!name.starts_with("ArpSeq_"))
        return true;
    // Buttons count as pressed above 0.5, so only the press, not the release, names the
    // transaction.
    const auto pressed = [&] { return newValue.IsFloat() && newValue.GetFloat() > 0.5f; };
    if (name == "ArpSeq_Randomize") {
        if (pressed())
            mUndo.SetPendingName("Sequencer Regen");
        return true;
    }
    if (name == "ArpSeq_Apply") {
        if (pressed())
            mUndo.SetPendingName("Sequencer Apply Random Values");
        return true;
    }
    for (const NamedAction& action : kArpGenerators) {
        if (name == action.parameter) {
            mUndo.SetPendingName(std::string(action.transaction));
            return true;
        }
    }
    // Steps the processor writes on its own (not as part of a named action above) are
    // playback, not edits.
    for (const std::string_view prefix : kArpStepPrefixes)
        if (name.starts_with(prefix))
            return !(source == UndoOrigin::kProcessor && !mUndo.HasPendingName() && mUndo.WouldStartNewTransaction());
    return true;
}

std::string UndoRecorder::CurrentPlaylistItem(const PresetBrowserController& browser)
{
    const IPlaylistController* playlists = browser.GetPlaylistController();
    return playlists != nullptr ? playlists->GetSelectedItemId() : std::string();
}

void UndoRecorder::BeginPresetChange(std::int32_t kind)
{
    // An already open change is not reopened, so a nested Begin keeps the first before-record.
    if (mPresetChangeOpen || mUndo.IsBusy() || mHost.IsRestoringHostStateForUndo() || !mHost.IsInitialisedForUndo() ||
        !mUndoEnabled)
        return;
    IPresetManager* manager = mHost.GetUndoPresetManager();
    if (manager == nullptr)
        return;
    // Checked before anything changes: a throw must not leave the undo system disabled.
    const PresetBrowserController* browser = manager->GetBrowserController();
    if (browser == nullptr)
        throw std::runtime_error(kNoBrowserController);

    // Disabling the undo system keeps the parameter writes of the load from being recorded one by
    // one; End or Close restores the saved enabled state.
    mSavedUndoSystemEnabled = mUndo.IsEnabled();
    mUndo.SetEnabled(false);
    // The before-record and the manager's modified flag are captured before the load so undo can
    // restore both.
    mBeforeChange = manager->CollectPreset(0, ParamFlag::kSavedInPreset);
    mSavedManagerModified = manager->IsModified();
    mPresetChangeKind = kind;
    mPresetChangeOpen = true;
    mPlaylistItemBefore = CurrentPlaylistItem(*browser);
}

void UndoRecorder::EndPresetChange()
{
    if (!mUndoEnabled)
        return;
    // A change ending during a host-state restore or before initialisation closes any open bracket
    // and clears the whole history, whether or not a change was open.
    if (mHost.IsRestoringHostStateForUndo() || !mHost.IsInitialisedForUndo()) {
        ClosePresetChange();
        mUndo.Clear();
        return;
    }
    if (!mPresetChangeOpen)
        return;
    IPresetManager* manager = mHost.GetUndoPresetManager();
    if (mUndo.IsBusy() || manager == nullptr) {
        // Nothing to record against, but the undo system must not stay disabled.
        ClosePresetChange();
        return;
    }
    mCurrentPreset = manager->GetCurrentPreset();
    const PresetBrowserController* browser = manager->GetBrowserController();
    mPlaylistItemAfter = browser != nullptr ? CurrentPlaylistItem(*browser) : std::string();
    // The enabled state is restored before AddChange so the preset change itself is recorded; the
    // after-record also becomes the running mCurrentPreset that later edits update.
    mUndo.SetEnabled(mSavedUndoSystemEnabled);
    mUndo.AddChange(std::make_unique<PresetUndoableChange>(
        mPresetTarget, std::make_shared<PresetDataSnapshot>(std::move(mBeforeChange)),
        std::make_shared<PresetDataSnapshot>(mCurrentPreset), mSavedManagerModified, manager->IsModified(),
        mPresetChangeKind));
    mBeforeChange = PresetData{};
    mPresetChangeKind = 0;
    mPresetChangeOpen = false;
}

void UndoRecorder::AbortPresetChange()
{
    ClosePresetChange();
}

void UndoRecorder::ClosePresetChange()
{
    if (!mPresetChangeOpen)
        return;
    mUndo.SetEnabled(mSavedUndoSystemEnabled);
    mBeforeChange = PresetData{};
    mPresetChangeKind = 0;
    mPresetChangeOpen = false;
}

void UndoRecorder::SetUndoEnabled(bool enabled, bool clear)
{
    mUndoEnabled = enabled;
    if (!enabled && clear)
        mUndo.Clear();
}

} // namespace Zentara::WrapperLib
