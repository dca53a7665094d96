// Sample analysis: the kernels on synthetic signals, and the job driven by
// hand on an engine that has left the worker thread, from the request
// parameter to the values the change list applies.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "model/DisplayConversions.h"
#include "model/ValueCurves.h"
#include "waves/AnalysisJob.h"
#include "waves/AnalysisKernels.h"
#include "waves/WaveSet.h"
#include "worker/EngineJobs.h"

namespace Orvanel {
namespace {

namespace fs = std::filesystem;
// Every synthetic signal and every written file uses this rate.
constexpr double kRate = 44100.0;
constexpr double kPi = std::numbers::pi;

// Sum of harmonics 1..count of f with amplitude 1/h (a band-limited sawtooth), or a sine for count 1.
std::vector<float> Harmonics(double f, int count, std::int64_t frames, double amplitude = 0.5)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        double v = 0.0;
        // Harmonic h has amplitude 1/h before the overall scale, so count 1 gives a sine of peak
        // `amplitude`, 0.5 by default.
        for (int h = 1; h <= count; ++h) v += std::sin(2.0 * kPi * h * f * static_cast<double>(i) / kRate) / h;
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * v);
    }
    return x;
}

AudioView Mono(const std::vector<float>& x)
{
    // A one-channel view over the vector's storage, so the vector must outlive the view.
    return AudioView{x.data(), static_cast<std::int64_t>(x.size()), static_cast<std::int32_t>(kRate), 1};
}

TEST(AnalysisKernelsTest, PitchOfSinesAcrossTheRange)
{
    for (double f : {55.0, 220.0, 440.0, 447.69, 1000.0}) {
        SCOPED_TRACE(f);
        const std::vector<float> x = Harmonics(f, 1, 44100);
        float aperiodicity = 0.0f, position = 0.3f;
        const float found = DetectPitch(Mono(x), 32.7f, 2093.0f, 26.16f, aperiodicity, position, nullptr);
        // One cent is a frequency ratio of 2^(1/1200), about 1.00058, hence the relative tolerance
        // of 0.0006.
        EXPECT_NEAR(found, f, f * 0.0006);   // about a cent
        EXPECT_LT(aperiodicity, 0.1f);
    }
}

TEST(AnalysisKernelsTest, NoPitchGivesFourHundredForty)
{
    float aperiodicity = 0.0f, position = 0.0f;
    const std::vector<float> silence(44100, 0.0f);
    // Silence gives the 440 Hz result with aperiodicity 1. A signal too short for the window gives
    // 440 as well.
    EXPECT_EQ(DetectPitch(Mono(silence), 32.7f, 2093.0f, 26.16f, aperiodicity, position, nullptr), 440.0f);
    EXPECT_EQ(aperiodicity, 1.0f);
    const std::vector<float> tooShort = Harmonics(100.0, 1, 2000);
    EXPECT_EQ(DetectPitch(Mono(tooShort), 32.7f, 2093.0f, 26.16f, aperiodicity, position, nullptr), 440.0f);
    // A bound below 1 Hz would divide by zero.
    EXPECT_EQ(DetectPitch(Mono(tooShort), 0.5f, 2093.0f, 0.4f, aperiodicity, position, nullptr), 440.0f);
}

TEST(AnalysisKernelsTest, PositionIsMovedToKeepTheWindowInside)
{
    const std::vector<float> x = Harmonics(440.0, 1, 20000);
    float aperiodicity = 0.0f, position = 0.99f;
    DetectPitch(Mono(x), 32.7f, 2093.0f, 26.16f, aperiodicity, position, nullptr);
    // Needed frames: W 1696 + 2 + L 1379 + 1 = 3078 before the end.
    EXPECT_FLOAT_EQ(position, static_cast<float>((20000.0 - 3078.0) / 20000.0));
    // At the start the position is moved forward to frame 2 of 20000.
    position = 0.0f;
    DetectPitch(Mono(x), 32.7f, 2093.0f, 26.16f, aperiodicity, position, nullptr);
    EXPECT_FLOAT_EQ(position, 2.0f / 20000.0f);
}

TEST(AnalysisKernelsTest, SpectrumOfASineAndOfASawtooth)
{
    float amplitudes[24];
    float level = 0.0f;
    // At 44100 Hz, 441 Hz has a period of exactly 100 frames, so 4410 frames hold 100 whole
    // periods. The measured level then equals the sine's peak of 0.5.
    const std::vector<float> sine = Harmonics(441.0, 1, 4410);
    AnalyseHarmonics(Mono(sine), 0.1f, 441.0f, 24, amplitudes, nullptr, level);
    EXPECT_NEAR(level, 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(amplitudes[0], 1.0f);
    for (int h = 1; h < 24; ++h) EXPECT_EQ(amplitudes[h], 0.0f) << "harmonic " << h + 1;

    const std::vector<float> saw = Harmonics(220.5, 40, 8820);
    AnalyseHarmonics(Mono(saw), 0.25f, 220.5f, 24, amplitudes, nullptr, level);
    // Each harmonic should come out near the sawtooth's 1/h amplitude, within 2 percent of it.
    for (int h = 1; h <= 24; ++h) EXPECT_NEAR(amplitudes[h - 1], 1.0 / h, 0.02 / h) << "harmonic " << h;
}

TEST(AnalysisKernelsTest, TooShortForOnePeriodGivesAnEmptySpectrum)
{
    float amplitudes[24];
    float level = 1.0f;
    // 100 frames of period plus the margin do not fit after frame 2.
    const std::vector<float> x = Harmonics(441.0, 1, 110);
    AnalyseHarmonics(Mono(x), 0.0f, 441.0f, 24, amplitudes, nullptr, level);
    EXPECT_EQ(level, 0.0f);
    for (float a : amplitudes) EXPECT_EQ(a, 0.0f);
}

TEST(AnalysisKernelsTest, MixToMonoAveragesChannelsAndMeasuresTheSpan)
{
    const float stereo[] = {0.5f, -0.5f, 1.0f, 0.0f, -0.25f, -0.75f};
    float level = 0.0f;
    // Each mono frame is the average of its two channels: (0.5 - 0.5) / 2 = 0, (1 + 0) / 2 = 0.5
    // and (-0.25 - 0.75) / 2 = -0.5.
    auto mono = MixToMono(AudioView{stereo, 3, 44100, 2}, level);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono[0], 0.0f);
    EXPECT_EQ(mono[1], 0.5f);
    EXPECT_EQ(mono[2], -0.5f);
    EXPECT_EQ(level, 0.5f);
}

// ---- the job -----------------------------------------------------------------

void Exchange(SamplePlayback& playback)
{
    // Does the audio thread's exchange by hand. It moves the published set into the slot chosen by
    // newWaveSetIsCarrier and retires the previous set. It clears the pointer and then, after a
    // fence, the ready flag, so the job may publish its next set.
    WaveSet* set = playback.newWaveSet.load();
    WaveSet*& slot = playback.newWaveSetIsCarrier != 0 ? playback.carrierWaveSet : playback.modulatorWaveSet;
    playback.retiredWaveSet.store(slot);
    slot = set;
    playback.newWaveSet.store(nullptr);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    playback.newWaveSetReady.store(0);
}

class AnalysisJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name holds the process id and the test name, so concurrent test runs write to
        // separate folders.
        folder_ = fs::temp_directory_path() / ("orvanel-analysis-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        SetSoundFileLibraryPathUtf16(u"libsndfile.so.1");
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(50));
        ASSERT_NE(engine_, nullptr);
        engine_->Detach();   // the jobs are driven here, one run at a time
        // Keys 24 to 96, as values normalised over 127.
        Set("FileTuneLowKey", 24.0f / 127.0f);
        Set("FileTuneHiKey", 96.0f / 127.0f);
        // Partial 0, frame 0 is the selection that the single-frame analysis writes into.
        EditorSelection& sel = engine_->params.selection;
        sel.partialSelected = 1;
        sel.selectedPartial = 0;
        sel.selectedFrame = 0;
    }
    void TearDown() override
    {
        DeleteEngine(engine_);
        fs::remove_all(folder_);
    }

    void Set(const char* name, float v) { engine_->SetParameterValue(engine_->GetParameterIndex(name), v); }
    Partial& P0() { return engine_->timbre.partials[0]; }

    // Writes a mono float file and makes it partial 1's carrier file.
    void UseFile(const std::vector<float>& samples)
    {
        // A new name each time: the engine keeps files it has read by path.
        const fs::path path = folder_ / ("sample" + std::to_string(++files_) + ".wav");
        // A mono 32-bit float WAV at the test rate.
        SF_INFO info{};
        info.samplerate = static_cast<int>(kRate);
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        // Carrier mode 1 and a path truncated to fit kTextBytes. The revision bump lets the
        // wave-table job see the change.
        P0().values[PartialIndex::CarrierMode] = 1.0f;
        std::strncpy(P0().wavePath, path.c_str(), kTextBytes - 1);
        BumpPartialRevision(P0());
        // At most 200 rounds. Each round runs the job once and exchanges every published set; the
        // loop stops once a round publishes nothing and the job is no longer wanted.
        for (int run = 0; run < 200; ++run) {
            engine_->waveJob.Request();
            RunWaveTableJob(*engine_);
            bool published = false;
            for (Partial& p : engine_->timbre.partials)
                if (p.playback.newWaveSetReady.load() != 0) {
                    Exchange(p.playback);
                    published = true;
                }
            if (!published && !engine_->waveJob.Wanted()) break;
        }
        ASSERT_NE(P0().playback.carrierWaveSet, nullptr);
        ASSERT_NE(P0().playback.carrierWaveSet->soundFile, nullptr);
    }

    // Makes the request, runs the job and drains the change list as the caller would.
    void Request(const char* name)
    {
        Set(name, 1.0f);
        RunAnalysisJob(*engine_);
        const std::int32_t* indices = nullptr;
        const float* values = nullptr;
        // Drains the change list until nothing is returned, no change flag is raised and the
        // analysis is idle, with a cap of 1000 calls.
        for (int call = 0; call < 1000; ++call) {
            const std::int32_t n = engine_->GetChangedValues(&indices, &values);
            if (n == 0 && engine_->valueChangeFlags[0].load() == 0 && engine_->analysisBusy.load() == 0) break;
        }
        EXPECT_EQ(engine_->analysisBusy.load(), 0);
        // The job clears its request parameter, which reads back as 0 through the request mirror.
        EXPECT_EQ(engine_->params.requestMirror.values[engine_->GetParameterDescriptor(engine_->GetParameterIndex(name))->indexInGroup].Load(), 0.0f);
    }

    static float Level(float normalised) { return CurveValue(normalised, kLevelCurve.data(), 1000.0f, 0.0f); }

    int EnabledFrames()
    {
        int count = 0;
        // Counts frames whose Enable value is exactly 1.
        for (const Frame& f : P0().frames) count += f.values[FrameIndex::Enable] == 1.0f ? 1 : 0;
        return count;
    }

    fs::path folder_;
    int files_ = 0;
    COrvanelWorker* engine_ = nullptr;
};

TEST_F(AnalysisJobTest, TuneRequestFindsTheKeyAndTheFineTune)
{
    const struct { const char* name; double frequency; float tune; } cases[] = {
        {"in tune", 440.0, 0.5f},
        {"30 cents sharp", 440.0 * std::pow(2.0, 30.0 / 1200.0), 0.5f - 30.0f * 0.004f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseFile(Harmonics(c.frequency, 1, 44100));
        P0().values[PartialIndex::FileKey] = 0.0f;
        Request("TuneRequest");
        EXPECT_FLOAT_EQ(P0().values[PartialIndex::FileKey], 69.0f / 127.0f);
        EXPECT_NEAR(P0().values[PartialIndex::FileTune], c.tune, 3 * 0.004f);   // 3 cents
    }
}

TEST_F(AnalysisJobTest, AFileOfFewerThanAThousandFramesIsNotAnalysed)
{
    // With 999 frames the job changes nothing, so the key keeps its preset 0.25.
    UseFile(Harmonics(440.0, 1, 999));
    P0().values[PartialIndex::FileKey] = 0.25f;
    Request("TuneRequest");
    EXPECT_EQ(P0().values[PartialIndex::FileKey], 0.25f);
}

TEST_F(AnalysisJobTest, AnalyzeCarrierWritesTheSawtoothSpectrumIntoTheSelectedFrame)
{
    UseFile(Harmonics(220.5, 40, 44100));
    Request("AnalyzeCarrier");
    const Frame& f = P0().frames[0];
    EXPECT_NEAR(Level(f.values[FrameIndex::Volume]), 1.0f, 0.005f);
    for (int h = 1; h <= 24; ++h)
        EXPECT_NEAR(Level(f.harmonics[CarrierCoefficients][h - 1]), 1.0 / h, 0.02 / h) << "harmonic " << h;
    // The modulator side and the phases are untouched.
    EXPECT_EQ(f.harmonics[ModulatorCoefficients][0].Load(), 1.0f);
    EXPECT_EQ(f.harmonics[ModulatorCoefficients][1].Load(), 0.0f);
    EXPECT_EQ(f.harmonics[CarrierPhases][0].Load(), 0.0f);
}

TEST_F(AnalysisJobTest, APartialAnalysisKeepsAtMostTheConfiguredFrames)
{
    UseFile(Harmonics(220.5, 40, 44100));
    // A setting of n / 99 keeps n frames, and the setting 0 keeps 3.
    const struct { float setting; int kept; } cases[] = {{10.0f / 99.0f, 10}, {0.0f, 3}, {5.0f / 99.0f, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        Set("AnalyzeHowManyFrames", c.setting);
        Request("AnalyzePartialCarriers");
        EXPECT_EQ(EnabledFrames(), c.kept);
        for (int j = 0; j < c.kept; ++j) EXPECT_EQ(P0().frames[j].values[FrameIndex::Enable].Load(), 1.0f) << j;
        // In every case frame 1's second harmonic comes out at half the fundamental.
        EXPECT_NEAR(Level(P0().frames[1].harmonics[CarrierCoefficients][1]), 0.5f, 0.01f);
    }
}

TEST_F(AnalysisJobTest, ReplaceFramesAnalysesEachEnabledFrame)
{
    UseFile(Harmonics(220.5, 40, 44100));
    // Frames 5 and 9 are enabled alongside frame 0. Frame 4 is not enabled, so its third harmonic
    // stays 0.
    for (int j : {5, 9}) P0().frames[j].values[FrameIndex::Enable] = 1.0f;
    Request("ReplacePartialCarriers");
    for (int j : {0, 5, 9}) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(Level(P0().frames[j].harmonics[CarrierCoefficients][2]), 1.0f / 3.0f, 0.01f);
    }
    EXPECT_EQ(P0().frames[4].harmonics[CarrierCoefficients][2].Load(), 0.0f);
}

}  // namespace
}  // namespace Orvanel
