#pragma once
// One frame's worth of a sample analysis: a level and 24 harmonic amplitudes
// (positions in the level curve), made by the analysis job on the worker
// thread and applied to the timbre by the change reporting on the caller's
// thread. The two lists change hands through the engine's analysisBusy byte:
// the job fills `results` only while it is clear, the change reporting empties
// it only while it is set, so no list is ever used by two threads at once.

#include <cstdint>
#include <new>

#include "api/IntrusiveList.h"
#include "model/ModelIndices.h"

namespace Orvanel {

struct AnalysisResult {
    ListNode link{this};
    std::int32_t timbreSlot = 0;
    std::int32_t partial = 0;
    std::int32_t frame = 0;
    std::uint8_t isModulator = 0;
    std::uint8_t numbered = 0;       // a frame kept by a partial analysis
    std::uint8_t valid = 0;
    std::uint8_t isLast = 0;         // the last frame of a partial analysis
    float time = 0.0f;               // s, of the analysed slice (partial analysis)
    float level = 0.0f;              // position in the level curve, 0..1
    float differenceToNext = 0.0f;
    float differenceToPrevious = 0.0f;
    float timeStep = 0.0f;           // position in the time curve of the time since the previous kept frame
    float amplitudes[kHarmonicCount] = {};

    void Reset()
    {
        timbreSlot = partial = frame = 0;
        isModulator = numbered = valid = isLast = 0;
        time = level = differenceToNext = differenceToPrevious = timeStep = 0.0f;
        amplitudes[0] = 1.0f;
        for (int h = 1; h < kHarmonicCount; ++h) amplitudes[h] = 0.0f;
    }
};

struct AnalysisResultLists {
    ListNode results{};      // finished, newest at the front
    ListNode freeResults{};  // spare records, taken and returned at the front

    AnalysisResultLists()
    {
        results.MakeHead();
        freeResults.MakeHead();
    }
    ~AnalysisResultLists()
    {
        FreeAll(results);
        FreeAll(freeResults);
    }
    AnalysisResultLists(const AnalysisResultLists&) = delete;
    AnalysisResultLists& operator=(const AnalysisResultLists&) = delete;

    // A reset record from the spare list, or a new one; null when memory is short.
    AnalysisResult* Take()
    {
        AnalysisResult* r = nullptr;
        if (!freeResults.IsEmpty()) {
            r = freeResults.next->OwnerAs<AnalysisResult>();
            r->link.Unlink();
        } else {
            r = new (std::nothrow) AnalysisResult();
            if (r == nullptr) return nullptr;
        }
        r->Reset();
        return r;
    }
    void Recycle(AnalysisResult* r)
    {
        r->link.Unlink();
        freeResults.InsertFront(&r->link);
    }
    void Push(AnalysisResult* r)
    {
        r->link.Unlink();
        results.InsertFront(&r->link);
    }

private:
    static void FreeAll(ListNode& head)
    {
        while (!head.IsEmpty()) {
            ListNode* node = head.next;
            node->Unlink();
            delete node->OwnerAs<AnalysisResult>();
        }
    }
};

}  // namespace Orvanel
