/*
 * Tests CSingleton's lazy single instance under concurrent first access, its Destroy and
 * re-creation, and CRefCountedSingleton, whose instance lives as long as a Ref handle exists.
 * Global counters record constructor and destructor calls. The constructors are private, with
 * CSingleton as friend, so instances come only from the singleton.
 */
#include "basictools/CSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Zentara {
namespace {

std::atomic<int> gCreated{0};
std::atomic<int> gDeleted{0};

class Counted : public CSingleton<Counted> {
public:
    ~Counted() override { ++gDeleted; }
    int value = 0;

private:
    friend class CSingleton<Counted>;
    Counted() { ++gCreated; }
};

class Shared : public CRefCountedSingleton<Shared> {
public:
    ~Shared() override { ++gDeleted; }

private:
    friend class CSingleton<Shared>;
    Shared() { ++gCreated; }
};

TEST(CSingletonTest, CreatedOnceAcrossThreads)
{
    // Destroy first and reset the counter, so an instance left by an earlier test cannot hide the
    // single creation.
    Counted::Destroy();
    gCreated = 0;
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(16);
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] { seen[i] = Counted::GetInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(gCreated.load(), 1);
    for (Counted* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(CSingletonTest, DestroyThenGetInstanceMakesANewOne)
{
    Counted::GetInstance()->value = 5;
    gCreated = 0;
    gDeleted = 0;
    Counted::Destroy();
    EXPECT_EQ(gDeleted.load(), 1);
    EXPECT_FALSE(Counted::Exists());
    // A value of 0 shows the new object is fresh and the old one holding 5 is gone.
    EXPECT_EQ(Counted::GetInstance()->value, 0);
    EXPECT_EQ(gCreated.load(), 1);
    Counted::Destroy();
    Counted::Destroy();   // a second Destroy does nothing
    EXPECT_EQ(gDeleted.load(), 2);
}

TEST(CRefCountedSingletonTest, LivesWhileAHandleExists)
{
    gCreated = 0;
    gDeleted = 0;
    {
        // Each Ref raises ReferenceCount. Dropping the last one deletes the instance, and a later
        // Ref constructs a new one.
        Shared::Ref a;
        EXPECT_EQ(gCreated.load(), 1);
        {
            Shared::Ref b;
            EXPECT_EQ(Shared::ReferenceCount(), 2);
            EXPECT_EQ(b.operator->(), a.operator->());
        }
        EXPECT_EQ(gDeleted.load(), 0);
        EXPECT_TRUE(Shared::Exists());
    }
    EXPECT_EQ(gDeleted.load(), 1);
    EXPECT_FALSE(Shared::Exists());
    EXPECT_EQ(Shared::ReferenceCount(), 0);
    Shared::Ref again;
    EXPECT_EQ(gCreated.load(), 2);
}

}  // namespace
}  // namespace Zentara
