#pragma once
// What the voice code keeps in the engine object besides the pools: the global
// modulation sources, the keyboard of the one part, the installed routing and
// the engine switches the voices copy. One member of COrvanelWorker.

#include <cstdint>

#include "model/RelaxedValue.h"
#include "voices/ModulationMatrix.h"
#include "voices/ModulationRoutes.h"
#include "voices/VoiceRecords.h"

namespace Orvanel {

struct VoiceEngineState {
    // Global sources by number (11..54 used; bipolar ones centred at 0.5). Written
    // by MIDI input on the audio thread and by performance parameters on the
    // parameter thread, hence relaxed atomics; a write is followed by a fence and
    // an OR of the source's mask into the engine's sourceDirty.
    RelaxedValue<float> sourceValues[ModSource::kCount];
    std::int32_t sourceMsb[ModSource::kCount] = {};  // last controller value 0..127
    std::int32_t sourceLsb[ModSource::kCount] = {};  // last least-significant value

    KeyboardState keyboard;  // part 0

    // The installed render configuration (audio thread); never null.
    const RenderConfigSnapshot* config = &EmptyRenderConfig();

    std::uint8_t capture = 0;           // the engine's capture flag, copied into the most recent note
    std::uint8_t intonationSwitch = 1;  // historic intonation of the oscillator frequencies
    std::uint8_t arpeggioStarted = 0;   // set when an arpeggio starts; the renderer takes it

    VoiceEngineState() noexcept { sourceValues[ModSource::kPitchBend] = 0.5f; }
};

}  // namespace Orvanel
