/*
 * Implements the bounded float queue that carries a processor's feedback audio to a display
 * reader, and the FIFO that owns it. SetSampleRate builds the replacement queue outside the spin
 * lock and swaps it in under the same lock that Read takes. It then empties the old queue after
 * unlocking.
 */
#include "FeedbackStream.h"

#include "platform/Platform.h"

#include <algorithm>

namespace Zentara::WrapperLib {

std::size_t FeedbackStream::CapacityFor(float sampleRate)
{
    // Truncates the product: 48000 Hz gives 9600 samples and 44100 Hz gives 8820. A zero, negative
    // or NaN rate fails the test and gives 0.
    return sampleRate > 0.0f ? static_cast<std::size_t>(static_cast<double>(sampleRate) * kSeconds) : 0;
}

// The queue always gets at least one place, even for capacity 0, and Push then refuses all input
// by testing mCapacity instead.
FeedbackStream::FeedbackStream(std::size_t capacity) : mCapacity(capacity), mQueue(std::max<std::size_t>(capacity, 1)) {}

std::size_t FeedbackStream::Push(const float* samples, std::size_t count)
{
    if (!samples || count == 0 || mCapacity == 0)
        return 0;
    // Boost's array push copies min(free, count) in at most two runs.
    return mQueue.push(samples, count);
}

std::size_t FeedbackStream::Read(float* destination, std::size_t count)
{
    if (!destination || count == 0)
        return 0;
    return mQueue.pop(destination, count);
}

AudioStreamFifo::~AudioStreamFifo() { Drain(std::move(mStream)); }

void AudioStreamFifo::Drain(std::unique_ptr<FeedbackStream> stream)
{
    if (!stream)
        return;
    float sample = 0.0f;
    while (stream->Read(&sample, 1) == 1) {
    }
}

void AudioStreamFifo::SetSampleRate(float sampleRate)
{
    if (sampleRate == mSampleRate)
        return;
    mSampleRate = sampleRate;
    auto fresh = std::make_unique<FeedbackStream>(FeedbackStream::CapacityFor(sampleRate));
    Lock();
    mStream.swap(fresh);
    Unlock();
    // The old queue is popped empty and destroyed only after Unlock, so the lock covers nothing
    // but the pointer swap.
    Drain(std::move(fresh));
}

void AudioStreamFifo::Lock()
{
    while (mSpinLock.exchange(1, std::memory_order_acquire) != 0)
        Platform::SleepMs(1);
}

std::size_t AudioStreamFifo::Read(float* destination, std::size_t count)
{
    Lock();
    const std::size_t read = mStream ? mStream->Read(destination, count) : 0;
    Unlock();
    return read;
}

std::size_t AudioStreamFifo::SamplesDue(std::int64_t elapsedNanoseconds) const
{
    if (elapsedNanoseconds <= 0)
        return 0;
    // Truncates: 10 ms (10,000,000 ns) at 48000 Hz gives 480 samples.
    return static_cast<std::size_t>(static_cast<double>(elapsedNanoseconds) * 1.0e-9 * mSampleRate);
}

} // namespace Zentara::WrapperLib
