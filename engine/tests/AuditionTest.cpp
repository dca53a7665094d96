// The sources outside the notes: the test tone and the file audition (job and
// player), rendered by a real engine at 44.1 kHz.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api/EngineLibrary.h"
#include "render/Audition.h"
#include "support/RenderTestEngine.h"
#include "support/Spectrum.h"
#include "voices/Pitch.h"
#include "waves/FileAudition.h"

namespace Orvanel {
namespace {

namespace fs = std::filesystem;
// The engine rate set in SetUp. The spectral measurements and the expected file increment are all
// taken at this rate.
constexpr float kRate = 44100.0f;

// AuditionIncrement returns the file-to-engine rate ratio as a 32.32 fixed-point step. Equal rates
// give exactly 1 << 32, one file frame per output frame. A zero rate on either side falls back to
// that unity step instead of a zero or unbounded one. The 48 kHz case pins the exact value
// produced by the single-precision ratio.
TEST(AuditionIncrementTest, SinglePrecisionRatioOfTheRates)
{
    EXPECT_EQ(AuditionIncrement(48000.0f, 44100.0f), 4674794496ull);
    EXPECT_EQ(AuditionIncrement(44100.0f, 44100.0f), 1ull << 32);
    EXPECT_EQ(AuditionIncrement(0.0f, 44100.0f), 1ull << 32);
    EXPECT_EQ(AuditionIncrement(48000.0f, 0.0f), 1ull << 32);
}

// A fade lands on its target exactly at a block end, after about 1,000 frames.
TEST(GainFadeTest, ReachesTheTargetInAThousandFramesAndLandsAtABlockEnd)
{
    // Checks a fade up from silence to 0.5 and a fade down from 0.5 to silence, stepping in blocks
    // of 32 frames, the block size passed to StepGainFade.
    for (float target : {0.5f, 0.0f}) {
        SCOPED_TRACE(target);
        // Each fade starts from the opposite end: 0.5 when the target is zero, zero otherwise.
        // `stored` starts equal to `gain`.
        float gain = target == 0.0f ? 0.5f : 0.0f, stored = gain, increment = 0.0f;
        int frames = 0;
        // The 5000-frame cap ends the loop if the gain never reaches the target exactly.
        while (gain != target && frames < 5000) {
            StepGainFade(gain, stored, increment, target, 32);
            // Adds the per-frame increment 32 times, as the renderer does across one block.
            for (int k = 0; k < 32; ++k) gain += increment;
            frames += 32;
            // A zero increment after a step means the fade has landed, so no more blocks are
            // counted.
            if (increment == 0.0f) break;
        }
        EXPECT_NEAR(gain, target, 1e-6f);
        // 992 frames is 31 whole blocks of 32, the most that fit under 1,000 frames.
        EXPECT_GE(frames, 992);
        EXPECT_LE(frames, 1000 + 2 * 32);   // the landing takes up to two more blocks
    }
}

class AuditionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name, so concurrent runs and separate
        // tests never share audition files.
        folder_ = fs::temp_directory_path() / ("orvanel-audition-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        // The file audition reads files through libsndfile, so its library path is set before the
        // engine is built.
        SetSoundFileLibraryPathUtf16(u"libsndfile.so.1");
        engine_ = std::make_unique<RenderTestEngine>();
        ASSERT_TRUE(engine_->Valid());
        (*engine_)->SetSampleRate(kRate);
        Render(32);   // the first block serves the rate change's reset, which mutes both sources
    }
    void TearDown() override
    {
        // The engine is released before the folder holding its audition files is removed.
        engine_.reset();
        fs::remove_all(folder_);
    }

    COrvanelWorker& E() { return **engine_; }
    std::vector<float> Render(std::int32_t frames)
    {
        std::vector<float> l, r;
        // Renders in blocks of 32 frames. Only the left channel is returned; the right one is
        // discarded.
        engine_->Render(frames, 32, l, r);
        return l;
    }
    // Peak level of the tone: 0.3536 × the audition and timbre gains.
    float ToneLevel() { return 0.70710678f * 0.5f * E().overallSettings->auditionGain * E().timbre.volumeGain; }
    // This is the tone's level without the 0.5 factor. A file's own amplitude scales it, so a 0.5
    // sine from WriteSine peaks at 0.5 × FileLevel.
    float FileLevel() { return 0.70710678f * E().overallSettings->auditionGain * E().timbre.volumeGain; }

    // Writes a mono 32-bit float WAV holding a sine of amplitude 0.5 at the given file rate.
    fs::path WriteSine(const char* name, double frequency, int rate, int frames)
    {
        const fs::path path = folder_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr);
        std::vector<float> x(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
        sf_writef_float(file, x.data(), frames);
        sf_close(file);
        return path;
    }
    // Sends the path as byte data to the FileAuditionPath parameter, with the length passed by
    // pointer and no terminator. An empty path is how the tests stop playback.
    bool Audition(const std::string& path)
    {
        std::int32_t size = static_cast<std::int32_t>(path.size());
        return E().SetParameterData(E().GetParameterIndex("FileAuditionPath"), path.data(), &size);
    }
    // Renders until the player runs (the worker loaded the file); false after five seconds.
    bool AwaitPlaying()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            // A nonzero `active` means the player holds a loaded record. Rendering between polls
            // lets the render side take up the file once the worker has loaded it.
            if (E().auditionBlock.active.load() != 0) return true;
            Render(32);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The noise beds stay on: "silent" is below their floor.
    static constexpr float kSilence = 1e-3f;

    fs::path folder_;
    std::unique_ptr<RenderTestEngine> engine_;
};

TEST_F(AuditionTest, TestToneIsA440HzSineThatFadesInAndOut)
{
    engine_->Set("OrvanelTestTone", 1.0f);
    const std::vector<float> on = Render(44100);
    const float level = ToneLevel();
    EXPECT_NEAR(level, 0.112f, 0.002f);   // the default gains
    // Fade-in: the envelope grows over the first 1,000 frames.
    for (int k = 0; k < 1000; k += 50) EXPECT_LE(std::abs(on[static_cast<std::size_t>(k)]), level * (k + 33) / 1000.0f + 1e-5f) << k;
    // Skipping 2048 frames drops the fade-in and leaves 42,052 steady frames for the spectrum.
    const std::vector<float> steady(on.begin() + 2048, on.end());
    EXPECT_NEAR(TestSupport::PeakFrequency(steady.data(), steady.size(), kRate, 300.0, 600.0), 440.0, 0.02);
    EXPECT_NEAR(TestSupport::ToneAmplitude(steady.data(), steady.size(), kRate, 440.0), level, level * 0.002);

    engine_->Set("OrvanelTestTone", 0.0f);
    const std::vector<float> off = Render(2048);
    // By frame 1024 the fade-out of about 1,000 frames must be over, leaving only the noise floor.
    EXPECT_LE(PeakOf(std::vector<float>(off.begin() + 1024, off.end())), kSilence);
    // The first 256 frames still exceed half the level, so switching the tone off is a fade, not a
    // cut.
    EXPECT_GT(PeakOf(std::vector<float>(off.begin(), off.begin() + 256)), level * 0.5f);
    // The tone's active flag clears itself once its fade-out has ended.
    EXPECT_EQ(E().params.commands.testTone.active.load(), 0);
}

TEST_F(AuditionTest, AFilePlaysAtItsOwnRateAndAnEmptyPathFadesItOut)
{
    // Three seconds at 48 kHz, so the file outlasts every measurement and plays through the rate
    // conversion.
    const fs::path path = WriteSine("tone48k.wav", 1000.0, 48000, 48000 * 3);
    ASSERT_TRUE(Audition(path.string()));
    ASSERT_TRUE(AwaitPlaying());
    const std::vector<float> playing = Render(16384);
    // A 1 kHz file at 48 kHz still reads as 1 kHz at 44.1 kHz only if the player steps by the rate
    // ratio rather than one file frame per output frame.
    EXPECT_NEAR(TestSupport::PeakFrequency(playing.data(), playing.size(), kRate, 500.0, 2000.0), 1000.0, 0.5);
    EXPECT_NEAR(TestSupport::ToneAmplitude(playing.data(), playing.size(), kRate, 1000.0), 0.5f * FileLevel(), 0.01f * FileLevel());
    EXPECT_EQ(E().auditionBlock.increment, AuditionIncrement(48000.0f, kRate));

    // An empty path fades the playing file out. The loop collects every block until the player
    // goes inactive, capped at five seconds.
    ASSERT_TRUE(Audition(""));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<float> tail;
    while (E().auditionBlock.active.load() != 0 && std::chrono::steady_clock::now() < until) {
        const std::vector<float> block = Render(32);
        tail.insert(tail.end(), block.begin(), block.end());
    }
    EXPECT_EQ(E().auditionBlock.active.load(), 0);
    // A fade, not a cut: the level falls over about 1,000 frames.
    ASSERT_GE(tail.size(), 1000u);
    EXPECT_LE(PeakOf(Render(1024)), kSilence);
}

TEST_F(AuditionTest, AFileShorterThanTheFadeStopsAtItsEnd)
{
    // A 300-frame file is shorter than the fade, so the player must stop at the file's end rather
    // than wait for a fade to finish.
    const fs::path path = WriteSine("short.wav", 1000.0, 44100, 300);
    ASSERT_TRUE(Audition(path.string()));
    ASSERT_TRUE(AwaitPlaying());
    // 512 rendered frames reach past the file's 300 frames.
    Render(512);
    EXPECT_EQ(E().auditionBlock.active.load(), 0);
    EXPECT_LE(PeakOf(Render(256)), kSilence);
}

TEST_F(AuditionTest, ANewPathReplacesThePlayingFile)
{
    ASSERT_TRUE(Audition(WriteSine("first.wav", 500.0, 44100, 44100 * 3).string()));
    ASSERT_TRUE(AwaitPlaying());
    Render(1024);
    ASSERT_TRUE(Audition(WriteSine("second.wav", 2000.0, 44100, 44100 * 3).string()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        Render(32);
        // The record is read only while the player is active. The loop ends once the second file's
        // record is the one playing.
        const WaveRecord* r = E().auditionBlock.active.load() != 0 ? E().auditionBlock.record : nullptr;
        if (r != nullptr && r->path.find("second.wav") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<float> playing = Render(8192);
    // A peak at 2 kHz rather than 500 Hz shows that the second file took the first one's place.
    EXPECT_NEAR(TestSupport::PeakFrequency(playing.data(), playing.size(), kRate, 200.0, 4000.0), 2000.0, 1.0);
}

}  // namespace
}  // namespace Orvanel
