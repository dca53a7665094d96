/*
 * Tests HandleMidiEvent and the sustain, reset and arpeggio MIDI-out functions on a real engine.
 * The engine's voice config points at the fixture's TestRouting snapshot, where each modulation
 * source has a mask of its own. sourceDirty and a note's dirty bits therefore show exactly which
 * sources changed. Tests send raw bytes through Send and inspect source values, the keyboard
 * state, the active-note list (newest first, via Notes) and the MIDI-out records. Table-driven
 * tests call TearDown and SetUp for each case, so every case starts from an empty note list.
 */
#include "voices/MidiInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "model/ChangeBits.h"
#include "voices/ModulationRoutes.h"

namespace Orvanel {
namespace {

// A routing in which every source has a mask of its own and the pedal (controller
// 64, source 33) holds the notes through the Sustain destination.
struct TestRouting {
    RenderConfigSnapshot snapshot;
    RoutingEntry pedal;

    TestRouting() {
        // Gives source s the mask 0x100 * (s + 1): source 0 gets 0x100 and source 14 gets 0xF00, a
        // different value for every source.
        for (int s = 0; s < kModulationSourceCount; ++s) snapshot.sourceMask[s] = 0x100u * static_cast<std::uint32_t>(s + 1);
        // Only the pedal's mask carries the sustain bit, so a pedal change also requests a sustain
        // update.
        snapshot.sourceMask[33] |= ChangeBit::kSustain;
        snapshot.noteMask = 0x80000000u;
        // The sustain destination is marked as routed for the timbre, and the pedal route is added
        // to its global routes at full depth.
        snapshot.timbreRouted[ModDest::kSustain] = 1;
        pedal.source = 33;
        pedal.curve = static_cast<std::int32_t>(ModulationCurve::Linear);
        pedal.style = static_cast<std::int32_t>(ModulationStyle::Offset);
        pedal.depth = &kFullModulationDepth;
        AddRoute(snapshot.globalRoutes[ModDest::kSustain], pedal);
    }
};

class MidiInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(50));
        ASSERT_NE(engine_, nullptr);
        // Points the voice at the fixture's snapshot, which lives as long as the fixture.
        engine_->voice.config = &routing_.snapshot;
    }
    void TearDown() override {
        // Restores the shared empty config before deletion, so the engine is never left pointing
        // at this fixture's snapshot.
        engine_->voice.config = &EmptyRenderConfig();
        DeleteEngine(engine_);
    }

    void Send(std::vector<std::uint8_t> bytes) {
        HandleMidiEvent(*engine_, static_cast<std::int32_t>(bytes.size()), bytes.data());
    }
    float Source(int s) const { return engine_->voice.sourceValues[s]; }
    KeyboardState& Keyboard() { return engine_->voice.keyboard; }
    // The stored value is mode + 1, because 0 means the timbre leaves the choice to the overall
    // settings.
    void SetMode(std::int32_t mode) { engine_->timbre.polyphonyMode = mode + 1; }

    // "60h" held, "60r" released; newest first.
    std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        // activeNotes is a circular list whose head is a sentinel, so the walk stops on returning
        // to it.
        for (ListNode* n = engine_->activeNotes.next; n != &engine_->activeNotes; n = n->next) {
            const auto* note = n->OwnerAs<NoteVoice>();
            notes.push_back(std::to_string(note->key) + (note->state == kNoteHeld ? "h" : "r"));
        }
        return notes;
    }
    // Returns -1 when no note is current.
    int CurrentKey() { return Keyboard().currentNote != nullptr ? Keyboard().currentNote->key : -1; }

    TestRouting routing_;
    COrvanelWorker* engine_ = nullptr;
};

TEST_F(MidiInputTest, ControllersSetTheirSources) {
    // Controller 1 drives source 14; 127 gives full scale, 1.0.
    Send({0xB0, 1, 127});
    EXPECT_EQ(Source(14), 1.0f);
    Send({0xB3, 1, 64});  // any channel
    // Controller 33 is the fine part of controller 1. 64 adds 64/16256, where 16256 is 127 * 128.
    Send({0xB0, 33, 64});
    EXPECT_FLOAT_EQ(Source(14), 64.0f / 127.0f + 64.0f / 16256.0f);
    Send({0xB0, 1, 127});
    EXPECT_EQ(Source(14), 1.0f);  // full scale whatever the stored fine part
    Send({0xB0, 1, 10});
    EXPECT_FLOAT_EQ(Source(14), 10.0f / 127.0f + 64.0f / 16256.0f);  // the fine part is kept

    struct Case { int controller; int source; };
    for (const Case c : {Case{0, 13}, Case{19, 32}, Case{64, 33}, Case{79, 48}, Case{84, 49}, Case{91, 50}, Case{95, 54}}) {
        SCOPED_TRACE(c.controller);
        engine_->sourceDirty.store(0);
        Send({0xB0, static_cast<std::uint8_t>(c.controller), 127});
        EXPECT_EQ(Source(c.source), 1.0f);
        // Each controller must mark exactly its own source's mask. The sustain bit is masked out
        // because the pedal's mask also carries it.
        EXPECT_EQ(engine_->sourceDirty.load() & ~ChangeBit::kSustain, 0x100u * (c.source + 1));
    }
}

TEST_F(MidiInputTest, UnmappedControllersChangeNothing) {
    std::vector<float> before;
    for (int s = 0; s < kModulationSourceCount; ++s) before.push_back(Source(s));
    engine_->sourceDirty.store(0);
    // None of these controller numbers is mapped: no source changes and nothing is marked dirty.
    for (int controller : {20, 31, 52, 63, 80, 85, 96, 119, 120, 121, 123, 127}) {
        Send({0xB0, static_cast<std::uint8_t>(controller), 100});
    }
    for (int s = 0; s < kModulationSourceCount; ++s) EXPECT_EQ(Source(s), before[s]) << s;
    EXPECT_EQ(engine_->sourceDirty.load(), 0u);
}

TEST_F(MidiInputTest, PitchBendAndChannelPressure) {
    // MSB 0x40 with LSB 0 is the centre, 0.5.
    Send({0xE0, 0x00, 0x40});
    EXPECT_EQ(Source(11), 0.5f);
    Send({0xE0, 0x00, 0x00});
    const float lowest = Source(11);
    Send({0xE0, 0x01, 0x00});
    EXPECT_EQ(Source(11), lowest);  // both -8191 steps
    // ±8191 steps of 8193 / 2^27 = (2^26 - 1) / 2^27 around 0.5.
    EXPECT_EQ(lowest, std::ldexp(1.0f, -27));
    Send({0xE0, 0x7F, 0x7F});
    // The maximum 0x3FFF is +8191 steps: 0.5 + 8191 * 8193 / 2^27 = 1 - 2^-27.
    EXPECT_EQ(Source(11), static_cast<float>(1.0 - std::ldexp(1.0, -27)));

    engine_->sourceDirty.store(0);
    Send({0xD0, 127});
    EXPECT_EQ(Source(12), 1.0f);
    // Channel pressure sets source 12 and marks the masks of sources 12 and 10.
    EXPECT_EQ(engine_->sourceDirty.load(), routing_.snapshot.sourceMask[12] | routing_.snapshot.sourceMask[10]);
}

TEST_F(MidiInputTest, ShortOrMalformedMessagesAreIgnored) {
    engine_->sourceDirty.store(0);
    const std::uint8_t bend[3] = {0xE0, 0x7F, 0x7F};
    // A length below the message's size, zero, a negative length, a null buffer, a missing status
    // byte and a system message are each ignored.
    HandleMidiEvent(*engine_, 2, bend);      // one data byte short
    HandleMidiEvent(*engine_, 0, bend);
    HandleMidiEvent(*engine_, -3, bend);
    HandleMidiEvent(*engine_, 3, nullptr);
    const std::uint8_t noteOn[3] = {0x90, 60, 100};
    HandleMidiEvent(*engine_, 1, noteOn);
    const std::uint8_t noStatus[3] = {0x40, 60, 100};
    HandleMidiEvent(*engine_, 3, noStatus);
    const std::uint8_t system[3] = {0xF2, 1, 2};
    HandleMidiEvent(*engine_, 3, system);
    // The bend stays at its centre and no source is marked.
    EXPECT_EQ(Source(11), 0.5f);
    EXPECT_EQ(engine_->sourceDirty.load(), 0u);
    EXPECT_TRUE(engine_->activeNotes.IsEmpty());

    const std::uint8_t pressure[2] = {0xD0, 127};
    HandleMidiEvent(*engine_, 2, pressure);  // two bytes are a whole pressure message
    EXPECT_EQ(Source(12), 1.0f);
}

TEST_F(MidiInputTest, ResetControllersKeepsTheWheelWhenPublishing) {
    Send({0xB0, 1, 100});
    Send({0xB0, 7, 90});
    Send({0xE0, 0, 0});
    engine_->sourceDirty.store(0);
    // Publishing keeps the wheel, source 14. It zeroes source 20 and re-centres the bend, source
    // 11, and marks only those two masks.
    ResetControllers(*engine_, true);
    EXPECT_FLOAT_EQ(Source(14), 100.0f / 127.0f);
    EXPECT_EQ(Source(20), 0.0f);
    EXPECT_EQ(Source(11), 0.5f);
    EXPECT_EQ(engine_->sourceDirty.load(), routing_.snapshot.sourceMask[20] | routing_.snapshot.sourceMask[11]);

    engine_->sourceDirty.store(0);
    // Without publishing, the wheel is zeroed as well, but no bits are posted.
    ResetControllers(*engine_, false);
    EXPECT_EQ(Source(14), 0.0f);
    EXPECT_EQ(engine_->sourceDirty.load(), 0u);
}

TEST_F(MidiInputTest, NoteOnWithVelocityZeroIsANoteOff) {
    // Note-on with velocity 0 and a plain note-off must release the note in the same way. Each
    // variant gets a fresh engine.
    for (const std::vector<std::uint8_t>& off : {std::vector<std::uint8_t>{0x90, 60, 0}, {0x80, 60, 0}}) {
        SCOPED_TRACE(static_cast<int>(off[0]));
        TearDown();
        SetUp();
        Send({0x90, 60, 100});
        NoteVoice* note = Keyboard().currentNote;
        ASSERT_NE(note, nullptr);
        note->releaseSource() = 0.3f;  // would be left if no release happened
        Send(off);
        EXPECT_EQ(note->state, kNoteReleased);
        EXPECT_EQ(note->releaseSource(), 0.0f);
        EXPECT_EQ(note->velocity, 0);
        // A release leaves the velocity at 0 and no key held.
        EXPECT_EQ(Keyboard().heldCount, 0);
    }
}

struct ModeCase {
    const char* name;
    std::int32_t mode;
    std::vector<std::vector<std::uint8_t>> events;
    std::vector<std::string> notes;  // newest first
    int currentKey;
    int heldCount;
};

// Note-on on channel 0 with velocity 100 by default; Off sends release velocity 64.
std::vector<std::uint8_t> On(int key, int velocity = 100) { return {0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)}; }
std::vector<std::uint8_t> Off(int key) { return {0x80, static_cast<std::uint8_t>(key), 64}; }

TEST_F(MidiInputTest, PolyphonyModesStartAndReleaseNotes) {
    // Each case lists its event sequence, the expected notes (newest first, h held, r released),
    // the current key and the held count. In Poly a repeated key starts a new note and releases
    // the old one. PolyReuse restrikes the same note. The mono modes keep earlier keys held behind
    // the new one.
    const ModeCase cases[] = {
        {"poly: same key twice", Poly, {On(60), On(60)}, {"60h", "60r"}, 60, 1},
        {"poly: two keys, first released", Poly, {On(60), On(64), Off(60)}, {"64h", "60r"}, 64, 1},
        {"reuse: released note struck again", PolyReuse, {On(60), Off(60), On(60)}, {"60h"}, 60, 1},
        {"reuse: held note struck again", PolyReuse, {On(60), On(60)}, {"60h"}, 60, 1},
        {"reuse: other keys stay apart", PolyReuse, {On(60), On(64)}, {"64h", "60h"}, 64, 2},
        {"mono: new key takes over", Mono, {On(60), On(64)}, {"64h", "60h"}, 64, 2},
        {"mono: releasing it returns", Mono, {On(60), On(64), Off(64)}, {"60h"}, 60, 1},
        {"mono: background key freed", Mono, {On(60), On(64), Off(60)}, {"64h"}, 64, 1},
        {"mono: last key released", Mono, {On(60), On(64), Off(64), Off(60)}, {"60r"}, 60, 0},
        {"mono: same key again", Mono, {On(60), On(60)}, {"60h"}, 60, 1},
        {"legato: new key takes over", MonoLegato, {On(60), On(64)}, {"64h", "60h"}, 64, 2},
        {"legato: releasing it returns", MonoLegato, {On(60), On(64), Off(64)}, {"60h"}, 60, 1},
        {"legato: then the sound ends", MonoLegato, {On(60), On(64), Off(64), Off(60)}, {"60r"}, 60, 0},
        {"legato: from a released key", MonoLegato, {On(60), Off(60), On(64)}, {"64h", "60r"}, 64, 1},
        {"legato: same key again", MonoLegato, {On(60), On(60)}, {"60h"}, 60, 1},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The mode is set after SetUp, because SetUp builds a fresh timbre.
        SetMode(c.mode);
        for (const auto& e : c.events) Send(e);
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(CurrentKey(), c.currentKey);
        EXPECT_EQ(Keyboard().heldCount, c.heldCount);
    }
}

TEST_F(MidiInputTest, PreferencesChooseTheModeWhenTheTimbreDoesNot) {
    // A timbre mode of 0 defers to the overall settings, here Mono: releasing 64 returns to 60.
    engine_->timbre.polyphonyMode = 0;
    engine_->overallSettings->polyphonyMode = Mono;
    Send(On(60));
    Send(On(64));
    Send(Off(64));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"60h"}));
}

TEST_F(MidiInputTest, SameKeyStrikeUpdatesVelocityOnlyInMono) {
    for (const std::int32_t mode : {Mono, MonoLegato}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        SetMode(mode);
        Send(On(60, 100));
        Send(On(60, 50));
        const NoteVoice* note = Keyboard().currentNote;
        ASSERT_NE(note, nullptr);
        // Legato: the held key pressed again changes nothing.
        EXPECT_FLOAT_EQ(note->sourceSlots[ModSource::kVelocity], (mode == Mono ? 50.0f : 100.0f) / 127.0f);
    }
}

TEST_F(MidiInputTest, SustainDefersNoteOffsUntilItEnds) {
    Send({0xB0, 64, 127});
    // The pedal only takes effect once UpdateSustain evaluates it.
    UpdateSustain(*engine_);
    EXPECT_EQ(engine_->sustainOn, 1);
    Send(On(60));
    Send(Off(60));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"60h"}));
    // The deferred note-off is recorded by linking the key's pendingRelease entry.
    EXPECT_TRUE(Keyboard().pendingRelease[60].link.IsLinked());

    Send(On(62));
    Send(Off(62));
    Send(On(62));  // a new note-on cancels the deferred note-off of its key
    EXPECT_FALSE(Keyboard().pendingRelease[62].link.IsLinked());

    UpdateSustain(*engine_);  // still on: nothing released
    // Notes 60 and the restruck 62 are still counted as held.
    EXPECT_EQ(Keyboard().heldCount, 2);

    Send({0xB0, 64, 0});
    UpdateSustain(*engine_);
    EXPECT_EQ(engine_->sustainOn, 0);
    // Releasing the pedal releases 60 and the first 62. The second 62, whose note-off was
    // cancelled, stays held.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"62h", "62r", "60r"}));
}

TEST_F(MidiInputTest, NoteOffEvaluatesSustainWhenItsChangeIsPending) {
    Send(On(60));
    Send({0xB0, 64, 127});  // the renderer has not run yet
    // Marks the sustain change as pending without running UpdateSustain. The note-off must
    // evaluate the pedal itself and keep 60 held.
    engine_->pendingChangeBits.fetch_or(ChangeBit::kSustain);
    Send(Off(60));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"60h"}));
}

TEST_F(MidiInputTest, SustainReleasesTheSoundingMonoNoteLast) {
    SetMode(Mono);
    Send({0xB0, 64, 127});
    UpdateSustain(*engine_);
    Send(On(60));
    Send(On(64));
    Send(Off(60));
    Send(Off(64));
    Send({0xB0, 64, 0});
    UpdateSustain(*engine_);
    // 60 went first (freed in the background), so 64 ends without returning to it.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"64r"}));
}

TEST_F(MidiInputTest, PolyPressureReachesOnlyAHeldNote) {
    Send(On(60));
    NoteVoice* note = Keyboard().currentNote;
    // Cleared so the check below sees only the bits posted by the pressure message.
    note->dirty.store(0);
    Send({0xA0, 60, 127});
    EXPECT_EQ(note->polyPressure(), 1.0f);
    // Poly pressure marks the masks of sources 9 and 10 on the note.
    EXPECT_EQ(note->dirty.load(), routing_.snapshot.sourceMask[9] | routing_.snapshot.sourceMask[10]);

    Send(Off(60));  // releasing clears the pressure
    EXPECT_EQ(note->polyPressure(), 0.0f);
    note->dirty.store(0);
    // Pressure on a released note changes neither its value nor its dirty bits.
    Send({0xA0, 60, 90});
    EXPECT_EQ(note->polyPressure(), 0.0f);
    EXPECT_EQ(note->dirty.load(), 0u);
}

TEST_F(MidiInputTest, NotesAreDroppedWhenSilentOrOutOfVoices) {
    // With zero volume gain, a note-on is dropped before any note starts.
    engine_->timbre.volumeGain = 0.0f;
    Send(On(60));
    EXPECT_TRUE(engine_->activeNotes.IsEmpty());
    engine_->timbre.volumeGain = 1.0f;

    // Fills every voice, with keys wrapping at 128. A repeated key starts a new note in the
    // default mode, so the free list ends up empty.
    for (int i = 0; i < kNoteVoiceCount; ++i) Send(On(i % 128));
    EXPECT_TRUE(engine_->freeNotes.IsEmpty());
    Send(On(61));  // the 1001st
    // The extra note-on is dropped and the active count stays at the voice count.
    EXPECT_EQ(Notes().size(), static_cast<std::size_t>(kNoteVoiceCount));
}

TEST_F(MidiInputTest, RunningArpeggioOnlyCountsAHeldKeyPressedAgain) {
    Send(On(60));
    Keyboard().arpeggioRunning = 1;
    const std::int32_t counter = Keyboard().arpeggioCounter;
    // With the arpeggio running, striking held key 60 again only advances the counter and starts
    // no note.
    Send(On(60));
    EXPECT_EQ(Keyboard().arpeggioCounter, counter + 1);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"60h"}));
    Keyboard().arpeggioRunning = 0;
}

TEST_F(MidiInputTest, ArpeggiatedNotesAreMirroredToMidiOut) {
    // Both flags are set, so arpeggiated notes are copied to MIDI out.
    engine_->overallSettings->arpeggioMidiSend = 1;
    engine_->timbre.arpeggiateOn = 1;
    Send(On(60, 90));
    ASSERT_EQ(engine_->midiOutCount.load(), 1);
    const MidiOutRecord& on = engine_->midiOutRecords[0];
    EXPECT_EQ(on.byteCount, 3);
    EXPECT_EQ(on.bytes[0], 0x90);
    EXPECT_EQ(on.bytes[1], 60);
    EXPECT_EQ(on.bytes[2], 90);
    // Records have a fourth byte, which is 0 for a three-byte message.
    EXPECT_EQ(on.bytes[3], 0);

    NoteVoice& first = *Keyboard().currentNote;
    // Borrows the next free voice as a second note without sending it a note-on.
    NoteVoice& second = *engine_->freeNotes.next->OwnerAs<NoteVoice>();
    second.key = 64;
    second.velocity = 70;
    SendArpeggioNoteOn(*engine_, second);  // ends the outstanding note first
    // One record ends note 60 and one starts 64, on top of the first note-on.
    ASSERT_EQ(engine_->midiOutCount.load(), 3);
    EXPECT_EQ(engine_->midiOutRecords[1].bytes[0], 0x80);
    EXPECT_EQ(engine_->midiOutRecords[1].bytes[1], 60);
    EXPECT_EQ(first.midiOutSent, 0);
    EXPECT_EQ(engine_->midiOutRecords[2].bytes[0], 0x90);
    EXPECT_EQ(Keyboard().midiOutNote, &second);
    SendArpeggioNoteOff(*engine_, second);
    EXPECT_EQ(engine_->midiOutRecords[3].bytes[0], 0x80);
    EXPECT_EQ(Keyboard().midiOutNote, nullptr);

    // At a count of 1000 the list is full, so the push below leaves the count unchanged.
    engine_->midiOutCount.store(1000);
    PushMidiOutEvent(*engine_, 3, 0x90, 1, 1, 0);  // a full list drops the record
    EXPECT_EQ(engine_->midiOutCount.load(), 1000);
}

}  // namespace
}  // namespace Orvanel
