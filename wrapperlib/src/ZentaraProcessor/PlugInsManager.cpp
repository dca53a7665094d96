/*
 * Implements the processor-instance manager. Init checks the descriptors and sizes the main,
 * alternate and prepared slot lists; LoadPlugInsFactories then loads each descriptor's module,
 * puts the main processor into main slot 0 and fills the engine cache. PutProcessorInstanceInSlot
 * fills a slot by reusing its own instance, taking one from the cache or creating a new handler,
 * and passes a displaced instance to AddToCacheOrDestroy, which either caches it or hands it to
 * the collector. The capacity and the per-processor min/max counts from SetEngineCacheSettings
 * decide what is cached, made ahead and evicted. Each slot lock word is 0 when free, 1 when held
 * by the audio thread and 2 when held by the non-audio side, and a pending flag gives the
 * non-audio side priority.
 */
#include "PlugInsManager.h"

#include "CTiming.h"

#include "Params/ProcessorDescriptors.h"
#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "platform/Platform.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace Zentara::WrapperLib {

namespace {
// The lock and swap-pending arrays always hold 3 words, so slot indices are checked against this
// bound, not against the slot list size.
constexpr std::uint32_t kMaxSlots = 3;
} // namespace

PlugInsManager::PlugInsManager(ProcessorDescriptors* descriptors) : mDescriptors(descriptors) {}

PlugInsManager::~PlugInsManager() = default;

ProcessorDescriptors& PlugInsManager::Descriptors() const
{
    // Without an injected table, the process-wide descriptor instance is used.
    return mDescriptors ? *mDescriptors : *ProcessorDescriptors::GetInstance();
}

PluginSlot& PlugInsManager::GetEntry(Entry which, std::uint32_t slot)
{
    switch (which) {
    case Entry::Alternate: return mAlternateEntries.at(slot);
    case Entry::Prepared: return mPreparedEntries.at(slot);
    default: return mMainEntries.at(slot);
    }
}

bool PlugInsManager::Init(IParametersModifier* controller, IPerformanceManager* statistics)
{
    mController = controller;
    mStatistics = statistics;
    mLoaded = false;
    const ProcessorDescriptors& descriptors = Descriptors();
    const std::size_t count = descriptors.GetCount();
    // A single descriptor needs only one slot; any other count, zero included, gets three. For
    // example, 1 descriptor gives 1 slot and 2 descriptors give 3.
    const std::size_t slots = count == 1 ? 1 : kMaxSlots;
    for (auto* entries : {&mMainEntries, &mAlternateEntries, &mPreparedEntries}) {
        entries->resize(slots);
        for (PluginSlot& e : *entries)
            e.Reset();
    }
    mAudioSnapshots.assign(slots, SnapshotRecord{});
    mMessageSnapshots.assign(slots, SnapshotRecord{});
    // All three main and snapshot lock words are cleared, not just the ones in use, because the
    // lock functions index them up to kMaxSlots.
    for (std::size_t i = 0; i < kMaxSlots; ++i) {
        mMainLocks[i].store(0);
        mSnapshotLocks[i].store(0);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const ProcessorDescriptor& d = descriptors.GetDescriptorById(static_cast<std::int32_t>(k));
        // Descriptor k must carry processor id k, because later code looks processors up by id as
        // an index.
        if (d.mProcessorInstanceName.empty() || d.mProcessorId != static_cast<std::int32_t>(k)) {
            ZLOG("description", kLogError, "one of the processor is bad");
            return false;
        }
        // A factory already registered under this id, for example from an earlier load, fails the
        // whole set-up.
        if (mPlugInFactories.count(d.mProcessorId) != 0) {
            ZLOG("description", kLogError, "twice the same \n[LOG] ## desc.mProcessorId = ", d.mProcessorId,
                 "\n[LOG] ## desc.mProcessorInstanceName = ", d.mProcessorInstanceName,
                 " ProcessorDescriptor state:\n ", descriptors.GetStateText());
            return false;
        }
    }
    return true;
}

bool PlugInsManager::LoadPlugInsFactories()
{
    // A second call does nothing and reports success.
    if (mLoaded) {
        ZLOG("internal", kLogError, "Plugins already loaded, no need to reload");
        return true;
    }
    const ProcessorDescriptors& descriptors = Descriptors();
    const std::size_t count = descriptors.GetCount();
    mLibraries.resize(count);
    bool result = true;
    for (std::size_t i = 0; i < count; ++i) {
        const ProcessorDescriptor& d = descriptors.GetDescriptorById(static_cast<std::int32_t>(i));
        const std::string name = d.mProcessorInstanceName;
        // A failed module is logged and the loop goes on, so one bad module does not stop the
        // rest; the combined result becomes false.
        if (!LoadProcessorLibrary(static_cast<std::int32_t>(i))) {
            ZLOG("internal", kLogError, "could not load the engine \n[LOG] ## processor_name.c_str() = ", name);
            result = false;
        } else if (d.mIsMain != 0 && !mMainEntries.empty()) {
            // The placement runs before `&& result`, so the main processor is still placed after
            // an earlier failure.
            result = PutProcessorInstanceInSlot(mMainEntries[0], static_cast<std::int32_t>(i), kMainInstrumentId) &&
                     result;
        }
    }
    // Marked loaded even when some modules failed, so later calls do not retry them.
    mLoaded = true;
    InitEngineCache();
    return result;
}

bool PlugInsManager::LoadProcessorLibrary(std::int32_t descriptorId)
{
    const ProcessorDescriptors& descriptors = Descriptors();
    if (descriptorId < 0 || static_cast<std::size_t>(descriptorId) >= descriptors.GetCount()) {
        ZLOG("process", kLogError, "invalid processor id");
        return false;
    }
    const std::string path = descriptors.GetDescriptorById(descriptorId).mLibraryPath;
    // An empty path fails without logging.
    if (path.empty())
        return false;
    Resources& resources = *Resources::GetInstance();
    resources.EnsureInitialised();
    // Files on disk carry the platform's module suffix; the written path keeps its form.
    auto find = [&resources](const std::string& written, std::string& folder) {
        return resources.FindFile(Platform::MapModulePath(written).string(), folder, false);
    };
    std::string folder;
    std::string written = path;
    bool found = find(written, folder);
    // A leading "./" is dropped and the lookup tried once more, so "./engines/x" is also searched
    // as "engines/x".
    if (!found && written.size() >= 3 && written.rfind("./", 0) == 0) {
        written = written.substr(2);
        found = find(written, folder);
    }
    if (!found) {
        ZLOG("process", kLogError, "unable to find lib: ", path);
        return false;
    }
    try {
        const std::string fullPath = folder + written;
        ZLOG("process", kLogNotice, "Loading PlugIn ", fullPath, "...");
        // Library storage can grow here when this is called for an id beyond the current
        // descriptor count.
        if (mLibraries.size() <= static_cast<std::size_t>(descriptorId))
            mLibraries.resize(static_cast<std::size_t>(descriptorId) + 1);
        // No instance of the old module may outlive it: replaced factories go first.
        auto library = std::make_unique<DynamicLibrary>();
        ProcessorFactories factories = LoadProcessorFactories(*library, fullPath);
        // The factories are stored even when empty, but only a present processor factory counts as
        // success.
        const bool ok = factories.mProcessorFactory != nullptr;
        mPlugInFactories.insert_or_assign(descriptorId, std::move(factories));
        mLibraries[static_cast<std::size_t>(descriptorId)] = std::move(library);
        return ok;
    } catch (...) {
        ZLOG("process", kLogError, "ERROR : exception caught");
        return false;
    }
}

bool PlugInsManager::PutProcessorInstanceInSlot(PluginSlot& entry, std::int32_t processorId,
                                                std::int32_t instrumentId)
{
    const std::string display =
        instrumentId >= 0 && instrumentId < 105 && mInstrumentNames.mDisplayName ? mInstrumentNames.mDisplayName(instrumentId)
                                                                                 : std::string();
    CTiming timing("PutProcessorInstanceInSlot " + display, kLogInfo, "timing");
    if (!mController)
        return false;
    if (entry.mHandler) {
        // The same processor is kept and only brought up to date with the current sample rate and
        // block size.
        if (entry.mProcessorId == processorId)
            return SetUpPluginSlot(entry);
        AddToCacheOrDestroy(std::move(entry));
    }
    // Id -1 empties the slot; any old instance has already gone to the cache or collector.
    if (processorId == -1) {
        entry.mProcessorId = -1;
        return true;
    }
    if (mCache.Take(processorId, entry))
        return SetUpPluginSlot(entry);
    // The eviction result is ignored, so creation goes ahead even when nothing could be evicted.
    if (CountAllInstances() >= mCapacity)
        EvictOneFromCache();
    // Only the version-one instrument id (16) limits the processor to version-one initialisation.
    return CreateInstanceInSlot(entry, processorId, instrumentId, instrumentId == kVersionOneInstrumentId);
}

bool PlugInsManager::CreateInstanceInSlot(PluginSlot& entry, std::int32_t processorId, std::int32_t instrumentId,
                                          bool versionOneOnly)
{
    entry.Reset();
    // The id is recorded before the factory lookup, so a failed creation still leaves the slot
    // counted under this processor by CountInstances.
    entry.mProcessorId = processorId;
    const auto it = mPlugInFactories.find(processorId);
    if (it == mPlugInFactories.end()) {
        ZLOG("process", kLogError, "invalid processorid ", processorId, " for mPlugInFactories");
        return false;
    }
    Processor::IProcessorFactory* factory = it->second.mProcessorFactory.get();
    if (!factory) {
        ZLOG("process", kLogError, "invalid handler ", processorId, " for mPlugInFactories");
        return false;
    }
    // mNameText is a fixed-size array; strnlen bounds the name by its size, so a name with no
    // terminator still stops inside it.
    const std::string name(factory->mNameText, strnlen(factory->mNameText, sizeof factory->mNameText));
    entry.mHandler = std::make_unique<PlugInHandler>(name, instrumentId, factory, mStatistics);
    if (!entry.mHandler->Initialize(versionOneOnly)) {
        ZLOG("internal", kLogError, "could not init the engine ", name);
        return false;
    }
    // The new handler's parameters are not yet bound to the plug-in's parameters.
    entry.mBindingPending = true;
    Descriptors().GetDescriptorById(processorId);
    return SetUpPluginSlot(entry);
}

bool PlugInsManager::SetUpPluginSlot(PluginSlot& entry)
{
    if (!entry.mHandler) {
        entry.mAppliedSampleRate = 0.0f;
        entry.mAppliedFixedBlockSize.reset();
        return true;
    }
    bool result = true;
    // Set-up only runs when the manager's rate differs from the one applied. A failure stores 0 so
    // the next call retries, and the block size is still tried. For example, applied 44100 and
    // manager 48000 calls SetupProcessing once; a second call with 48000 skips it.
    if (entry.mAppliedSampleRate != mSampleRate) {
        const float rate = mSampleRate;
        if (entry.mHandler->SetupProcessing(&rate)) {
            entry.mAppliedSampleRate = rate;
        } else {
            ZLOG("init", kLogError, "error when setting processor::setup on plug in handler ",
                 entry.mHandler->GetName(), " ", "PlugInsManager.cpp:", __LINE__, " [SetUpPluginSlot]");
            entry.mAppliedSampleRate = 0.0f;
            result = false;
        }
    }
    // Two empty optionals compare equal, so with no fixed size on either side nothing is called. A
    // failure here returns at once.
    if (entry.mAppliedFixedBlockSize != mFixedBlockSize) {
        if (entry.mHandler->SetFixedHostBlockSize(mFixedBlockSize)) {
            entry.mAppliedFixedBlockSize = mFixedBlockSize;
        } else {
            ZLOG("init", kLogError, "error when setting processor::setup on plug in handler ",
                 entry.mHandler->GetName(), " ", "PlugInsManager.cpp:", __LINE__, " [SetUpPluginSlot]");
            entry.mAppliedFixedBlockSize.reset();
            return false;
        }
    }
    return result;
}

std::int32_t PlugInsManager::MainProcessorId()
{
    if (const ProcessorDescriptor* main = Descriptors().FindFirstMain())
        return main->mProcessorId;
    ZLOG("description", kLogError, "ProcessorDescriptors: main processor not found.");
    return -1;
}

EngineCacheEntry& PlugInsManager::SettingsOf(std::int32_t processorId)
{
    auto it = mCacheSettings.find(processorId);
    if (it == mCacheSettings.end())
        it = mCacheSettings.emplace(processorId, EngineCacheEntry{processorId, 0, 4}).first;
    return it->second;
}

bool PlugInsManager::AddToCacheOrDestroy(PluginSlot&& released)
{
    PluginSlot entry(std::move(released));
    CTiming timing("AddToCacheOrDestroy " + (entry.mHandler ? entry.mHandler->GetName() : std::string("Unknown")),
                   kLogNotice, "timing");
    if (!entry.mHandler)
        return false;
    const std::int32_t id = entry.mProcessorId;
    const std::uint32_t n = CountInstances(id);
    const std::uint32_t total = CountAllInstances();
    const std::int32_t mainId = MainProcessorId();
    // The main processor is always wanted. Any other processor is wanted only when a cache exists
    // and it has fewer than its max_count instances, counting slots and cache.
    const bool wanted = id == mainId || (mCapacity != 0 && n < SettingsOf(id).mMaxCount);
    // Eviction is tried only when the cache is full. The main processor is cached even over
    // capacity. For example, with capacity 4, total 4 and nothing evictable, a non-main instance
    // goes to the collector.
    const bool room = wanted && (total < mCapacity || EvictOneFromCache() || id == mainId);
    if (wanted && room) {
        NotifyCached(entry, true);
        mCache.Insert(std::move(entry));
        return true;
    }
    // Instances that are not cached are destroyed by the collector rather than on this thread.
    mCache.GetCollector().Collect(std::move(entry));
    return false;
}

void PlugInsManager::ReleasePreparedInstance(std::uint32_t slot)
{
    // Out-of-range or empty prepared slots are ignored.
    if (slot >= mPreparedEntries.size() || !mPreparedEntries[slot].mHandler)
        return;
    AddToCacheOrDestroy(std::move(mPreparedEntries[slot]));
}

bool PlugInsManager::EvictOneFromCache()
{
    // The first cached instance whose processor has more instances than its min_count is evicted,
    // so min_count instances of each processor are protected.
    for (PluginSlot* cached : mCache.GetOrder()) {
        const std::int32_t id = cached->mProcessorId;
        if (CountInstances(id) > SettingsOf(id).mMinCount) {
            mCache.EvictToCollector(cached);
            return true;
        }
    }
    return false;
}

std::uint32_t PlugInsManager::CountInstances(std::int32_t processorId) const
{
    // Slots are matched by processor id, not by having a handler, while CountAllInstances counts
    // handlers.
    std::uint32_t n = static_cast<std::uint32_t>(mCache.Count(processorId));
    for (const auto* entries : {&mMainEntries, &mAlternateEntries, &mPreparedEntries})
        for (const PluginSlot& e : *entries)
            if (e.mProcessorId == processorId)
                ++n;
    return n;
}

std::uint32_t PlugInsManager::CountAllInstances() const
{
    std::uint32_t n = static_cast<std::uint32_t>(mCache.Size());
    for (const auto* entries : {&mMainEntries, &mAlternateEntries, &mPreparedEntries})
        for (const PluginSlot& e : *entries)
            if (e.mHandler)
                ++n;
    return n;
}

void PlugInsManager::SetEngineCacheSettings(std::unordered_map<std::int32_t, EngineCacheEntry> entries,
                                            std::uint32_t capacity, std::uint32_t transitionKind,
                                            bool waitForAsyncLoad)
{
    // These values are only read by later cache decisions and InitEngineCache; nothing is rebuilt
    // here.
    mCacheSettings = std::move(entries);
    mCapacity = capacity;
    mTransitionKind = transitionKind;
    mWaitForAsyncLoad = waitForAsyncLoad;
}

void PlugInsManager::SetSampleRate(float sampleRate, std::optional<std::uint32_t> fixedBlockSize)
{
    // Stored only; each slot picks up the values the next time SetUpPluginSlot runs for it.
    mSampleRate = sampleRate;
    mFixedBlockSize = fixedBlockSize;
}

std::int32_t PlugInsManager::InstrumentIdFromLibraryPath(const std::string& path) const
{
    if (!mInstrumentNames.mIdFromDisplayName)
        return 0;
    // The first path component that names a known instrument gives the id; without a match or a
    // callback the id is 0.
    for (const auto& component : std::filesystem::path(path))
        if (const auto id = mInstrumentNames.mIdFromDisplayName(component.string()))
            return *id;
    return 0;
}

void PlugInsManager::InitEngineCache()
{
    // Capacity 0 disables the cache and destroys everything in it.
    if (mCapacity == 0) {
        mCache.DestroyAll();
        return;
    }
    mCache.Reserve(mCapacity);
    for (auto& [id, settings] : mCacheSettings) {
        // min_count is clamped to max_count, so made-ahead instances never exceed the kept
        // maximum.
        settings.mMinCount = std::min(settings.mMinCount, settings.mMaxCount);
        std::uint32_t m = static_cast<std::uint32_t>(mCache.Count(id));
        for (const PluginSlot& e : mMainEntries)
            if (e.mProcessorId == id)
                ++m;
        // Only cached instances can be evicted; main-slot instances count toward max_count but
        // stay.
        while (m > settings.mMaxCount && mCache.Count(id) > 0) {
            mCache.EvictToCollector(mCache.First(id));
            --m;
        }
    }
    std::uint32_t busy = 0;
    for (const PluginSlot& e : mMainEntries)
        if (e.mHandler)
            ++busy;
    // Main-slot handlers plus cached instances are cut down to capacity by evicting from the head
    // of the cache.
    while (busy + mCache.Size() > mCapacity && mCache.Size() > 0)
        mCache.EvictToCollector(mCache.Head());

    ZLOG("init", kLogNotice, "Initializing audio engine cache...");
    const std::int32_t mainId = MainProcessorId();
    std::vector<std::unique_ptr<PluginSlot>> tasks;
    {
        boost::asio::thread_pool pool(4);
        std::uint32_t n = static_cast<std::uint32_t>(mCache.Size());
        for (auto& [id, settings] : mCacheSettings) {
            const std::uint32_t existing = CountInstances(id);
            // Each processor is filled up to its min_count, and the room left under capacity after
            // main slots and earlier work (n) caps that. For example, capacity 6, busy 1, n 2, min
            // 3 and existing 1 give count 2 and room 3, so 2 instances are queued.
            std::uint32_t count = settings.mMinCount > existing ? settings.mMinCount - existing : 0;
            if (busy <= mCapacity) {
                const std::uint32_t room = mCapacity - busy > n ? mCapacity - busy - n : 0;
                count = std::min(count, room);
            }
            for (std::uint32_t i = 0; i < count; ++i, ++n) {
                // Each slot is allocated separately, so the pointer a pool task holds stays valid
                // while the vector grows.
                tasks.push_back(std::make_unique<PluginSlot>());
                PluginSlot* slot = tasks.back().get();
                const std::int32_t processorId = id;
                boost::asio::post(pool, [this, slot, processorId, mainId] {
                    const ProcessorDescriptor& d = Descriptors().GetDescriptorById(processorId);
                    const std::int32_t instrumentId =
                        processorId == mainId ? kMainInstrumentId : InstrumentIdFromLibraryPath(d.mLibraryPath);
                    try {
                        if (CreateInstanceInSlot(*slot, processorId, instrumentId, false))
                            return;
                        ZLOG("init", kLogError, "Failed to create processor for ", d.mProcessorInstanceName);
                    } catch (const std::exception& e) {
                        // Nothing may leave a pool thread; a throwing processor is a failed creation.
                        ZLOG("init", kLogError, "Failed to create processor for ", d.mProcessorInstanceName, ": ",
                             e.what());
                    }
                    // A failed creation leaves the slot empty, so it is skipped below.
                    slot->Reset();
                });
            }
        }
        // The timer is started before the join, so it measures the wait for every creation.
        CTiming timing("Create " + std::to_string(tasks.size()) + " engines in cache", kLogNotice, "timing");
        // The pool is joined before the results are used, so only this thread inserts into the
        // cache.
        pool.join();
        for (auto& slot : tasks) {
            if (!slot->mHandler)
                continue;
            NotifyCached(*slot, true);
            mCache.Insert(std::move(*slot));
        }
    }
}

// ---- Slot locks -------------------------------------------------------------------------

void PlugInsManager::SpinLock(std::atomic<std::int32_t>& word, std::atomic<std::uint8_t>& pending)
{
    // Raising the pending flag first makes TryLockSlotForAudio refuse new takes, so the waiting
    // non-audio side cannot be starved by the audio thread.
    pending.store(1, std::memory_order_release);
    for (;;) {
        std::int32_t expected = 0;
        // The word is taken only from 0 to 2, while the audio side holds 1; otherwise the loop
        // sleeps 1 ms and tries again.
        if (word.compare_exchange_strong(expected, 2, std::memory_order_acquire))
            break;
        Platform::SleepMs(1);
    }
    // Clearing the flag after the lock is taken also clears a processing mark set by
    // MarkSlotProcessing.
    pending.store(0, std::memory_order_release);
}

void PlugInsManager::LockProcessorSlot(bool lock, std::uint32_t slot)
{
    // An out-of-range slot is silently ignored for both locking and unlocking.
    if (slot >= kMaxSlots)
        return;
    if (lock)
        SpinLock(mMainLocks[slot], mMainSwapPending[slot]);
    else
        mMainLocks[slot].exchange(0, std::memory_order_release);
}

void PlugInsManager::LockAlternateSlot(bool lock, std::uint32_t slot)
{
    if (slot >= kMaxSlots)
        return;
    if (lock)
        SpinLock(mAlternateLocks[slot], mAlternateSwapPending[slot]);
    else
        mAlternateLocks[slot].exchange(0, std::memory_order_release);
}

bool PlugInsManager::TryLockSlotForAudio(std::uint32_t slot, bool alternate)
{
    if (slot >= kMaxSlots)
        return false;
    auto& word = alternate ? mAlternateLocks[slot] : mMainLocks[slot];
    auto& pending = alternate ? mAlternateSwapPending[slot] : mMainSwapPending[slot];
    // A pending non-audio take, or a processing mark, refuses the slot without touching the lock
    // word.
    if (pending.load(std::memory_order_acquire) != 0)
        return false;
    std::int32_t expected = 0;
    // A single 0-to-1 exchange without retry keeps the audio thread from ever waiting.
    return word.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void PlugInsManager::UnlockSlotForAudio(std::uint32_t slot, bool alternate)
{
    if (slot >= kMaxSlots)
        return;
    (alternate ? mAlternateLocks[slot] : mMainLocks[slot]).exchange(0, std::memory_order_release);
}

} // namespace Zentara::WrapperLib
