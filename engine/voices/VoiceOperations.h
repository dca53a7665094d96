#pragma once
// The per-voice evaluations: gains, pitch and zones through the modulation
// matrix, the envelopes, vibrato and tremolo of one partial voice, and the
// publishing of voice sources to what they feed. Audio thread only.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;
struct RenderConfigSnapshot;

// ---- Shared helpers ----------------------------------------------------------

const OverallSettings& VoiceSettings(const COrvanelWorker& w) noexcept;
const RenderConfigSnapshot& VoiceConfig(const COrvanelWorker& w) noexcept;
// Whether destination `dest` (0..27) is routed for partial p.
bool PartialRouted(const COrvanelWorker& w, int p, int dest) noexcept;
// The modulation sum of a voice's destination list with the destination's
// scale, limit and raw flag (Tune passes its scale here).
float VoiceModulation(const COrvanelWorker& w, const PartialVoice& v, int dest, float base) noexcept;
float VoiceModulation(const COrvanelWorker& w, const PartialVoice& v, int dest, float base, float scale) noexcept;
// The sum of a timbre-wide destination (28..30) for a note (may be null).
float TimbreModulation(const COrvanelWorker& w, const NoteVoice* note, int dest, float base) noexcept;

// Stores a voice source (0..5) and, when it changed, posts what it feeds: into
// the note's bits when a route reads it from another partial (0x80000), else
// into `bits`, the voice-bit word being processed; note-level bits always to the note.
void PublishVoiceSource(const COrvanelWorker& w, PartialVoice& v, int source, float value, std::uint32_t& bits) noexcept;
// The short rule of the zone sources: no fixed-partial case.
void PublishVoiceSourceShort(const COrvanelWorker& w, PartialVoice& v, int source, float value, std::uint32_t& bits) noexcept;

// ---- Gains, pitch, zones -----------------------------------------------------

// Left, right and FM-index gain targets (the ramps' nextTarget).
void UpdateVoiceGains(const COrvanelWorker& w, PartialVoice& v) noexcept;
// The voice's pitch target; clears the vibrato key caches.
void UpdatePartialPitch(const COrvanelWorker& w, PartialVoice& v) noexcept;
// Key-zone gain (source 0) and crossfade gain (source 1) for the note's key; not stored.
float UpdateKeyZone(const PartialVoice& v) noexcept;
float UpdateCrossfade(const COrvanelWorker& w, const PartialVoice& v) noexcept;
// Oscillator frequencies and increments from the voice's current pitch.
void UpdateOscillatorFrequencies(const COrvanelWorker& w, PartialVoice& v) noexcept;
// Vibrato factors into the oscillators' increments.
void ApplyVibrato(PartialVoice& v) noexcept;
// OR of the ramps' and generators' active bytes and the capture flag.
void UpdateAnyRampActive(PartialVoice& v) noexcept;

// ---- Envelopes -----------------------------------------------------------------

void ConfigureVolumeEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept;
void ConfigureIndexEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept;
// Final-decay times of both envelopes; `fast` limits the volume release to 0.25 s.
void ComputeReleaseTimes(const COrvanelWorker& w, PartialVoice& v, bool fast) noexcept;
void ReconfigureVolumeEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept;
void ReconfigureIndexEnvelope(const COrvanelWorker& w, PartialVoice& v) noexcept;
// Voice stages 4 and 5: reconfigure on bits 0x400/0x800, step when due, publish.
void VolumeEnvelopeStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept;
void IndexEnvelopeStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept;

// ---- Vibrato and tremolo -------------------------------------------------------

void ConfigureVibrato(const COrvanelWorker& w, PartialVoice& v) noexcept;
void ConfigureTremolo(const COrvanelWorker& w, PartialVoice& v) noexcept;
void SetupVibrato(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept;
void SetupTremolo(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept;
// Crossfade, vibrato and tremolo of a starting voice in the order the routing needs.
void SetupVoiceStages(const COrvanelWorker& w, PartialVoice& v, bool full) noexcept;
// Factors of a quantised vibrato's key offsets against the voice's pitch target.
void RefreshQuantisedVibrato(const COrvanelWorker& w, PartialVoice& v) noexcept;
// The vibrato's and tremolo's shape after modulation, the voice code's control
// timing, and the quantised vibrato's key offsets turned into factors (true
// when a factor changed).
VibratoSettings VoiceVibratoSettings(const COrvanelWorker& w, const PartialVoice& v) noexcept;
TremoloSettings VoiceTremoloSettings(const COrvanelWorker& w, PartialVoice& v) noexcept;
ControlTiming VoiceControlTiming(const COrvanelWorker& w) noexcept;
bool ApplyVibratoKeyOffsets(const COrvanelWorker& w, PartialVoice& v) noexcept;
// Voice stages 2 and 3.
void VibratoStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept;
void TremoloStage(const COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept;

}  // namespace Orvanel
