#pragma once
// The preset side that the plug-in object holds from construction on: the preset
// manager's interface with its listener registry, the browser controller it owns and
// its playlist controller. The least behaviour until the preset subsystems are built:
// the current record, the modified mark and a load that makes a record current and
// hands its values to the parameter wrapper.

#include "Params/ParamIds.h"
#include "Preset/PresetData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

// The open playlist of the browser, as the host state saves and restores it.
class IPlaylistController {
public:
    virtual ~IPlaylistController() = default;
    // Whether a playlist of this name exists for the instrument.
    virtual bool PlaylistExists(const std::string& name) = 0;
    // Opens the playlist; a different name clears the selection.
    virtual void OpenPlaylist(const std::string& name) = 0;
    // Selects the item of the open playlist whose id is `id`; false when none has it.
    virtual bool SelectItemById(const std::string& id) = 0;
    // Selects item `item` of song `song` of the open playlist.
    virtual void SelectSongItem(std::int32_t song, std::int32_t item) = 0;
    virtual std::string GetOpenPlaylistName() const = 0;
    // Empty when no item is selected.
    virtual std::string GetSelectedItemId() const = 0;
};

class PresetBrowserController {
public:
    PresetBrowserController(std::string databasePath, std::vector<std::string> instrumentNames)
        : mDatabasePath(std::move(databasePath)), mInstrumentNames(std::move(instrumentNames))
    {
    }
    virtual ~PresetBrowserController() = default;

    // (three arguments, ignored): true when the browser shows on screen.
    virtual bool IsBrowserShowing(int, int, int) const { return false; }
    // Mode 1 shows the liked presets.
    virtual void SetBrowserMode(int mode) { mBrowserMode = mode; }
    int GetBrowserMode() const { return mBrowserMode; }

    // This product never shows the stage view.
    virtual bool IsStageViewShown() const { return false; }
    virtual void SetStageViewShown(bool) {}

    // Set by a host state that restored browser surroundings.
    void SetStateRestored(bool restored) { mStateRestored = restored; }
    bool GetStateRestored() const { return mStateRestored; }

    // MIDI navigation (message thread): a controller value arrived (the result list
    // refreshes), bank select 0 opens playlist n, bank select 32 remembers song n of it,
    // a program change selects item n of the remembered song (the first when none).
    virtual void OnMidiControllerValue() { ++mMidiControllerValues; }
    virtual void SelectPlaylistByIndex(std::int32_t index)
    {
        mPlaylistIndex = index;
        mSongIndex = -1;
    }
    virtual void SelectSong(std::int32_t song) { mSongIndex = song; }
    virtual void SelectProgram(std::int32_t program) { mProgram = program; }
    std::int32_t GetMidiControllerValueCount() const { return mMidiControllerValues; }
    std::int32_t GetSelectedPlaylistIndex() const { return mPlaylistIndex; }
    std::int32_t GetRememberedSong() const { return mSongIndex; }
    std::int32_t GetSelectedProgram() const { return mProgram; }

    // May be null. Not owned.
    IPlaylistController* GetPlaylistController() const { return mPlaylistController; }
    void SetPlaylistController(IPlaylistController* controller) { mPlaylistController = controller; }

private:
    std::string mDatabasePath;
    std::vector<std::string> mInstrumentNames;
    int mBrowserMode = 0;
    bool mStateRestored = false;
    IPlaylistController* mPlaylistController = nullptr;
    std::int32_t mMidiControllerValues = 0;
    std::int32_t mPlaylistIndex = -1;
    std::int32_t mSongIndex = -1;
    std::int32_t mProgram = -1;
};

// The parameter side of presets: the live values of a slot's parameters that pass a
// descriptor-flag filter, and applying a record's values to them (a parameter missing
// from the record takes its default). Provided by the parameter objects.
class IPresetParamWrapper {
public:
    virtual ~IPresetParamWrapper() = default;
    // Replaces the record's float and text maps with the live values of the slot's
    // parameters whose descriptor has flag `filterFlag` (a ParamFlag bit).
    virtual void CollectValues(std::uint32_t slot, std::size_t filterFlag, JuceZentaraLib::PresetData& record) = 0;
    virtual bool ApplyValues(std::uint32_t slot, const JuceZentaraLib::PresetData& record) = 0;
};

// Where a preset load comes from: a file path (empty for a record given directly),
// the part it goes to, flags.
struct PresetLoadRequest {
    std::string path;
    std::int32_t part = 1;
    std::uint32_t flags = 0;
};

class IPresetManager {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void OnPresetManagerEvent0() {}
        virtual void OnPresetManagerEvent1() {}
        virtual void OnPresetApplied() {}   // after a loaded preset was applied
        virtual void OnPresetManagerEvent3() {}
        virtual void OnHardwareReady() {}
    };

    virtual ~IPresetManager() = default;
    virtual void AddListener(IListener* listener) = 0;
    virtual void RemoveListener(IListener* listener) = 0;
    virtual bool QueryFlag(int a, int b, int c) const = 0;
    virtual bool IsLoading() const = 0;
    virtual PresetBrowserController* GetBrowserController() const = 0;

    // A copy of the current record, taken under the manager's lock.
    virtual JuceZentaraLib::PresetData GetCurrentPreset() const = 0;
    // Replaces the current record's child identities and per-part lists.
    virtual void SetCurrentChildren(const std::vector<JuceZentaraLib::PresetDataId>& children,
                                    const std::vector<std::vector<JuceZentaraLib::PresetDataId>>& childrenOfChildren) = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    // A parameter of a slot was edited (the descriptor's "singleid"): the current preset
    // of the slot is modified.
    virtual void ParamEdited(ParamId, std::uint32_t /*slot*/, std::int32_t /*singleId*/) { SetModified(true); }
    // A copy of the current record of `slot` whose maps hold the live values of the
    // parameters with descriptor flag `filterFlag`.
    virtual JuceZentaraLib::PresetData CollectPreset(std::uint32_t slot, std::size_t filterFlag) = 0;
    // Applies the record's values and makes it the current record; true on success.
    virtual bool LoadPresetData(const JuceZentaraLib::PresetData& record, const PresetLoadRequest& request) = 0;
    // Clears the busy marks of a running asynchronous load and its pending request.
    virtual void CancelPendingLoad() {}
    // Brings a record read from a stream to the current version (type names,
    // version-keyed parameter migrations).
    virtual void UpdateToCurrentVersion(JuceZentaraLib::PresetData&) {}
    // Remembers the current identity as the browsed one and resets the two browsing
    // indices to 0 and -1.
    virtual void RememberCurrentIdentity() = 0;
    // Calls every listener: kind 0 a child change, 1 the current preset changed,
    // 2 the manager changed.
    virtual void NotifyListeners(int kind) = 0;
};

class PresetManager : public IPresetManager {
public:
    void AddListener(IListener* listener) override { mListeners.insert(listener); }
    void RemoveListener(IListener* listener) override { mListeners.erase(listener); }
    bool QueryFlag(int, int, int) const override { return false; }
    bool IsLoading() const override { return false; }
    PresetBrowserController* GetBrowserController() const override { return mBrowser.get(); }
    // Takes the controller, deleting a previous one.
    void SetBrowserController(std::unique_ptr<PresetBrowserController> browser) { mBrowser = std::move(browser); }
    const std::set<IListener*>& GetListeners() const { return mListeners; }

    // Not owned; null until the parameter objects exist.
    void SetParamWrapper(IPresetParamWrapper* wrapper) { mParamWrapper = wrapper; }

    JuceZentaraLib::PresetData GetCurrentPreset() const override;
    void SetCurrentChildren(const std::vector<JuceZentaraLib::PresetDataId>& children,
                            const std::vector<std::vector<JuceZentaraLib::PresetDataId>>& childrenOfChildren) override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
    JuceZentaraLib::PresetData CollectPreset(std::uint32_t slot, std::size_t filterFlag) override;
    bool LoadPresetData(const JuceZentaraLib::PresetData& record, const PresetLoadRequest& request) override;
    void RememberCurrentIdentity() override;
    void NotifyListeners(int kind) override;

    const JuceZentaraLib::PresetDataId& GetRememberedIdentity() const { return mRememberedIdentity; }
    std::int32_t GetBrowsingIndex(int which) const { return mBrowsingIndex[which]; }

private:
    std::set<IListener*> mListeners;   // ordered by address
    std::unique_ptr<PresetBrowserController> mBrowser;
    IPresetParamWrapper* mParamWrapper = nullptr;

    mutable std::mutex mMutex;   // guards the members below: the host's thread saves while the message thread loads
    JuceZentaraLib::PresetData mCurrent;
    bool mModified = false;
    JuceZentaraLib::PresetDataId mRememberedIdentity;
    std::int32_t mBrowsingIndex[2] = {0, -1};
};

}  // namespace Zentara::WrapperLib
