#pragma once
// The bounded single-producer single-consumer queues between the user-interface and
// the audio threads, one set per slot (0 to 3), made in one allocation. Each ring
// keeps one place empty (Boost makes N + 1 places for a capacity of N).

#include "ZentaraProcessData.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <array>
#include <atomic>
#include <cstdint>

namespace Zentara::WrapperLib {

template <class T, std::size_t N>
using BoundedQueue = boost::lockfree::spsc_queue<T, boost::lockfree::capacity<N>>;   // holds N elements

struct ParamInputEntry {
    std::int32_t mInstrumentId;
    std::int32_t mParamId;     // global id
    float mValue;              // normalized
};

struct InternalParamEntry {
    std::int32_t mParamId;     // global id
    float mValue;              // normalized
    std::int32_t mSampleOffset;
};

// A data block the processor changed, for the user-interface thread.
struct DataMessage {
    std::uint32_t mParamId;    // global id
    std::uint32_t mInArena;    // 1: the bytes are in the slot's arena, 0: a heap block
    std::uint64_t mSize;
    std::uint8_t* mData;
};

// A consumed input data block, freed on the user-interface thread.
struct ReleaseEntry {
    std::uint32_t mIndex;
    std::uint32_t mReserved;
    std::uint64_t mSize;
    void* mData;
};

inline constexpr std::size_t kMessageInputCapacity = 4096;
inline constexpr std::size_t kParamInputCapacity = 16384;
inline constexpr std::size_t kInternalParamCapacity = 1792;
inline constexpr std::size_t kMidiQueueCapacity = 1024;
inline constexpr std::size_t kMessageOutputCapacity = 512;
inline constexpr std::size_t kParamOutputCapacity = 4096;
// At least the input queue's size: every consumed block finds its place (see the
// in-flight count of ProcessDataManager).
inline constexpr std::size_t kReleaseCapacity = 4096;

inline constexpr std::size_t kArenaBytes = 40961;
inline constexpr std::size_t kArenaWrapLimit = 32768;   // a message may start at or below this position
inline constexpr std::size_t kArenaMessageLimit = 8192; // larger messages never use the arena

struct SlotQueues {
    BoundedQueue<DataPacket, kMessageInputCapacity> mMessageInputQueue;
    BoundedQueue<ParamInputEntry, kParamInputCapacity> mParamInputQueue;
    BoundedQueue<InternalParamEntry, kInternalParamCapacity> mInternalParamQueue;
    BoundedQueue<ZentaraMIDIPacket, kMidiQueueCapacity> mUiMidiQueue;
    BoundedQueue<ZentaraMIDIPacket, kMidiQueueCapacity> mHeldNoteQueue;
    BoundedQueue<DataMessage, kMessageOutputCapacity> mMessageOutputQueue;
    BoundedQueue<ParameterPacket, kParamOutputCapacity> mParamOutputQueue;
    BoundedQueue<ReleaseEntry, kReleaseCapacity> mReleaseQueue;

    // The arena of mMessageOutputQueue: written by the audio thread, released in order
    // by the user-interface thread.
    std::array<std::uint8_t, kArenaBytes> mArena{};
    std::atomic<std::uint64_t> mArenaWrite{0};
    std::atomic<std::uint64_t> mArenaRead{0};
    bool mMessagePending = false;   // user-interface side: a taken message not yet released
};

inline constexpr std::size_t kQueueSlots = 4;
using QueueBlock = std::array<SlotQueues, kQueueSlots>;

} // namespace Zentara::WrapperLib
