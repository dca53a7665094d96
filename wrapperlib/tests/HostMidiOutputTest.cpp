// The conversion of processor MIDI-out packets into the host's output events.

#include "ZentaraProcessor/HostMidiOutput.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <gtest/gtest.h>

using namespace Zentara::WrapperLib;
namespace Vst = Steinberg::Vst;

namespace {

// One row per packet kind: the three MIDI bytes fed in, whether ConvertToHostEvent should accept
// them, and the event fields to compare when it does.
struct Case {
    const char* name;
    std::uint8_t bytes[3];
    // Expected return value of ConvertToHostEvent; when false, no event field is compared.
    bool sent;
    int type;            // Vst::Event type
    int number;          // pitch, or the controller number of a legacy CC event
    float velocity;      // note events
    // Only the default branch of the switch compares these, so note rows leave them at 0.
    int value, value2;   // legacy CC events
};

// The rows expect a note-on of velocity 0 to arrive as a note-off and velocity 127 to give 1.0.
// They also expect the data bytes of pressure, controller and pitch-bend messages to be copied
// into value and value2 unscaled, for example 0x11 and 0x40 for pitch bend.
const Case kCases[] = {
    {"note-on", {0x93, 60, 127}, true, Vst::Event::kNoteOnEvent, 60, 1.0f, 0, 0},
    {"note-off", {0x83, 61, 0}, true, Vst::Event::kNoteOffEvent, 61, 0.0f, 0, 0},
    {"note-on of velocity 0", {0x93, 62, 0}, true, Vst::Event::kNoteOffEvent, 62, 0.0f, 0, 0},
    {"poly pressure", {0xA3, 64, 90}, true, Vst::Event::kLegacyMIDICCOutEvent, Vst::kCtrlPolyPressure, 0, 64, 90},
    {"controller", {0xB3, 74, 33}, true, Vst::Event::kLegacyMIDICCOutEvent, 74, 0, 33, 0},
    {"channel pressure", {0xD3, 55, 0}, true, Vst::Event::kLegacyMIDICCOutEvent, Vst::kAfterTouch, 0, 55, 0},
    {"pitch bend", {0xE3, 0x11, 0x40}, true, Vst::Event::kLegacyMIDICCOutEvent, Vst::kPitchBend, 0, 0x11, 0x40},
    {"program change", {0xC3, 5, 0}, false, 0, 0, 0, 0, 0},
    {"system exclusive", {0xF0, 1, 2}, false, 0, 0, 0, 0, 0},
};

} // namespace

TEST(HostMidiOutputTest, EachPacketKindBecomesItsHostEvent)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The channel-message rows carry channel 3 in the status byte's low nibble, and the
        // packet's last field is also 3. The channel checks therefore pass whichever of the two
        // the conversion reads; 17 is the sample offset compared below.
        const ZentaraMIDIPacket packet{{c.bytes[0], c.bytes[1], c.bytes[2], 0}, 17, 3};
        Vst::Event e{};
        // ASSERT returns from the whole test body, so the first row whose acceptance differs ends
        // the test rather than just this iteration.
        ASSERT_EQ(ConvertToHostEvent(packet, e), c.sent);
        if (!c.sent)
            continue;
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.sampleOffset, 17);
        // Only the union member that matches the expected event type is compared.
        switch (e.type) {
        case Vst::Event::kNoteOnEvent:
            EXPECT_EQ(e.noteOn.channel, 3);
            EXPECT_EQ(e.noteOn.pitch, c.number);
            EXPECT_FLOAT_EQ(e.noteOn.velocity, c.velocity);
            break;
        case Vst::Event::kNoteOffEvent:
            EXPECT_EQ(e.noteOff.channel, 3);
            EXPECT_EQ(e.noteOff.pitch, c.number);
            EXPECT_FLOAT_EQ(e.noteOff.velocity, c.velocity);
            break;
        default:
            EXPECT_EQ(e.midiCCOut.channel, 3);
            EXPECT_EQ(e.midiCCOut.controlNumber, c.number);
            EXPECT_EQ(e.midiCCOut.value, c.value);
            EXPECT_EQ(e.midiCCOut.value2, c.value2);
        }
    }
}
