#pragma once
// What the per-block data manager asks of the plug-in object. Operations marked
// "audio" are called on the audio thread and must answer at once: no lock, no
// allocation, no waiting.

#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <optional>

namespace Zentara::WrapperLib {

// Reserved parameters the manager looks up per slot.
enum class ReservedParam : std::uint32_t { FirstKeyboardNote = 0, MidiChannel = 5 };

// A hidden MIDI-controller parameter's assignment to a target parameter.
struct MidiAssignment {
    ParamId mTarget = kInvalidParamId;   // global id
    float mLow = 0.0f;                   // normalized range of the target
    float mHigh = 1.0f;
    bool mRelative = false;              // 64/127 is the centre: no move
    std::int32_t mTakeover = 0;          // 0 none; 1, 2 pick-up modes; 3 scaled
};

class IProcessDataHost {
public:
    virtual ~IProcessDataHost() = default;
    // Audio. The descriptor of a global id in the live set (the empty descriptor when unknown).
    virtual const ParamDescriptor& GetParamDescriptor(ParamId globalId) = 0;
    // Audio. The slot's current instrument id; 0 when the slot has none.
    virtual std::uint32_t GetSlotInstrumentId(std::uint32_t slot) = 0;
    // Audio. Current normalized value of a global id.
    virtual float GetParamFloat(ParamId globalId) = 0;
    // Audio. The assignment of a controller (0-129) on a channel (0-15); false when there is none.
    virtual bool GetMidiAssignment(std::uint32_t channel, std::uint32_t controller, MidiAssignment& assignment) = 0;
    // Audio.
    virtual bool IsMidiLearnActive() = 0;
    // Audio. The pick-up step of a controller assignment: false while the control has
    // not picked up the target's current value yet; may change `value`.
    virtual bool ApplyTakeover(const MidiAssignment& /*assignment*/, float /*current*/, float& /*value*/) { return true; }

    // Message thread.
    virtual std::optional<ParamId> GetReservedParamId(ReservedParam kind, std::uint32_t slot) = 0;
    virtual bool IsAudioProcessing() = 0;
    virtual void SetParamValueFromProcessor(ParamId globalId, const ParamValue& value) = 0;
    virtual void AfterQueueDrain() {}
};

} // namespace Zentara::WrapperLib
