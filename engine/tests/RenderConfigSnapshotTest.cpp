/*
 * Checks how modulator rows in the timbre compile into a render configuration snapshot, and how
 * that snapshot is installed and recycled. The fixture's Route writes rows, Build runs
 * BuildRenderConfig on the test thread and reads the result from render.waitingConfig, and Install
 * publishes it. Tests that build again in a loop install in between, so each build finds the
 * waiting slot empty. The cases cover rows that compile to nothing, route lists with their flags
 * and source masks, the stage loop guard and order, the tempo mask, install side effects and
 * snapshot reuse. A final test runs parameter writes on another thread while blocks render.
 */
#include "render/RenderConfigSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "support/RenderTestEngine.h"
#include "worker/EngineJobs.h"

namespace Orvanel {
namespace {

int Length(const ListNode& head)
{
    int n = 0;
    for (const ListNode* node = head.next; node != &head; node = node->next)
        ++n;
    return n;
}

// Builds on the test thread: no block is rendered, so the worker never builds.
class RenderConfigBuildTest : public ::testing::Test {
protected:
    // Clears the source and destination of every row so nothing routes until Route writes a row.
    // Amounts all start at 0.5. Tests also call SetUp by hand to reset rows between cases.
    void SetUp() override
    {
        ASSERT_TRUE(engine.Valid());
        for (Modulator& m : engine->timbre.modulators) {
            m.routing[RoutingIndex::Source] = 0.0f;
            m.routing[RoutingIndex::Destination] = 0.0f;
            for (auto& a : m.amounts)
                a = 0.5f;
        }
    }

    // Row `row` from model source code to destination code, with amounts for the given partials.
    Modulator& Route(int row, int source, int dest, std::initializer_list<int> partials, float amount = 1.0f)
    {
        Modulator& m = engine->timbre.modulators[row];
        // Codes are stored as code/64 in the float routing slots. Curve, style and LFO are fixed,
        // and only the listed partials get the amount.
        m.routing[RoutingIndex::Source] = static_cast<float>(source) / 64.0f;
        m.routing[RoutingIndex::Destination] = static_cast<float>(dest) / 64.0f;
        m.routing[RoutingIndex::Curve] = 0.5f;
        m.routing[RoutingIndex::Style] = 0.0f;
        m.routing[RoutingIndex::Lfo] = 0.0f;
        for (int p : partials)
            m.amounts[p] = amount;
        return m;
    }

    const RenderConfigSnapshot& Build()
    {
        BuildRenderConfig(*engine);
        // The snapshot stays owned by the engine; the returned reference is only good until that
        // snapshot is recycled by a later build.
        const RenderConfigSnapshot* s = engine->render.waitingConfig.load();
        EXPECT_NE(s, nullptr);
        return *s;
    }

    void Install()
    {
        engine->configReady.store(0);
        InstallRenderConfig(*engine);
    }

    RenderTestEngine engine;
};

// True only when no flag, mask, routed marker or route list is set for any of the 12 partials and
// 31 destinations. Destination code d is stored at index d − 1.
bool Empty(const RenderConfigSnapshot& s)
{
    if (s.globalFlags != 0 || s.tempoMask != 0 || s.anyStageModulated != 0)
        return false;
    for (int p = 0; p < 12; ++p)
        if (s.partialFlags[p] != 0)
            return false;
    for (std::uint32_t m : s.sourceMask)
        if (m != 0)
            return false;
    for (int d = 0; d < 31; ++d) {
        if (s.timbreRouted[d] != 0 || !s.globalRoutes[d].IsEmpty())
            return false;
        for (int p = 0; p < 12; ++p)
            if (!s.partialRoutes[p][d].IsEmpty())
                return false;
    }
    return true;
}

TEST_F(RenderConfigBuildTest, RowsThatCompileToNothing)
{
    struct Case {
        const char* name;
        int source, dest;
    };
    // Each row is accepted by Route but must produce no routes, masks or flags in the snapshot.
    const Case cases[] = {
        {"source 0", 0, 1},
        {"destination 0", 14, 0},
        {"Sustain from a source up to code 11", 11, 31},
        {"PortRate from the volume envelope", 5, 29},
        {"RepeatRate from the index envelope", 6, 30},
        {"destination beyond 31", 14, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Route(0, c.source, c.dest, {0, 3});
        const RenderConfigSnapshot& s = Build();
        EXPECT_TRUE(Empty(s));
        // Installing empties the waiting slot before the next case builds.
        Install();
    }
    SetUp();
    // With no partial named, every amount stays at its neutral 0.5, and the build still produces
    // no routes or flags.
    Route(0, 14, 1, {});  // every amount at 0.5
    EXPECT_TRUE(Empty(Build()));
}

TEST_F(RenderConfigBuildTest, SustainRouteIsTimbreLevelWithFullDepth)
{
    // Source 34 to destination 31 becomes a timbre-level route in globalRoutes[30]. Its source is
    // stored as code − 1 = 33, with style 1 and the shared full-depth value instead of a
    // per-partial amount.
    Route(0, 34, 31, {});
    const RenderConfigSnapshot& s = Build();
    ASSERT_EQ(Length(s.globalRoutes[30]), 1);
    const RoutingEntry& r = *s.globalRoutes[30].next->OwnerAs<RoutingEntry>();
    EXPECT_EQ(r.source, 33);
    EXPECT_EQ(r.curve, 0);
    EXPECT_EQ(r.style, 1);
    EXPECT_EQ(r.depth, &kFullModulationDepth);
    EXPECT_EQ(s.globalFlags, 0x20);
    EXPECT_EQ(s.sourceMask[33], 0x20u);
    EXPECT_EQ(s.timbreRoutedOffset[30], 1);
}

TEST_F(RenderConfigBuildTest, PartialRoutesCarryFlagsMasksAndTheLaterRowFirst)
{
    // Both rows target Volume of partial index 2. The list holds both, with row 1 first, and its
    // depth points at that row's own amount rather than a copy.
    Route(0, 14, 1, {2}, 0.9f);   // mod wheel -> Volume of partial 3
    Route(1, 14, 1, {2}, 0.2f);
    Route(2, 8, 4, {0});          // velocity -> Tune: offset style forced
    const RenderConfigSnapshot& s = Build();
    ASSERT_EQ(Length(s.partialRoutes[2][0]), 2);
    const RoutingEntry& first = *s.partialRoutes[2][0].next->OwnerAs<RoutingEntry>();
    EXPECT_EQ(first.depth, &engine->timbre.modulators[1].amounts[2]);
    EXPECT_EQ(first.sourcePartial, 2);
    EXPECT_EQ(first.curve, 1);
    EXPECT_EQ(s.partialFlags[2], 0x80);
    // The mask for source code 14 (index 13) names the partial bit plus 0x80.
    EXPECT_EQ(s.sourceMask[13], ChangeBit::PartialBit(2) | 0x80u);
    EXPECT_EQ(s.routed[2][0], 1);
    EXPECT_EQ(s.routed[0][0], 0);
    // Velocity to Tune is given style 1 even though Route wrote style 0.
    const RoutingEntry& tune = *s.partialRoutes[0][3].next->OwnerAs<RoutingEntry>();
    EXPECT_EQ(tune.style, 1);
    EXPECT_EQ(s.routedOffset[0][3], 1);
    EXPECT_EQ(s.partialFlags[0], 0x200);
    EXPECT_EQ(s.anyStageModulated, 0);
}

TEST_F(RenderConfigBuildTest, FixedPartialSourceMarksTheWholeNote)
{
    Modulator& m = Route(0, 3, 1, {0});  // vibrato of partial 2 -> Volume of partial 1
    // LFO 2/12 makes source 3 read partial index 1 instead of the routed partial. The snapshot
    // marks that partial as used, and the mask gains kFixedPartialSource.
    m.routing[RoutingIndex::Lfo] = 2.0f / 12.0f;
    const RenderConfigSnapshot& s = Build();
    ASSERT_EQ(Length(s.partialRoutes[0][0]), 1);
    EXPECT_EQ(s.partialRoutes[0][0].next->OwnerAs<RoutingEntry>()->sourcePartial, 1);
    EXPECT_EQ(s.sourcePartialUsed[1], 1);
    EXPECT_EQ(s.sourceMask[2], ChangeBit::PartialBit(0) | 0x80u | ChangeBit::kFixedPartialSource);
    EXPECT_EQ(s.anyStageModulated, 1);
}

TEST_F(RenderConfigBuildTest, LoopGuardDropsStagesThatWouldFeedThemselves)
{
    // Vibrato modulating its own rate would feed itself, so the row is dropped and the snapshot
    // stays empty.
    Route(0, 3, 23, {0});  // vibrato -> VibRate of the same partial
    EXPECT_TRUE(Empty(Build()));
    Install();

    SetUp();
    Route(0, 4, 23, {0});  // tremolo -> VibRate
    Route(1, 3, 26, {0});  // vibrato -> TremRate closes the loop: dropped
    // The second row would close a tremolo–vibrato loop, so only the first survives. Stages are
    // then reordered so tremolo runs before the vibrato it feeds.
    const RenderConfigSnapshot& s = Build();
    EXPECT_EQ(Length(s.partialRoutes[0][22]), 1);
    EXPECT_EQ(Length(s.partialRoutes[0][25]), 0);
    // Tremolo feeds vibrato, so the tremolo stage runs first.
    const int order[5] = {1, 3, 2, 4, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.stageOrder[i], order[i]) << i;
    EXPECT_EQ(s.tremoloFeedsVibrato, 1);
    EXPECT_EQ(s.stageCrossModulated, 1);
}

TEST_F(RenderConfigBuildTest, StageOrderStaysWhenNoStageOutputIsRead)
{
    // Mod wheel to VibRate reads no stage output, so the order stays 1..5 and nothing is marked
    // stage-modulated.
    Route(0, 14, 23, {0});
    const RenderConfigSnapshot& s = Build();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.stageOrder[i], i + 1);
    EXPECT_EQ(s.anyStageModulated, 0);
}

TEST_F(RenderConfigBuildTest, TempoMaskNamesWhatFollowsTheTempo)
{
    // Without tempo sync no bit is set. Syncing partial 3's vibrato (index 2) sets that partial's
    // bit with kVibrato, in both the tempo mask and the partial flags.
    EXPECT_EQ(Build().tempoMask, 0u);
    Install();
    engine.Set("PartialVibratoCDepth 3", 0.8f);
    engine.Set("PartialVibratoBPMSync 3", 1.0f);
    const RenderConfigSnapshot& s = Build();
    EXPECT_EQ(s.tempoMask, ChangeBit::PartialBit(2) | ChangeBit::kVibrato);
    EXPECT_EQ(s.partialFlags[2], static_cast<std::int32_t>(ChangeBit::kVibrato));
}

TEST_F(RenderConfigBuildTest, CrossfadeZoneDrivesTheDynamicSource)
{
    struct Case {
        float dyn;
        int code;
    };
    // DynEnvSource picks the code that source 2 resolves to: 0 gives 7, 1 gives 15, and 0.5 gives
    // 8. That code's mask at code − 1 gains kZones.
    for (const Case& c : {Case{0.0f, 7}, Case{1.0f, 15}, Case{0.5f, 8}}) {
        SCOPED_TRACE(c.code);
        SetUp();
        engine->timbre.values[TimbreIndex::DynEnvSource] = c.dyn;
        Route(0, 2, 1, {4});
        const RenderConfigSnapshot& s = Build();
        EXPECT_EQ(s.sourceMask[c.code - 1], ChangeBit::PartialBit(4) | ChangeBit::kZones);
        EXPECT_EQ(s.partialFlags[4], static_cast<std::int32_t>(0x80 | ChangeBit::kZones));
        EXPECT_EQ(s.timbreRouted[6], 1);
        Install();
    }
}

TEST_F(RenderConfigBuildTest, InstallMergesFlagsAndPointsEveryView)
{
    Route(0, 34, 31, {});
    Route(1, 14, 1, {5});
    const RenderConfigSnapshot& s = Build();
    // Change bits are zeroed first so the values read after Install come only from the merge.
    engine->pendingChangeBits.store(0);
    engine->timbre.partials[5].changeFlags.store(0);
    // Install points the voice at the snapshot and empties the waiting slot. It merges the global
    // 0x20 and partial 0x80 change bits, points the timbre and partial slices into the snapshot's
    // arrays, and copies source masks into params.
    Install();
    EXPECT_EQ(engine->voice.config, &s);
    EXPECT_EQ(engine->render.waitingConfig.load(), nullptr);
    EXPECT_EQ(engine->renderConfigWaiting.load(), 0);
    EXPECT_EQ(engine->pendingChangeBits.load(), 0x20u);
    EXPECT_EQ(engine->timbre.partials[5].changeFlags.load(), 0x80u);
    EXPECT_EQ(engine->timbre.configSlices[0].Load(), static_cast<const void*>(s.timbreRouted));
    EXPECT_EQ(engine->timbre.partials[5].configSlices[0].Load(), s.routed[5]);
    EXPECT_EQ(engine->timbre.partials[5].configFlags.Load(), 0x80);
    EXPECT_EQ(engine->params.SourceUpdateMask(13), ChangeBit::PartialBit(5) | 0x80u);
    // The empty construction-time configuration is never handed back.
    EXPECT_EQ(engine->render.retiredConfig.load(), nullptr);
}

TEST_F(RenderConfigBuildTest, SnapshotsAndRoutesAreRecycled)
{
    Route(0, 14, 1, {0, 1, 2});
    // The first install hands back nothing to reuse, so the second build allocates a new snapshot.
    const RenderConfigSnapshot* first = &Build();
    Install();
    const RenderConfigSnapshot* second = &Build();
    EXPECT_NE(second, first);
    Install();
    // After the second install, the first snapshot becomes the retired one.
    EXPECT_EQ(engine->render.retiredConfig.load(), first);
    const int freeRoutes = Length(engine->render.freeRoutes);
    // The next build takes the retired snapshot back. Its 3 routes return to the free list and are
    // taken again, so the free count ends unchanged.
    EXPECT_EQ(&Build(), first);  // the retired one comes back
    EXPECT_EQ(Length(engine->render.freeRoutes), freeRoutes);  // its 3 routes were reused
    EXPECT_EQ(engine->render.retiredConfig.load(), nullptr);
}

// The parameter side reads masks while the worker builds and the audio thread
// installs configurations: it reads its own copies, never a recycled snapshot.
TEST(RenderConfigHandOverTest, ParameterWritesRaceNoRecycledSnapshot)
{
    RenderTestEngine e;
    ASSERT_TRUE(e.Valid());
    e->SetSampleRate(48000.0f);
    Modulator& m = e->timbre.modulators[5];
    // Pitch bend (code 11) to Tune (code 4) on the first partial, so source index 10 has a nonzero
    // update mask once installed.
    m.routing[RoutingIndex::Source] = 11.0f / 64.0f;  // pitch bend
    m.routing[RoutingIndex::Destination] = 4.0f / 64.0f;
    m.amounts[0] = 0.8f;
    std::atomic<bool> stop{false};
    // This thread sweeps TimbreBendDepth from 0 to about 0.9 and back until stopped.
    std::thread parameters([&] {
        const std::int32_t bend = e->GetParameterIndex("TimbreBendDepth");
        float v = 0.0f;
        while (!stop.load()) {
            v = v > 0.9f ? 0.0f : v + 0.01f;
            e->SetParameterValue(bend, v);
        }
    });
    float l[32], r[32];
    for (int block = 0; block < 400; ++block) {
        // Every fourth block posts a rebuild request, so builds and installs overlap the parameter
        // writes. The 200 µs pause gives the worker time to build between renders.
        if (block % 4 == 0)
            PostPendingChangeBits(*e, ChangeBit::kRenderConfig);
        e->Render(l, r, 32);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    parameters.join();
    // After 400 blocks the bend source mask must still be set, read from the parameter side's own
    // copy.
    EXPECT_NE(e->params.SourceUpdateMask(10), 0u);
}

}  // namespace
}  // namespace Orvanel
