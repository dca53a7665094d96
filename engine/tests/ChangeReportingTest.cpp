/*
 * Exercises how the engine reports changes back to its caller. Changed parameter values and data
 * blocks are pulled in batches through GetChangedValues and GetChangedData, gated by
 * valueChangeFlags and dataChangeFlags, and MIDI-out records are pulled through TakeMidiOutEvents.
 * The fixture builds one engine per test and offers helpers that drain value batches, serialize
 * state and find the last lit state reported for a button. Several tests set internal pending
 * flags by hand instead of going through setters, so they depend on the fields of COrvanelWorker.
 * Blink-timing tests install a fake clock through SetEngineClock, which TearDown clears before the
 * engine is deleted.
 */
#include "params/ChangeReporting.h"

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "voices/MidiInput.h"

using namespace Orvanel;

namespace {

// Fake time returned by FakeClock; tests move it forward in kMs steps, and the engine sees only
// what is stored here between calls.
std::int64_t fakeNow = 0;
std::int64_t FakeClock() { return fakeNow; }
constexpr std::int64_t kMs = 10000;   // clock units per millisecond

class ChangeReportingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateEngine returns the interface type; the cast gives access to the internal fields
        // the tests set and inspect.
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        // The clock hook is cleared before deletion so the fake clock does not outlive this test.
        SetEngineClock(nullptr);
        DeleteEngine(engine_);
    }

    static std::int32_t I(const std::string& name)
    {
        // Index 0 means not found, so a misspelled name fails the test but still returns 0.
        const std::int32_t i = FindParameterIndex(name.c_str());
        EXPECT_NE(i, 0) << name;
        return i;
    }

    using Entry = std::pair<std::int32_t, float>;
    // Calls slot 8 while the flags say so; each call's entries, in order.
    std::vector<std::vector<Entry>> DrainValues(COrvanel& engine, int maxCalls = 50)
    {
        // maxCalls bounds the loop in case a flag never clears. The last recorded call can be
        // empty when a flag was set but nothing was left to report.
        std::vector<std::vector<Entry>> calls;
        for (int n = 0; n < maxCalls && (engine.valueChangeFlags[0] || engine.valueChangeFlags[1]); ++n) {
            const std::int32_t* indices = nullptr;
            const float* values = nullptr;
            const std::int32_t count = engine.GetChangedValues(&indices, &values);
            std::vector<Entry> entries;
            for (std::int32_t i = 0; i < count; ++i) entries.emplace_back(indices[i], values[i]);
            calls.push_back(std::move(entries));
        }
        return calls;
    }
    std::string State(COrvanel& engine)
    {
        std::int32_t size = 0;
        // The first call, with a null buffer, only fills size; the second writes the text into a
        // string of exactly that size.
        engine.GetState(0, nullptr, &size);
        std::string text(static_cast<std::size_t>(size), '\0');
        engine.GetState(0, text.data(), &size);
        return text;
    }
    // The lit state last reported for `index` in these calls, or -1.
    static int LastReported(const std::vector<std::vector<Entry>>& calls, std::int32_t index)
    {
        // Later calls overwrite earlier ones, so the result is the final state. Any value other
        // than exactly 1.0 counts as dark (0).
        int state = -1;
        for (const auto& call : calls)
            for (const auto& [i, v] : call)
                if (i == index) state = v == 1.0f ? 1 : 0;
        return state;
    }

    COrvanelWorker* engine_ = nullptr;
};

TEST_F(ChangeReportingTest, QuietEngineReportsNothing)
{
    // Clears changes left over from engine creation so only what the test does is seen.
    DrainValues(*engine_);
    const std::int32_t* indices = nullptr;
    const float* values = nullptr;
    EXPECT_EQ(engine_->GetChangedValues(&indices, &values), 0);
    // Even with nothing to report, the out pointers are set to the engine's own lists.
    EXPECT_EQ(indices, engine_->params.commands.lists.valueIndices);
    EXPECT_EQ(values, engine_->params.commands.lists.values);

    // A sentinel address that is never dereferenced; it shows whether GetChangedData writes its
    // outputs when it has no entries.
    const std::int32_t* dataIndices = reinterpret_cast<const std::int32_t*>(0x10);
    const void* const* data = nullptr;
    const std::int32_t* sizes = nullptr;
    EXPECT_EQ(engine_->GetChangedData(&dataIndices, &data, &sizes), 0);
    EXPECT_EQ(dataIndices, reinterpret_cast<const std::int32_t*>(0x10)) << "untouched without entries";
}

TEST_F(ChangeReportingTest, ALoadOfHundredsOfValuesIsReportedInSectionOrder)
{
    DrainValues(*engine_);
    COrvanel* source = CreateEngine(kEngineInterfaceVersion);
    // 20 timbre values, 20 values of every partial: 260 changes.
    std::vector<std::int32_t> timbreIndices, partialIndices;
    // Index 0 is skipped. Twenty values per partial giving 240 entries means 12 partials with
    // partial >= 1 are matched.
    for (std::int32_t i = 1; i < kEngineParameterCount; ++i) {
        const EngineParameterDescriptor& d = kEngineParameterTable[i];
        if (d.group == EngineParameterGroup::Timbre && d.indexInGroup >= 11 && d.indexInGroup < 31) timbreIndices.push_back(i);
        if (d.group == EngineParameterGroup::Partial && d.partial >= 1 && d.indexInGroup >= 3 && d.indexInGroup < 23)
            partialIndices.push_back(i);
    }
    ASSERT_EQ(timbreIndices.size(), 20u);
    ASSERT_EQ(partialIndices.size(), 240u);
    for (std::int32_t i : timbreIndices) source->SetParameterValue(i, 0.75f);
    for (std::int32_t i : partialIndices) source->SetParameterValue(i, 0.25f);
    // The caller reads the timbre values once: only then are they reported.
    for (std::int32_t i : timbreIndices) engine_->GetParameterValue(i);
    // State(*source) is built twice, once for the data pointer and once for the size; both
    // temporaries live to the end of the full expression.
    ASSERT_TRUE(engine_->SetState(0, State(*source).data(), static_cast<std::int32_t>(State(*source).size())));
    DeleteEngine(source);

    const auto calls = DrainValues(*engine_);
    // At most 199 entries per call means 260 changes need at least two non-empty calls, plus the
    // final empty call that clears the flags.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_TRUE(calls.back().empty());
    EXPECT_EQ(engine_->valueChangeFlags[0].load(), 0);
    std::vector<std::int32_t> order;
    for (const auto& call : calls) {
        EXPECT_LE(call.size(), 199u);
        for (const auto& [index, value] : call) {
            order.push_back(index);
            // Each reported value must match what GetParameterValue now returns for the same
            // index.
            EXPECT_FLOAT_EQ(value, engine_->GetParameterValue(index)) << index;
        }
    }
    std::vector<std::int32_t> expected = timbreIndices;
    expected.insert(expected.end(), partialIndices.begin(), partialIndices.end());
    EXPECT_EQ(order, expected) << "timbre values first, then partial 1 before partial 2";
}

TEST_F(ChangeReportingTest, FramesGoOutOneByOneUntilNoneIsLeft)
{
    const std::int32_t* indices = nullptr;
    const void* const* data = nullptr;
    const std::int32_t* sizes = nullptr;
    // Drains data changes pending since creation; GetChangedData returns 0 once nothing is left.
    while (engine_->GetChangedData(&indices, &data, &sizes) > 0) {}

    Timbre& t = engine_->timbre;
    // Four frames over three partials, given as zero-based partial and frame; the expected report
    // order at the end is the same, sorted by partial and then by frame.
    const struct {
        int partial, frame;
    } changed[] = {{1, 3}, {4, 1}, {4, 7}, {10, 99}};
    for (const auto& c : changed) {
        Partial& p = t.partials[c.partial];
        // Every level of pending mark is set by hand: the frame's bit, the partial's summary bit
        // and the partial's report flag, then the engine-wide frame flag and data flag below.
        p.frameChanged[c.frame].store(1);
        p.anyFrameChanged.store(1);
        p.framesReportPending = 1;
    }
    engine_->params.frameDataReportPending = 1;
    engine_->dataChangeFlags[0].store(1);

    std::vector<std::pair<int, int>> reported;
    // Forty calls bound the loop; each call may carry at most 42 entries.
    for (int call = 0; call < 40 && engine_->dataChangeFlags[0]; ++call) {
        if (call == 1) {
            // Text entries in the same call must not end the frame scan for good.
            engine_->params.timbreTextLastIndex[0] = I("TimbreName");
            engine_->params.timbreTextReportPending = 1;
        }
        const std::int32_t count = engine_->GetChangedData(&indices, &data, &sizes);
        EXPECT_LE(count, 42);
        for (std::int32_t i = 0; i < count; ++i) {
            if (indices[i] == I("TimbreName")) {
                EXPECT_EQ(sizes[i], 16);
                EXPECT_EQ(std::memcmp(data[i], "*Unnamed Timbre*", 16), 0);
                continue;
            }
            const EngineParameterDescriptor& d = kEngineParameterTable[indices[i]];
            ASSERT_EQ(d.group, EngineParameterGroup::FrameData);
            EXPECT_EQ(sizes[i], 448);
            // Descriptor partials are one-based; the frame number is the offset from the partial's
            // first frame-data index.
            const int partial = d.partial - 1;
            const int frame = indices[i] - t.partials[partial].firstFrameDataIndex;
            // The data pointer must address the frame inside the engine's own timbre, with 448
            // bytes as its size.
            EXPECT_EQ(data[i], &t.partials[partial].frames[frame]);
            reported.emplace_back(partial, frame);
        }
    }
    const std::vector<std::pair<int, int>> expected = {{1, 3}, {4, 1}, {4, 7}, {10, 99}};
    EXPECT_EQ(reported, expected);
    // The data flag drops to 0 only once every frame and the injected name have gone out.
    EXPECT_EQ(engine_->dataChangeFlags[0].load(), 0);
}

TEST_F(ChangeReportingTest, ASetStateMarksFramesAndWavePaths)
{
    COrvanel* source = CreateEngine(kEngineInterfaceVersion);
    // The source's timbre is edited directly, so its serialized state differs from engine_'s in
    // one frame and one wave path.
    Timbre& st = static_cast<COrvanelWorker*>(source)->timbre;
    st.partials[2].frames[5].harmonics[CarrierPhases][4] = 0.5f;
    std::strcpy(st.partials[6].wavePath, "/samples/a.wav");
    ASSERT_TRUE(engine_->SetState(0, State(*source).data(), static_cast<std::int32_t>(State(*source).size())));
    DeleteEngine(source);
    const Partial& p = engine_->timbre.partials[2];
    EXPECT_EQ(p.frameChanged[5].load(), 1);
    EXPECT_EQ(p.changedCarrierPhases.load(), 0u) << "harmonic bits follow frame 0 only";
    EXPECT_EQ(engine_->timbre.partials[6].wavePathChanged.load(), 1);
    EXPECT_NE(engine_->pendingChangeBits.load() & 0x60002u, 0u);

    const std::int32_t* indices = nullptr;
    const void* const* data = nullptr;
    const std::int32_t* sizes = nullptr;
    const std::int32_t count = engine_->GetChangedData(&indices, &data, &sizes);
    // The wave path comes before the frame in the same call. Its size, 14, is the length of
    // "/samples/a.wav" without a terminating NUL.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(indices[0], engine_->timbre.partials[6].wavePathIndex);
    EXPECT_EQ(sizes[0], 14);
    EXPECT_EQ(indices[1], p.firstFrameDataIndex + 5);
}

TEST_F(ChangeReportingTest, RefusedStatesChangeNothing)
{
    // Changing pan first makes the state differ from the defaults, so a refused load that reset
    // anything would show in the comparison.
    engine_->SetParameterValue(I("TimbrePan"), 0.25f);
    const std::string before = State(*engine_);
    DrainValues(*engine_);
    // Three texts, each expected to be refused: two differ only in the first number after the
    // version tag, and the third ends with a line whose last field is x.
    for (const char* text : {"a\nb\nOrvanelVirtualInstrumentTimbreVersion000 5 12 24 63 99 21\n",
                             "a\nb\nOrvanelVirtualInstrumentTimbreVersion000 -1 12 24 63 99 21\n",
                             "a\nb\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\nOrvanelTBPIPan 0 0 0 x\n"}) {
        EXPECT_FALSE(engine_->SetState(0, text, static_cast<std::int32_t>(std::strlen(text))));
        EXPECT_EQ(State(*engine_), before);
        // A refused load must raise neither change flag, so the caller is told nothing.
        EXPECT_EQ(engine_->valueChangeFlags[0].load(), 0);
        EXPECT_EQ(engine_->dataChangeFlags[0].load(), 0);
    }
}

TEST_F(ChangeReportingTest, TheMidiOutListHoldsAThousandRecords)
{
    // 1001 note-on pushes with notes 0..127 repeating. The list keeps the first 1000 and drops the
    // last push, since records[999] still holds note 999 & 0x7F, which is 103.
    for (int i = 0; i < 1001; ++i) PushMidiOutEvent(*engine_, 3, 0x90, static_cast<std::uint8_t>(i & 0x7F), 100, 0);
    EXPECT_EQ(engine_->midiOutCount.load(), 1000);
    const MidiOutRecord* records = nullptr;
    EXPECT_EQ(engine_->TakeMidiOutEvents(&records), 1000);
    EXPECT_EQ(engine_->midiOutCount.load(), 0);
    ASSERT_NE(records, nullptr);
    // Pins the record layout: 8 bytes per record, with the MIDI bytes at offset 4.
    static_assert(offsetof(MidiOutRecord, bytes) == 4 && sizeof(MidiOutRecord) == 8);
    EXPECT_EQ(records[999].byteCount, 3);
    const std::uint8_t expected[4] = {0x90, 999 & 0x7F, 100, 0};
    EXPECT_EQ(std::memcmp(records[999].bytes, expected, 4), 0);
    // Taking empties the list, so a second take finds nothing.
    EXPECT_EQ(engine_->TakeMidiOutEvents(&records), 0);
}

TEST_F(ChangeReportingTest, AFailedLoadBlinksTheEntryButtonElevenSteps)
{
    SetEngineClock(FakeClock);
    fakeNow = 1000000 * kMs;
    const std::int32_t entry3 = I("Entry_3_Select");
    // As with the timbre values in the load test, the button is read once so that its later
    // changes are reported.
    engine_->GetParameterValue(entry3);
    ParameterState& s = engine_->params;
    // Puts the library panel at the Entry level with entry 3 (index 2) browsed, which is the
    // button whose blink is watched.
    s.libraryButtons[8 + LibraryLevel::Entry] = 1;
    s.commands.library.browse[LibraryLevel::Entry] = 2;
    // The library job's failure start: count 11.
    s.commands.library.indicatorTime = fakeNow;
    s.commands.library.indicatorActive = 1;
    s.commands.library.blinkCount = 11;
    // Flag 1 is raised by hand so DrainValues polls the indicator.
    engine_->valueChangeFlags[1].store(1);
    const std::int64_t start = fakeNow;
    std::vector<std::pair<int, int>> states;   // (ms, lit) at each report
    // Samples every 50 ms. Only steps where the lit state changes produce a report, so states
    // holds just the transitions.
    for (int ms = 0; ms <= 3500; ms += 50) {
        fakeNow = start + ms * kMs;
        const auto calls = DrainValues(*engine_, 4);
        const int lit = LastReported(calls, entry3);
        if (lit >= 0) states.emplace_back(ms, lit);
    }
    // Dark from 250 ms (as the button already was, so nothing is reported), lit
    // for 250 ms at 500, 1000, 1500, 2000 and 2500 ms, normal (dark) again after.
    const std::vector<std::pair<int, int>> expected = {{500, 1},  {750, 0},  {1000, 1}, {1250, 0}, {1500, 1},
                                                       {1750, 0}, {2000, 1}, {2250, 0}, {2500, 1}, {2750, 0}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(s.commands.library.indicatorActive, 0) << "ended at 3000 ms";
    EXPECT_EQ(engine_->valueChangeFlags[1].load(), 0);
}

TEST_F(ChangeReportingTest, AnArmedWriteBlinksTheBrowsedEntry)
{
    SetEngineClock(FakeClock);
    // The start time is arbitrary; every sample is taken relative to start.
    fakeNow = 5000 * kMs;
    const std::int32_t entry1 = I("Entry_1_Select");
    engine_->GetParameterValue(entry1);
    // Arming Write starts the blink on the browsed entry, here entry 1; the expected list shows a
    // 500 ms half-period starting lit.
    engine_->SetParameterValue(I("Write_Select"), 1.0f);
    const std::int64_t start = fakeNow;
    std::vector<std::pair<int, int>> states;
    for (int ms = 0; ms <= 1600; ms += 100) {
        fakeNow = start + ms * kMs;
        const int lit = LastReported(DrainValues(*engine_, 4), entry1);
        if (lit >= 0) states.emplace_back(ms, lit);
    }
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {500, 0}, {1000, 1}, {1500, 0}};
    EXPECT_EQ(states, expected);
    // Disarming Write must end the blink and leave flag 1 clear after one drain.
    engine_->SetParameterValue(I("Write_Select"), 0.0f);
    DrainValues(*engine_, 4);
    EXPECT_EQ(engine_->valueChangeFlags[1].load(), 0) << "the blink stops with Write";
}

TEST_F(ChangeReportingTest, TheCopySourceStaysLitWhileTheOthersBlink)
{
    SetEngineClock(FakeClock);
    fakeNow = 0;
    const std::int32_t p1 = I("Partial_1_Select"), p3 = I("Partial_3_Select");
    // Both buttons are read once so their later changes are reported.
    engine_->GetParameterValue(p1);
    engine_->GetParameterValue(p3);
    DrainValues(*engine_);
    CopyPanelState& copy = engine_->params.commands.copy;
    // Puts the copy panel into state 2 with partial index 2, the Partial_3 button, as source, and
    // starts its indicator at time 0.
    copy.copyState = 2;
    copy.copySource = 2;
    copy.copyIndicatorActive = 1;
    copy.copyIndicatorTime = 0;
    engine_->params.editStateChanged = 1;
    engine_->valueChangeFlags[0].store(1);
    engine_->valueChangeFlags[1].store(1);
    // At time 0 both the source and the other partial are reported lit.
    auto calls = DrainValues(*engine_, 4);
    EXPECT_EQ(LastReported(calls, p1), 1);
    EXPECT_EQ(LastReported(calls, p3), 1);
    fakeNow = 500 * kMs;
    calls = DrainValues(*engine_, 4);
    // At 500 ms partial 1 goes dark, while partial 3, the source, stays lit and so is not reported
    // again.
    EXPECT_EQ(LastReported(calls, p1), 0);
    EXPECT_EQ(LastReported(calls, p3), -1) << "the source's button did not change";
}

}  // namespace
