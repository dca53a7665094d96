#pragma once
// Single-cycle wave tables computed from 24 harmonics, shared through the wave
// record cache. Worker thread only.

#include <cstdint>

#include "waves/WaveRecord.h"

namespace Orvanel {

// What a table is computed from; equal keys share one record.
struct WaveTableKey {
    float amplitudes[kHarmonicCount] = {};  // 0..1, from kLevelCurve
    float phases[kHarmonicCount] = {};      // turns 0..1, from kDegreeCurve / 360
    float signature = 0.0f;                 // sum of amplitudes plus sum of phases
    std::int32_t bitDepth = 8;
    std::int32_t sizeExponent = 14;
    float offset = 0.0f;   // carrier 0, modulator 1
    float peak = -1.0f;    // carrier -1, modulator 1

    // Carrier tables are normalised to -1 (an inverted sine), modulator tables to
    // +1 and lifted by 1 so they run 0..2.
    static constexpr float kCarrierOffset = 0.0f, kCarrierPeak = -1.0f;
    static constexpr float kModulatorOffset = 1.0f, kModulatorPeak = 1.0f;

    // Computes `signature` from the amplitudes and phases, always in the same order.
    void UpdateSignature();
};

// Builds a key from a frame's normalised coefficients and phases (0..1).
WaveTableKey MakeWaveTableKey(const float* coefficients, const float* phases, std::int32_t bitDepth,
                              std::int32_t sizeExponent, float offset, float peak);

// Whether `record` holds the table of `key`, judged on the key fields only (the job's
// comparison of a frame's current table; a file record never matches).
bool KeyMatchesRecord(const WaveTableKey& key, const WaveRecord& record);

// The sine table the tables are summed from: 65,536 doubles, entry i = sin(2πi/65,536).
const double* WaveSineTable();

// Finds a record holding the table of `key` or computes one (reusing an unreferenced
// record when there is one). Returns it with one new `users` reference, or null only
// when memory is short. `sampleRate` is the engine's output rate in Hz.
WaveRecord* FindOrMakeWaveTable(WaveRecordList& list, const WaveTableKey& key, float sampleRate);

// Computes the table of `key` into `record` (which takes one new reference).
// Returns false, leaving the record without data, when memory is short.
bool ComputeWaveTable(WaveRecord& record, const WaveTableKey& key, float sampleRate);

}  // namespace Orvanel
