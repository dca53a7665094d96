/*
 * Tests LoadSoundFile, ReleaseWaveRecord and SoundFileFrameLimit, using real libsndfile through a
 * SndFileFunctions table or fake functions that report impossibly large files. Fixtures are float
 * WAV files, optionally carrying an "ORVL" chunk built word by word. The chunk's rate, length,
 * loop and word-order fields decide the record's frame count, sample rate and loop. Records come
 * from a WaveRecordList that shares one record per exact path, counts users, keeps data while
 * external references exist, and reuses freed records. Refused or unreadable input still gives a
 * remembered silent record of zero frames at 48 kHz.
 */
#include "waves/SoundFileReader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvanel {
namespace {

namespace fs = std::filesystem;

// The "ORVL" header: 768 big-endian 16-bit words.
struct OrvlHeader {
    // Each 16-bit word takes two bytes, high byte first. Set(word, v) writes bytes 2·word and
    // 2·word + 1.
    std::array<unsigned char, kOrvlChunkBytes> bytes{};
    OrvlHeader() { Set(53, 1); }  // high word first unless a case says otherwise
    OrvlHeader& Set(int word, unsigned value) {
        bytes[2 * word] = static_cast<unsigned char>(value >> 8);
        bytes[2 * word + 1] = static_cast<unsigned char>(value & 0xFF);
        return *this;
    }
    // A 32-bit count of 256-sample blocks at `word`, high word first, plus a rest.
    OrvlHeader& SetSamples(int word, int restWord, unsigned samples) {
        // For example, 2000 samples give 7 blocks and a rest of 208, so `word` = 0, `word + 1` = 7
        // and `restWord` = 208.
        const unsigned blocks = samples / 256;
        return Set(word, blocks >> 16).Set(word + 1, blocks & 0xFFFF).Set(restWord, samples % 256);
    }
};

int g_openCount = 0;
// Counting calls shows whether a load reached the library or was answered from the list.
SNDFILE* CountingOpen(const char* path, int mode, SF_INFO* info) {
    ++g_openCount;
    return sf_open(path, mode, info);
}

// Real libsndfile functions fill the table, except open, which goes through the counter.
SndFileFunctions RealApi() {
    SndFileFunctions api;
    api.open = &CountingOpen;
    api.readFramesFloat = &sf_readf_float;
    api.close = &sf_close;
    api.command = &sf_command;
    api.getChunkIterator = &sf_get_chunk_iterator;
    api.getChunkSize = &sf_get_chunk_size;
    api.getChunkData = &sf_get_chunk_data;
    return api;
}

// Sample value of frame f, channel c: distinct, exact in float.
float SampleAt(std::int64_t f, int c) { return static_cast<float>((f % 1000) + 1) / 2048.0f + c * 0.5f - 0.75f; }

// Each test gets its own folder, named by the run's random seed and the test name.
class SoundFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("orvanel-sndfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        g_openCount = 0;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The ORVL chunk is set before any audio is written. On open failure the path is still
    // returned, so the failed EXPECT is reported and the test goes on.
    std::string WriteFixture(const std::string& name, int channels, int rate, std::int64_t frames,
                             const std::optional<OrvlHeader>& header = std::nullopt) {
        const std::string path = (folder_ / name).string();
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file == nullptr) return path;
        if (header) {
            SF_CHUNK_INFO chunk{};
            std::memcpy(chunk.id, "ORVL", 4);
            chunk.id_size = 4;
            chunk.datalen = kOrvlChunkBytes;
            chunk.data = const_cast<unsigned char*>(header->bytes.data());
            EXPECT_EQ(sf_set_chunk(file, &chunk), SF_ERR_NO_ERROR);
        }
        // The samples are interleaved, with frame f's channels at f·channels + c.
        std::vector<float> samples(static_cast<std::size_t>(frames * channels));
        for (std::int64_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) samples[f * channels + c] = SampleAt(f, c);
        }
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        sf_close(file);
        return path;
    }

    fs::path folder_;
    WaveRecordList list_;
    SndFileFunctions api_ = RealApi();
};

// The first five fields describe the fixture written; the rest are the values LoadSoundFile must
// report.
struct FileCase {
    const char* name;
    int channels;
    int rate;
    std::int64_t frames;
    std::optional<OrvlHeader> header;
    // expected
    std::int64_t frameCount;
    bool stereo;
    float sampleRate;
    std::int64_t loopEnd;
    std::int64_t loopLength;
};

std::vector<FileCase> FileCases() {
    OrvlHeader limit;
    // The limit case expects 44101 frames.
    limit.Set(42, 441).Set(26, 1);  // 44.1 kHz, 1 s: 44,100 frames and the one past them
    OrvlHeader period;
    period.Set(21, 750).Set(27, 500);  // 30 MHz / 750 = 40 kHz, 0.5 s
    OrvlHeader halved;
    // End 2000 and length 1000 samples, with word 41 set, come out as 1000 and 500 frames.
    halved.Set(42, 441).SetSamples(34, 36, 2000).SetSamples(37, 39, 1000).Set(41, 1);
    OrvlHeader loop;
    loop.Set(42, 441).SetSamples(34, 36, 900).SetSamples(37, 39, 300);
    OrvlHeader lengthOverEnd;
    // A loop length of 600 past an end of 500 is rejected, so both come out as zero.
    lengthOverEnd.Set(42, 441).SetSamples(34, 36, 500).SetSamples(37, 39, 600);
    OrvlHeader endOverFile;
    // A loop end of 5000 past a 1000-frame file is dropped as well.
    endOverFile.Set(42, 441).SetSamples(34, 36, 5000).SetSamples(37, 39, 100);
    OrvlHeader lowWordFirst;  // word 53 = 0: the second word is the high half
    // With the low half first, words 34..36 read as 3 + 0·65536 = 3 blocks of 256 plus 10, which
    // is 778. Words 37..39 read as 1 block plus 0, which is 256.
    lowWordFirst.Set(53, 0).Set(42, 441).Set(34, 3).Set(35, 0).Set(36, 10).Set(37, 1).Set(38, 0).Set(39, 0);

    // The four-channel case expects stereo, and the frame checks use only channels 0 and 1 of it.
    return {
        {"mono", 1, 44100, 1000, std::nullopt, 1000, false, 44100.0f, 0, 0},
        {"four channels", 4, 44100, 300, std::nullopt, 300, true, 44100.0f, 0, 0},
        {"stereo 48 kHz", 2, 48000, 700, std::nullopt, 700, true, 48000.0f, 0, 0},
        {"length limit from rate word", 1, 44100, 100000, limit, 44101, false, 44100.0f, 0, 0},
        {"length limit from sampling period", 1, 44100, 100000, period, 20001, false, 44100.0f, 0, 0},
        {"stereo marker halves the loop", 1, 44100, 3000, halved, 3000, false, 44100.0f, 1000, 500},
        {"loop kept", 2, 44100, 1000, loop, 1000, true, 44100.0f, 900, 300},
        {"loop length over its end", 1, 44100, 1000, lengthOverEnd, 1000, false, 44100.0f, 0, 0},
        {"loop end over the file", 1, 44100, 1000, endOverFile, 1000, false, 44100.0f, 0, 0},
        {"low word first", 1, 44100, 1000, lowWordFirst, 1000, false, 44100.0f, 778, 256},
    };
}

TEST_F(SoundFileReaderTest, ReadsFramesChannelsRateAndLoop) {
    int index = 0;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFixture("case" + std::to_string(index++) + ".wav", c.channels, c.rate,
                                              c.frames, c.header);
        WaveRecord* record = LoadSoundFile(list_, api_, path.c_str());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->isFile, 1);
        EXPECT_EQ(record->users, 1);
        EXPECT_EQ(record->path, path);
        EXPECT_EQ(record->frameCount, c.frameCount);
        EXPECT_EQ(record->isStereo, c.stereo ? 1 : 0);
        EXPECT_EQ(record->sampleRate, c.sampleRate);
        // The end position is one frame past the last sample in 32.32 fixed point, counting the
        // leading zero frame.
        EXPECT_EQ(record->endPosition, (c.frameCount + 1) << 32);
        EXPECT_EQ(record->loopEnd, c.loopEnd);
        EXPECT_EQ(record->loopLength, c.loopLength);

        const int width = c.stereo ? 2 : 1;
        // One zero frame of `width` floats comes before the first sample, so firstFrame is offset
        // by one frame.
        ASSERT_EQ(record->firstFrame, record->data + width);
        for (int ch = 0; ch < width; ++ch) {
            EXPECT_EQ(record->data[ch], 0.0f);  // leading zero frame
            EXPECT_EQ(record->firstFrame[ch], SampleAt(0, ch));
            EXPECT_EQ(record->firstFrame[(c.frameCount - 1) * width + ch], SampleAt(c.frameCount - 1, ch));
        }
        // The floats checked here form the five frames right after the last sample; all must be
        // zero.
        for (std::int64_t i = (c.frameCount + 1) * width; i < (c.frameCount + 6) * width; ++i) {
            EXPECT_EQ(record->data[i], 0.0f) << "trailing float " << i;
        }
        ReleaseWaveRecord(record);
    }
}

TEST_F(SoundFileReaderTest, SamePathIsReadOnceAndCaseMatters) {
    const std::string path = WriteFixture("Tone.wav", 1, 44100, 100);
    WaveRecord* first = LoadSoundFile(list_, api_, path.c_str());
    WaveRecord* second = LoadSoundFile(list_, api_, path.c_str());
    // A second load of the same path returns the same record, adds a user and does not open the
    // file again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->users, 2);
    EXPECT_EQ(g_openCount, 1);

    // The copy differs only in letter case, so a separate record and a second open are expected.
    fs::copy_file(path, folder_ / "tone.wav");
    WaveRecord* other = LoadSoundFile(list_, api_, (folder_ / "tone.wav").string().c_str());
    EXPECT_NE(other, first);
    EXPECT_EQ(g_openCount, 2);
}

TEST_F(SoundFileReaderTest, ReleaseFreesFileDataAndRecordIsReused) {
    const std::string a = WriteFixture("a.wav", 1, 44100, 100);
    const std::string b = WriteFixture("b.wav", 2, 44100, 50);
    WaveRecord* record = LoadSoundFile(list_, api_, a.c_str());
    // An external reference keeps the data alive even once no user remains.
    record->externalRefs.fetch_add(1);  // handed out: the data stays after the last release
    ReleaseWaveRecord(record);
    EXPECT_NE(record->data, nullptr);
    EXPECT_EQ(LoadSoundFile(list_, api_, a.c_str()), record);  // still findable by its path
    ReleaseWaveRecord(record);
    // After the last external reference is dropped, the record has no users and is free for the
    // next load.
    record->externalRefs.fetch_sub(1);

    // Loading a different file fills the freed record, so the list still holds a single record.
    WaveRecord* reused = LoadSoundFile(list_, api_, b.c_str());
    EXPECT_EQ(reused, record);
    EXPECT_EQ(list_.Count(), 1u);
    EXPECT_EQ(reused->frameCount, 50);
    EXPECT_EQ(reused->isStereo, 1);
    ReleaseWaveRecord(reused);
    EXPECT_EQ(reused->data, nullptr);
    EXPECT_TRUE(reused->path.empty());
    EXPECT_EQ(reused->isFile, 0);
}

// A silent record still has a data buffer of at least six zero floats and an end position of one
// frame, so playback code can read it like a real file.
void ExpectSilentDefault(const WaveRecord* record, const std::string& path) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->isFile, 1);
    EXPECT_EQ(record->path, path);
    EXPECT_EQ(record->frameCount, 0);
    EXPECT_EQ(record->isStereo, 0);
    EXPECT_EQ(record->sampleRate, 48000.0f);
    EXPECT_EQ(record->endPosition, std::int64_t{1} << 32);
    EXPECT_EQ(record->loopEnd, 0);
    EXPECT_EQ(record->loopLength, 0);
    ASSERT_NE(record->data, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(record->data[i], 0.0f);
}

TEST_F(SoundFileReaderTest, MissingFileGivesSilentRecordThatIsRemembered) {
    const std::string path = (folder_ / "missing.wav").string();
    WaveRecord* record = LoadSoundFile(list_, api_, path.c_str());
    ExpectSilentDefault(record, path);
    // A failed load is remembered under its path: the second call returns the same record without
    // a new open.
    EXPECT_EQ(LoadSoundFile(list_, api_, path.c_str()), record);
    EXPECT_EQ(record->users, 2);
    EXPECT_EQ(g_openCount, 1);
}

TEST_F(SoundFileReaderTest, RefusedInputsGiveSilentRecord) {
    OrvlHeader noRate;  // neither word 42 nor word 21 gives a rate
    // Word 26 is set, but with neither rate word present the length cannot be turned into frames,
    // so the file is refused.
    noRate.Set(26, 1);
    const std::string noRatePath = WriteFixture("norate.wav", 1, 44100, 1000, noRate);
    ExpectSilentDefault(LoadSoundFile(list_, api_, noRatePath.c_str()), noRatePath);

    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the path is
    // not valid UTF-8.
    const std::string badUtf8 = (folder_ / "bad\xC3\x28.wav").string();
    ExpectSilentDefault(LoadSoundFile(list_, api_, badUtf8.c_str()), badUtf8);
    // The count is 1 because only the rate-less file above was opened.
    EXPECT_EQ(g_openCount, 1);  // the malformed path never reaches the library

    SndFileFunctions incomplete = api_;
    incomplete.command = nullptr;  // bound but never called: still required
    const std::string good = WriteFixture("good.wav", 1, 44100, 10);
    // A table missing any function gives a silent record, even for a readable file.
    ExpectSilentDefault(LoadSoundFile(list_, incomplete, good.c_str()), good);
}

TEST_F(SoundFileReaderTest, ChunkOfOtherSizeIsIgnored) {
    const std::string path = (folder_ / "small.wav").string();
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    OrvlHeader header;
    header.Set(42, 441).Set(26, 0).Set(27, 10).SetSamples(34, 36, 100).SetSamples(37, 39, 50);
    SF_CHUNK_INFO chunk{};
    std::memcpy(chunk.id, "ORVL", 4);
    chunk.id_size = 4;
    // The chunk is 1024 bytes instead of kOrvlChunkBytes, so the reader does not treat it as the
    // header. The loop words inside are ignored, and all 1000 frames load.
    chunk.datalen = 1024;
    chunk.data = header.bytes.data();
    ASSERT_EQ(sf_set_chunk(file, &chunk), SF_ERR_NO_ERROR);
    std::vector<float> samples(1000, 0.25f);
    sf_writef_float(file, samples.data(), 1000);
    sf_close(file);

    WaveRecord* record = LoadSoundFile(list_, api_, path.c_str());
    EXPECT_EQ(record->frameCount, 1000);
    EXPECT_EQ(record->loopEnd, 0);
    EXPECT_EQ(record->loopLength, 0);
}

TEST(SoundFileFrameLimitTest, CapsAt2To32Minus12AndBySampleCount) {
    EXPECT_EQ(SoundFileFrameLimit(1000, 1), 1000);
    // 2^40 frames is cut to the fixed cap of 2^32 − 12.
    EXPECT_EQ(SoundFileFrameLimit(std::int64_t{1} << 40, 1), (std::int64_t{1} << 32) - 12);
    // With 2^40 as the second argument, INT64_MAX / 2^40 − 12 = 8,388,595 falls below that cap and
    // becomes the limit.
    EXPECT_EQ(SoundFileFrameLimit(std::int64_t{1} << 40, std::int64_t{1} << 40),
              INT64_MAX / (std::int64_t{1} << 40) - 12);
}

// A library that claims an enormous file: the reader must not try to hold more
// than memory can, and must survive when memory is refused.
std::int64_t g_fakeFrames = 0;
int g_fakeChannels = 0;
sf_count_t g_framesAskedFor = -1;
// The handle is only a non-null address; no fake ever dereferences it.
SNDFILE* HugeOpen(const char*, int, SF_INFO* info) {
    info->frames = g_fakeFrames;
    info->channels = g_fakeChannels;
    info->samplerate = 44100;
    return reinterpret_cast<SNDFILE*>(&g_openCount);
}
// Returning 0 frames makes any read come out empty, so a load that does reach the read still ends
// as a silent record.
sf_count_t ShortRead(SNDFILE*, float*, sf_count_t frames) {
    g_framesAskedFor = frames;
    return 0;  // the buffer is never touched
}
int FakeClose(SNDFILE*) { return 0; }
int FakeCommand(SNDFILE*, int, void*, int) { return 0; }

SndFileFunctions HugeApi(std::int64_t frames, int channels) {
    g_fakeFrames = frames;
    g_fakeChannels = channels;
    g_framesAskedFor = -1;
    SndFileFunctions api;
    api.open = &HugeOpen;
    api.readFramesFloat = &ShortRead;
    api.close = &FakeClose;
    api.command = &FakeCommand;
    return api;
}

TEST(SoundFileReaderHugeTest, BufferBeyondAddressSpaceIsNeverAskedFor) {
    WaveRecordList list;
    // 2^32 frames by 0x7FFFFFFF channels needs far more than any address space, so the reader must
    // give up before reading.
    const SndFileFunctions api = HugeApi(std::int64_t{1} << 32, 0x7FFFFFFF);
    ExpectSilentDefault(LoadSoundFile(list, api, "huge.wav"), "huge.wav");
    EXPECT_EQ(g_framesAskedFor, -1);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines these macros under AddressSanitizer and ThreadSanitizer, where a huge allocation
// aborts the test instead of failing.
constexpr bool kSanitized = true;  // sanitizers stop the process when memory is refused
#else
constexpr bool kSanitized = false;
#endif

TEST(SoundFileReaderHugeTest, MonoFileOf2To32FramesIsCappedAndSurvives) {
    if (kSanitized) GTEST_SKIP() << "needs plain allocation failure semantics";
    WaveRecordList list;
    // 2^32 + 100 mono frames pass the fixed cap, so at most 2^32 − 12 frames are requested.
    const SndFileFunctions api = HugeApi((std::int64_t{1} << 32) + 100, 1);
    ExpectSilentDefault(LoadSoundFile(list, api, "long.wav"), "long.wav");
    // Either memory was refused (no read) or the capped count was asked for.
    EXPECT_TRUE(g_framesAskedFor == -1 || g_framesAskedFor == (std::int64_t{1} << 32) - 12) << g_framesAskedFor;
}

}  // namespace
}  // namespace Orvanel
