#pragma once
// State behind the command groups (requests, library buttons, performance
// controls) and the change lists handed to the caller: the analysis request
// ring, the library browser and its request block, the copy blink of the edit
// panel, the test tone's controls and the three fixed lists of slots 8, 9, 18.
// A member of the parameter state; nothing here allocates.

#include <atomic>
#include <cstdint>

#include "COrvanel.h"
#include "model/ModelIndices.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

// One queued analysis or replacement request (24 bytes; the analysis job reads it).
struct AnalysisRequest {
    std::int32_t timbreSlot = 0;
    std::int32_t kind = 0;        // Request index 0..6
    std::int32_t frame = 0;       // selected frame when the request was made
    std::uint8_t include[kPartialCount] = {};   // byte p = 1: partial p + 1 is processed
};
static_assert(sizeof(AnalysisRequest) == 24);

inline constexpr int kAnalysisRingCapacity = 8;   // a power of two; holds capacity − 1 requests

// Written on the caller's thread, read in order by the analysis job on the
// worker thread through the engine's analysis write and read indices (the job
// owns the read index). Empty when the indices are equal.
struct AnalysisRequestRing {
    AnalysisRequest entries[kAnalysisRingCapacity];
};

// Library levels, in button order after the eight entry buttons.
enum LibraryLevel : int { Universe = 0, Domain, Library, Bank, Entry, LevelCount };
inline constexpr int kLibraryEntryButtons = 8;
inline constexpr int kLibraryWriteButton = 13;

// The request block of the library jobs: valid while `requestValid` is set;
// a request is handed over by the double increment of the engine's job counters.
struct LibraryRequestBlock {
    std::atomic<std::uint8_t> requestValid{0};
    std::atomic<std::int32_t> levels[LevelCount] = {};   // universe .. entry, 0..7 each
    std::atomic<std::int32_t> timbreSlot{0};
    std::atomic<std::uint32_t> partialMask{0};
};

// Stamps of the blink timers, in 100-nanosecond units of the engine clock.
struct LibraryPanelState {
    RelaxedValue<std::int32_t> browse[LevelCount];         // current value of each level, 0..7
    RelaxedValue<std::uint8_t> writeBlinkActive = 1;        // lit phase of the Write blink
    RelaxedValue<std::int64_t> indicatorTime;               // shared by the Write blink and the job indicator
    RelaxedValue<std::uint8_t> indicatorActive;
    RelaxedValue<std::uint8_t> indicatorPartials;           // sounding partials' buttons flash with it
    RelaxedValue<std::int32_t> blinkCount;                  // steps left; lit while odd
    RelaxedValue<std::uint8_t> loadDonePending;             // a load finished: indicate once reported
};

// The partial edit panel's copy: 0 idle, 1 waiting for the source, 2 for the destination.
struct CopyPanelState {
    RelaxedValue<std::int32_t> copyState;
    RelaxedValue<std::int32_t> copySource;
    RelaxedValue<std::int32_t> copyDestination;
    RelaxedValue<std::uint8_t> copyIndicatorActive = 1;     // lit phase of the copy blink
    RelaxedValue<std::int64_t> copyIndicatorTime;
};

// The test tone's controls; the renderer sounds and fades it.
struct TestToneState {
    std::atomic<std::uint8_t> active{0};
    std::atomic<std::uint8_t> mute{0};            // set: the renderer fades the tone out
    RelaxedValue<float> phaseIncrement;           // 65,536-point sine table steps per sample
    RelaxedValue<float> phase;
    RelaxedValue<float> fadeGain;
    RelaxedValue<float> fadeTarget;
    RelaxedValue<float> fadeIncrement;
};

inline constexpr int kValueListCapacity = 200;
inline constexpr int kDataListCapacity = 200;
inline constexpr int kMidiOutCapacity = 1000;

// The lists of slots 8 and 9, handed to the caller by pointer; valid until its next call.
struct ChangeLists {
    std::int32_t valueIndices[kValueListCapacity] = {};
    float values[kValueListCapacity] = {};
    std::int32_t dataIndices[kDataListCapacity] = {};
    const void* dataPointers[kDataListCapacity] = {};
    std::int32_t dataSizes[kDataListCapacity] = {};
};

struct CommandState {
    AnalysisRequestRing analysisRing;
    LibraryPanelState library;
    LibraryRequestBlock libraryRequest;
    CopyPanelState copy;
    TestToneState testTone;
    ChangeLists lists;
};

}  // namespace Orvanel
