/*
 * Runs one engine's worker-side jobs on each pass. PollEngineJobs tries each job in a fixed order
 * and reports whether any of them did work. RefillPartialVoices hands the renderer a new block of
 * partial voices. DetachCleanup frees the job resources of an engine that is leaving the worker.
 */
#include "worker/EngineJobs.h"

#include "api/COrvanelWorker.h"
#include "render/RenderConfigSnapshot.h"
#include "voices/VoicePools.h"
#include "waves/FileAudition.h"
#include "waves/WaveTableJob.h"

namespace Orvanel {

bool PollEngineJobs(COrvanelWorker& engine)
{
    bool busy = false;
    if (engine.libraryLoad.Wanted()) {
        RunLibraryLoadJob(engine);
        busy = true;
    }
    if (engine.librarySave.Wanted()) {
        RunLibrarySaveJob(engine);
        busy = true;
    }
    // Pending analysis requests show as unequal read and write indices. The snapshot is taken once
    // and used both to hold back the wave-table job and to start analysis.
    const bool analysisQueued = engine.analysisReadIndex.load() != engine.analysisWriteIndex.load();
    // The wave-table job waits while an analysis runs or is queued. It runs on a later pass, once
    // analysisBusy is 0 and the indices have met.
    if (engine.waveJob.Wanted() && engine.analysisBusy.load() == 0 && !analysisQueued) {
        RunWaveTableJob(engine);
        busy = true;
    }
    if (engine.renderConfig.Wanted() && engine.renderConfigWaiting.load() == 0) {
        BuildRenderConfig(engine);
        busy = true;
    }
    // Unlike the other jobs, analysis counts as work only when RunAnalysisJob returns true.
    if (engine.analysisBusy.load() == 0 && analysisQueued) {
        if (RunAnalysisJob(engine))
            busy = true;
    }
    if (engine.audition.Wanted()) {
        RunAuditionJob(engine);
        busy = true;
    }
    // Refills only below the low-water mark and only while no block is still waiting in
    // pendingPartialPool, so at most one block is published at a time.
    if (engine.freePartialCount.load() < kPartialVoiceLowWater && engine.pendingPartialPool.load() == nullptr) {
        RefillPartialVoices(engine);
        busy = true;
    }
    return busy;
}

bool RefillPartialVoices(COrvanelWorker& engine)
{
    PartialVoice* block = MakePartialVoiceBlock();
    if (block == nullptr)
        return false;
    // The block is kept in extraPartialPools before it is published. renderAttention then flags
    // the renderer.
    engine.extraPartialPools.push_back(block);
    engine.pendingPartialPool.store(block);
    engine.renderAttention.store(1);
    return true;
}

void DetachCleanup(COrvanelWorker& engine)
{
    // While renderReady is set the whole cleanup is skipped, and nothing here retries it.
    if (engine.renderReady.load() != 0)
        return;
    ReleaseAuditionRecords(engine);
    ReleaseWaveResources(engine);
    ReleaseRenderConfigs(engine);
}

}  // namespace Orvanel
