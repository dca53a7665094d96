// The preallocated ring that carries control messages from real-time threads.

#include "VST3/AudioThreadMessageRing.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace Zentara::Orvanel {
namespace {

using WrapperLib::AudioThreadMessageRing;
using WrapperLib::RealtimeControlMessage;

// Fills the ring to kCapacity with ids 0 upward, then checks that extra pushes are refused and
// counted, that TakeDroppedCount returns the count and resets it to zero, and that pops return the
// ids in order.
TEST(AudioThreadMessageRingTest, FullRingRefusesAndCounts)
{
    auto ring = std::make_unique<AudioThreadMessageRing>();
    for (std::size_t i = 0; i < AudioThreadMessageRing::kCapacity; ++i)
        ASSERT_TRUE(ring->Push({0, 1, static_cast<std::uint32_t>(i), 0.5f}));
    EXPECT_FALSE(ring->Push({0, 1, 9999, 0.5f}));
    EXPECT_FALSE(ring->Push({0, 1, 9999, 0.5f}));
    EXPECT_EQ(ring->TakeDroppedCount(), 2u);
    EXPECT_EQ(ring->TakeDroppedCount(), 0u);
    RealtimeControlMessage message;
    for (std::size_t i = 0; i < AudioThreadMessageRing::kCapacity; ++i) {
        ASSERT_TRUE(ring->Pop(message));
        ASSERT_EQ(message.id, i);   // first in, first out
    }
    EXPECT_FALSE(ring->Pop(message));
    EXPECT_TRUE(ring->Push({1, 2, 3, 4.0f}));   // room again after draining
}

// Three threads push 5000 messages each while this thread drains; each message carries the
// producer in its first field, its sequence number in the second, an id unique across producers (p
// * 5000 + i) and the sequence number as its value.
TEST(AudioThreadMessageRingTest, ProducersOnSeveralThreadsLoseNothingThatWasAccepted)
{
    auto ring = std::make_unique<AudioThreadMessageRing>();
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 5000;
    std::vector<std::thread> producers;
    std::atomic<int> accepted{0};
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                if (ring->Push({p, i, static_cast<std::uint32_t>(p * kPerProducer + i), static_cast<float>(i)}))
                    accepted.fetch_add(1);
        });
    std::set<std::uint32_t> seen;
    std::vector<int> lastOfProducer(kProducers, -1);
    RealtimeControlMessage message;
    auto drain = [&] {
        while (ring->Pop(message)) {
            ASSERT_TRUE(seen.insert(message.id).second);
            // Per producer the sequence numbers must rise, so the accepted messages of one thread
            // keep their order.
            ASSERT_GT(message.arg, lastOfProducer[static_cast<std::size_t>(message.kind)]);   // per producer in order
            lastOfProducer[static_cast<std::size_t>(message.kind)] = message.arg;
            ASSERT_EQ(message.value, static_cast<float>(message.arg));
        }
    };
    // Draining while the producers run exercises pops concurrent with pushes; the final drain
    // after the joins collects whatever remains.
    for (int round = 0; round < 2000; ++round)
        drain();
    for (auto& t : producers)
        t.join();
    drain();
    EXPECT_EQ(static_cast<int>(seen.size()), accepted.load());
    // Every push is either accepted or counted as dropped, so the two add up to 15000.
    EXPECT_EQ(static_cast<std::uint64_t>(accepted.load() + static_cast<int>(ring->TakeDroppedCount())),
              static_cast<std::uint64_t>(kProducers * kPerProducer));
}

} // namespace
} // namespace Zentara::Orvanel
