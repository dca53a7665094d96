/*
 * Supplies the default contents of frames and modulators and the byte-block copy of a frame.
 * ClearFrame writes the 16 slot defaults, zeroes the four harmonic arrays and then sets harmonic 1
 * of both coefficient arrays to 1; ResetFrame adds the rule that only frame 0 is enabled.
 * CopyFrameToBytes and CopyFrameFromBytes walk the same order, the 16 values and then the harmonic
 * arrays in array order, so a block written by one reads back unchanged by the other.
 * ResetModulator fills a modulator from a table row chosen by its number.
 */
#include "model/Frame.h"

#include "model/Modulator.h"

namespace Orvanel {
namespace {

// Listed in FrameIndex order, one entry per slot including the spare ones. Enable is 0 here, so
// ResetFrame must turn frame 0 on.
constexpr float kFrameDefaults[FrameIndex::SlotCount] = {
    0.0f,  // Enable (1 in frame 0)
    0.0f,  // Delay: 0 s
    0.6f,  // SpliceTime: 1 s
    1.0f,  // SpliceShape
    0.5f,  // Transpose: 0 semitones
    0.5f,  // Tuning: 0 cents
    1.0f,  // Volume: 100
    1.0f,  // Modulation: 1000
    0.0f, 0.0f, 0.0f, 0.0f,  // Loop, LoopDirection, LoopFrame, Stop
    0.0f, 0.0f, 0.0f, 0.0f   // spare
};

}  // namespace

void ClearFrame(Frame& frame) noexcept
{
    for (int k = 0; k < FrameIndex::SlotCount; ++k) frame.values[k] = kFrameDefaults[k];
    for (auto& array : frame.harmonics)
        for (auto& h : array) h = 0.0f;
    // Only the first entry of the two coefficient arrays is 1, which is harmonic 1; every phase
    // stays 0.
    frame.harmonics[CarrierCoefficients][0] = 1.0f;
    frame.harmonics[ModulatorCoefficients][0] = 1.0f;
}

void ResetFrame(Frame& frame, int frameNumber) noexcept
{
    ClearFrame(frame);
    // Runs after ClearFrame, so Enable is the only slot that differs between frames.
    frame.values[FrameIndex::Enable] = frameNumber == 0 ? 1.0f : 0.0f;
}

void CopyFrameToBytes(const Frame& frame, void* bytes) noexcept
{
    // The block holds 16 values plus 4 × 24 harmonics, which is 112 floats or 448 bytes; it must
    // have that size and float alignment.
    float* out = static_cast<float*>(bytes);
    for (int k = 0; k < FrameIndex::SlotCount; ++k) *out++ = frame.values[k];
    // Arrays go in index order: carrier coefficients, carrier phases, modulator coefficients,
    // modulator phases.
    for (const auto& array : frame.harmonics)
        for (const auto& h : array) *out++ = h;
}

void CopyFrameFromBytes(Frame& frame, const void* bytes) noexcept
{
    const float* in = static_cast<const float*>(bytes);
    for (int k = 0; k < FrameIndex::SlotCount; ++k) frame.values[k] = *in++;
    for (auto& array : frame.harmonics)
        for (auto& h : array) h = *in++;
}

void ResetModulator(Modulator& modulator, int number) noexcept
{
    // Source code, destination code (both / 64), curve, style, amounts.
    struct Default {
        int source, destination;
        float curve, style, amount;
    };
    // Rows are indexed by modulator number. Codes are scaled by 1/64 below, so row 0 stores source
    // 12 / 64 = 0.1875 and destination 4 / 64 = 0.0625. Row 20 alone has curve 0 and style 1.
    static constexpr Default kDefaults[kModulatorCount] = {
        {12, 4, 1.0f, 0.5f, 1.0f}, {34, 31, 1.0f, 0.5f, 1.0f}, {8, 1, 1.0f, 0.5f, 0.5f},
        {15, 24, 1.0f, 0.5f, 1.0f}, {11, 0, 1.0f, 0.5f, 0.5f}, {0, 0, 1.0f, 0.5f, 0.5f},
        {0, 0, 1.0f, 0.5f, 0.5f},   {0, 0, 1.0f, 0.5f, 0.5f},  {0, 0, 1.0f, 0.5f, 0.5f},
        {0, 0, 1.0f, 0.5f, 0.5f},   {0, 0, 1.0f, 0.5f, 0.5f},  {0, 0, 1.0f, 0.5f, 0.5f},
        {0, 0, 1.0f, 0.5f, 0.5f},   {0, 0, 1.0f, 0.5f, 0.5f},  {0, 0, 1.0f, 0.5f, 0.5f},
        {0, 0, 1.0f, 0.5f, 0.5f},   {0, 0, 1.0f, 0.5f, 0.5f},  {0, 0, 1.0f, 0.5f, 0.5f},
        {0, 0, 1.0f, 0.5f, 0.5f},   {0, 0, 1.0f, 0.5f, 0.5f},  {2, 1, 0.0f, 1.0f, 1.0f}};
    // An out-of-range number leaves the modulator unchanged.
    if (number < 0 || number >= kModulatorCount) return;
    const Default& d = kDefaults[number];
    modulator.routing[RoutingIndex::Source] = static_cast<float>(d.source) * 0.015625f;
    modulator.routing[RoutingIndex::Destination] = static_cast<float>(d.destination) * 0.015625f;
    modulator.routing[RoutingIndex::Curve] = d.curve;
    modulator.routing[RoutingIndex::Style] = d.style;
    modulator.routing[RoutingIndex::Lfo] = 0.0f;
    // Every one of the 12 partial amounts gets the row's amount, so 0.5 rows start with no
    // modulation.
    for (auto& amount : modulator.amounts) amount = d.amount;
}

}  // namespace Orvanel
