/*
 * Drives a RenderTestEngine at 48 kHz and checks its output while partial 1 plays a generated 441
 * Hz sine WAV in sample mode: transposition from the file key, looped versus one-shot endings, a
 * crossfade loop joint, the wave data block handed to callers, and a 1000-frame gain ramp. One
 * test instead uses a table carrier and checks the 1000-frame crossfade when its harmonics change.
 * The fixture writes each file into a per-process temp folder, points partial 1 at it through the
 * path parameter and waits for Settle; tests then send MIDI notes. Each render appends frames to
 * left/right, so `seconds * kRate` indexes them directly once they are cleared. A last test checks
 * FoldRead and AdvanceCursor on 32.32 fixed-point positions without an engine.
 */
#include "render/SampleCursor.h"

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

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "support/RenderTestEngine.h"
#include "support/Spectrum.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

namespace fs = std::filesystem;
using TestSupport::PeakFrequency;

// Every time-to-index conversion below multiplies by this rate, and the generated file uses it
// too, so file and engine run at the same rate.
constexpr double kRate = 48000.0;
constexpr int kBlock = 32;
constexpr double kTone = 441.0;

// A mono 441 Hz sine of `frames` frames at 48 kHz, amplitude 0.5.
void WriteSineWav(const fs::path& path, int frames)
{
    // Float WAV keeps the sine's values exactly as computed, so a later test can compare a
    // handed-out frame with the same formula bit for bit.
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * kTone * i / kRate));
    // ASSERT inside a void helper only returns from this helper; the caller carries on. UseFile
    // catches a broken file later through its carrierIsFile check.
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

// An engine at 48 kHz whose partial 1 plays a sine file in sample mode.
class SamplePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs from sharing or deleting each other's files.
        folder = fs::temp_directory_path() / ("orvanel-sample-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetSoundFileLibraryPathUtf16(u"libsndfile.so.1");
        engine = std::make_unique<RenderTestEngine>();
        ASSERT_TRUE(engine->Valid());
        (*engine)->SetSampleRate(static_cast<float>(kRate));
        // Noise is turned off so that silence checks can expect exact zeros and pitch checks see
        // only the sine.
        engine->Set("OverallNoise", 0.0f);
        engine->Set("PartialVolume 1", 1.0f);
    }
    void TearDown() override
    {
        engine.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Partial 1 plays a fresh sine file of `frames` frames.
    void UseFile(int frames, float loopMode)
    {
        // The frame count is in the name, so files of different lengths never overwrite one
        // another within one run.
        const fs::path path = folder / ("sine" + std::to_string(frames) + ".wav");
        WriteSineWav(path, frames);
        engine->Set("Partial 1 File Loop Mode", loopMode);
        engine->Set("Partial 1 Carrier Mode", 0.5f);
        // Key 69 is passed as a 0..1 parameter value (69/127); the note-on tests treat key 69 as
        // playing the file at its recorded pitch.
        engine->Set("PartialFileKey 1", 69.0f / 127.0f);
        const std::string text = path.string();
        std::int32_t size = static_cast<std::int32_t>(text.size());
        // The path is handed over as raw bytes with an explicit length, so no terminating zero is
        // counted.
        ASSERT_TRUE((*engine)->SetParameterData(FindParameterIndex("PartialWavePath 1"), text.data(), &size));
        // Settle has to succeed before the check below: the file load happens off the calling
        // thread, and carrierIsFile is only 1 once it has landed.
        ASSERT_TRUE(engine->Settle());
        ASSERT_EQ(Playback().carrierIsFile, 1);
    }

    // Parameters numbered 1 are observed through partials[0].
    SamplePlayback& Playback() { return (*engine)->timbre.partials[0].playback; }

    void Render(double seconds)
    {
        // The second argument sets the block size of each engine call. Frames are appended to
        // left/right, not written over them.
        engine->Render(static_cast<std::int32_t>(seconds * kRate), kBlock, left, right);
    }
    void Note(std::uint8_t status, std::uint8_t key) { engine->Midi({status, key, 100}); }

    float PeakBetween(double from, double to) const
    {
        float peak = 0.0f;
        // The end index is also capped at left.size(), so a window running past the rendered audio
        // just reads less.
        for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate) && i < left.size(); ++i)
            peak = std::max(peak, std::fabs(left[i]));
        return peak;
    }

    fs::path folder;
    std::unique_ptr<RenderTestEngine> engine;
    std::vector<float> left, right;
};

TEST_F(SamplePlaybackTest, KeysTransposeTheFileFromItsFileKey)
{
    // 96000 frames (2 s) looped, so the 16384-frame analysis window never reaches the file's end.
    UseFile(96000, 1.0f);
    struct Case {
        std::uint8_t key;
        double frequency;
    };
    // Key 81 is 12 semitones above the file key 69, so the expected pitch doubles to 882 Hz.
    for (const Case c : {Case{69, kTone}, Case{81, 2.0 * kTone}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // Clearing makes index 0 the note-on, so the 0.2 s offset below is measured from this
        // case's note.
        left.clear();
        right.clear();
        Note(0x90, c.key);
        // 0.2 s of onset is skipped, then 16384 frames are rendered for the spectrum. 16384 /
        // 48000 is about 0.34 s.
        Render(0.2 + 16384.0 / kRate);
        // The peak is searched only between 200 and 2000 Hz. The tolerance is 0.2 %: about 0.88 Hz
        // at 441 Hz and 1.76 Hz at 882 Hz.
        EXPECT_NEAR(PeakFrequency(left.data() + static_cast<std::size_t>(0.2 * kRate), 16384, kRate, 200.0, 2000.0),
                    c.frequency, c.frequency * 0.002);
        // Three seconds after note-off let the release die out, so the next case starts without
        // the previous note.
        Note(0x80, c.key);
        Render(3.0);
    }
}

TEST_F(SamplePlaybackTest, LoopedFileSustainsAndUnloopedOneStops)
{
    for (const float loopMode : {1.0f, 0.0f}) {
        SCOPED_TRACE(loopMode);
        left.clear();
        right.clear();
        // 12001 frames when looped and 12000 when not, so each pass writes and loads a distinct
        // file of about 0.25 s.
        UseFile(12000 + static_cast<int>(loopMode), loopMode);   // 0.25 s
        Note(0x90, 69);
        Render(1.0);
        const float early = PeakBetween(0.05, 0.2);
        EXPECT_GT(early, 0.01f);
        // The looped peak late in the note must stay above half the early peak. The unlooped file
        // ends at 0.25 s, so from 0.3 s every sample must be exactly zero.
        if (loopMode != 0.0f)
            EXPECT_GT(PeakBetween(0.7, 1.0), 0.5f * early) << "the loop keeps sounding";
        else
            EXPECT_EQ(PeakBetween(0.3, 1.0), 0.0f) << "the file has ended";
        Note(0x80, 69);
        Render(3.0);
    }
}

TEST_F(SamplePlaybackTest, CrossfadeLoopJoinsWithoutAStep)
{
    UseFile(24000, 1.0f);
    // The loop end falls on a rising zero crossing and the length is a quarter
    // period off a whole number: a plain jump would step by the full amplitude.
    engine->Set("Partial 1 File Loop Start", 0.33900f);
    // Both loop points are fractions of the 24000-frame file. Settle must run before the loop
    // flags and junction buffer below are read.
    engine->Set("Partial 1 File Loop End", 0.73923f);
    ASSERT_TRUE(engine->Settle());
    // loopFlags[2] set and a junction buffer allocated are what show that the engine chose a
    // crossfade loop.
    ASSERT_EQ(Playback().loopFlags[2], 1) << "a crossfade loop";
    ASSERT_NE(Playback().junctionBuffer, nullptr);
    Note(0x90, 69);
    Render(1.5);
    // The largest step of a 441 Hz sine at this level, with room for the envelope.
    const float peak = PeakBetween(0.5, 1.5);
    // A sine of amplitude A at f Hz changes by at most A·2πf/rate per frame. For A = 0.5 that is
    // about 0.0289, and the 1.6 margin makes it about 0.046, far below the full-amplitude step a
    // plain jump would give.
    const double bound = peak * 2.0 * std::numbers::pi * kTone / kRate * 1.6;
    double largest = 0.0;
    // The scan starts at 0.5 s, so the attack is excluded and several loop passes are included.
    for (auto i = static_cast<std::size_t>(0.5 * kRate); i + 1 < left.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(left[i + 1] - left[i])));
    EXPECT_LT(largest, bound) << peak;
    EXPECT_GT(peak, 0.01f);
}

TEST_F(SamplePlaybackTest, WaveDataHandsOutTheFileFramesChannelsAndRate)
{
    UseFile(12000, 0.0f);
    std::uint8_t block[32];
    std::int32_t size = 32;
    const std::int32_t index = FindParameterIndex("PartialWaveData 1");
    ASSERT_TRUE((*engine)->GetParameterData(index, block, &size));
    const float* frames = nullptr;
    std::int64_t count = 0;
    std::int32_t words[4];
    std::memcpy(&frames, block, 8);
    std::memcpy(&count, block + 8, 8);
    std::memcpy(words, block + 16, 16);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(count, 12000);
    EXPECT_EQ(words[0], 0) << "mono";
    EXPECT_EQ(words[1], 48000);
    EXPECT_FLOAT_EQ(frames[1], 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * kTone / kRate)));
    auto* record = static_cast<const WaveRecord*>(Playback().handedOutFile.Load());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->externalRefs.load(), 2) << "the partial's and the caller's";
    ASSERT_TRUE((*engine)->SetParameterData(index, block, &size));
    EXPECT_EQ(record->externalRefs.load(), 1);
}

TEST_F(SamplePlaybackTest, RaisedFileVolumeRampsOverExactlyOneThousandFrames)
{
    UseFile(96000, 1.0f);
    // A second engine plays the same note without the change: their ratio is the file gain.
    RenderTestEngine reference;
    // The reference engine repeats the fixture's settings by hand and loads the same 96000-frame
    // file, so the two render identical audio until the volume changes.
    reference->SetSampleRate(static_cast<float>(kRate));
    reference.Set("OverallNoise", 0.0f);
    reference.Set("PartialVolume 1", 1.0f);
    reference.Set("Partial 1 File Loop Mode", 1.0f);
    reference.Set("Partial 1 Carrier Mode", 0.5f);
    reference.Set("PartialFileKey 1", 69.0f / 127.0f);
    const std::string path = (folder / "sine96000.wav").string();
    std::int32_t size = static_cast<std::int32_t>(path.size());
    ASSERT_TRUE(reference->SetParameterData(FindParameterIndex("PartialWavePath 1"), path.data(), &size));
    ASSERT_TRUE(reference.Settle());
    std::vector<float> refLeft, refRight;

    Note(0x90, 69);
    reference.Midi({0x90, 69, 100});
    Render(0.5);
    reference.Render(static_cast<std::int32_t>(0.5 * kRate), kBlock, refLeft, refRight);
    // fileGain is read straight from the partial, before and after the parameter change. The rise
    // by more than 10 % makes sure there is a ramp worth measuring.
    const float before = (*engine)->timbre.partials[0].fileGain;
    engine->Set("PartialFileVolume 1", 0.6f);
    const float after = (*engine)->timbre.partials[0].fileGain;
    ASSERT_GT(after, before * 1.1f);
    // `start` marks the first frame rendered after the change. Both engines have rendered the same
    // number of frames, checked below.
    const std::size_t start = left.size();
    Render(0.1);
    reference.Render(static_cast<std::int32_t>(0.1 * kRate), kBlock, refLeft, refRight);
    ASSERT_EQ(left.size(), refLeft.size());

    // A linear ramp over 1000 frames adds one thousandth of the gain difference per frame.
    const float step = (after - before) * 0.001f;
    for (std::size_t k = 1; k <= 1200; ++k) {
        const float a = left[start + k - 1], b = refLeft[start + k - 1];
        // Frames where the reference is near zero are skipped, because a tiny divisor would
        // amplify rounding into false failures.
        if (std::fabs(b) < 0.02f)
            continue;   // near a zero crossing the ratio says little
        // The k-th frame after the change carries `before + k·step` until frame 999. From frame
        // 1000 the full `after` gain is expected, through frame 1200.
        const float expected = k < 1000 ? before + static_cast<float>(k) * step : after;
        // a / b is the gain ratio of the two engines, so multiplying by `before` gives the changed
        // engine's absolute gain.
        ASSERT_NEAR(a / b * before, expected, 2e-4f) << "frame " << k;
    }
}

TEST_F(SamplePlaybackTest, ChangedHarmonicsCrossfadeOverOneThousandFrames)
{
    // Table carrier: harmonic 1 at full level, then the second harmonic instead.
    engine->Set("TimbreBitDepth", 1.0f);
    // Settle lets the table carrier be built before the note starts, so the peak measured below
    // comes from harmonic 1.
    ASSERT_TRUE(engine->Settle());
    Note(0x90, 69);
    Render(0.3);
    const float peak = PeakBetween(0.2, 0.3);
    ASSERT_GT(peak, 0.01f);
    engine->Set("PartialCCoeff_1 1", 0.0f);
    engine->Set("PartialCCoeff_2 1", 1.0f);
    // Render block by block until the exchange, counting the frames of the fade.
    int fadeFrames = 0;
    // The carrier table pointer is kept, so that a new table can be seen by the pointer changing.
    const WaveSet* before = Playback().carrierWaveSet;
    std::vector<float> l(kBlock), r(kBlock);
    // The worker builds the new table meanwhile; under a sanitizer that can take a while,
    // so wait on the clock rather than a block count (frames are counted, not time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline only bounds the wait. Fade length is counted in rendered frames, so a slow
    // worker does not change the count.
    while (Playback().carrierWaveSet == before && std::chrono::steady_clock::now() < deadline) {
        (*engine)->Render(l.data(), r.data(), kBlock);
        left.insert(left.end(), l.begin(), l.end());
        // Only blocks rendered while waveSetFade is above zero count toward the fade. Idle blocks
        // sleep so the worker can finish building the table.
        if (Playback().waveSetFade > 0.0f)
            fadeFrames += kBlock;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_NE(Playback().carrierWaveSet, before);
    // At 32 frames per block, 1000 frames span 32 blocks (1024 frames) or, if the fade starts
    // mid-block, 33 (1056). Both fit under 1000 + 64.
    EXPECT_GE(fadeFrames, 1000);
    EXPECT_LT(fadeFrames, 1000 + 2 * kBlock);
    Render(0.05);
    // No step larger than the faster tone and the fade allow.
    const double bound = peak * (2.0 * std::numbers::pi * 880.0 / kRate) * 1.1 + 2.0 * peak * 0.001;
    // The 880 Hz term covers the second harmonic's slope. 2·peak·0.001 is the most a 1000-frame
    // crossfade can add per frame between two signals of that peak.
    double largest = 0.0;
    for (auto i = static_cast<std::size_t>(0.25 * kRate); i + 1 < left.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(left[i + 1] - left[i])));
    EXPECT_LT(largest, bound);
}

// Cursor arithmetic on a small looping file of 1,000 frames.
TEST(SampleCursorTest, FoldedReadsStayInsideTheLoopForAnyOffset)
{
    // 1006 floats cover the 1001-frame play end plus a few trailing frames, all zero, because only
    // positions are checked here.
    std::vector<float> data(1006, 0.0f);
    LoopSettings loop;
    loop.loopOn = true;
    loop.loopEnd = 800ull << 32;
    // loopEnd 800 minus loopLength 600 puts the loop start at frame 200. The upper 32 bits hold
    // the frame, the lower 32 bits the fraction.
    loop.loopLength = 600ull << 32;
    loop.playEnd = 1001ull << 32;
    loop.fileData = data.data();
    std::uint64_t position = 700ull << 32, end = loop.loopEnd;
    const float* cursorData = data.data();
    std::uint8_t looping = 1, inCrossfade = 0;
    // CursorRef holds references, so assigning `position` later moves this cursor and
    // AdvanceCursor's update shows up in `position`.
    const CursorRef cursor{position, end, cursorData, looping, inCrossfade};
    struct Case {
        std::int64_t offset;
        bool audible;
        std::uint64_t read;
    };
    const Case cases[] = {
        {0, true, 700ull << 32},
        {150ll << 32, true, 250ull << 32},               // 850 folds to 250
        {-(700ll << 32), true, 0},                        // the file's first frame
        {-(701ll << 32), false, 0},                       // before the start: silence, no folding
        {INT64_MIN / 2, false, 0},
        {(1ll << 62), true, (200ull << 32) + ((1ull << 62) - (100ull << 32)) % (600ull << 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const float* d = nullptr;
        std::uint64_t read = 0;
        // FoldRead returns whether the offset position is audible and gives its folded position in
        // `read`. For offset 2^62, 700 + X − 200 ≡ X − 100 (mod 600), which is the expected
        // value's form.
        EXPECT_EQ(FoldRead(cursor, loop, c.offset, d, read), c.audible);
        if (c.audible) {
            EXPECT_EQ(read, c.read);
        }
        EXPECT_EQ(position, 700ull << 32) << "a read never moves the cursor";
    }
    // The cursor itself jumps back by the loop length at the loop end.
    position = (800ull << 32) + 5;
    // 800 frames plus 5 fraction units is past the loop end, so the cursor goes back 600 frames
    // and keeps the fraction: 200 frames plus 5.
    AdvanceCursor(cursor, loop);
    EXPECT_EQ(position, (200ull << 32) + 5);
    EXPECT_EQ(looping, 1);
}

}  // namespace
}  // namespace Orvanel
