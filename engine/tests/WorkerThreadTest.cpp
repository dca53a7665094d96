// The one worker thread shared by every engine: its life with the engines,
// attaching and detaching through the request ring.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "platform/Platform.h"
#include "worker/WorkerThread.h"

namespace {

using namespace Orvanel;

// Polls the condition every millisecond, up to 3,000 times, then checks once more. A slow attach
// fails after about three seconds instead of hanging.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000; ++i) {
        if (condition())
            return true;
        Zentara::Platform::SleepMs(1);
    }
    return condition();
}

// Creates an engine for the current interface version through the public factory.
COrvanelWorker* NewEngine() { return static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion)); }

TEST(WorkerThreadTest, StartsWithTheFirstEngineAndStopsAfterTheLast)
{
    // No engines may be left over from other tests; otherwise the thread would already be running.
    ASSERT_EQ(WorkerEngineCount(), 0);
    EXPECT_FALSE(WorkerThreadRunning());
    // The generation counts thread starts, so each new start adds 1.
    const std::uint64_t before = WorkerThreadGeneration();

    COrvanelWorker* first = NewEngine();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(WorkerThreadRunning());
    EXPECT_EQ(WorkerThreadGeneration(), before + 1);

    COrvanelWorker* second = NewEngine();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WorkerThreadGeneration(), before + 1) << "the second engine shares the thread";

    // Deleting the first engine keeps the thread for the second; only the last delete stops it.
    DeleteEngine(first);
    EXPECT_TRUE(WorkerThreadRunning());
    DeleteEngine(second);
    EXPECT_FALSE(WorkerThreadRunning());
    EXPECT_EQ(WorkerEngineCount(), 0);

    COrvanelWorker* third = NewEngine();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(WorkerThreadRunning());
    EXPECT_EQ(WorkerThreadGeneration(), before + 2) << "a later engine starts a new thread";
    DeleteEngine(third);
    EXPECT_FALSE(WorkerThreadRunning());
}

TEST(WorkerThreadTest, EightEnginesMadeBackToBackAllAttach)
{
    std::vector<COrvanelWorker*> engines;
    for (int i = 0; i < 8; ++i) {
        engines.push_back(NewEngine());
        ASSERT_NE(engines.back(), nullptr);
    }
    // Attaching runs on the worker after creation returns, so the count is polled instead of read
    // at once.
    EXPECT_TRUE(WaitFor([] { return WorkerAttachedCount() == 8; }));
    for (COrvanelWorker* e : engines)
        EXPECT_EQ(e->attachedToWorker.load(), 1);
    for (COrvanelWorker* e : engines)
        DeleteEngine(e);
    EXPECT_EQ(WorkerEngineCount(), 0);
}

TEST(WorkerThreadTest, DetachRightAfterConstructionNeverLeavesAStaleEntry)
{
    // Detach usually runs before the worker has taken the attach entry, so
    // both entries sit in the ring together; the engine is destroyed as soon
    // as the detach is acknowledged (AddressSanitizer catches a late touch).
    COrvanelWorker* keeper = NewEngine();  // keeps the thread alive across rounds
    ASSERT_NE(keeper, nullptr);
    // Each engine is deleted right after it is made, twenty times over.
    for (int round = 0; round < 20; ++round) {
        COrvanelWorker* engine = NewEngine();
        ASSERT_NE(engine, nullptr);
        DeleteEngine(engine);
    }
    // Only the keeper may remain attached once the worker has handled every entry.
    EXPECT_TRUE(WaitFor([] { return WorkerAttachedCount() == 1; }));
    DeleteEngine(keeper);
}

TEST(WorkerThreadTest, DetachOnOneThreadWhileAnotherMakesEngines)
{
    COrvanelWorker* keeper = NewEngine();
    ASSERT_NE(keeper, nullptr);
    std::vector<COrvanelWorker*> engines;
    for (int i = 0; i < 12; ++i)
        engines.push_back(NewEngine());
    // Detach (a processor's terminate) is not serialised with the factory.
    std::thread detacher([&] {
        for (COrvanelWorker* e : engines)
            e->Detach();
    });
    std::vector<COrvanelWorker*> more;
    // These engines are made while the other thread detaches the first twelve.
    for (int i = 0; i < 12; ++i)
        more.push_back(NewEngine());
    detacher.join();
    for (COrvanelWorker* e : engines) {
        // Detach has already returned on the other thread, and the flag reads 1 here.
        EXPECT_EQ(e->detachAcknowledged.load(), 1);
        DeleteEngine(e);
    }
    // The twelve later engines plus the keeper.
    EXPECT_TRUE(WaitFor([] { return WorkerAttachedCount() == 13; }));
    for (COrvanelWorker* e : more)
        DeleteEngine(e);
    DeleteEngine(keeper);
    EXPECT_EQ(WorkerEngineCount(), 0);
}

TEST(WorkerThreadTest, SecondDetachReturnsAtOnce)
{
    COrvanelWorker* engine = NewEngine();
    ASSERT_NE(engine, nullptr);
    engine->Detach();
    EXPECT_EQ(engine->detachAcknowledged.load(), 1);
    // A repeated detach finds the flag already set and leaves it at 1.
    engine->Detach();
    EXPECT_EQ(engine->detachAcknowledged.load(), 1);
    DeleteEngine(engine);
}

TEST(WorkerThreadTest, AFailedThreadStartGivesNoEngineAndNoHang)
{
    ASSERT_EQ(WorkerEngineCount(), 0);
    // Makes the next thread start fail, so the factory returns null and counts no instance.
    FailNextWorkerStartForTesting();
    EXPECT_EQ(CreateEngine(kEngineInterfaceVersion), nullptr);
    EXPECT_EQ(EngineInstanceCount(), 0);
    EXPECT_EQ(WorkerEngineCount(), 0);
    EXPECT_FALSE(WorkerThreadRunning());

    // The failure applies to one start only.
    COrvanelWorker* engine = NewEngine();
    ASSERT_NE(engine, nullptr) << "the next start works again";
    EXPECT_TRUE(WorkerThreadRunning());
    DeleteEngine(engine);
}

}  // namespace
