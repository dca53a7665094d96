/*
 * Runs the one shared worker thread and its single-consumer request ring. Producers fill
 * ringEntries and advance ringWriteIndex under ringProducerLock. At the top of each pass the
 * worker drains the ring, then polls every attached engine's jobs. workerEngineCount starts the
 * thread on the first registration and stops it on the last. StopWorkerThread resets the ring
 * after the join, so the next thread starts with an empty ring. workerInstances belongs to the
 * worker thread alone, and attachedCount mirrors it for other threads.
 */
#include "worker/WorkerThread.h"

#include <array>
#include <mutex>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "platform/Platform.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

// One slot always stays empty so that a full ring can be told from an empty one.
constexpr std::int32_t kRingCapacity = 8;  // a power of two; holds at most 7 pending entries
constexpr std::int32_t kBusyPasses = 500;

struct RingEntry {
    COrvanelWorker* engine = nullptr;
    WorkerRequestKind kind = WorkerRequestKind::Attach;
};

// Entries are written by the producer before it publishes writeIndex (release)
// and read by the worker after it has loaded writeIndex (acquire).
std::array<RingEntry, kRingCapacity> ringEntries;
std::atomic<std::int32_t> ringWriteIndex{0};
// Serialises the producers: engine construction runs under the factory's lock,
// but a caller may detach one engine while another is being made.
std::mutex ringProducerLock;
std::atomic<std::int32_t> ringReadIndex{0};

std::thread workerThread;
std::atomic<std::uint8_t> workerRunning{0};
std::atomic<std::uint8_t> workerStopRequested{0};
std::atomic<std::int32_t> workerEngineCount{0};
// Counts only starts that succeeded.
std::atomic<std::uint64_t> workerGeneration{0};
std::atomic<std::int32_t> attachedCount{0};
// Read and cleared by the next StartWorkerThread through exchange, so it affects exactly one
// start.
std::atomic<bool> failNextStart{false};

// Touched by the worker thread only.
std::vector<COrvanelWorker*> workerInstances;

void RemoveFromInstanceList(COrvanelWorker* engine)
{
    for (auto it = workerInstances.begin(); it != workerInstances.end(); ++it) {
        if (*it == engine) {
            workerInstances.erase(it);
            return;
        }
    }
}

// Takes every queued request. An attach entry attaches; only the entry queued
// by Detach removes, cleans up and acknowledges, so no entry still refers to an
// engine once its acknowledgement can be seen.
void DrainRequestRing()
{
    for (;;) {
        // The load is relaxed because only this thread stores ringReadIndex.
        const std::int32_t read = ringReadIndex.load(std::memory_order_relaxed);
        if (read == ringWriteIndex.load(std::memory_order_acquire))
            return;
        const RingEntry entry = ringEntries[read];
        // The slot is released only after the entry has been copied, so a waiting producer may
        // overwrite it at once.
        ringReadIndex.store((read + 1) & (kRingCapacity - 1), std::memory_order_release);
        COrvanelWorker* engine = entry.engine;
        if (entry.kind == WorkerRequestKind::Attach) {
            // A second Attach of an engine that is already attached is ignored.
            if (engine->attachedToWorker.load() == 0) {
                engine->attachedToWorker.store(1);
                workerInstances.push_back(engine);
                attachedCount.fetch_add(1);
            }
        } else {
            if (engine->attachedToWorker.load() != 0) {
                RemoveFromInstanceList(engine);
                engine->attachedToWorker.store(0);
                attachedCount.fetch_sub(1);
            }
            // Cleanup and acknowledgement also happen for an engine that was never attached. The
            // acknowledgement comes last, after every resource has been freed.
            DetachCleanup(*engine);
            engine->detachAcknowledged.store(1);
        }
    }
}

void WorkerThreadMain()
{
    Zentara::Platform::SetCurrentThreadName("OrvanelWorker");
    Zentara::Platform::SetCurrentThreadPriority(Zentara::Platform::ThreadPriority::BelowNormal);
    OnWorkerThreadStart();
    std::int32_t busyPasses = 0;
    for (;;) {
        DrainRequestRing();
        // Stop is checked after draining, so requests already in the ring are handled. Engines are
        // not polled again.
        if (workerStopRequested.load() != 0)
            break;
        for (std::size_t i = 0; i < workerInstances.size(); ++i) {
            if (PollEngineJobs(*workerInstances[i]))
                busyPasses = kBusyPasses;
        }
        if (busyPasses > 0) {
            --busyPasses;
            Zentara::Platform::SleepMs(1);
        } else {
            Zentara::Platform::SleepMs(10);
        }
    }
    OnWorkerThreadEnd();
    workerInstances.clear();
    workerInstances.shrink_to_fit();
    attachedCount.store(0);
    // Cleared last, so WorkerThreadRunning stays true until the thread's own state has been reset.
    workerRunning.store(0);
}

bool StartWorkerThread()
{
    // Set before the thread exists, so this store can never land after the thread's own final
    // store of 0.
    workerRunning.store(1);
    workerStopRequested.store(0);
    try {
        // The test hook throws the same exception type that a failed std::thread construction
        // would.
        if (failNextStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        workerThread = std::thread(WorkerThreadMain);
    } catch (const std::system_error&) {
        workerRunning.store(0);
        return false;
    }
    workerGeneration.fetch_add(1);
    return true;
}

void StopWorkerThread()
{
    workerStopRequested.store(1);
    if (workerThread.joinable())
        workerThread.join();
    workerThread = std::thread();
    workerRunning.store(0);
    // Runs after the join, so no consumer is active. Entries that were never consumed are dropped.
    ringWriteIndex.store(0);
    ringReadIndex.store(0);
    ringEntries.fill(RingEntry{});
}

}  // namespace

bool RegisterEngineWithWorker()
{
    // fetch_add returns the previous count, so only the caller that sees 0 starts the thread. If
    // that start failed, later registrations return false and do not retry until the count drops
    // back to 0.
    if (workerEngineCount.fetch_add(1) == 0)
        return StartWorkerThread();
    return workerRunning.load() != 0;
}

void UnregisterEngineFromWorker()
{
    // A previous value of 1 means this was the last engine.
    if (workerEngineCount.fetch_sub(1) == 1)
        StopWorkerThread();
}

void EnqueueWorkerRequest(COrvanelWorker* engine, WorkerRequestKind kind)
{
    // Only producers take the lock. The worker reads the ring without it.
    std::lock_guard<std::mutex> guard(ringProducerLock);
    const std::int32_t write = ringWriteIndex.load(std::memory_order_relaxed);
    const std::int32_t next = (write + 1) & (kRingCapacity - 1);
    // Example: write 7 and read 0 give next (7+1)&7 = 0, which equals read, so the ring is full
    // and the producer waits in 1 ms steps until the worker advances read.
    while (next == ringReadIndex.load(std::memory_order_acquire))
        Zentara::Platform::SleepMs(1);
    ringEntries[write] = RingEntry{engine, kind};
    // The release store publishes the entry written on the line before.
    ringWriteIndex.store(next, std::memory_order_release);
}

bool WorkerThreadRunning() { return workerRunning.load() != 0; }
std::uint64_t WorkerThreadGeneration() { return workerGeneration.load(); }
std::int32_t WorkerEngineCount() { return workerEngineCount.load(); }
std::int32_t WorkerAttachedCount() { return attachedCount.load(); }
void FailNextWorkerStartForTesting() { failNextStart.store(true); }

}  // namespace Orvanel
