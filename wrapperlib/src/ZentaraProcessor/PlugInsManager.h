#pragma once
// Owns every processor instance of the plug-in: loads the processor modules that the
// processor descriptors name, keeps slot entries (main, alternate, prepared) per
// processing slot, a cache of ready instances, the collector thread that destroys
// released ones, the per-slot locks shared with the audio thread, the binding of the
// plug-in's parameters to a slot's processor and the per-slot parameter snapshots.
//
// Threads: set-up, slot changes, cache and binding run on the initialising or the
// message thread, one at a time; the cache is filled by a pool of 4 threads at
// start-up; the audio thread only takes slot locks without waiting
// (TryLockSlotForAudio) and reads snapshots back (ReadBackParameterSnapshot).

#include "IParametersModifier.h"
#include "IPerformanceManager.h"
#include "PluginCache.h"
#include "PluginSlot.h"

#include "Params/InstrumentParamDesc.h"
#include "basictools/DynamicLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zentara::WrapperLib {

class ProcessorDescriptors;

struct EngineCacheEntry {
    std::int32_t mProcessorId = -1;
    std::uint32_t mMinCount = 0;   // "min_count": made ahead by the cache
    std::uint32_t mMaxCount = 4;   // "max_count": instances kept at most
};

// The instrument catalogue as the slot manager needs it; ids index the catalogue.
struct InstrumentNames {
    std::function<std::string(std::int32_t)> mDisplayName;                  // empty when unknown
    std::function<std::optional<std::int32_t>(const std::string&)> mIdFromDisplayName;
};

// The per-slot processor values read back on the audio thread.
struct ParameterSnapshotEntry {
    std::int32_t mParamId = -1;          // global id
    std::int32_t mProcessorIndex = -1;
    ParamValue mValue;                   // float entries
    std::int32_t mSteps = 0;
    bool mIsData = false;
    std::vector<std::uint8_t> mData;     // data entries: sized when the snapshot is rebuilt
    std::int32_t mDataSize = 0;          // bytes read
};

struct SnapshotRecord {
    std::vector<ParameterSnapshotEntry> mListA;   // parameters with any of flag bits 0-2
    std::vector<ParameterSnapshotEntry> mListB;
    std::int32_t mProcessorId = -1;
};

// Called three times while values are sent, when enabled.
struct NotificationHook {
    std::function<void(int)> mFunction;
    bool mEnabled = false;
};

class PlugInsManager {
public:
    enum class Entry { Main, Alternate, Prepared };

    static constexpr std::int32_t kMainInstrumentId = 15;
    static constexpr std::int32_t kVersionOneInstrumentId = 16;

    explicit PlugInsManager(ProcessorDescriptors* descriptors = nullptr);
    ~PlugInsManager();
    PlugInsManager(const PlugInsManager&) = delete;
    PlugInsManager& operator=(const PlugInsManager&) = delete;

    bool Init(IParametersModifier* controller, IPerformanceManager* statistics);
    bool LoadPlugInsFactories();
    bool LoadProcessorLibrary(std::int32_t descriptorId);
    bool PutProcessorInstanceInSlot(PluginSlot& entry, std::int32_t processorId, std::int32_t instrumentId);
    // Thread-safe for distinct entries while the factories are not changed.
    bool CreateInstanceInSlot(PluginSlot& entry, std::int32_t processorId, std::int32_t instrumentId,
                              bool versionOneOnly);
    bool SetUpPluginSlot(PluginSlot& entry);
    bool AddToCacheOrDestroy(PluginSlot&& entry);
    void ReleasePreparedInstance(std::uint32_t slot);
    bool EvictOneFromCache();
    void InitEngineCache();
    std::uint32_t CountInstances(std::int32_t processorId) const;
    std::uint32_t CountAllInstances() const;

    // Engine-cache settings (copied in by the plug-in object).
    void SetEngineCacheSettings(std::unordered_map<std::int32_t, EngineCacheEntry> entries, std::uint32_t capacity,
                                std::uint32_t transitionKind = 0, bool waitForAsyncLoad = false);
    void SetSampleRate(float sampleRate, std::optional<std::uint32_t> fixedBlockSize);
    void SetInstrumentNames(InstrumentNames names) { mInstrumentNames = std::move(names); }

    // ---- Slot locks ----
    // Non-audio side of a slot's main lock: waits (1 ms sleeps) with priority over the audio thread.
    void LockProcessorSlot(bool lock, std::uint32_t slot);
    void LockAlternateSlot(bool lock, std::uint32_t slot);
    // Audio side: never waits; false when the slot is busy or a swap is pending.
    bool TryLockSlotForAudio(std::uint32_t slot, bool alternate = false);
    // Sets the slot's processing mark (any thread): the audio side skips the slot until
    // the next LockProcessorSlot of it clears the mark.
    void MarkSlotProcessing(std::uint32_t slot)
    {
        if (slot < mMainSwapPending.size())
            mMainSwapPending[slot].store(1, std::memory_order_release);
    }
    bool IsSlotProcessingMarked(std::uint32_t slot) const
    {
        return slot < mMainSwapPending.size() && mMainSwapPending[slot].load(std::memory_order_acquire) != 0;
    }
    void UnlockSlotForAudio(std::uint32_t slot, bool alternate = false);

    // ---- Binding and snapshots ----
    bool BindVstToEngineParameters(PluginSlot& entry, bool selector, const SlotParameterSet& parameters,
                                   const NotificationHook& hook = {});
    bool BindSlotParameters(PluginSlot& entry, const SlotParameterSet& parameters);
    bool InitBindingParamId(PluginSlot& entry, ParamId paramId, std::uint32_t slot, ParamId localIndex,
                            const ParamDescriptor& descriptor, InstrumentParamDesc& table,
                            const SlotParameterSet& parameters);
    void SendAllParametersToProcessor(const SlotParameterSet& parameters, PlugInHandler& handler, bool selector,
                                      const NotificationHook& hook);
    void RebuildParameterSnapshot(const SlotParameterSet& parameters, std::int32_t processorId,
                                  PlugInHandler& handler);
    // Audio thread: never waits, never allocates.
    bool ReadBackParameterSnapshot(std::uint32_t slot);
    // Message thread: takes every snapshot lock (0 -> 2, yielding) / releases them.
    void LockSnapshotTables();
    void UnlockSnapshotTables();
    // Message thread: exchanges the tables when the audio side updated them; true when it did.
    bool ExchangeSnapshotTables();
    const SnapshotRecord& GetMessageSnapshot(std::uint32_t slot) const { return mMessageSnapshots[slot]; }

    // ---- Access ----
    std::uint32_t GetSlotCount() const { return static_cast<std::uint32_t>(mMainEntries.size()); }
    PluginSlot& GetEntry(Entry which, std::uint32_t slot);
    PluginCache& GetCache() { return mCache; }
    bool IsLoaded() const { return mLoaded; }
    std::uint32_t GetTransitionKind() const { return mTransitionKind; }
    bool GetWaitForAsyncLoad() const { return mWaitForAsyncLoad; }
    float GetSampleRate() const { return mSampleRate; }
    std::uint32_t GetCapacity() const { return mCapacity; }

private:
    std::int32_t MainProcessorId();
    EngineCacheEntry& SettingsOf(std::int32_t processorId);
    std::int32_t InstrumentIdFromLibraryPath(const std::string& path) const;
    ProcessorDescriptors& Descriptors() const;
    static void SpinLock(std::atomic<std::int32_t>& word, std::atomic<std::uint8_t>& pending);

    ProcessorDescriptors* mDescriptors;
    IParametersModifier* mController = nullptr;
    IPerformanceManager* mStatistics = nullptr;
    float mSampleRate = 44100.0f;
    std::optional<std::uint32_t> mFixedBlockSize;
    bool mLoaded = false;
    std::uint32_t mTransitionKind = 0;
    bool mWaitForAsyncLoad = false;
    std::vector<std::unique_ptr<DynamicLibrary>> mLibraries;
    std::map<std::int32_t, ProcessorFactories> mPlugInFactories;
    std::vector<PluginSlot> mMainEntries;
    std::vector<PluginSlot> mAlternateEntries;
    std::vector<PluginSlot> mPreparedEntries;
    PluginCache mCache;
    std::unordered_map<std::int32_t, EngineCacheEntry> mCacheSettings;
    std::uint32_t mCapacity = 0;
    std::array<std::atomic<std::int32_t>, 3> mSnapshotLocks{};
    std::atomic<std::uint8_t> mSnapshotUpdated{0};
    std::vector<SnapshotRecord> mAudioSnapshots;
    std::vector<SnapshotRecord> mMessageSnapshots;
    std::array<std::atomic<std::int32_t>, 3> mMainLocks{};
    std::array<std::atomic<std::uint8_t>, 3> mMainSwapPending{};
    std::array<std::atomic<std::int32_t>, 3> mAlternateLocks{};
    std::array<std::atomic<std::uint8_t>, 3> mAlternateSwapPending{};
    std::vector<std::vector<float>> mPrimingInputs, mPrimingOutputs, mPrimingFeedback;
    std::vector<float*> mPrimingInputPointers, mPrimingOutputPointers, mPrimingFeedbackPointers;
    InstrumentNames mInstrumentNames;
};

} // namespace Zentara::WrapperLib
