#pragma once
// Idle processor instances kept for reuse, by processor id, with their age order,
// and the collector thread "PluginGC" that destroys released instances off the
// audio and message threads.
//
// Threads: the cache is used by one slot-managing thread at a time and has no lock;
// PluginGC::Collect may be called from any non-audio thread.

#include "PluginSlot.h"
#include "WorkerThread.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Zentara::WrapperLib {

class PluginCache {
public:
    class PluginGC : public WorkerThread<PluginGC> {
    public:
        PluginGC();
        // Stops the thread, then destroys what still waits on this thread.
        ~PluginGC() override;
        // Queues a released instance (moved; `entry` is left empty) and wakes the thread.
        void Collect(PluginSlot&& entry);
        // Instances waiting (tests).
        std::size_t GetPendingCount();

    private:
        void Execute();
        std::mutex mListMutex;
        std::vector<PluginSlot> mList;
    };

    // Starts the collector thread.
    PluginCache();
    ~PluginCache();

    // Moves one cached instance of the id into `entry`; what `entry` held goes to the collector.
    bool Take(std::int32_t processorId, PluginSlot& entry);
    void Reserve(std::size_t count);
    // Keeps an instance (the caller decided so), newest in the order.
    void Insert(PluginSlot&& entry);
    // Removes the instance `slot` points at and hands it to the collector.
    void EvictToCollector(PluginSlot* slot);
    // Destroys every cached instance on the calling thread.
    void DestroyAll();

    std::size_t Size() const { return mCache.size(); }
    std::size_t Count(std::int32_t processorId) const { return mCache.count(processorId); }
    // Oldest first.
    const std::list<PluginSlot*>& GetOrder() const { return mOrder; }
    // The instance at the head of the multimap's node list, or null.
    PluginSlot* Head();
    // The first cached instance of the id, or null.
    PluginSlot* First(std::int32_t processorId);
    PluginGC& GetCollector() { return mGC; }

private:
    std::unordered_multimap<std::int32_t, PluginSlot>::iterator Find(PluginSlot* slot);

    PluginGC mGC;
    std::unordered_multimap<std::int32_t, PluginSlot> mCache;
    std::list<PluginSlot*> mOrder;   // addresses of mapped values stay valid across rehash
};

// Tells a cached instance that it was parked or taken back (interface version 6 and later).
void NotifyCached(PluginSlot& entry, bool cached);

} // namespace Zentara::WrapperLib
