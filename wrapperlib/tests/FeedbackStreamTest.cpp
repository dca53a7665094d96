// The stream FIFOs behind stream parameters: capacity, order, replacement at a new
// sample rate and one writer with one reader at once.

#include "ZentaraProcessor/FeedbackStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

using namespace Zentara::WrapperLib;

TEST(FeedbackStreamTest, HoldsPointTwoSecondsAndDropsTheNewestSamples)
{
    for (const auto& [rate, capacity] : {std::pair{48000.0f, 9600u}, std::pair{44100.0f, 8820u}}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(FeedbackStream::CapacityFor(rate), capacity);
        FeedbackStream stream(FeedbackStream::CapacityFor(rate));
        std::vector<float> samples(capacity + 100);
        std::iota(samples.begin(), samples.end(), 0.0f);
        EXPECT_EQ(stream.Push(samples.data(), samples.size()), capacity);
        EXPECT_EQ(stream.Push(samples.data(), 1), 0u);
        std::vector<float> read(capacity + 100, -1.0f);
        ASSERT_EQ(stream.Read(read.data(), 10), 10u);
        EXPECT_EQ(read[9], 9.0f);
        // Wrapping at the end of the array keeps the order.
        EXPECT_EQ(stream.Push(samples.data() + capacity, 10), 10u);
        ASSERT_EQ(stream.Read(read.data(), read.size()), capacity);
        EXPECT_EQ(read[0], 10.0f);
        EXPECT_EQ(read[capacity - 1], static_cast<float>(capacity + 9));
    }
}

TEST(FeedbackStreamTest, ANewSampleRateGivesANewEmptyQueue)
{
    AudioStreamFifo fifo;
    EXPECT_EQ(fifo.GetStream(), nullptr);
    fifo.SetSampleRate(48000.0f);
    FeedbackStream* first = fifo.GetStream();
    ASSERT_NE(first, nullptr);
    const float samples[3] = {1.0f, 2.0f, 3.0f};
    first->Push(samples, 3);
    fifo.SetSampleRate(48000.0f);   // the same rate keeps the queue and its samples
    EXPECT_EQ(fifo.GetStream(), first);
    EXPECT_EQ(first->Available(), 3u);
    fifo.SetSampleRate(96000.0f);
    ASSERT_NE(fifo.GetStream(), nullptr);
    EXPECT_EQ(fifo.GetStream()->Capacity(), 19200u);
    EXPECT_EQ(fifo.GetStream()->Available(), 0u);
    EXPECT_EQ(fifo.SamplesDue(20'000'000), 1920u);   // 20 ms at 96 kHz
}

TEST(FeedbackStreamTest, ReaderSeesTheWritersSamplesInOrder)
{
    AudioStreamFifo fifo;
    fifo.SetSampleRate(48000.0f);
    constexpr int kTotal = 200000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> block(64);
        int next = 0;
        while (next < kTotal) {
            const int n = std::min(64, kTotal - next);
            std::iota(block.begin(), block.begin() + n, static_cast<float>(next));
            next += static_cast<int>(fifo.GetStream()->Push(block.data(), static_cast<std::size_t>(n)));
        }
        done = true;
    });
    std::vector<float> read(1000);
    int expected = 0;
    while (expected < kTotal) {
        const std::size_t n = fifo.Read(read.data(), read.size());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(read[i], static_cast<float>(expected++));
    }
    writer.join();
    EXPECT_TRUE(done);
}
