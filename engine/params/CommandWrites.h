#pragma once
// The reader's side of the analysis request ring (the analysis job, worker thread).

namespace Orvanel {

class COrvanelWorker;
struct AnalysisRequest;

// Takes the oldest queued request; false when the ring is empty.
bool TakeAnalysisRequest(COrvanelWorker& engine, AnalysisRequest& request);

}  // namespace Orvanel
