/*
 * Keeps idle processor instances in a multimap keyed by processor id, with a list of pointers to
 * the mapped values that gives their age order, oldest first. Insert, Take and EvictToCollector
 * change both containers together, so every pointer in the list names a live node of the map. An
 * instance that leaves the cache without going back to a caller is moved to the PluginGC
 * collector. Each time the collector is signalled, its thread resets all of its queued slots in
 * one batch, which destroys their handlers and processors away from the caller's thread.
 */
#include "PluginCache.h"

#include "CTiming.h"

#include "basictools/CLog.h"
#include "platform/Platform.h"

#include <algorithm>

namespace Zentara::WrapperLib {

// Does nothing for an empty slot, for a handler without a processor, or for an interface version
// below 6. The static cast relies on version 6 and later meaning that the processor is an
// IProcessor_V6.
void NotifyCached(PluginSlot& entry, bool cached)
{
    if (!entry.mHandler || !entry.mHandler->GetProcessor() || entry.mHandler->GetInfo().mInterfaceVersion < 6)
        return;
    auto& processor = static_cast<Processor::IProcessor_V6&>(*entry.mHandler->GetProcessor());
    if (cached)
        processor.OnCached();
    else
        processor.OnUncached();
}

// ---- Collector ----------------------------------------------------------------------------

PluginCache::PluginGC::PluginGC()
{
    // Room for 10 queued slots before the vector first grows.
    mList.reserve(10);
    // The thread starts as soon as the collector is built and runs Execute until stopped.
    mThread = std::thread([this] {
        Platform::SetCurrentThreadName("PluginGC");
        Execute();
    });
}

PluginCache::PluginGC::~PluginGC()
{
    Stop();
    std::lock_guard<std::mutex> lock(mListMutex);
    mList.clear();
}

void PluginCache::PluginGC::Collect(PluginSlot&& entry)
{
    {
        std::lock_guard<std::mutex> lock(mListMutex);
        // The list lock is held only for the push; Signal runs after the lock is released.
        mList.push_back(std::move(entry));
    }
    Signal();
}

std::size_t PluginCache::PluginGC::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(mListMutex);
    return mList.size();
}

void PluginCache::PluginGC::Execute()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop.load()) {
        // Sleeps until the work flag is set. The flag is cleared before the batch, so a Collect
        // that arrives during the batch wakes the loop again.
        mCondition.wait(lock, [this] { return mWork.load(); });
        mWork.store(false);
        // mMutex is not held while the batch runs.
        lock.unlock();
        {
            CTiming timing("PluginGC::Execute ", kLogNotice, "timing");
            // Collect blocks while a batch is being destroyed, because both take the list lock.
            std::lock_guard<std::mutex> listLock(mListMutex);
            // Destroyed in list order; each handler terminates and destroys its processor.
            for (PluginSlot& slot : mList)
                slot.Reset();
            mList.clear();
        }
        lock.lock();
    }
}

// ---- Cache --------------------------------------------------------------------------------

PluginCache::PluginCache() : mCache(8)
{
    // Starts with at least 8 buckets and a load factor of 1, so Reserve grows the table only once
    // the requested count exceeds the bucket count.
    mCache.max_load_factor(1.0f);
}

PluginCache::~PluginCache()
{
    // Cached instances go on the destroying thread, before the collector stops.
    DestroyAll();
}

std::unordered_multimap<std::int32_t, PluginSlot>::iterator PluginCache::Find(PluginSlot* slot)
{
    if (!slot)
        return mCache.end();
    auto range = mCache.equal_range(slot->mProcessorId);
    for (auto it = range.first; it != range.second; ++it)
        if (&it->second == slot)
            return it;
    return mCache.end();
}

// This is not the oldest instance; GetOrder gives age order.
PluginSlot* PluginCache::Head() { return mCache.empty() ? nullptr : &mCache.begin()->second; }

PluginSlot* PluginCache::First(std::int32_t processorId)
{
    const auto it = mCache.find(processorId);
    return it == mCache.end() ? nullptr : &it->second;
}

bool PluginCache::Take(std::int32_t processorId, PluginSlot& entry)
{
    const auto it = mCache.find(processorId);
    if (it == mCache.end())
        return false;
    // After the swap, `entry` holds the cached instance and the map node holds what `entry` held.
    // The node's address is still the one listed in mOrder, so it can be removed next.
    PluginSlot::Swap(it->second, entry);
    mOrder.remove(&it->second);
    // A former `entry` without a handler is simply erased; one with a handler is destroyed by the
    // collector.
    if (it->second.mHandler)
        mGC.Collect(std::move(it->second));
    mCache.erase(it);
    NotifyCached(entry, false);
    return true;
}

void PluginCache::Insert(PluginSlot&& entry)
{
    const std::int32_t id = entry.mProcessorId;
    auto it = mCache.emplace(id, std::move(entry));
    mOrder.push_back(&it->second);
}

void PluginCache::EvictToCollector(PluginSlot* slot)
{
    // A pointer not found in the map, including null, leaves the cache unchanged.
    const auto it = Find(slot);
    if (it == mCache.end())
        return;
    mOrder.remove(slot);
    mGC.Collect(std::move(it->second));
    mCache.erase(it);
}

void PluginCache::DestroyAll()
{
    // The order list is emptied first, so it never holds pointers into destroyed nodes.
    mOrder.clear();
    mCache.clear();
}

void PluginCache::Reserve(std::size_t count)
{
    // Example: with 8 buckets, a count of 8 returns here and a count of 9 rebuilds the table.
    if (static_cast<float>(count) <= static_cast<float>(mCache.bucket_count()) * mCache.max_load_factor())
        return;
    if (mCache.empty()) {
        mCache.rehash(count);
        return;
    }
    // The slots are moved out oldest first and inserted back in that order, so mOrder keeps its
    // age order after the rehash.
    std::vector<PluginSlot> kept;
    kept.reserve(mOrder.size());
    for (PluginSlot* slot : mOrder)
        kept.push_back(std::move(*slot));
    mOrder.clear();
    mCache.clear();
    mCache.rehash(count);
    for (PluginSlot& slot : kept) {
        NotifyCached(slot, true);
        Insert(std::move(slot));
    }
}

} // namespace Zentara::WrapperLib
