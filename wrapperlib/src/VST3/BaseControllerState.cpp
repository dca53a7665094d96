// The host state of the plug-in object: the current preset with the values saved in
// the state and a few reserved entries, written as the preset text archive; read back
// tolerantly (VST 2 chunk containers, foreign bytes before the archive) and applied on
// the message thread through the preset manager's loading road.

#include "BaseController.h"

#include "HostStateStream.h"
#include "StateDump.h"
#include "Vst2StateLoader.h"
#include "ZentaraProcessor/HostType.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/SharedKeys.h"

#include <juce_events/juce_events.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

using namespace Steinberg;

namespace Zentara::WrapperLib {

using JuceZentaraLib::PresetData;

namespace {

// Every log message in this file uses this category.
constexpr const char* kStateCategory = "state";

// These keys travel among the data values next to the preset's own values. setStateFromPresetData
// consumes them and erases all of them except the MIDI configuration key.
constexpr std::string_view kReservedModified = "__STATE__RESERVED__MODIFIED";
constexpr std::string_view kReservedLiked = "__STATE__RESERVED__LIKED";
constexpr std::string_view kReservedPlaylist = "__STATE__RESERVED__PL";
constexpr std::string_view kReservedPlaylistItem = "__STATE__RESERVED__PL__UUID";
constexpr std::string_view kReservedStageView = "__STATE__RESERVED__STAGE_VIEW";
constexpr std::string_view kReservedMidiConfig = "__STATE__RESERVED__MIDICONFIG";

// Names that earlier versions stored for the maker's controller models, and the model
// each became.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLegacyControllerNames = {{
    {"Zentara KX25", "Zentara Keys 25"},
    {"Zentara KX25 MkI", "Zentara Keys 25"},
    {"Zentara KX49", "Zentara Keys 49"},
    {"Zentara KX49 MkI", "Zentara Keys 49"},
    {"Zentara KX61", "Zentara Keys 61"},
    {"Zentara KX61 MkI", "Zentara Keys 61"},
    {"Zentara KX88", "Zentara Keys 88"},
    {"Zentara KX88 MkI", "Zentara Keys 88"},
    {"Zentara Pad", "Zentara Pads"},
    {"Zentara Pad MkI", "Zentara Pads"},
    {"Zentara Dravo", "Zentara Dravo Mk2"},
    {"Zentara Dravo MkI", "Zentara Dravo Mk2"},
}};

// Logs the exception text with this file's name and the line given by the caller.
void LogFailedCondition(int line, std::string_view what)
{
    ZLOG(kStateCategory, kLogError, "Condition failed  => ", what, "\n", "in file : ", GetFileName(__FILE__), ":",
         line);
}

// A debug trace: the direction prefix, then this file and line, then the function name.
void Trace(const char* direction, int line, const char* function)
{
    ZLOG(kStateCategory, kLogDebug, direction, GetFileName(__FILE__), ":", line, " [", function, "] ");
}

// A VST 2 chunk holds the archive, or (written by a VST 2 wrapper) sizes and the states
// of both halves of the plug-in: the archive is then found by its signature.
PresetData ReadChunk(const std::string& chunk)
{
    try {
        // The whole chunk is tried as an archive first.
        return PresetData::ReadArchive(chunk);
    } catch (const std::exception&) {
        // A chunk that starts with the archive signature but does not parse is damaged, so the
        // original exception is thrown again.
        if (chunk.starts_with(kTextArchiveSignature))
            throw;
        bool found = false;
        // Otherwise the archive is searched for within the chunk. If it is not found, the first
        // parse error is thrown again.
        const std::size_t offset = FindHostStateOffset(chunk, found);
        if (!found)
            throw;
        return PresetData::ReadArchive(std::string_view(chunk).substr(offset));
    }
}

// Returns whether the key was there, so callers can act only on entries that existed.
bool Erase(JuceZentaraLib::PresetTextMap& map, std::string_view key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return false;
    map.erase(it);
    return true;
}

// The returned pointer refers into the map and must not be used after that entry is erased.
const std::string* Find(const JuceZentaraLib::PresetTextMap& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

PresetData BaseController::GetReceivedHostState() const
{
    // setState writes the received state from the host's thread, so reads take a copy under the
    // same mutex.
    std::lock_guard<std::mutex> lock(mHostStateMutex);
    return mReceivedHostState;
}

// ------------------------------------------------------------------------ saving

tresult PLUGIN_API BaseController::getState(IBStream* stream)
{
    Trace("In : ", __LINE__, "getState");
    try {
        if (stream == nullptr)
            throw std::runtime_error("no stream");
        if (!mPresetManager)
            throw std::runtime_error("The preset manager hasn't been created yet");
        // The values are collected before the mutex is taken, because CollectStateValues itself
        // locks the same mutex (in the posted call or in its fallback), and locking it twice would
        // block.
        PresetData record = CollectStateValues();
        // Calls posted to the message thread (a received state being applied among them)
        // run under this mutex: the state is never read while one of them writes it.
        std::lock_guard<std::mutex> serial(mMessageThreadGuard->mutex);

        const PresetData current = mPresetManager->GetCurrentPreset();
        record.id = current.id;
        // If either the name or the bank is empty, both are replaced with "STATE".
        if (record.id.name.empty() || record.id.bank.empty()) {
            record.id.name = "STATE";
            record.id.bank = "STATE";
        }
        record.children = current.children;
        record.childrenOfChildren = current.childrenOfChildren;
        // Adds the reserved entries (the modified flag, the browser's surroundings and the MIDI
        // configuration) to the data values.
        AddReservedStateKeys(record);

        ZLOG(kStateCategory, kLogInfo, "[getState] Bank:", record.id.bank, " Preset:", record.id.name);
        WritePresetData(record, stream);
        DumpPresetData(record, "debug_getStateController.bin");
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition(__LINE__, e.what());
        return kResultFalse;
    }
}

PresetData BaseController::CollectStateValues()
{
    // Parameter values are written on the message thread (edits, posted writes, applied
    // states), so they are collected there: one consistent snapshot whichever thread the
    // host saves from. The host's thread waits; the audio thread never calls this.
    auto collect = [this] { return mPresetManager->CollectPreset(0, ParamFlag::kSavedInState); };
    // The message manager is only looked up, never created. With none at all, the values are read
    // on the calling thread.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager != nullptr && manager->isThisTheMessageThread())
        return collect();
    if (manager != nullptr) {
        // The result lives in shared storage, so the posted call can still write to it after this
        // function has stopped waiting.
        struct Pending {
            juce::WaitableEvent done;
            PresetData record;
        };
        auto pending = std::make_shared<Pending>();
        const bool posted = juce::MessageManager::callAsync([guard = mMessageThreadGuard, pending, collect] {
            {
                std::lock_guard<std::mutex> lock(guard->mutex);
                // If the plug-in object is gone, nothing is collected, but the event is still
                // signalled so no waiter is left hanging.
                if (guard->alive)
                    pending->record = collect();
            }
            pending->done.signal();
        });
        // The wait lasts up to 2000 ms. A failed post or a timeout falls back to reading on the
        // host's thread under the same mutex.
        if (posted && pending->done.wait(2000.0))
            return std::move(pending->record);
        ZLOG(kStateCategory, kLogWarning, "[getState] The message thread did not answer: values read from the host's thread");
    }
    std::lock_guard<std::mutex> serial(mMessageThreadGuard->mutex);
    return collect();
}

void BaseController::AddReservedStateKeys(PresetData& record)
{
    auto& entries = record.dataValues;
    // The modified flag is always written, as "1" or "0".
    entries.insert_or_assign(std::string(kReservedModified), mPresetManager->IsModified() ? "1" : "0");

    // Without a browser controller (a bad GUI description) only the browser's own
    // surroundings are left out: the project state is still saved.
    if (PresetBrowserController* browser = mPresetManager->GetBrowserController()) {
        // The liked entry is written only in browser mode 1 and when the preset is marked as a
        // favorite.
        if (browser->GetBrowserMode() == 1 && record.id.isFavorite)
            entries.insert_or_assign(std::string(kReservedLiked), "1");
        if (IPlaylistController* playlists = browser->GetPlaylistController()) {
            const std::string item = playlists->GetSelectedItemId();
            // The playlist entries are written only when an item is selected.
            if (!item.empty()) {
                entries.insert_or_assign(std::string(kReservedPlaylist), playlists->GetOpenPlaylistName());
                entries.insert_or_assign(std::string(kReservedPlaylistItem), item);
            }
        }
        if (browser->IsStageViewShown())
            entries.insert_or_assign(std::string(kReservedStageView), "1");
    } else {
        ZLOG(kStateCategory, kLogNotice, "No preset browser controller: browser state not saved");
    }

    // A standalone host whose configuration is unchanged stores no MIDI configuration entry; one
    // copied in with the collected values is removed. Every other case stores the current
    // configuration text.
    if (IsStandaloneHost() && !IsCurrentConfigModified())
        Erase(entries, kReservedMidiConfig);
    else
        entries.insert_or_assign(std::string(kReservedMidiConfig), GetCurrentConfigText());
}

// ------------------------------------------------------------------------ reading

tresult BaseController::readState(IBStream* stream, PresetData& record)
{
    Trace("In : ", __LINE__, "readState");
    if (stream == nullptr) {
        ZLOG(kStateCategory, kLogNotice, "Empty component state");
        return kInvalidArgument;
    }
    try {
        // Every attempt to read rewinds to this start position.
        int64 start = 0;
        stream->tell(&start);
        char first = 0;
        int32 read = 0;
        // An empty stream returns kInvalidArgument, which setState treats as success.
        if (stream->read(&first, 1, &read) != kResultOk || read != 1) {
            ZLOG(kStateCategory, kLogNotice, "Size null");
            return kInvalidArgument;
        }
        stream->seek(start, IBStream::kIBSeekSet, nullptr);

        // Read into a record of its own: a failure anywhere leaves `record` untouched.
        PresetData received;
        // A VST 2 container is tried first. One with an empty chunk is rejected.
        if (const auto vst2 = TryLoadVst2State(stream)) {
            if (vst2->chunk.empty())
                return kResultFalse;
            received = ReadChunk(vst2->chunk);
        } else {
            // The stream is rewound after the VST 2 probe, which may have moved it.
            stream->seek(start, IBStream::kIBSeekSet, nullptr);
            try {
                received = ReadPresetData(stream);
            } catch (const std::exception&) {
                stream->seek(start, IBStream::kIBSeekSet, nullptr);
                // An archive that starts where it should but does not parse is damaged:
                // there is nothing else to look for.
                if (StreamStartsWithArchive(stream))
                    throw;
                // For foreign bytes ahead of the archive, the stream seeks to the embedded state.
                // A second parse failure reaches the outer handler.
                SeekToVst3State(stream);
                received = ReadPresetData(stream);
            }
        }

        received.loaded = true;
        // Version and multi flags are reset for a state read fresh before it is brought up to the
        // current version.
        received.id.inMemoryVersion = received.id.instrumentVersion;
        received.id.convertedToMulti = false;
        received.id.dualPartMulti = false;
        if (mPresetManager)
            mPresetManager->UpdateToCurrentVersion(received);
        // The caller's record is replaced only when everything succeeded.
        record = std::move(received);
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition(__LINE__, e.what());
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseController::setState(IBStream* stream)
{
    Trace("In : ", __LINE__, "setState");
    if (stream == nullptr) {
        ZLOG(kStateCategory, kLogNotice, "Empty state");
        // A missing stream is accepted and nothing is applied.
        return kResultOk;
    }
    try {
        // The counter numbers the dump files, so successive states do not overwrite each other.
        const std::int32_t counter = ++mDebugDumpCounter;
        DumpStateStream(stream, "debug_setStateControllerIBStream" + std::to_string(counter) + ".bin");

        PresetData received;
        const tresult result = readState(stream, received);
        ZLOG(kStateCategory, kLogInfo, "[setState] Bank:", received.id.bank, " Preset:", received.id.name);
        if (result != kResultOk) {
            ZLOG(kStateCategory, kLogWarning, "setState error", result);
            // kInvalidArgument (no data) is reported as success. Any other failure is returned to
            // the host.
            return result == kInvalidArgument ? kResultOk : result;
        }

        mStateReceived = true;
        DumpPresetData(received, "debug_setStateController" + std::to_string(counter) + ".bin");
        // A component state read earlier contributes its parameter values, which override those of
        // the same name. It is then cleared so it is used only once.
        if (mComponentState.loaded) {
            for (const auto& [name, value] : mComponentState.parameterValues)
                received.parameterValues.insert_or_assign(name, value);
            mComponentState = PresetData{};
        }
        {
            std::lock_guard<std::mutex> lock(mHostStateMutex);
            mReceivedHostState = std::move(received);
            // The generation is increased so that ApplyHostState can tell whether a newer state
            // arrived while it was applying one.
            ++mReceivedHostStateGeneration;
        }
        PostApplyHostState();
        OnStateRestored();
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition(__LINE__, e.what());
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseController::setComponentState(IBStream* stream)
{
    // The component state is read only for one particular host name and host type. For every other
    // host it is accepted and ignored.
    if (mHostName != "VST3-AU Wrapper" || GetHostType() != kHostFruityLoops)
        return kResultOk;
    return readState(stream, mComponentState);
}

void BaseController::PostApplyHostState()
{
    // On the message thread the state is applied at once; from any other thread it is posted
    // there.
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        ApplyHostState();
        return;
    }
    std::weak_ptr<MessageThreadGuard> guard = mMessageThreadGuard;
    // The posted call touches this object only if the guard still exists and is marked alive, both
    // checked under its mutex.
    juce::MessageManager::callAsync([this, guard] {
        const auto alive = guard.lock();
        if (!alive)
            return;
        std::lock_guard<std::mutex> lock(alive->mutex);
        if (alive->alive)
            ApplyHostState();
    });
}

// ------------------------------------------------------------------------ applying

bool BaseController::ApplyHostState()
{
    // While this flag is set, WaitForSlotIdle returns at once instead of waiting for fades.
    mRestoringHostState = true;
    PresetData record;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mHostStateMutex);
        // Working on a copy lets setStateFromPresetData erase reserved entries without holding the
        // mutex.
        record = mReceivedHostState;
        generation = mReceivedHostStateGeneration;
    }
    bool result = false;
    try {
        result = setStateFromPresetData(record, true);
    } catch (const std::exception& e) {
        LogFailedCondition(__LINE__, e.what());
    }
    {
        // The consumed reserved entries leave the received state, unless a newer one came.
        std::lock_guard<std::mutex> lock(mHostStateMutex);
        // The copy is written back only if no newer state came in. For example, if this call took
        // generation 4 and setState stored 5 meanwhile, generation 5 is kept untouched.
        if (generation == mReceivedHostStateGeneration)
            mReceivedHostState = record;
    }

    if (!IsStandaloneHost()) {
        std::string name = GetReservedInternalParamText("MidiControllerName");
        ZLOG(kStateCategory, kLogNotice, "Midi controller saved in state ", name);
        // Older controller names saved in a state are mapped to the current model names before the
        // controller is selected.
        for (const auto& [legacy, current] : kLegacyControllerNames)
            if (name == legacy)
                name = std::string(current);
        SelectMidiController(name);
    }
    // A saved MIDI configuration is imported. Without one, a host other than standalone selects
    // the default configuration, if it has a name.
    if (const std::string* config = Find(record.dataValues, kReservedMidiConfig)) {
        ImportConfigText(*config);
    } else if (!IsStandaloneHost()) {
        const std::string defaultName = GetDefaultConfigName();
        if (!defaultName.empty())
            SelectConfigByName(defaultName);
    }
    // The flag is cleared before the mapping slots are reloaded, and the result is kept for later
    // queries.
    mRestoringHostState = false;
    mMappingManager.ReloadSlots(0, -1);
    mLastStateRestoreResult = result;
    return result;
}

bool BaseController::setStateFromPresetData(PresetData& record, bool allowModified)
{
    Trace("In : ", __LINE__, "setStateFromPresetData");
    if (!mPresetManager)
        return false;
    // The applying flag stays set for the whole call and is cleared on every return or exception.
    struct ApplyingScope {
        std::atomic<bool>& flag;
        explicit ApplyingScope(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~ApplyingScope() { flag = false; }
    } applying(mApplyingState);

    auto& entries = record.dataValues;
    // Without a browser controller its surroundings are skipped; the preset itself is
    // still applied.
    if (PresetBrowserController* browser = mPresetManager->GetBrowserController()) {
        bool restored = false;
        if (Erase(entries, kReservedLiked)) {
            browser->SetBrowserMode(1);
            restored = true;
        }
        // The playlist is opened only if it exists. Its item is then selected by id, or song item
        // (0, 0) if that fails. Both playlist entries are erased either way.
        if (const std::string* playlist = Find(entries, kReservedPlaylist)) {
            IPlaylistController* playlists = browser->GetPlaylistController();
            if (playlists && playlists->PlaylistExists(*playlist)) {
                playlists->OpenPlaylist(*playlist);
                if (const std::string* item = Find(entries, kReservedPlaylistItem))
                    if (!playlists->SelectItemById(*item))
                        playlists->SelectSongItem(0, 0);
                restored = true;
            }
            Erase(entries, kReservedPlaylistItem);
            Erase(entries, kReservedPlaylist);
        }
        if (const std::string* stage = Find(entries, kReservedStageView)) {
            browser->SetStageViewShown(*stage == "1");
            Erase(entries, kReservedStageView);
            restored = true;
        }
        // Tells the browser whether any of its own state came from this record.
        browser->SetStateRestored(restored);
    } else {
        ZLOG(kStateCategory, kLogNotice, "No preset browser controller: browser state not restored");
    }

    bool restoreModified = false;
    // The modified flag is restored only when allowed, stored as "1" and the object is
    // initialised; the entry is erased only in that case.
    if (const std::string* modified = Find(entries, kReservedModified);
        allowModified && modified && *modified == "1" && IsInitialised()) {
        Erase(entries, kReservedModified);
        restoreModified = true;
    }

    // Any load still pending is cancelled before this one starts.
    mPresetManager->CancelPendingLoad();
    const bool result = mPresetManager->LoadPresetData(record, PresetLoadRequest{});
    const PresetData current = mPresetManager->GetCurrentPreset();
    // The children are set again only when the loaded preset's differ from the record's.
    if (current.children != record.children || current.childrenOfChildren != record.childrenOfChildren)
        mPresetManager->SetCurrentChildren(record.children, record.childrenOfChildren);
    if (mOutputHWManager)
        mOutputHWManager->PresetChanged(record, -1, false);
    // After the load, the preset is marked modified again, its identity is remembered and
    // listeners are notified.
    if (restoreModified) {
        mPresetManager->SetModified(true);
        mPresetManager->RememberCurrentIdentity();
        mPresetManager->NotifyListeners(0);
    }
    Trace("Out : ", __LINE__, "setStateFromPresetData");
    return result;
}

}  // namespace Zentara::WrapperLib
