#pragma once
// Reloads the caller-facing mirrors from the model after the engine itself
// changed values (a timbre load, an analysis result). An entry whose model
// value differs from the mirror's value is stored; when it also differs from
// what was last reported, the mirror's dirty byte is set so that the change
// list reports it. Equal values change nothing.

namespace Orvanel {

class COrvanelWorker;

// The partial mirror and the wave-path mirror from the edited partial.
void RefreshPartialMirror(COrvanelWorker& engine);
// The frame mirror from the selected frame of the selected partial: entries
// 0..11 (scalar part) and the selected harmonic of the four arrays (12..15).
void RefreshFrameMirror(COrvanelWorker& engine, bool scalarPart, bool harmonicPart);
// Marks the explicit-frame records of the selected partial for re-reporting.
void RequestFrameRereport(COrvanelWorker& engine, bool scalarPart, bool harmonicPart);
// The four harmonic mirrors.
void RefreshHarmonicMirrors(COrvanelWorker& engine);
// The routing and partial-amount mirrors from the selected modulator.
void RefreshModulatorMirrors(COrvanelWorker& engine);

}  // namespace Orvanel
