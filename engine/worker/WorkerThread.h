#pragma once
// The one background thread of the engine library, shared by every engine.
// It starts with the first engine constructed and stops with the last one
// destroyed. Engines join and leave it through an 8-entry request ring; every
// pass it takes the ring's requests, then polls each attached engine's jobs,
// and sleeps 1 ms for 500 passes after any job did work, 10 ms otherwise.
//
// The ring's producers (engine construction and Detach, on the caller's control
// threads) take a lock among themselves; the worker is its only consumer.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

// Counts a constructed engine; the first starts the thread. False when the
// thread could not be started (the engine must then not wait for the worker).
bool RegisterEngineWithWorker();
// Counts a destroyed engine; the last stops and joins the thread.
void UnregisterEngineFromWorker();

// Counts one engine with the worker for the engine's whole life, also when its
// construction fails part-way (the member is built first and destroyed last).
class WorkerRegistration {
public:
    WorkerRegistration() : started_(RegisterEngineWithWorker()) {}
    ~WorkerRegistration() { UnregisterEngineFromWorker(); }
    WorkerRegistration(const WorkerRegistration&) = delete;
    WorkerRegistration& operator=(const WorkerRegistration&) = delete;
    bool Started() const { return started_; }

private:
    bool started_;
};

enum class WorkerRequestKind : std::uint8_t { Attach, Detach };

// Queues an engine for attaching or detaching; waits in 1 ms steps while the
// ring is full.
void EnqueueWorkerRequest(COrvanelWorker* engine, WorkerRequestKind kind);

// True while the thread runs (from start until its last action).
bool WorkerThreadRunning();
// Number of threads started so far in this process (tests tell threads apart).
std::uint64_t WorkerThreadGeneration();
std::int32_t WorkerEngineCount();
// Engines currently attached, in order of attachment (worker-side count, read
// for diagnostics only).
std::int32_t WorkerAttachedCount();

// Makes the next thread start fail, as if the system refused a thread.
void FailNextWorkerStartForTesting();

}  // namespace Orvanel
