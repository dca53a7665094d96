#pragma once
// The jobs an engine hands to the shared worker thread, polled once per pass
// for every attached engine. Worker thread only.

namespace Orvanel {

class COrvanelWorker;

// Runs each wanted job in the fixed order; true when a job did work.
bool PollEngineJobs(COrvanelWorker& engine);

// Frees the engine's worker-side resources after its detach request; does
// nothing while the engine's renderReady is set.
void DetachCleanup(COrvanelWorker& engine);

// Start and end of the worker thread (process-wide tables of the jobs).
void OnWorkerThreadStart();
void OnWorkerThreadEnd();

// The jobs. Each returns true when it did work; a job that cannot finish steps
// its handled counter back so that it is polled again.
bool RunLibraryLoadJob(COrvanelWorker& engine);
bool RunLibrarySaveJob(COrvanelWorker& engine);
bool RunWaveTableJob(COrvanelWorker& engine);
bool BuildRenderConfig(COrvanelWorker& engine);
bool RunAnalysisJob(COrvanelWorker& engine);
bool RunAuditionJob(COrvanelWorker& engine);
// Makes a block of partial voices and publishes it for the renderer.
bool RefillPartialVoices(COrvanelWorker& engine);

}  // namespace Orvanel
