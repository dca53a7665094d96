/*
 * Tests the arpeggiator two ways. One fixture drives ChooseNextArpeggioNote directly on a
 * KeyboardState built from held NoteVoice records, stamping each step as a performed step does.
 * The other runs a whole engine at 48 kHz with the arpeggio mirrored to MIDI out, and checks that
 * every note-on directly follows the note-off of the previous key.
 */
#include "render/ArpeggioClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/COrvanelWorker.h"
#include "support/RenderTestEngine.h"

namespace Orvanel {
namespace {

// Held keys in the order pressed, without an engine: the pattern walk alone.
class ArpeggioPatternTest : public ::testing::Test {
protected:
    void Hold(std::initializer_list<int> keys)
    {
        for (int key : keys) {
            // unique_ptr keeps each note at a fixed address while the vector grows, since the held
            // list links into the notes.
            auto& note = notes.emplace_back(std::make_unique<NoteVoice>());
            note->key = key;
            kb.heldNotes.InsertFront(&note->heldNode);
            kb.heldCount += 1;
        }
    }
    NoteVoice* Key(int key)
    {
        for (auto& n : notes)
            if (n->key == key) return n.get();
        return nullptr;
    }
    // The keys of `steps` steps from `leader`, stamping as a performed step does.
    std::vector<int> Walk(int pattern, int leader, int steps)
    {
        kb.leaderNote = Key(leader);
        std::vector<int> keys;
        for (int i = 0; i < steps; ++i) {
            NoteVoice* next = ChooseNextArpeggioNote(kb, pattern);
            if (next == nullptr) break;
            keys.push_back(next->key);
            kb.leaderNote = next;
            // Every step is stamped except in patterns 3 and 4 while not descending.
            if (!((pattern == 3 || pattern == 4) && kb.arpeggioDescending == 0))
                next->arpeggioStamp = kb.arpeggioCounter;
        }
        return keys;
    }

    KeyboardState kb;
    std::vector<std::unique_ptr<NoteVoice>> notes;
};

TEST_F(ArpeggioPatternTest, PatternsWalkTheHeldKeys)
{
    struct Case {
        int pattern, leader;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {0, 60, {64, 67, 60, 64}},               // order of pressing
        {1, 64, {67, 60, 64, 67}},               // up
        {2, 60, {67, 64, 60, 67}},               // down wraps to the top
        {3, 60, {64, 67, 67, 64, 60, 60, 64}},   // up-down, turning notes repeated
        {4, 60, {64, 67, 64, 60, 64}},           // up-down without repeats
    };
    Hold({60, 64, 67});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Each case starts ascending, since the up-down patterns leave the direction flag set.
        kb.arpeggioDescending = 0;
        EXPECT_EQ(Walk(c.pattern, c.leader, static_cast<int>(c.keys.size())), c.keys);
    }
}

TEST_F(ArpeggioPatternTest, RandomPatternShufflesOnlyWhenACycleIsComplete)
{
    Hold({60});
    // A single held note whose stamp equals the counter completes a cycle, yet the seed must stay
    // unchanged.
    kb.arpeggioCounter = 3;
    Key(60)->arpeggioStamp = 3;
    kb.randomSeed = 12345;
    EXPECT_EQ(Walk(5, 60, 1), std::vector<int>{60});
    EXPECT_EQ(kb.randomSeed, 12345) << "one held note: no shuffle";

    Hold({64, 67});
    kb.arpeggioRepeat = 1;
    // Every note stamped with the current counter makes the cycle complete, so the random walk
    // must shuffle.
    for (auto& n : notes) n->arpeggioStamp = kb.arpeggioCounter;
    const std::vector<int> keys = Walk(5, 60, 6);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_GT(kb.arpeggioCounter, 3) << "a shuffle with repeat starts a new cycle";
    for (int key : keys) EXPECT_TRUE(key == 60 || key == 64 || key == 67);
}

// A whole engine arpeggiating with MIDI out on.
TEST(ArpeggioClockTest, UpPatternMirrorsItsNotesToMidiOut)
{
    RenderTestEngine engine;
    ASSERT_TRUE(engine.Valid());
    engine->SetSampleRate(48000.0f);
    engine.Set("PartialVolume 1", 1.0f);
    engine.Set("ArpegMIDISend", 1.0f);
    engine.Set("TimbreArpeggiate", 1.0f);
    engine.Set("TimbreRepeat", 1.0f);
    engine.Set("TimbrePattern", 1.0f / 5.0f);
    ASSERT_TRUE(engine.Settle());
    // The keys are pressed out of pitch order, as 64, 60, 67.
    engine.Midi({0x90, 64, 100});
    engine.Midi({0x90, 60, 100});
    engine.Midi({0x90, 67, 100});

    std::vector<std::pair<int, int>> events;   // status, key
    std::vector<float> l, r;
    auto collect = [&] {
        const MidiOutRecord* records = nullptr;
        const std::int32_t count = engine->TakeMidiOutEvents(&records);
        for (std::int32_t i = 0; i < count; ++i) events.emplace_back(records[i].bytes[0], records[i].bytes[1]);
    };
    collect();
    // 6000 blocks of 32 frames make four seconds at 48 kHz.
    for (int block = 0; block < 48000 * 4 / 32; ++block) {
        engine.Render(32, 32, l, r);
        collect();
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), std::make_pair(0x90, 64)) << "the first key sounds at once";
    std::vector<int> ons;
    int previous = 64;
    for (std::size_t i = 1; i < events.size(); ++i) {
        const auto [status, key] = events[i];
        if (status == 0x90) {
            ASSERT_EQ(events[i - 1], std::make_pair(0x80, previous)) << "each note ends before the next starts";
            ons.push_back(key);
            previous = key;
        }
    }
    ASSERT_GE(ons.size(), 4u);
    // Up from 64 reaches 67, wraps to the lowest key 60, and then climbs again through 64 and 67.
    EXPECT_EQ(std::vector<int>(ons.begin(), ons.begin() + 4), (std::vector<int>{67, 60, 64, 67}));
}

}  // namespace
}  // namespace Orvanel
