#pragma once
// Conversion of a processor's MIDI-out packet into a VST3 event for the host's output
// event list. Audio-thread safe.

#include "ZentaraProcessData.h"

#include <pluginterfaces/vst/ivstevents.h>

namespace Zentara::WrapperLib {

// False for what the host is not sent: program changes, system messages and
// anything that is not a channel message of the table below.
//   0x9n velocity > 0      note-on, velocity / 127
//   0x8n, 0x9n velocity 0  note-off, velocity / 127
//   0xAn                   legacy CC kCtrlPolyPressure: value = note, value2 = pressure
//   0xBn                   legacy CC: controller = data 1, value = data 2
//   0xDn                   legacy CC kAfterTouch: value = data 1
//   0xEn                   legacy CC kPitchBend: value = low 7 bits, value2 = high 7 bits
bool ConvertToHostEvent(const ZentaraMIDIPacket& packet, Steinberg::Vst::Event& event);

} // namespace Zentara::WrapperLib
