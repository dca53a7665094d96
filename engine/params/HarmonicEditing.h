#pragma once
// Writes of the harmonic, frame and modulation groups through slot 6, the
// per-harmonic frame setters they share with the edit panel and frame data
// writes, and the waveform indicators of the edit panel with their preset
// tables. Caller's parameter thread, one call at a time per engine; no lock,
// no allocation.

#include <cstdint>

#include "model/Frame.h"

namespace Orvanel {

class COrvanelWorker;
struct Partial;

inline constexpr int kHarmonicPresetCount = 4;   // Sine, Triangle, Ramp, Square

// Coefficients and phases of the four waveform presets (normalised values) and
// the sum of each preset's coefficients, formed in the indicator's order.
struct HarmonicPresetTables {
    float coefficients[kHarmonicPresetCount][kHarmonicCount] = {};
    float phases[kHarmonicPresetCount][kHarmonicCount] = {};
    float sums[kHarmonicPresetCount] = {};
};

void BuildHarmonicPresetTables(HarmonicPresetTables& tables) noexcept;

// Stores harmonic h of array a in frame f when it differs. Frame 0 also sets
// bit h of the array's change mask; `mark` sets the frame's changed byte and
// anyFrameChanged. An equal value changes nothing.
void SetFrameHarmonic(Partial& partial, int frame, HarmonicArray a, int h, float value, bool mark) noexcept;

// Recomputes the four waveform indicators from the edited partial's frame.
void UpdateWaveformIndicators(COrvanelWorker& engine) noexcept;

// Copies a preset's 24 coefficients and phases into the arrays the selection
// and the harmonic targets choose (selected frame, or frame 0 of each edit-set
// member) and bumps the revision of each partial reached. No marks are set.
void ApplyHarmonicPreset(COrvanelWorker& engine, const float* coefficients, const float* phases);

// Sum of 24 coefficients in the order the indicators compare them.
float HarmonicSum(const float* coefficients) noexcept;

}  // namespace Orvanel
