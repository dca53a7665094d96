#pragma once
// A named thread that sleeps until it is given work. The worker class provides
// Execute(), which waits on the work flag and returns when the stop flag is set.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Zentara::WrapperLib {

template <class Worker>
class WorkerThread {
public:
    virtual ~WorkerThread() { Stop(); }

    // Stops and joins the thread; safe when none runs.
    void Stop()
    {
        if (!mThread.joinable())
            return;
        mStop.store(true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWork.store(true);
        }
        mCondition.notify_all();
        mThread.join();
        mThread = std::thread();
    }

protected:
    // Sets the work flag and wakes the thread.
    void Signal()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWork.store(true);
        }
        mCondition.notify_all();
    }

    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mWork{false};
};

} // namespace Zentara::WrapperLib
