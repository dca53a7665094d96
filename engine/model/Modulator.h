#pragma once
// One entry of the modulation matrix: routing values and the 12 partial amounts,
// all normalised. Source and destination are stored as model code / 64, the
// source number as number / 12 in the LFO slot.

#include "model/ModelIndices.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

struct Modulator {
    RelaxedValue<float> routing[RoutingIndex::Count];  // source, destination, curve, style, LFO
    RelaxedValue<float> amounts[kPartialCount];        // per partial; 0.5 means zero
};

// Modulator `number` (0..20) to its default (the defaults differ per modulator).
void ResetModulator(Modulator& modulator, int number) noexcept;

}  // namespace Orvanel
