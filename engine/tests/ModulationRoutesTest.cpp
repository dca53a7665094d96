/*
 * Evaluates ModulationSum over route lists built by hand, using a global source array and real
 * note and partial voices. Route links a RoutingEntry into the fixture's list and points its depth
 * at a cell owned by the fixture. SetUp attaches two partial voices, with indices 1 and 2, to one
 * note and puts pitch bend at rest. The tests check which voice supplies a per-partial source,
 * skipped note sources, summed pressure, live depth reads and list order, plus the empty render
 * config.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "voices/ModulationRoutes.h"
#include "voices/VoiceRecords.h"

namespace Orvanel {
namespace {

// Source index 15 is used as the breath controller in the list-order test.
constexpr int kBreath = 15;  // "02Breath"

// Route lists built by hand, read through ModulationSum with real note and
// partial voices.
class ModulationRoutesTest : public ::testing::Test {
protected:
    RoutingEntry& Route(int source, int sourcePartial, float depth, ModulationStyle style)
    {
        // Entries and depth cells live behind unique_ptr, so the addresses that the list and each
        // route hold stay valid when the vectors reallocate.
        depths.push_back(std::make_unique<RelaxedValue<float>>(depth));
        routes.push_back(std::make_unique<RoutingEntry>());
        RoutingEntry& r = *routes.back();
        r.source = source;
        r.sourcePartial = sourcePartial;
        r.style = static_cast<int>(style);
        r.curve = 0;
        r.depth = depths.back().get();
        // AddRoute puts the new entry at the front of the list, as the list-order test confirms.
        AddRoute(list, r);
        return r;
    }

    float Sum(const PartialVoice* voice, const NoteVoice* note, float base, float scale, float limit, bool raw = false)
    {
        return ModulationSum(sources, voice, note, list, base, scale, limit, raw);
    }

    void SetUp() override
    {
        // The list head must be made before any route is added.
        list.MakeHead();
        // 0.5 is the bipolar rest value, so routes from pitch bend add nothing unless a test moves
        // it.
        sources[ModSource::kPitchBend] = 0.5f;
        voice1.partialIndex = 1;
        voice2.partialIndex = 2;
        voice1.note = &note;
        voice2.note = &note;
        note.partialVoices[1] = &voice1;
        note.partialVoices[2] = &voice2;
    }

    ListNode list;
    std::vector<std::unique_ptr<RelaxedValue<float>>> depths;
    std::vector<std::unique_ptr<RoutingEntry>> routes;
    RelaxedValue<float> sources[ModSource::kCount];
    NoteVoice note;
    PartialVoice voice1, voice2;
};

TEST_F(ModulationRoutesTest, VibratoOfAnotherPartialReadsThatPartialsVoice)
{
    // A route naming partial 2 is read from that partial's voice even while voice1 is evaluated:
    // with raw scale 100, vibrato fully up gives 4864 + 100.
    Route(ModSource::kVibrato, 2, 1.0f, ModulationStyle::Offset);
    voice2.sourceOutputs[ModSource::kVibrato] = 1.0f;  // fully up
    EXPECT_FLOAT_EQ(Sum(&voice1, &note, 4864.0f, 100.0f, 0.0f, true), 4964.0f);
    // Without that voice the vibrato counts as at rest.
    note.partialVoices[2] = nullptr;
    EXPECT_FLOAT_EQ(Sum(&voice1, &note, 4864.0f, 100.0f, 0.0f, true), 4864.0f);
}

TEST_F(ModulationRoutesTest, OwnPartialReadsTheVoiceItself)
{
    // A route naming the voice's own partial reads voice1 directly: 0.8 * 0.25 = 0.2.
    Route(ModSource::kVolumeEnvelope, 1, 1.0f, ModulationStyle::Scale);
    voice1.sourceOutputs[ModSource::kVolumeEnvelope] = 0.25f;
    note.partialVoices[1] = nullptr;  // the voice given is used, not the note's table
    EXPECT_FLOAT_EQ(Sum(&voice1, &note, 0.8f, 1.0f, 1.0f), 0.2f);
}

TEST_F(ModulationRoutesTest, NoteSourcesWithoutANoteSkipTheirRoute)
{
    // With a null note the velocity route is skipped, giving 0.1 + 0.25 = 0.35. With the note,
    // velocity 0.5 is added as well, giving 0.85.
    Route(ModSource::kVelocity, 0, 1.0f, ModulationStyle::Offset);
    Route(ModSource::kModWheel, 0, 1.0f, ModulationStyle::Offset);
    sources[ModSource::kModWheel] = 0.25f;
    note.velocitySource() = 0.5f;
    EXPECT_FLOAT_EQ(Sum(nullptr, nullptr, 0.1f, 1.0f, 1.0f), 0.35f);
    EXPECT_FLOAT_EQ(Sum(nullptr, &note, 0.1f, 1.0f, 1.0f), 0.85f);
}

TEST_F(ModulationRoutesTest, TotalPressureAddsChannelAndKeyPressureUpToOne)
{
    // Total pressure is channel pressure plus the note's key pressure, capped at 1: 0.7 + 0.5
    // gives 1. Without a note only the channel's 0.7 counts.
    Route(ModSource::kTotalPressure, 0, 1.0f, ModulationStyle::Offset);
    sources[ModSource::kChannelPressure] = 0.7f;
    note.polyPressure() = 0.5f;
    EXPECT_FLOAT_EQ(Sum(nullptr, &note, 0.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Sum(nullptr, nullptr, 0.0f, 1.0f, 0.0f), 0.7f);
}

TEST_F(ModulationRoutesTest, DepthIsReadLiveAndTheLastRouteComesFirst)
{
    RoutingEntry& first = Route(ModSource::kModWheel, 0, 0.75f, ModulationStyle::Scale);
    RoutingEntry& second = Route(kBreath, 0, 1.0f, ModulationStyle::Scale);
    // The second route added is the first one linked after the head.
    EXPECT_EQ(list.next, &second.link);
    EXPECT_EQ(list.next->next, &first.link);
    sources[ModSource::kModWheel] = 1.0f;
    sources[kBreath] = 0.0f;
    EXPECT_FLOAT_EQ(Sum(nullptr, nullptr, 2.0f, 1.0f, 0.0f), 1.0f);
    // Raising the first route's depth from 0.75 to 1 changes the next sum from 1 to 2 with no list
    // rebuilt, so each evaluation reads the depth through the pointer.
    depths[0]->Store(1.0f);  // a parameter write between two evaluations
    EXPECT_FLOAT_EQ(Sum(nullptr, nullptr, 2.0f, 1.0f, 0.0f), 2.0f);
}

TEST(RenderConfigSnapshotTest, EmptySnapshotRoutesNothing)
{
    // Every global and per-partial list of the empty config is empty, and all routing flags and
    // source masks are 0. The stage order counts up from 1.
    const RenderConfigSnapshot& empty = EmptyRenderConfig();
    for (int d = 0; d < kModulationDestinationCount; ++d) {
        EXPECT_TRUE(empty.globalRoutes[d].IsEmpty());
        EXPECT_EQ(empty.timbreRouted[d], 0);
        for (int p = 0; p < 12; ++p)
            EXPECT_TRUE(empty.partialRoutes[p][d].IsEmpty());
    }
    for (int s = 0; s < ModSource::kCount; ++s)
        EXPECT_EQ(empty.sourceMask[s], 0u);
    EXPECT_EQ(empty.stageOrder[0], 1);
    EXPECT_EQ(empty.stageOrder[4], 5);
}

}  // namespace
}  // namespace Orvanel
