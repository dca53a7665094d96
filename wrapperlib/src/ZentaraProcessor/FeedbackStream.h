#pragma once
// The buffers behind stream parameters. A processor's feedback stream (a meter, an
// oscilloscope trace) is copied each block into a FeedbackStream, a single-producer
// single-consumer float queue of 0.2 s of audio; display widgets read it on their
// timers. An AudioStreamFifo owns one queue with the spin lock that guards its
// replacement; a stream parameter's 8-byte value is the FIFO's address.
//
// Threads: Push on the audio thread (or the part worker) only, never locking;
// Read and the FIFO's Read on one reader thread (the message thread) under the FIFO's
// spin lock; SetSampleRate while no block of the slot is torn down.

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zentara::WrapperLib {

class FeedbackStream {
public:
    static constexpr double kSeconds = 0.2;   // queue length in seconds of audio

    // Samples held at most for a sample rate: int(rate x 0.2).
    static std::size_t CapacityFor(float sampleRate);

    explicit FeedbackStream(std::size_t capacity);

    // Producer: copies min(free places, count) samples; the rest is dropped. Never allocates.
    std::size_t Push(const float* samples, std::size_t count);
    // Consumer: copies min(count, samples queued) samples in order.
    std::size_t Read(float* destination, std::size_t count);
    std::size_t Available() const { return mQueue.read_available(); }
    std::size_t Capacity() const { return mCapacity; }

private:
    std::size_t mCapacity;
    boost::lockfree::spsc_queue<float> mQueue;   // capacity + 1 places, one always empty
};

class AudioStreamFifo {
public:
    AudioStreamFifo() = default;
    ~AudioStreamFifo();
    AudioStreamFifo(const AudioStreamFifo&) = delete;
    AudioStreamFifo& operator=(const AudioStreamFifo&) = delete;

    // Nothing when the rate is the stored one; otherwise a new empty queue of
    // int(rate x 0.2) samples replaces the old one under the spin lock.
    void SetSampleRate(float sampleRate);
    float GetSampleRate() const { return mSampleRate; }

    // Audio side: the queue, or null before the first sample rate.
    FeedbackStream* GetStream() const { return mStream.get(); }

    // Reader side: exchanges 1 until the old value is 0, sleeping 1 ms between tries.
    void Lock();
    void Unlock() { mSpinLock.store(0, std::memory_order_release); }
    // Locks, reads min(count, queued) samples, unlocks.
    std::size_t Read(float* destination, std::size_t count);
    // Samples due after `elapsedNanoseconds` of display time at the FIFO's rate.
    std::size_t SamplesDue(std::int64_t elapsedNanoseconds) const;

private:
    static void Drain(std::unique_ptr<FeedbackStream> stream);

    std::atomic<std::int32_t> mSpinLock{0};
    std::unique_ptr<FeedbackStream> mStream;
    float mSampleRate = 0.0f;   // Hz; 0 before the first SetSampleRate
};

} // namespace Zentara::WrapperLib
