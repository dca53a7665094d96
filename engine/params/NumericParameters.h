#pragma once
// Numeric parameter access: slot 4 (read) and slot 6 (write) for the Numeric
// records of the catalogue, and the shared operations every write path uses.
// Any thread of the caller, one call at a time per engine; no lock, no allocation.

#include <cstdint>

#include "COrvanel.h"

namespace Orvanel {

class COrvanelWorker;
struct Partial;
struct GainRamp;
struct ParameterState;

float ReadNumericParameter(COrvanelWorker& engine, std::int32_t index);
void WriteNumericParameter(COrvanelWorker& engine, std::int32_t index, float value);

// Fills the mirrors and the editor state of a new engine from its model.
void InitializeParameterState(COrvanelWorker& engine);

// Recomputes the public change flags' byte 0 from the report marks.
void FoldChangeFlags(COrvanelWorker& engine);
// Posts change bits for the renderer (atomic OR between full fences).
void PostChangeBits(COrvanelWorker& engine, std::uint32_t bits);
// Stores value k of a partial when it differs and marks it as changed by the engine.
void SetPartialValueMarked(Partial& partial, int k, float value);
// Recomputes every partial's solo/mute gain from the switches and the edit panel.
void ApplySoloMute(COrvanelWorker& engine);
// Recomputes the chosen harmonic arrays from the edit panel's four array buttons.
void UpdateHarmonicTargets(ParameterState& state);
// Sets the noise beds' final targets from the overall and timbre noise levels.
void UpdateNoiseGains(COrvanelWorker& engine, GainRamp& left, GainRamp& right);
// The same for the engine's own noise beds (the renderer, when its block bits hold 0x4).
void UpdateNoiseGains(COrvanelWorker& engine);

// Writes of the groups whose behaviour lives with the harmonic, frame and
// modulation editing, the editor selection and edit panel, and the requests,
// library buttons and performance controls. The dispatch of slot 6 calls them
// after refusing NaN, the null parameter, out-of-range indices and Data records.
void WriteHarmonicParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WriteFrameParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WriteModulationParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WriteSelectionParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WritePartialEditParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WriteRequestParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WriteLibraryParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);
void WritePerformanceParameter(COrvanelWorker& engine, std::int32_t index, const EngineParameterDescriptor& d, float value);

// The equality rule of every change test: a NaN operand counts as equal.
inline bool SameValue(float a, float b) { return !(a < b) && !(a > b); }

}  // namespace Orvanel
