#pragma once
// One time frame of a partial: 12 frame values (4 spare slots) and the four
// harmonic arrays. 448 bytes, exchanged whole as a FrameData block.

#include <cstdint>
#include <cstring>

#include "model/ModelIndices.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

enum HarmonicArray : int {
    CarrierCoefficients = 0,
    CarrierPhases = 1,
    ModulatorCoefficients = 2,
    ModulatorPhases = 3,
    HarmonicArrayCount = 4
};

struct Frame {
    RelaxedValue<float> values[FrameIndex::SlotCount];             // normalised; 12..15 spare, 0
    RelaxedValue<float> harmonics[HarmonicArrayCount][kHarmonicCount];  // normalised, harmonics 1..24

    RelaxedValue<float>* Harmonics(HarmonicArray a) { return harmonics[a]; }
    const RelaxedValue<float>* Harmonics(HarmonicArray a) const { return harmonics[a]; }
};

inline constexpr std::size_t kFrameBytes = 448;
static_assert(sizeof(Frame) == kFrameBytes);

// The frame defaults; only frame number 0 is enabled.
void ResetFrame(Frame& frame, int frameNumber) noexcept;
// The frame defaults with FrameEnable 0.
void ClearFrame(Frame& frame) noexcept;

// The 448-byte block form (112 floats in field order) used by the data interface.
void CopyFrameToBytes(const Frame& frame, void* bytes) noexcept;
void CopyFrameFromBytes(Frame& frame, const void* bytes) noexcept;

}  // namespace Orvanel
