#pragma once
// Engine-side state behind the numeric parameter slots: the mirrors of the
// selected instances, the editor selection, the command buttons' states and the
// change marks through which writes reach change reporting and the renderer.
// A member of the engine object; nothing here allocates.

#include <atomic>
#include <cstdint>

#include "model/ModelIndices.h"
#include "model/Partial.h"
#include "params/CommandState.h"
#include "params/EditorSelection.h"
#include "params/GroupMirror.h"
#include "params/HarmonicEditing.h"

namespace Orvanel {

inline constexpr int kRequestCount = 8;
inline constexpr int kPartialEditButtonCount = 25;
inline constexpr int kLibraryButtonCount = 14;
inline constexpr int kModulationSourceCount = 55;

namespace PartialEditButton {
enum : int {
    FirstSelect = 0,   // 0..11: Partial_1_Select .. Partial_12_Select
    Shift = 12, Solo = 13, Mute = 14, Copy = 15, Recall = 16,
    Sine = 17, Triangle = 18, Ramp = 19, Square = 20,
    CarrierCoefficients = 21, CarrierPhases = 22, ModulatorCoefficients = 23, ModulatorPhases = 24
};
}

struct WavePathMirror {
    char value[kTextBytes] = {};
    char reported[kTextBytes] = {};
    RelaxedValue<std::int32_t> lastIndex;
};

// The explicit-frame records of the Frame group: no values (they are read from
// the selected partial's frames), one reported value and last index per entry and frame.
struct ExplicitFrameMirror {
    RelaxedValue<float> reported[FrameIndex::SlotCount][kFrameCount];
    RelaxedValue<std::int32_t> lastIndex[FrameIndex::SlotCount][kFrameCount];
};

struct ParameterState {
    GroupMirror<kRequestCount> requestMirror;
    RelaxedValue<std::uint8_t> linkPeakAndSustain = 1;      // "Prefs_LinkPS"
    RelaxedValue<std::uint8_t> editStateChanged;
    RelaxedValue<std::uint8_t> editButtons[kPartialEditButtonCount];
    RelaxedValue<std::uint8_t> editButtonLast[kPartialEditButtonCount];
    RelaxedValue<std::int32_t> editLastIndex[kPartialEditButtonCount];
    EditorSelection selection;
    RelaxedValue<std::uint8_t> libraryStateChanged;
    RelaxedValue<std::uint8_t> libraryButtons[kLibraryButtonCount];
    RelaxedValue<std::uint8_t> libraryButtonLast[kLibraryButtonCount];
    RelaxedValue<std::int32_t> libraryLastIndex[kLibraryButtonCount];

    GroupMirror<TimbreIndex::Count> timbreMirror;
    PartialGroupMirror partialMirror;
    WavePathMirror wavePathMirror;
    GroupMirror<FrameIndex::SlotCount> frameMirror;
    GroupMirror<kHarmonicCount> harmonicMirrors[HarmonicArrayCount];   // carrier coeff., phases, modulator coeff., phases
    RelaxedValue<std::uint8_t> modulationMirrorDirty;                  // shared by the two modulation mirrors
    GroupMirror<RoutingIndex::Count> routingMirror;
    GroupMirror<kPartialCount> modulationPartialMirror;
    ExplicitFrameMirror explicitFrameMirror;
    RelaxedValue<std::uint8_t> frameRereportPending;
    RelaxedValue<std::uint8_t> frameRereport[FrameIndex::SlotCount];
    // Catalogue index of the caller's last use of the name, description and null string.
    RelaxedValue<std::int32_t> timbreTextLastIndex[3];

    // Report-pending marks taken by change reporting.
    RelaxedValue<std::uint8_t> timbreTextReportPending;
    RelaxedValue<std::uint8_t> wavePathReportPending;
    RelaxedValue<std::uint8_t> partialValuesReportPending;
    RelaxedValue<std::uint8_t> frameDataReportPending;
    RelaxedValue<std::uint8_t> modulatorReportPending;
    std::atomic<std::uint32_t> modulatorRoutingChanged[kModulatorCount] = {};
    std::atomic<std::uint32_t> modulatorAmountChanged[kModulatorCount] = {};

    // Update masks per modulation source number (0..54) and the tempo mask of the
    // installed render configuration, copied by the renderer at each install: the
    // parameter side reads these copies, never a snapshot the worker may recycle.
    RelaxedValue<std::uint32_t> sourceUpdateMasks[kModulationSourceCount];
    RelaxedValue<std::uint32_t> tempoUpdateMask;

    // Requests, library panel, copy blink, test tone and the change lists.
    CommandState commands;

    // Waveform presets of the edit panel; built with the engine, constant afterwards.
    HarmonicPresetTables presets;

    std::uint32_t SourceUpdateMask(int sourceNumber) const
    {
        return (sourceNumber >= 0 && sourceNumber < kModulationSourceCount) ? sourceUpdateMasks[sourceNumber].Load() : 0u;
    }
};

}  // namespace Orvanel
