#pragma once
// What the engine changed by itself, handed to its caller by polling: slot 8
// (changed values, with the panel's blink timers), slot 9 (changed data) and
// slot 18 (the MIDI-out list). The caller calls them between blocks on its
// rendering thread while the public change flags say so; marks are set by any
// thread. Nothing here allocates or locks.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

// Elapsed-time source of the blink timers: 100-nanosecond units of a monotonic
// clock, so that changes of the wall clock neither freeze nor race the blinks.
using EngineClockFunction = std::int64_t (*)();
std::int64_t EngineClockNow();
// Replaces the clock (null restores the monotonic clock); for tests.
void SetEngineClock(EngineClockFunction clock);

// Whole milliseconds since `stamp`, truncated toward zero.
std::int32_t ElapsedMilliseconds(std::int64_t stamp);

std::int32_t CollectChangedValues(COrvanelWorker& engine, const std::int32_t** indices, const float** values);
std::int32_t CollectChangedData(COrvanelWorker& engine, const std::int32_t** indices, const void* const** data,
                                const std::int32_t** sizes);

}  // namespace Orvanel
