/*
 * Tests that an engine's timbre can be saved as text and loaded again through GetState and
 * SetState on slot 0. The fixture creates one engine per test and deletes it in TearDown. Its
 * helpers read the state with a size query followed by a fill, load text, and look up parameter
 * indices by name. The tests pin down the exact fresh header and the size reply when the buffer is
 * too small. They also check that other slots and non-positive lengths are refused, and that
 * default and randomly edited timbres load into a second engine and save again byte for byte.
 */
#include "timbre/EngineState.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "model/ChangeBits.h"
#include "timbre/TimbreTextKeys.h"

using namespace Orvanel;

namespace {

// The exact text a fresh engine reports for slot 0: 76 characters, with no terminating zero
// counted. Loading it also puts an engine back on the default timbre, which the random round-trip
// test relies on.
constexpr char kFreshState[] =
    "*Unnamed Timbre*\n\nOrvanelVirtualInstrumentTimbreVersion000 4 12 24 63 99 21\n";

class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cast to the worker type gives tests direct access to its timbre model, which
        // RandomlyEditModel edits.
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override { DeleteEngine(engine_); }

    // The first call passes a null buffer only to learn the size, and the second fills a buffer of
    // that size. The resize then trims to whatever size the second call reports.
    static std::string State(COrvanel& engine)
    {
        std::int32_t size = 0;
        EXPECT_TRUE(engine.GetState(0, nullptr, &size));
        std::string text(static_cast<std::size_t>(size), '\0');
        EXPECT_TRUE(engine.GetState(0, text.data(), &size));
        text.resize(static_cast<std::size_t>(size));
        return text;
    }
    static bool Load(COrvanel& engine, const std::string& text)
    {
        return engine.SetState(0, text.data(), static_cast<std::int32_t>(text.size()));
    }
    // An index of 0 counts as not found, so a missing name fails the calling test with the name in
    // the message, and 0 is still returned.
    static std::int32_t I(const char* name)
    {
        const std::int32_t i = FindParameterIndex(name);
        EXPECT_NE(i, 0) << name;
        return i;
    }

    COrvanelWorker* engine_ = nullptr;
};

TEST_F(EngineStateTest, FreshEngineStateIsTheHeaderAlone)
{
    std::int32_t size = 0;
    ASSERT_TRUE(engine_->GetState(0, nullptr, &size));
    ASSERT_EQ(size, 76);
    EXPECT_EQ(std::strlen(kFreshState), 76u);

    // The buffer is prefilled with '#' so any byte the engine did not write would show up in the
    // comparison.
    std::vector<char> buffer(76, '#');
    size = 76;
    ASSERT_TRUE(engine_->GetState(0, buffer.data(), &size));
    EXPECT_EQ(size, 76);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), kFreshState);

    // With one byte too few, the call fails, reports the 76 bytes needed and writes nothing,
    // because the header is never cut.
    std::vector<char> small(75, '#');
    size = 75;
    EXPECT_FALSE(engine_->GetState(0, small.data(), &size));
    EXPECT_EQ(size, 76);
    EXPECT_EQ(small[0], '#') << "the header is one piece and did not fit";
}

TEST_F(EngineStateTest, OtherSlotsHaveNoState)
{
    // Size starts nonzero so the test can see the engine set it to 0 for a slot it does not serve.
    std::int32_t size = 99;
    EXPECT_FALSE(engine_->GetState(1, nullptr, &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(engine_->SetState(1, kFreshState, 76));
    EXPECT_FALSE(engine_->SetState(0, kFreshState, 0));
    EXPECT_FALSE(engine_->SetState(0, kFreshState, -5));
}

TEST_F(EngineStateTest, PartialVolumeIsWrittenInDecibels)
{
    // A normalised volume of 1.0 for the first partial is written as the decibel value 0.0 in its
    // text record.
    engine_->SetParameterValue(I("PartialVolume 1"), 1.0f);
    const std::string text = State(*engine_);
    EXPECT_NE(text.find("\nOrvanelPTPIVolume 0 0 0 0.0\n"), std::string::npos) << text;
}

TEST_F(EngineStateTest, DefaultStateRoundTripsByteForByte)
{
    const std::string first = State(*engine_);
    // Loading into a separate engine makes the comparison depend only on what the text carries.
    COrvanel* second = CreateEngine(kEngineInterfaceVersion);
    ASSERT_TRUE(Load(*second, first));
    EXPECT_EQ(State(*second), first);
    DeleteEngine(second);
}

// Numeric records of the groups the timbre text carries, explicit instances only.
std::vector<std::int32_t> TimbreTextRecords()
{
    std::vector<std::int32_t> records;
    // Index 0 is skipped, matching FindParameterIndex's use of 0 as not found.
    for (std::int32_t i = 1; i < kEngineParameterCount; ++i) {
        const EngineParameterDescriptor& d = kEngineParameterTable[i];
        if (d.kind != EngineParameterKind::Numeric) continue;
        switch (d.group) {
        case EngineParameterGroup::Timbre: records.push_back(i); break;
        case EngineParameterGroup::Partial:
            // Partial records are taken only when tied to one explicit partial, numbered from 1.
            if (d.partial >= 1) records.push_back(i);
            break;
        default: break;
        }
    }
    return records;
}

// A random value the text can carry: a step of a stepped record, a whole display
// value of a record written without decimals, any value of a continuous one.
float RandomValue(COrvanel& engine, std::int32_t index, std::mt19937& random)
{
    const EngineParameterDescriptor& d = kEngineParameterTable[index];
    // A stepped record gets a random step s out of steps, as s / (steps − 1); for example, 5 steps
    // give 0, 0.25, 0.5, 0.75 or 1.
    if (d.steps > 1) {
        std::uniform_int_distribution<int> step(0, d.steps - 1);
        return static_cast<float>(step(random)) / static_cast<float>(d.steps - 1);
    }
    const TimbreTextKey& key = d.group == EngineParameterGroup::Timbre ? kTimbreTextTimbreKeys[d.indexInGroup]
                                                                        : kTimbreTextPartialKeys[d.indexInGroup];
    // A record written without decimals gets a whole display value between its minimum and
    // maximum, converted by the engine. This way the value survives being written as a whole
    // number.
    if (key.decimals == 0) {
        std::uniform_int_distribution<int> whole(static_cast<int>(d.minValue), static_cast<int>(d.maxValue));
        return engine.DisplayToNormalized(index, static_cast<float>(whole(random)));
    }
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

void RandomlyEditModel(Timbre& t, std::mt19937& random)
{
    std::uniform_int_distribution<int> partial(0, kPartialCount - 1), frame(0, kFrameCount - 1),
        harmonic(0, kHarmonicCount - 1), array(0, HarmonicArrayCount - 1), modulator(0, kModulatorCount - 1),
        code(0, 31), amountStep(0, 200);
    // Six random frame edits each enable a frame and set its volume and one harmonic amount on a
    // grid of 1/200.
    for (int n = 0; n < 6; ++n) {
        Frame& f = t.partials[partial(random)].frames[frame(random)];
        f.values[FrameIndex::Enable] = 1.0f;
        f.values[FrameIndex::Volume] = static_cast<float>(amountStep(random)) / 200.0f;
        f.harmonics[array(random)][harmonic(random)] = static_cast<float>(amountStep(random)) / 200.0f;
    }
    Modulator& m = t.modulators[modulator(random)];
    // Destination codes 0 to 31 are stored as code / 64.
    m.routing[RoutingIndex::Destination] = static_cast<float>(code(random)) / 64.0f;
    m.amounts[partial(random)] = static_cast<float>(amountStep(random)) / 200.0f;
    // 14 bytes: the 13-character path and its terminating zero.
    std::memcpy(t.partials[partial(random)].wavePath, "/tmp/wave.wav", 14);
}

TEST_F(EngineStateTest, RandomlyEditedTimbresRoundTripByteForByte)
{
    const std::vector<std::int32_t> records = TimbreTextRecords();
    ASSERT_FALSE(records.empty());
    // The seed changes on every run. SCOPED_TRACE prints it with the round number, so a failing
    // timbre can be reproduced.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, records.size() - 1);
    COrvanel* target = CreateEngine(kEngineInterfaceVersion);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", timbre " + std::to_string(round));
        ASSERT_TRUE(Load(*engine_, kFreshState));   // back to the default timbre
        for (int n = 0; n < 40; ++n) {
            const std::int32_t index = records[pick(random)];
            engine_->SetParameterValue(index, RandomValue(*engine_, index, random));
        }
        // The model is edited directly, so the text must also carry data that is not reached
        // through SetParameterValue.
        RandomlyEditModel(engine_->timbre, random);
        const std::string first = State(*engine_);
        ASSERT_TRUE(Load(*target, first));
        const std::string second = State(*target);
        EXPECT_EQ(second, first);
        // The loop stops at the first mismatch, so one fault is reported once rather than in every
        // later round.
        if (second != first) break;
    }
    DeleteEngine(target);
}

}  // namespace
