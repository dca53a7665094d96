// The plug-in bundle played through JUCE's VST3 hosting, as a host plays it: pitch of the
// rendered notes, the longest accepted host block, and sample-accurate automation.

#include "HostSession.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using Orvanel::TestHost::HostSession;

namespace {

constexpr double kRate = 48000.0;
// The processor runs the engine in blocks of this many frames; automation lands on them.
constexpr int kProcessorBlock = 32;

// JUCE's message manager on the test's main thread, and every folder the plug-in may
// write to inside a temporary tree.
class JuceEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        mFolder = juce::File::createTempFile("orvanel_testhost");
        mFolder.createDirectory();
        const auto set = [&](const char* variable, const char* child) {
            const juce::File folder = mFolder.getChildFile(child);
            folder.createDirectory();
            ::setenv(variable, folder.getFullPathName().toRawUTF8(), 1);
        };
        set("HOME", "home");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("ZENTARA_PROGRAMDATA", "programdata");
        set("ZENTARA_APPDATA", "appdata");
        set("ZENTARA_DOCUMENTS", "documents");
        set("ZENTARA_DESKTOP", "desktop");
        mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        mJuce.reset();
        mFolder.deleteRecursively();
    }

private:
    juce::File mFolder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new JuceEnvironment);

std::unique_ptr<HostSession> OpenBundle()
{
    juce::String error;
    auto session = HostSession::Open(juce::File(ORVANEL_BUNDLE_DIR), error);
    EXPECT_NE(session, nullptr) << error;
    return session;
}

// The engine's default timbre is silent: partial 1 sounds once its volume is raised.
// The engine builds its tables on its own thread, so blocks run for a while first.
void SoundPartialOne(HostSession& session, int blockSize)
{
    session.SetRate(kRate);
    session.SetBlockSize(blockSize);
    ASSERT_TRUE(session.SetParameter("PartialVolume 1", 0.9f));
    session.Settle(400);
    session.ClearTake();
}

// Strongest frequency of `count` samples from `from` (Hann window, parabolic peak).
double DominantFrequency(const std::vector<float>& samples, std::size_t from, int count)
{
    std::vector<float> in(static_cast<std::size_t>(count));
    std::vector<fftwf_complex> out(static_cast<std::size_t>(count / 2 + 1));
    for (int i = 0; i < count; ++i)
        in[static_cast<std::size_t>(i)] = samples[from + static_cast<std::size_t>(i)] *
                                          static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / count));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(count, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> magnitude(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        magnitude[k] = std::log(std::hypot(out[k][0], out[k][1]) + 1e-12);
    const auto peak = static_cast<std::size_t>(
        std::max_element(magnitude.begin() + 1, magnitude.end() - 1) - magnitude.begin());
    const double a = magnitude[peak - 1], b = magnitude[peak], c = magnitude[peak + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(peak) + shift) * kRate / count;
}

double Rms(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

struct PitchCase {
    int key;
    double hertz;   // equal temperament, A4 = 440 Hz
};

class PluginPitchTest : public testing::TestWithParam<PitchCase> {};

TEST_P(PluginPitchTest, RendersNonSilentStereoAtTheKeysPitch)
{
    auto session = OpenBundle();
    ASSERT_NE(session, nullptr);
    SoundPartialOne(*session, 512);
    session->QueueMidi(juce::MidiMessage::noteOn(1, GetParam().key, static_cast<juce::uint8>(100)));
    session->Render(36000);
    session->QueueMidi(juce::MidiMessage::noteOff(1, GetParam().key));
    session->Render(4800);

    const auto& left = session->GetLeft();
    const auto& right = session->GetRight();
    ASSERT_EQ(left.size(), 40800u);
    EXPECT_GT(Rms(left, 12000, 16384), 0.01);
    EXPECT_GT(Rms(right, 12000, 16384), 0.01);
    // 16,384 frames give bins of 2.9 Hz; the interpolated peak is far closer.
    EXPECT_NEAR(DominantFrequency(left, 12000, 16384), GetParam().hertz, GetParam().hertz * 0.003);
    EXPECT_NEAR(DominantFrequency(right, 12000, 16384), GetParam().hertz, GetParam().hertz * 0.003);
}

INSTANTIATE_TEST_SUITE_P(Keys, PluginPitchTest,
                         testing::Values(PitchCase{69, 440.0}, PitchCase{57, 220.0}, PitchCase{76, 659.255}),
                         [](const testing::TestParamInfo<PitchCase>& info) {
                             return "Key" + std::to_string(info.param.key);
                         });

// The plug-in takes host blocks of up to 4,096 frames; a longer block is refused and the
// host gets silence.
TEST(PluginHostBlockTest, AcceptsBlocksUpTo4096Frames)
{
    const struct {
        int frames;
        bool sounds;
    } cases[] = {{4096, true}, {4097, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        auto session = OpenBundle();
        ASSERT_NE(session, nullptr);
        SoundPartialOne(*session, 512);
        session->SetBlockSize(c.frames);
        session->QueueMidi(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)));
        const float peak = session->Render(3 * c.frames);
        if (c.sounds) {
            EXPECT_GT(peak, 0.05f);
        } else {
            EXPECT_EQ(peak, 0.0f);
        }
    }
}

// A host parameter changed during a note: the host splits its block at the change, as a
// sample-accurate host does. Compared with the same performance unchanged, the sound must
// change from a processor block boundary of the output (the grid shifted by the reported
// latency) on: the boundary of the processor block that holds the change or the next one,
// never earlier. Two performances differ by the engine's noise floor only before that.
TEST(PluginAutomationTest, ParameterChangeDuringANoteLandsOnTheProcessorGrid)
{
    constexpr juce::int64 kNoteStart = 4800;
    constexpr float kNoiseFloor = 1e-4f;   // the engine's noise is about 3e-5 here
    constexpr float kAudible = 5e-4f;      // -5 dB to -35 dB at a level of 0.04
    const juce::int64 changes[] = {kNoteStart + 9600 + 13, kNoteStart + 9600 + 32 * 7, kNoteStart + 12000 + 511};
    for (const juce::int64 change : changes) {
        SCOPED_TRACE(change);
        std::vector<float> takes[2];
        int latency = 0;
        for (int automated = 0; automated < 2; ++automated) {
            auto session = OpenBundle();
            ASSERT_NE(session, nullptr);
            SoundPartialOne(*session, 512);
            latency = session->GetInstance().getLatencySamples();
            session->Render(kNoteStart);
            session->QueueMidi(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)));
            session->Render(change - kNoteStart);
            if (automated == 1) {
                ASSERT_TRUE(session->SetParameter("PartialVolume 1", 0.3f));
            }
            session->Render(9600);
            takes[automated] = session->GetLeft();
        }
        ASSERT_EQ(takes[0].size(), takes[1].size());
        const auto size = static_cast<juce::int64>(takes[0].size());
        const auto difference = [&](juce::int64 from, juce::int64 to) {
            float most = 0.0f;
            for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i)
                most = std::max(most, std::fabs(takes[0][i] - takes[1][i]));
            return most;
        };
        juce::int64 onset = -1;
        for (juce::int64 g = latency; g + kProcessorBlock <= size && onset < 0; g += kProcessorBlock)
            if (difference(g, g + kProcessorBlock) > kAudible)
                onset = g;
        ASSERT_GE(onset, 0) << "the automation did not change the sound";
        const juce::int64 blockStart = change / kProcessorBlock * kProcessorBlock + latency;
        EXPECT_TRUE(onset == blockStart || onset == blockStart + kProcessorBlock)
            << "onset " << onset << ", change at " << change << ", latency " << latency;
        EXPECT_LT(difference(0, onset), kNoiseFloor);
        // The note sounds before the change; after it the level drops.
        EXPECT_GT(Rms(takes[0], static_cast<std::size_t>(kNoteStart + 2400), 4800), 0.01);
        const auto after = static_cast<std::size_t>(change + 2400);
        EXPECT_LT(Rms(takes[1], after, 4800), 0.8 * Rms(takes[0], after, 4800));
    }
}

} // namespace
