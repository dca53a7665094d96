/*
 * Drives the wave-table job that builds carrier and modulator wave sets for each partial of a
 * timbre, either on the shared worker thread or by hand after Detach. The job publishes one set at
 * a time into a partial's newWaveSet and raises newWaveSetReady. Until Exchange, doing what the
 * audio thread does, takes that set, each run stops without handling its request.
 * RunUntilPublished and RunToCompletion loop RunWaveTableJob under run caps, so a stuck job fails
 * instead of hanging. The tests check records shared across frames and partials, rebuilds after
 * revision bumps, sound files as frames, and the geometry ChooseWaveGeometry picks.
 */
#include "waves/WaveTableJob.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "waves/WaveSet.h"
#include "waves/WaveTable.h"
#include "worker/EngineJobs.h"

namespace Orvanel {
namespace {

namespace fs = std::filesystem;

// What the audio thread does when it takes a waiting set.
void Exchange(SamplePlayback& playback) {
    WaveSet* set = playback.newWaveSet.load();
    // The kind flag picks which slot the waiting set replaces, and the replaced set moves to
    // retiredWaveSet.
    WaveSet*& slot = playback.newWaveSetIsCarrier != 0 ? playback.carrierWaveSet : playback.modulatorWaveSet;
    playback.retiredWaveSet.store(slot);
    slot = set;
    playback.newWaveSet.store(nullptr);
    playback.newWaveSetIsCarrier = 0;
    playback.newWaveSetIsModulator = 0;
    // The fences order the slot and flag writes before ready drops to 0. A run that sees ready at
    // 0 therefore also sees the exchanged slot and the cleared pointer.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    playback.newWaveSetReady.store(0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// True if any partial has a set waiting. Used to stop a hand-driven loop when the wrong partial
// publishes.
bool AnyReady(const COrvanelWorker& engine) {
    for (const Partial& p : engine.timbre.partials) {
        if (p.playback.newWaveSetReady.load() != 0) return true;
    }
    return false;
}

class WaveTableJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names the libsndfile shared object the engine loads for sound files. It is set before
        // the engine is created.
        SetSoundFileLibraryPathUtf16(u"libsndfile.so.1");
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(50));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override { DeleteEngine(engine_); }

    // Leaves the worker thread so that the job can be driven here, one run at a time.
    void DriveByHand() { engine_->Detach(); }

    Partial& PartialAt(int p) { return engine_->timbre.partials[p]; }

    // Runs the job by hand until partial p publishes a set, which it returns.
    WaveSet* RunUntilPublished(int p) {
        // Capped at 100 runs. A set waiting on another partial would block every later run, so
        // that case fails at once.
        for (int run = 0; run < 100; ++run) {
            RunWaveTableJob(*engine_);
            // Returns the set while it is still waiting; the caller decides whether to exchange
            // it.
            if (PartialAt(p).playback.newWaveSetReady.load() != 0) return PartialAt(p).playback.newWaveSet.load();
            if (AnyReady(*engine_)) {
                ADD_FAILURE() << "another partial published first";
                return nullptr;
            }
        }
        ADD_FAILURE() << "partial " << p << " published nothing";
        return nullptr;
    }

    // Runs the job by hand, exchanging every published set, until a run finds
    // nothing to do. Returns the number of sets built.
    int RunToCompletion() {
        int built = 0;
        for (int run = 0; run < 200; ++run) {
            // A request is made on every run, so the job has work to check even after an exchange.
            engine_->waveJob.Request();
            RunWaveTableJob(*engine_);
            bool published = false;
            for (Partial& p : engine_->timbre.partials) {
                if (p.playback.newWaveSetReady.load() != 0) {
                    // Exchanging here unblocks the next run, which would otherwise stop at the
                    // waiting set.
                    Exchange(p.playback);
                    published = true;
                    ++built;
                }
            }
            // Settled only when a run publishes nothing and leaves no request wanted. The 200-run
            // cap catches a job that never settles.
            if (!published && !engine_->waveJob.Wanted()) return built;
        }
        ADD_FAILURE() << "the job never settled";
        return built;
    }

    COrvanelWorker* engine_ = nullptr;
};

// Uses ASSERT so the loop stops at the first frame that points elsewhere.
void ExpectAllFramesShare(const WaveSet& set, const WaveRecord* record) {
    for (int f = 0; f < kFrameCount; ++f) ASSERT_EQ(set.frames[f], record) << "frame " << f;
}

TEST_F(WaveTableJobTest, FreshEngineWorkerPublishesCarrierThenModulatorOfPartialOne) {
    // The worker thread is still attached here, so the test polls for each set with a 10-second
    // deadline.
    engine_->waveJob.Request();
    SamplePlayback& playback = PartialAt(0).playback;
    // Carriers use offset 0 and peak -1, modulators offset 1 and peak 1. The carrier is published
    // first.
    const struct { bool carrier; float offset; float peak; } expected[2] = {{true, 0.0f, -1.0f}, {false, 1.0f, 1.0f}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.carrier ? "carrier" : "modulator");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (playback.newWaveSetReady.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(playback.newWaveSetReady.load(), 1);
        // While a set waits, the worker's runs touch nothing.
        const WaveSet* set = playback.newWaveSet.load();
        EXPECT_EQ(playback.newWaveSetIsCarrier, e.carrier ? 1 : 0);
        EXPECT_EQ(playback.newWaveSetIsModulator, e.carrier ? 0 : 1);
        EXPECT_EQ(set->bitDepth, 8);
        // The default geometry is 8 bits and size exponent 14, giving 16,384 entries.
        EXPECT_EQ(set->size, 1 << 14);
        EXPECT_EQ(set->offset, e.offset);
        EXPECT_EQ(set->peak, e.peak);
        const WaveRecord* table = set->frames[0];
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size, 1 << 14);
        EXPECT_EQ(table->bitDepth, 8);
        EXPECT_EQ(table->users, kFrameCount);  // frame 0 and the 99 disabled frames
        ExpectAllFramesShare(*set, table);
        EXPECT_EQ(set->soundFile, nullptr);
        EXPECT_EQ(set->troughIndex, table->troughIndex);
        // Default frame: harmonic 1 at full level.
        EXPECT_NEAR(table->data[1 << 12], e.offset + e.peak, 1.0 / 256);
        // Each publish also raises the render-side request and attention flags.
        EXPECT_EQ(engine_->partialWaveRequest.load(), 1);
        EXPECT_EQ(engine_->renderAttention.load(), 1);
        // Taking the carrier set lets the worker go on to the modulator.
        Exchange(playback);
    }
}

TEST_F(WaveTableJobTest, SetWaitingForTheExchangeStopsEveryRun) {
    DriveByHand();
    ASSERT_NE(RunUntilPublished(0), nullptr);
    const std::int32_t requested = engine_->waveJob.requested.load();
    for (int run = 0; run < 3; ++run) {
        RunWaveTableJob(*engine_);
        // While partial 0's set waits, each run leaves handled one behind requested, so the
        // request stays open.
        EXPECT_EQ(engine_->waveJob.handled.load(), requested - 1);
    }
    // The partial at index 1 never gets a set, because the runs stop first.
    EXPECT_EQ(PartialAt(1).playback.newWaveSet.load(), nullptr);
}

TEST_F(WaveTableJobTest, EveryPartialGetsTwoSetsThenTheJobSettles) {
    DriveByHand();
    // Each partial publishes one carrier set and one modulator set.
    EXPECT_EQ(RunToCompletion(), 2 * kPartialCount);
    for (int p = 0; p < kPartialCount; ++p) {
        SCOPED_TRACE(p);
        const SamplePlayback& playback = PartialAt(p).playback;
        ASSERT_NE(playback.carrierWaveSet, nullptr);
        ASSERT_NE(playback.modulatorWaveSet, nullptr);
        EXPECT_EQ(playback.carrierWaveSet->peak, -1.0f);
        EXPECT_EQ(playback.modulatorWaveSet->peak, 1.0f);
    }
    // Equal default frames: one carrier and one modulator table for the whole timbre.
    EXPECT_EQ(PartialAt(11).playback.carrierWaveSet->frames[0], PartialAt(0).playback.carrierWaveSet->frames[0]);
    // Each frame of each partial's carrier set holds one use of the same record, so users equals
    // kFrameCount × kPartialCount.
    EXPECT_EQ(PartialAt(0).playback.carrierWaveSet->frames[0]->users, kFrameCount * kPartialCount);
    // The whole list holds one carrier record and one modulator record.
    EXPECT_EQ(engine_->waveRecordList.Count(), 2u);
}

TEST_F(WaveTableJobTest, HarmonicChangeRebuildsOnlyThatFramesTable) {
    Partial& partial = PartialAt(0);
    // Enabling frames 1 and 2, each with a different extra harmonic, gives three distinct frame
    // tables.
    for (int f : {1, 2}) {
        partial.frames[f].values[FrameIndex::Enable] = 1.0f;
        partial.frames[f].harmonics[CarrierCoefficients][f] = 0.5f;  // harmonic f + 1
    }
    DriveByHand();
    RunToCompletion();
    const WaveSet* before = partial.playback.carrierWaveSet;
    const WaveRecord* frame0 = before->frames[0];
    const WaveRecord* frame1 = before->frames[1];
    const WaveRecord* frame2 = before->frames[2];
    ASSERT_TRUE(frame0 != frame1 && frame1 != frame2 && frame0 != frame2);
    EXPECT_EQ(before->frames[99], frame2);  // disabled frames play the last enabled one
    const WaveSet* modulatorBefore = partial.playback.modulatorWaveSet;

    // A parameter write: values first, then the revision.
    partial.frames[1].harmonics[CarrierCoefficients][5] = 1.0f;
    // Bumping the revision makes a later run compare this partial's frames again.
    BumpPartialRevision(partial);
    const std::size_t tablesBefore = engine_->waveRecordList.Count();
    EXPECT_EQ(RunToCompletion(), 1);  // the carrier set only

    const WaveSet* after = partial.playback.carrierWaveSet;
    EXPECT_NE(after, before);
    // Unchanged frames keep their records. Only frame 1 gets a new one, and the disabled frames
    // still follow frame 2.
    EXPECT_EQ(after->frames[0], frame0);
    EXPECT_NE(after->frames[1], frame1);
    EXPECT_EQ(after->frames[2], frame2);
    for (int f = 3; f < kFrameCount; ++f) ASSERT_EQ(after->frames[f], frame2) << f;
    // The modulator coefficients did not change, so the modulator set is left as it was.
    EXPECT_EQ(partial.playback.modulatorWaveSet, modulatorBefore);
    EXPECT_EQ(engine_->waveRecordList.Count(), tablesBefore + 1);
}

TEST_F(WaveTableJobTest, BitDepthChangeRebuildsBothKinds) {
    DriveByHand();
    RunToCompletion();
    engine_->timbre.values[TimbreIndex::BitDepth] = 1.0f;  // 24 bits
    // A timbre-wide change reaches every partial, so both sets of each partial are rebuilt.
    BumpRevision(engine_->timbre);
    EXPECT_EQ(RunToCompletion(), 2 * kPartialCount);
    const WaveSet& carrier = *PartialAt(3).playback.carrierWaveSet;
    EXPECT_EQ(carrier.bitDepth, 24);
    EXPECT_EQ(carrier.size, 1 << 16);  // 24 bits + 6 octaves, capped
    EXPECT_EQ(carrier.frames[0]->bitDepth, 24);
    EXPECT_EQ(PartialAt(3).playback.modulatorWaveSet->frames[0]->size, 1 << 16);
}

TEST_F(WaveTableJobTest, SoundFileAsFrameZeroIsSharedByEveryFrame) {
    const fs::path folder = fs::temp_directory_path() /
                            ("orvanel-wavejob-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(folder);
    const std::string path = (folder / "loop.wav").string();
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 32000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // 500 mono frames of constant 0.5 at 32 kHz.
    std::vector<float> samples(500, 0.5f);
    sf_writef_float(file, samples.data(), 500);
    sf_close(file);

    Partial& partial = PartialAt(0);
    // Mode 0.5 makes the file frame 0 of the carrier. With mode 1.0, as in the tests below, the
    // file is only attached to the set.
    partial.values[PartialIndex::CarrierMode] = 0.5f;
    std::strncpy(partial.wavePath, path.c_str(), kTextBytes - 1);
    partial.frames[3].values[FrameIndex::Enable] = 1.0f;
    DriveByHand();
    // Only the carrier set is checked, and it is checked before the exchange.
    const WaveSet* carrier = RunUntilPublished(0);
    ASSERT_NE(carrier, nullptr);
    const WaveRecord* sound = carrier->frames[0];
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->isFile, 1);
    EXPECT_EQ(sound->path, path);
    EXPECT_EQ(sound->frameCount, 500);
    EXPECT_EQ(sound->sampleRate, 32000.0f);
    ExpectAllFramesShare(*carrier, sound);  // marked frame 3 shares it too
    // The set takes the file's 32 kHz rate.
    EXPECT_EQ(carrier->sampleRate, sound->sampleRate);
    Exchange(partial.playback);
    // Finishes the remaining builds before the folder and its file are removed.
    RunToCompletion();
    fs::remove_all(folder);
}

TEST_F(WaveTableJobTest, BusyPathStopsTheRun) {
    Partial& partial = PartialAt(0);
    partial.values[PartialIndex::CarrierMode] = 1.0f;
    // A busy path makes the run return with its request still open and nothing published.
    partial.wavePathBusy = 1;
    DriveByHand();
    const std::int32_t requested = engine_->waveJob.requested.load();
    RunWaveTableJob(*engine_);
    EXPECT_EQ(engine_->waveJob.handled.load(), requested - 1);
    EXPECT_FALSE(AnyReady(*engine_));
    partial.wavePathBusy = 0;
    // Once the flag clears, a later run builds and publishes as usual.
    EXPECT_NE(RunUntilPublished(0), nullptr);
}

TEST_F(WaveTableJobTest, AttachedFileIsLoadedByTheFirstComparison) {
    Partial& partial = PartialAt(0);
    partial.values[PartialIndex::CarrierMode] = 1.0f;  // the file rides along with the tables
    std::strncpy(partial.wavePath, "/nonexistent/orvanel/sample.wav", kTextBytes - 1);
    DriveByHand();
    RunToCompletion();
    const WaveSet& carrier = *partial.playback.carrierWaveSet;
    ASSERT_NE(carrier.soundFile, nullptr);
    EXPECT_EQ(carrier.soundFile->path, "/nonexistent/orvanel/sample.wav");
    EXPECT_EQ(carrier.soundFile->frameCount, 0);  // silent, and not retried
    // Mode 1.0 keeps frame 0 as a computed table and only attaches the file.
    EXPECT_EQ(carrier.frames[0]->isFile, 0);
}

// Parameter writes racing the worker: every read of the model is a consistent
// copy, and once the writes stop the sets follow the last values.
TEST_F(WaveTableJobTest, WritesDuringBuildsEndInTablesOfTheLastValues) {
    Partial& partial = PartialAt(0);
    std::atomic<bool> writing{true};
    // Each pass writes a new spectrum, bumps the revision and requests the job, about every 200
    // microseconds.
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) {
            for (int h = 0; h < kHarmonicCount; ++h) {
                partial.frames[0].harmonics[CarrierCoefficients][h] = static_cast<float>((i + h) % 7) / 7.0f;
            }
            BumpPartialRevision(partial);
            engine_->waveJob.Request();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // For 300 ms the test takes each waiting set as the audio thread would, so the worker is never
    // blocked for long.
    while (std::chrono::steady_clock::now() < end) {
        for (Partial& p : engine_->timbre.partials) {
            if (p.playback.newWaveSetReady.load() != 0) Exchange(p.playback);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    writing.store(false);
    writer.join();
    DriveByHand();  // waits for the worker to let go of the engine
    for (Partial& p : engine_->timbre.partials) {
        // Takes any set the worker left waiting, so the final hand-driven runs are not stopped.
        if (p.playback.newWaveSetReady.load() != 0) Exchange(p.playback);
    }
    BumpPartialRevision(partial);  // compare once more, as the next write would
    RunToCompletion();

    float coefficients[kHarmonicCount];
    float phases[kHarmonicCount];
    for (int h = 0; h < kHarmonicCount; ++h) {
        coefficients[h] = partial.frames[0].harmonics[CarrierCoefficients][h];
        phases[h] = partial.frames[0].harmonics[CarrierPhases][h];
    }
    // The expected key uses the default geometry of 8 bits and exponent 14, with the carrier
    // offset and peak.
    const WaveTableKey key = MakeWaveTableKey(coefficients, phases, 8, 14, WaveTableKey::kCarrierOffset,
                                              WaveTableKey::kCarrierPeak);
    ASSERT_NE(partial.playback.carrierWaveSet, nullptr);
    EXPECT_TRUE(KeyMatchesRecord(key, *partial.playback.carrierWaveSet->frames[0]));
}

TEST(WaveGeometryTest, TimbreValuesOverrideThePreferences) {
    struct Case {
        float timbreBits, timbreOversample, defaultBits, defaultOversample;
        std::int32_t bits, exponent;
    };
    // The exponent is the bit depth plus the oversampling octaves, capped at 16: 8 + 6 = 14, 8 + 3
    // = 11, 8 + 0 = 8, 4 + 1 = 5, and 24 + 6 gives 16. In every case here, a timbre value of 0
    // takes the preference, and any other timbre value wins.
    const Case cases[] = {
        {0.0f, 0.0f, 0.2f, 1.0f, 8, 14},         // defaults: 8 bits, 6 octaves
        {0.0f, 0.0f, 0.2f, 0.5f, 8, 11},         // preference index 3: 3 octaves
        {1.0f, 1.0f, 0.2f, 0.5f, 24, 16},        // 24 + 6 capped at 16
        {3.0f / 11.0f, 0.0f, 1.0f, 0.0f, 8, 8},  // timbre index 3: 8 bits, no oversampling
        {0.0f, 2.0f / 7.0f, 0.0f, 1.0f, 4, 5},   // 4 bits from the preferences, 1 octave
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timbreBits << " " << c.timbreOversample << " " << c.defaultBits << " "
                                        << c.defaultOversample);
        const WaveGeometry g = ChooseWaveGeometry(c.timbreBits, c.timbreOversample, c.defaultBits, c.defaultOversample);
        EXPECT_EQ(g.bitDepth, c.bits);
        EXPECT_EQ(g.sizeExponent, c.exponent);
    }
}

}  // namespace
}  // namespace Orvanel
