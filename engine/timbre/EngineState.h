#pragma once
// The engine state as the caller sees it: the timbre text of the engine's one
// timbre (slots 10 and 11), and the step that finishes every timbre load: the
// derived values are recomputed and every value that the load changed is
// marked, so that the change lists report it and the renderer rebuilds what
// depends on it. Caller's control thread (or the worker for library loads).

#include <cstdint>
#include <streambuf>
#include <string>

#include "model/Frame.h"
#include "model/ModelIndices.h"

namespace Orvanel {

class COrvanelWorker;
struct Timbre;

// A read-only stream buffer over the caller's bytes; nothing is copied, so the
// bytes must outlive the stream. Reading past the end gives end of file.
class OrvMemoryStreamBuffer : public std::streambuf {
public:
    OrvMemoryStreamBuffer(const char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(data);   // the get area is never written through
        setg(begin, begin, begin + size);
    }
};

// The comparable content of a timbre, taken before a load.
struct TimbreSnapshot {
    std::string name;
    std::string description;
    float timbreValues[TimbreIndex::Count] = {};
    float partialValues[kPartialCount][PartialIndex::Count] = {};
    Frame frames[kPartialCount][kFrameCount];
    std::string wavePaths[kPartialCount];
    float routing[kModulatorCount][RoutingIndex::Count] = {};
    float partialAmounts[kModulatorCount][kPartialCount] = {};

    TimbreSnapshot() noexcept;   // frames cleared
};

void TakeTimbreSnapshot(const Timbre& timbre, TimbreSnapshot& snapshot);

// Finishes a load into `timbre` whose previous content is `before`; returns true.
bool ApplyLoadedTimbre(COrvanelWorker& engine, Timbre& timbre, const TimbreSnapshot& before);

}  // namespace Orvanel
