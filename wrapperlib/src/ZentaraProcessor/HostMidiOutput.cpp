/*
 * Translates one MIDI channel message into a VST3 event on output bus 0, keeping the packet's
 * sample offset. The high nibble of the status byte picks the event type, and the low nibble gives
 * the channel.
 */
#include "HostMidiOutput.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

namespace Zentara::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

bool ConvertToHostEvent(const ZentaraMIDIPacket& packet, Event& event)
{
    // Zeroing first leaves no field of an earlier event behind, including when false is returned.
    event = Event{};
    event.busIndex = 0;
    event.sampleOffset = packet.mSampleOffset;
    const std::uint8_t status = packet.mBytes[0] & 0xF0;
    const auto channel = static_cast<int16>(packet.mBytes[0] & 0x0F);
    // Masking to 0-127 lets the data bytes fit the int8 fields of the legacy CC event without
    // turning negative.
    const std::uint8_t data1 = packet.mBytes[1] & 0x7F;
    const std::uint8_t data2 = packet.mBytes[2] & 0x7F;
    auto legacy = [&](uint8 controller, std::uint8_t value, std::uint8_t value2) {
        event.type = Event::kLegacyMIDICCOutEvent;
        event.midiCCOut.controlNumber = controller;
        event.midiCCOut.channel = static_cast<int8>(channel);
        event.midiCCOut.value = static_cast<int8>(value);
        event.midiCCOut.value2 = static_cast<int8>(value2);
        return true;
    };
    switch (status) {
    case 0x90:
        if (data2 > 0) {
            event.type = Event::kNoteOnEvent;
            event.noteOn.channel = channel;
            event.noteOn.pitch = data1;
            // Velocity 100 becomes about 0.787. A noteId of -1 marks an event that carries no note
            // id.
            event.noteOn.velocity = static_cast<float>(data2) / 127.0f;
            event.noteOn.noteId = -1;
            return true;
        }
        [[fallthrough]];
    case 0x80:
        event.type = Event::kNoteOffEvent;
        event.noteOff.channel = channel;
        event.noteOff.pitch = data1;
        event.noteOff.velocity = static_cast<float>(data2) / 127.0f;
        event.noteOff.noteId = -1;
        return true;
    case 0xA0: return legacy(kCtrlPolyPressure, data1, data2);
    case 0xB0: return legacy(data1, data2, 0);
    case 0xD0: return legacy(kAfterTouch, data1, 0);
    // A centred bend of 0x2000 arrives as data 1 = 0x00 and data 2 = 0x40, and is passed on as
    // value 0 and value2 64.
    case 0xE0: return legacy(kPitchBend, data1, data2);
    default: return false;
    }
}

} // namespace Zentara::WrapperLib
