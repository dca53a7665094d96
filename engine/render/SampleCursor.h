#pragma once
// Sample playback: the loop settings derived from a partial's file-play values,
// the 1-ms loop junction, and the 32.32 cursors that walk a sound file through
// its loop points. Each oscillator has a main cursor (the installed file with
// the voice's copy of the loop settings) and a secondary cursor (the file of a
// waiting carrier set with the engine's pending settings, during a wave-set
// fade). Cursor positions count frames from the start of a file's data, whose
// first frame is the zero lead-in frame. Audio thread; nothing allocates.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;
struct Partial;
struct WaveRecord;

// The loop settings one cursor moves by. Positions are 32.32.
struct LoopSettings {
    bool loopOn = false;
    bool crossfade = false;
    std::uint64_t loopEnd = 0;
    std::uint64_t loopLength = 0;
    std::uint64_t playEnd = 0;
    std::uint64_t junctionLength = 0;   // the crossfade segment: samples per millisecond, 32.32
    const float* fileData = nullptr;    // the file's data (lead-in frame first)
    const float* junction = nullptr;    // junction frame 0 is read at the loop start
    std::uint64_t LoopStart() const { return loopEnd - loopLength; }
};

// One cursor's state, main or secondary.
struct CursorRef {
    std::uint64_t& position;
    std::uint64_t& end;
    const float*& data;
    std::uint8_t& looping;
    std::uint8_t& inCrossfade;
};

inline CursorRef MainCursor(OscillatorState& o)
{
    return {o.samplePosition, o.sampleEnd, o.sampleData, o.looping, o.inLoopCrossfade};
}
inline CursorRef SecondaryCursor(OscillatorState& o)
{
    return {o.samplePosition2, o.sampleEnd2, o.sampleData2, o.looping2, o.inLoopCrossfade2};
}

// The main cursor's settings: the voice's loop copy over the partial's installed file.
LoopSettings MainLoopSettings(const PartialVoice& v, const WaveRecord& file) noexcept;
// The secondary cursor's settings: the engine's pending set over the waiting file;
// with `playOut` the set behaves as without a loop.
LoopSettings PendingLoopSettings(const COrvanelWorker& engine, const WaveRecord& file, bool playOut) noexcept;

// Moves a cursor that reached its end through the loop points: into the loop
// (and its crossfade segment), out of the segment, or to a stop.
void AdvanceCursor(CursorRef cursor, const LoopSettings& s) noexcept;

// A read `offset` (32.32, signed) away from the cursor, folded into the loop
// without moving the cursor (only `looping` may be cleared). On true, `data`
// and `read` address the value: reads of the junction are relative to it. A
// read before the file's start, or past a non-looping end, gives false.
bool FoldRead(CursorRef cursor, const LoopSettings& s, std::int64_t offset, const float*& data,
              std::uint64_t& read) noexcept;

// The cursor's own read position (no offset), after AdvanceCursor.
bool PlainRead(const CursorRef& cursor, const LoopSettings& s, const float*& data, std::uint64_t& read) noexcept;

// A main cursor moved on without sound: through the loop points of the
// partial's installed file, when its carrier is one.
void CatchUpMainCursor(PartialVoice& v, OscillatorState& o) noexcept;

// Request phase, partial wave step 1: the pending loop settings and junction
// of a waiting carrier file (cleared without one), and the secondary cursors
// of the partial's sounding voices.
void PrepareWaitingCarrier(COrvanelWorker& engine, int partialIndex) noexcept;

// A released voice during a wave-set fade: unless the pending loop decays, the
// secondary cursors stop looping and play on to the pending play end.
void ReleaseSecondaryCursors(COrvanelWorker& engine, PartialVoice& v) noexcept;

// Carrier exchange: the partial's copy of the pending junction.
void InstallJunction(COrvanelWorker& engine, Partial& partial) noexcept;

// Voice start: the voice's loop copy and every oscillator's main cursor at the
// partial's start position.
void StartSampleCursors(PartialVoice& v) noexcept;

}  // namespace Orvanel
