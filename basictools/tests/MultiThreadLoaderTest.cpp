/*
 * Tests MultiThreadLoader: Load(path, argument) runs ReadContent once for a path even across
 * separate loader objects and threads, and later callers get the stored result. A read that throws
 * gives 2. CountingLoader counts reads and sleeps so the read is still running when other threads
 * arrive. NestingLoader checks that a thread waiting on one path does not block the reader's
 * nested load of another path.
 */
#include "basictools/MultiThreadLoader.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Zentara {
namespace {

// Shared by every CountingLoader, so the count covers all threads and loader objects.
std::atomic<int> gReads{0};

class CountingLoader : public MultiThreadLoader<int> {
public:
    // argument: the result to give; negative throws.
    int ReadContent(int argument) override
    {
        ++gReads;
        Platform::SleepMs(20);   // keeps the read in progress while the others arrive
        if (argument == -1)
            throw std::runtime_error("broken file");
        if (argument == -2)
            throw 42;
        // Records the path being loaded; DifferentPathsReadSeparately checks that it is the path
        // passed to Load.
        seenFile = GetCurrentFile();
        return argument;
    }
    std::string seenFile;
};

std::string UniquePath(const char* tag)
{
    // Static, so each call from any test gives a path not loaded before; a reused path would
    // return an earlier stored result.
    static std::atomic<int> n{0};
    return std::string("/loader/") + tag + std::to_string(n++) + ".xml";
}

TEST(MultiThreadLoaderTest, SixteenThreadsReadOnePathOnce)
{
    const std::string path = UniquePath("shared");
    gReads = 0;
    std::vector<int> results(16, -100);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            CountingLoader loader;   // a separate loader object per thread
            results[i] = loader.Load(path, 1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(gReads.load(), 1);
    for (int r : results)
        EXPECT_EQ(r, 1);
}

TEST(MultiThreadLoaderTest, ThrowingReadGivesTwoWithoutReadingAgain)
{
    for (int kind : {-1, -2}) {
        SCOPED_TRACE(kind);
        const std::string path = UniquePath("throws");
        gReads = 0;
        CountingLoader first;
        // Both a std::exception and a thrown int give 2. Later loads of the path with argument 1
        // still give 2 without reading again.
        EXPECT_EQ(first.Load(path, kind), 2);
        std::vector<std::thread> threads;
        std::atomic<int> twos{0};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                CountingLoader later;
                if (later.Load(path, 1) == 2)
                    ++twos;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(twos.load(), 8);
        EXPECT_EQ(gReads.load(), 1);
    }
}

TEST(MultiThreadLoaderTest, DifferentPathsReadSeparately)
{
    gReads = 0;
    const std::string a = UniquePath("a");
    const std::string b = UniquePath("b");
    CountingLoader loader;
    std::thread other([&] {
        CountingLoader l;
        EXPECT_EQ(l.Load(b, 7), 7);
    });
    EXPECT_EQ(loader.Load(a, 5), 5);
    EXPECT_EQ(loader.seenFile, a);
    other.join();
    EXPECT_EQ(gReads.load(), 2);
    // The other thread already loaded b with 7, so no read happens and 9 is ignored.
    EXPECT_EQ(loader.Load(b, 9), 7);   // the stored result, not 9
    EXPECT_EQ(gReads.load(), 2);
}

// Its read loads a second path (as an include would).
class NestingLoader : public MultiThreadLoader<const std::string&> {
public:
    explicit NestingLoader(std::atomic<bool>& reading) : reading_(reading) {}
    int ReadContent(const std::string& nestedPath) override
    {
        // Tells the test that the outer read is underway, so the waiter starts while this path is
        // being read.
        reading_ = true;
        Platform::SleepMs(100);   // a second thread comes to wait for this path meanwhile
        CountingLoader nested;
        return nested.Load(nestedPath, 3);
    }

private:
    std::atomic<bool>& reading_;
};

TEST(MultiThreadLoaderTest, AWaiterDoesNotBlockTheNestedLoadOfTheRead)
{
    const std::string outer = UniquePath("outer");
    const std::string nested = UniquePath("nested");
    // Captured by value, so the flags outlive the test if the threads are detached after a hang.
    auto reading = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<int>>(0);
    auto load = [=] {
        NestingLoader loader(*reading);
        if (loader.Load(outer, nested) == 3)
            ++*finished;
    };
    std::thread first(load);
    while (!*reading)
        Platform::SleepMs(1);
    std::thread waiter(load);
    // Polls for up to about 5 s (500 × 10 ms) instead of joining, so a deadlock shows as a
    // failure. Stuck threads are detached so the test can end. Both loads must give 3, the nested
    // result.
    for (int i = 0; i < 500 && *finished < 2; ++i)
        Platform::SleepMs(10);
    EXPECT_EQ(finished->load(), 2) << "the loads are stuck";
    if (*finished == 2) {
        first.join();
        waiter.join();
    } else {
        first.detach();
        waiter.detach();
    }
}

}  // namespace
}  // namespace Zentara
