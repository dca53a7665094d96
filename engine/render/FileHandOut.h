#pragma once
// The sound file a partial hands out through the data parameter
// "PartialWaveData": the partial's own reference, moved by the carrier
// wave-set exchange on the audio thread, and the caller's references, taken by
// each read of the block and given back by writing it. Reference counts change
// only atomically; nothing here allocates, locks or frees.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct Partial;
struct WaveRecord;
struct WaveSet;

inline constexpr std::int32_t kPartialWaveDataBytes = 32;

// Exchange step: when the new carrier set's sound file differs from the one
// handed out, the partial's reference moves to it, the hand-out fields are
// rewritten and "WaveDataRevision" advances so that the caller reads again.
void HandOutCarrierFile(COrvanelWorker& engine, Partial& partial, const WaveSet& set) noexcept;

// The 32-byte block of the partial's hand-out fields, consistent with one
// exchange. With `takeReference` (a block that reaches the caller) the file the
// block names, if any, gains one caller reference while it is still handed out.
// Parameter thread; retries while the audio thread rewrites the fields.
void ReadPartialWaveData(Partial& partial, std::uint8_t (&block)[kPartialWaveDataBytes], bool takeReference) noexcept;

// A written-back block: gives back one caller reference of the record whose
// first frame the block names (the partial's file, else the first match in the
// engine's handed-out list). A block that names no record, or a record with no
// caller reference left, changes nothing.
void GiveBackCallerReference(COrvanelWorker& engine, Partial& partial, const void* firstFrame) noexcept;

// Detach clean-up: the partial's own reference goes and the block returns to
// its state before the first exchange.
void ReleaseHandedOutFile(Partial& partial, std::int32_t sampleRate) noexcept;

}  // namespace Orvanel
