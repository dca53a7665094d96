// The slot mixer's set-up side: sample rate, parallel processing and the part worker
// thread that serves part record 2.

#include "PlugInsMixer.h"

#include "AudioThreadLog.h"
#include "PlugInHandler.h"
#include "PlugInsManager.h"
#include "ProcessDataManager.h"

#include "basictools/CLog.h"
#include "platform/Platform.h"

#include <cmath>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Zentara::WrapperLib {

namespace {

void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

void TakeSpin(std::atomic<std::int32_t>& spin)
{
    while (spin.exchange(1, std::memory_order_acquire) != 0)
        CpuPause();
}

std::string RateText(float rate)
{
    const double r = rate;
    return r == std::floor(r) ? std::to_string(static_cast<long long>(r)) : std::to_string(r);
}

} // namespace

PlugInsMixer::~PlugInsMixer()
{
    SetParallelProcessing(false);
    StopWorker();
}

void PlugInsMixer::SetSampleRate(float sampleRate, std::optional<std::uint32_t> maxBlockSize)
{
    ZLOG("init", kLogNotice, "PlugInsMixer : set sample rate to ", sampleRate);
    mSampleRate = sampleRate;
    // The message thread may be binding a slot's processor (a preset or state apply), which
    // reads the rate: hold every slot's processor lock while the rate and processors change.
    // Binding holds one slot lock at a time, so taking them all in order cannot deadlock.
    const std::uint32_t slots = mSlots.GetSlotCount();
    for (std::uint32_t s = 0; s < slots; ++s)
        mSlots.LockProcessorSlot(true, s);
    mSlots.SetSampleRate(sampleRate, maxBlockSize);
    for (std::uint32_t s = 0; s < slots; ++s)
        for (auto which : {PlugInsManager::Entry::Main, PlugInsManager::Entry::Alternate, PlugInsManager::Entry::Prepared})
            mSlots.SetUpPluginSlot(mSlots.GetEntry(which, s));
    for (std::uint32_t s = 0; s < slots; ++s)
        mSlots.LockProcessorSlot(false, s);
    mMeasure.Rename("process@" + RateText(sampleRate));
    mReadBackInterval = static_cast<std::int32_t>(sampleRate * kReadBackSeconds);
    mReadBackCounter = 0;
}

void PlugInsMixer::SetParallelProcessing(bool on)
{
    const bool was = IsParallelProcessing();
    if (!on && was) {
        MixerSlotRecord& r0 = mRecords[0];
        if (r0.mActive) {
            if (r0.mLocked)
                mSlots.UnlockSlotForAudio(0, false);
            r0.mLocked = false;
            r0.mActive = false;
        }
        // The next block resets the column periods.
        mLastFrames = 0;
        r0.mData->mData.mNumFrames = 0;
        mMeasure.Stop(kColumnCallback);
    }
    if (mSlots.GetSlotCount() > 1) {
        if (on && !was) {
            StartWorker();
        } else if (!on && was) {
            StopWorker();
            // Only the locks this mixer holds are released: a lock taken by a processor
            // swap (value 2) belongs to that thread.
            for (MixerSlotRecord& record : mRecords) {
                if (record.mLocked)
                    mSlots.UnlockSlotForAudio(record.mSlot, record.mAlternate);
                record.mLocked = false;
                record.mActive = false;
            }
        }
    }
    mParallel.store(on ? 1 : 0, std::memory_order_release);
}

void PlugInsMixer::StartWorker()
{
    // Replacing a thread object that is still joinable would end the process.
    StopWorker();
    mStop.store(0);
    MixerSlotRecord& record = mRecords[kWorkerRecord];
    PostRecord(record);
    mWorker = std::thread([this] { WorkerLoop(); });
    // The worker's first act marks the record idle.
    while (record.mIdle.load(std::memory_order_acquire) != 1)
        CpuPause();
}

void PlugInsMixer::StopWorker()
{
    mStop.store(1);
    if (!mWorker.joinable())
        return;
    PostRecord(mRecords[kWorkerRecord]);
    mWorker.join();
    mWorker = std::thread();
}

void PlugInsMixer::PostRecord(MixerSlotRecord& record)
{
    record.mIdle.store(0, std::memory_order_release);
    TakeSpin(record.mSpin);
    {
        const std::shared_ptr<std::mutex> owner = record.mMutex;
        std::lock_guard<std::mutex> lock(*owner);
        record.mCondition.notify_one();
    }
    record.mSpin.store(0, std::memory_order_release);
}

void PlugInsMixer::WaitForRecord(MixerSlotRecord& record)
{
    mMeasure.Start(kColumnAudioWait);
    while (record.mIdle.load(std::memory_order_acquire) != 1)
        CpuPause();
    mMeasure.Stop(kColumnAudioWait);
}

void PlugInsMixer::WorkerLoop()
{
    Platform::SetCurrentThreadName("Slot B");
    if (!Platform::SetCurrentThreadPriority(Platform::ThreadPriority::Highest))
        ZLOG("process", kLogInfo, "PlugInsMixer : the part worker runs at normal priority");
    MixerSlotRecord& record = mRecords[kWorkerRecord];
    record.mIdle.store(1, std::memory_order_release);
    if (mStop.load() != 0)
        return;
    for (;;) {
        TakeSpin(record.mSpin);
        while (record.mIdle.load(std::memory_order_acquire) != 0) {
            const std::shared_ptr<std::mutex> owner = record.mMutex;
            std::unique_lock<std::mutex> lock(*owner);
            record.mSpin.store(0, std::memory_order_release);
            record.mCondition.wait(lock);
            lock.unlock();
            TakeSpin(record.mSpin);
        }
        record.mSpin.store(0, std::memory_order_release);
        if (mStop.load() != 0)
            break;
        if (record.mActive && record.mHandler) {
            const std::int64_t micros = RunRecord(record);
            const ZentaraProcessData& d = record.mData->mData;
            record.mLoad = d.mNumFrames > 0 ? static_cast<float>(static_cast<double>(micros) * d.mSampleRate /
                                                                 (static_cast<double>(d.mNumFrames) * 1.0e6))
                                            : 0.0f;
        }
        record.mIdle.store(1, std::memory_order_release);
        if (mStop.load() != 0)
            break;
    }
    record.mIdle.store(1, std::memory_order_release);
}

} // namespace Zentara::WrapperLib
