#pragma once
// The audio-thread side of the plug-in's MIDI output to hardware controllers, as the
// block tear-down feeds it. Every operation answers at once: no lock, no allocation.
// The implementation's sender thread drains its queues after WakeSender.

#include "Params/ParamIds.h"

#include <cstdint>

namespace Zentara::WrapperLib {

// A value for the controllers: a parameter's normalized value, or a pressure with its note.
struct MidiOutputValue {
    ParamId mParamId;     // global id
    float mValue;         // normalized 0-1
    std::int32_t mExtra;  // 0, or the note of a polyphonic pressure
};

class IAudioMidiOutput {
public:
    virtual ~IAudioMidiOutput() = default;
    virtual bool IsEnabled() const = 0;
    // 1: notes are sent to the controllers as well.
    virtual std::int32_t GetMode() const = 0;
    virtual bool AddParameterPacketOnAudioMidiOutputQueue(const MidiOutputValue& value) = 0;
    virtual bool AddMidiNoteOnAudioMidiOutputQueue(std::uint8_t note, std::uint8_t velocity, bool on,
                                                   std::uint32_t slot, std::uint8_t channel) = 0;
    virtual bool HasAudioEvents() const = 0;
    // Sets the sender's wake flag and signals its condition variable.
    virtual void WakeSender() = 0;
};

} // namespace Zentara::WrapperLib
