/*
 * Builds one engine: its voice pools are linked into free lists, its partial and modulator records
 * learn their catalogue indices, and tempo defaults are set before it asks the shared worker to
 * attach it. SetSampleRate and Detach both clear renderReady first so the renderer is silent while
 * they change shared state. SetSampleRate re-arms it only after posting change bits and reset
 * requests. Detach waits for the worker's acknowledgement before freeing the pools, which the
 * destructor may release a second time harmlessly.
 */
#include "api/COrvanelWorker.h"

#include <cstring>
#include <string>

#include "catalogue/ModulationCodecs.h"
#include "model/ChangeBits.h"
#include "catalogue/ParameterTable.h"
#include "params/NumericParameters.h"
#include "voices/VoicePools.h"
#include "platform/Platform.h"
#include "render/RenderConfigSnapshot.h"
#include "waves/WaveTableJob.h"
#include "worker/WorkerThread.h"

namespace Orvanel {

COrvanelWorker::COrvanelWorker()
{
    // The list heads must be self-linked before BuildPools inserts voices into them.
    freeNotes.MakeHead();
    activeNotes.MakeHead();
    freePartials.MakeHead();
    freeWaveSets.MakeHead();
    handedOutRecords.MakeHead();

    parameterCount = CountCatalogueRecords();
    audioCaptureFirstIndex = FindParameterIndex("Audio_LC_1");
    envelopeDataIndex = FindParameterIndex("EnvelopeData");
    BuildModulationCodeMaps(sourceStepOfCode, destinationStepOfCode);
    BuildPools();
    ResolveCatalogueIndices();
    InitializeParameterState(*this);
    PointRenderConfigViews(*this, EmptyRenderConfig());

    // Stored directly, not through SetTempo, so no tempo change is marked at construction: 120 bpm
    // is 2 beats per second and 0.5 s per beat.
    beatsPerMinute.store(120.0f);
    beatsPerSecond.store(2.0f);
    secondsPerBeat.store(60.0f / 120.0f);

    // Without a worker nobody would ever take the request.
    if (!WorkerStartFailed())
        EnqueueWorkerRequest(this, WorkerRequestKind::Attach);
}

COrvanelWorker::~COrvanelWorker()
{
    // Normally released by the worker's detach clean-up already.
    ReleaseWaveResources(*this);
    ReleaseRenderConfigs(*this);
    // The arrays were freed by Detach; normally nothing is left here.
    ReleasePools();
}

void COrvanelWorker::BuildPools()
{
    // Every pooled partial is reset and counted free, with no pending extra block yet.
    notePool = std::make_unique<NoteVoice[]>(kNoteVoiceCount);
    partialPool = std::make_unique<PartialVoice[]>(kPartialVoiceBlock);
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        ResetPartialVoice(partialPool[i]);
    pendingPartialPool.store(nullptr);
    freePartialCount.store(kPartialVoiceBlock);
    // Linked at the front one by one, so the highest index is taken first.
    for (std::int32_t i = 0; i < kNoteVoiceCount; ++i)
        freeNotes.InsertFront(&notePool[i].link);
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        freePartials.InsertFront(&partialPool[i].link);
}

void COrvanelWorker::ReleasePools()
{
    // The free lists are emptied before their arrays are freed, so no head is left pointing into
    // freed memory. Notes still active are not unlinked here; Detach runs FreeAllNotes first.
    while (!freeNotes.IsEmpty())
        freeNotes.next->Unlink();
    notePool.reset();
    while (!freePartials.IsEmpty()) {
        freePartials.next->Unlink();
        // The count tracks the free list, so it drops to zero with it.
        freePartialCount.fetch_sub(1);
    }
    partialPool.reset();
    pendingPartialPool.store(nullptr);
    while (!extraPartialPools.empty()) {
        // Extra blocks are held as raw array pointers, hence delete[].
        delete[] extraPartialPools.back();
        extraPartialPools.pop_back();
    }
}

void COrvanelWorker::ResolveCatalogueIndices()
{
    // Catalogue names are 1-based while the arrays are 0-based: partial 3 looks up "PartialVolume
    // 3" and stores it in partials[2].
    for (std::int32_t p = 1; p <= kPartialCount; ++p) {
        const std::string n = std::to_string(p);
        // The partial records keep the catalogue indices of their parameters.
        Partial& partial = timbre.partials[p - 1];
        partial.firstValueIndex = FindParameterIndex(("PartialVolume " + n).c_str());
        partial.wavePathIndex = FindParameterIndex(("PartialWavePath " + n).c_str());
        partial.firstCarrierCoefficientIndex = FindParameterIndex(("PartialCCoeff_1 " + n).c_str());
        partial.firstCarrierPhaseIndex = FindParameterIndex(("PartialCPhase_1 " + n).c_str());
        partial.firstModulatorCoefficientIndex = FindParameterIndex(("PartialMCoeff_1 " + n).c_str());
        partial.firstModulatorPhaseIndex = FindParameterIndex(("PartialMPhase_1 " + n).c_str());
        partial.firstFrameDataIndex = FindParameterIndex(("Partial " + n + " Frame 0").c_str());
    }
    for (std::int32_t m = 1; m <= kModulatorCount; ++m) {
        const std::string n = std::to_string(m);
        modulatorFirstRoutingIndex[m - 1] = FindParameterIndex(("Modulator_" + n + "_Source").c_str());
        modulatorFirstAmountIndex[m - 1] = FindParameterIndex(("Modulator_" + n + "_Partial_1").c_str());
    }
}

// ---- Catalogue slots ----

std::int32_t COrvanelWorker::GetParameterCount() { return parameterCount; }

const EngineParameterDescriptor* COrvanelWorker::GetParameterDescriptor(std::int32_t index)
{
    // No range check here, unlike GetParameterName: the index must already be valid.
    return &kEngineParameterTable[index];
}

std::int32_t COrvanelWorker::GetParameterIndex(const char* name) { return FindParameterIndex(name); }

const char* COrvanelWorker::GetParameterName(std::int32_t index)
{
    // Out-of-range indices give null rather than reading past the table.
    if (index < 0 || index >= parameterCount)
        return nullptr;
    return kEngineParameterTable[index].name;
}

// ---- Tempo and sample rate ----

void COrvanelWorker::SetTempo(float bpm)
{
    beatsPerMinute.store(bpm);
    // The factor is 1/60 in float, so 120 bpm gives 2.0 beats per second.
    beatsPerSecond.store(bpm * 0.016666668f);
    // An unordered value compares unequal too, but gives 1 like 0 does.
    secondsPerBeat.store((bpm != 0.0f && bpm == bpm) ? 60.0f / bpm : 1.0f);
    // Every feature that follows the tempo is refreshed at the next block.
    if (const std::uint32_t mask = params.tempoUpdateMask; mask != 0)
        MarkChanged(sourceDirty, mask);
}

std::int32_t COrvanelWorker::SetSampleRate(float requested)
{
    // Cleared first so no block renders while rates and ramps are rewritten.
    renderReady.store(0);
    const float rate = SampleRateBlock::ClampRate(requested);
    if (rate == 0.0f)
        return 0;  // refused: stays silent until a real audio rate arrives
    rates.Recompute(rate);
    workerSampleRate.store(rate);
    // Each noise ramp spans 5 ms of samples and advances by the reciprocal of that span per
    // sample.
    for (GainRamp& ramp : noiseGainRamps) {
        ramp.interval = rates.samplesPer5Ms;
        ramp.intervalF = static_cast<float>(rates.samplesPer5Ms);
        ramp.step = 1.0f / ramp.intervalF;
        ramp.coefficient = rates.smoothing10Hz;
    }
    for (PinkNoiseGenerator& generator : render.noiseGenerators)
        generator.coefficient = OnePoleCoefficientFor(30.0f, rate);
    // A detached engine has no pools left: it must never render again.
    if (detachAcknowledged.load() != 0)
        return rates.samplesPerMs;
    // Model change words, noise gains, partial wave sets, render configuration.
    PostPendingChangeBits(*this, 0x60006u);
    // These requests are stored before renderReady, so a renderer that sees ready also sees them.
    resetVoicesRequest.store(1);
    renderAttention.store(1);
    renderReady.store(1);
    return rates.samplesPerMs;
}

// ---- Detach ----

void COrvanelWorker::Detach()
{
    // Cleared before freeing notes so the renderer stops using voices first.
    renderReady.store(0);
    FreeAllNotes(*this);
    if (detachAcknowledged.load() == 0) {
        // With a running worker, the detach request is queued and polled every 10 ms until
        // acknowledged. Otherwise, nothing could acknowledge, so the flag is set directly. An
        // engine already acknowledged skips both.
        if (!WorkerStartFailed() && WorkerThreadRunning()) {
            detachRequested.store(1);
            EnqueueWorkerRequest(this, WorkerRequestKind::Detach);
            while (detachAcknowledged.load() == 0)
                Zentara::Platform::SleepMs(10);
        } else {
            detachAcknowledged.store(1);
        }
    }
    // Leaves every list empty and every pool pointer null, so the destructor's second call finds
    // nothing to free.
    ReleasePools();
}

}  // namespace Orvanel
