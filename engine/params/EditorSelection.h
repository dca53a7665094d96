#pragma once
// What the editor has selected: it decides which partial, frame, harmonic and
// modulator the selected-instance parameter records address.

#include <cstdint>

#include "model/Frame.h"
#include "model/ModelIndices.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

struct EditorSelection {
    RelaxedValue<std::uint8_t> partialSelected;       // a single partial is selected
    RelaxedValue<std::int32_t> selectedPartial;       // 0..11
    RelaxedValue<std::int32_t> selectedFrame;         // 0..99
    RelaxedValue<std::int32_t> selectedHarmonic;      // 0..23
    RelaxedValue<std::int32_t> selectedModulator;     // 0 none, m = modulator m
    RelaxedValue<std::uint8_t> editSet[kPartialCount];
    RelaxedValue<std::uint8_t> editSetActive;
    RelaxedValue<std::int32_t> firstEditPartial;      // lowest member, 0 when empty
    RelaxedValue<std::uint8_t> harmonicTargets[HarmonicArrayCount];
    RelaxedValue<std::uint8_t> harmonicTargetChosen;
    RelaxedValue<std::int32_t> primaryHarmonicArray = -1;  // a HarmonicArray once computed

    // The partial the mirrors show: the selected one, else the first of the edit set; −1 none.
    int EditedPartial() const
    {
        if (partialSelected) return selectedPartial;
        if (editSetActive) return firstEditPartial;
        return -1;
    }
    // The frame a selected-instance write reaches.
    int TargetFrame() const { return partialSelected ? selectedFrame.Load() : 0; }

    // Recomputes editSetActive and firstEditPartial from editSet.
    void UpdateEditSetSummary()
    {
        int first = -1;
        for (int p = 0; p < kPartialCount && first < 0; ++p)
            if (editSet[p]) first = p;
        editSetActive = first >= 0;
        firstEditPartial = first >= 0 ? first : 0;
    }
};

}  // namespace Orvanel
