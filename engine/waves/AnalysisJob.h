#pragma once
// The sample analysis job (worker thread) and the hand-over of its results to
// the timbre (caller's thread, from the change reporting). RunAnalysisJob is
// declared with the other jobs in worker/EngineJobs.h.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

enum AnalysisKind : std::int32_t {
    kTuneRequest = 0,
    kAnalyzeCarrier = 1,
    kAnalyzeModulator = 2,
    kAnalyzePartialCarriers = 3,
    kAnalyzePartialModulators = 4,
    kReplacePartialCarriers = 5,
    kReplacePartialModulators = 6,
};

// While analysisBusy is set: applies the oldest waiting result to its frame
// and returns true (one per call); with none left, ends the hand-over (clears
// analysisBusy, asks for new wave sets, refreshes the mirrors) and returns false.
// Returns false at once while analysisBusy is clear. Caller's thread.
bool ApplyNextAnalysisResult(COrvanelWorker& engine);

}  // namespace Orvanel
