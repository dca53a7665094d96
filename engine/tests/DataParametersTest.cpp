/*
 * Tests the byte-block side of the parameter interface: GetParameterData and SetParameterData with
 * their in-out size argument, for text, numeric, frame, envelope and wave-data parameters. Reads
 * with a null or short buffer return false and report the size needed, and refused writes set size
 * to 0. The last two tests follow the reference counts of a sound file handed to a partial through
 * HandOutCarrierFile. They do this first step by step, then with a second thread moving the
 * hand-out while blocks are read and given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "render/FileHandOut.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

class DataParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { DeleteEngine(engine); }

    static std::int32_t I(const std::string& name)
    {
        const std::int32_t i = FindParameterIndex(name.c_str());
        EXPECT_GT(i, 0) << name;
        return i;
    }
    bool Read(const std::string& name, void* buffer, std::int32_t& size)
    {
        // size goes in as the buffer length and comes back as the length needed or written.
        return engine->GetParameterData(I(name), buffer, &size);
    }
    bool Write(const std::string& name, const void* data, std::int32_t& size)
    {
        return engine->SetParameterData(I(name), data, &size);
    }

    COrvanelWorker* engine = nullptr;
};

TEST_F(DataParametersTest, TextReadsFollowTheSizeProtocol)
{
    const std::string name = engine->timbre.name;
    ASSERT_FALSE(name.empty());
    const auto n = static_cast<std::int32_t>(name.size());
    std::int32_t size = 1000;
    EXPECT_FALSE(Read("TimbreName", nullptr, size)) << "a null buffer is a size query";
    EXPECT_EQ(size, n);
    // A buffer one byte short is refused, and size comes back as the full length.
    std::vector<char> small(static_cast<std::size_t>(n - 1));
    size = n - 1;
    EXPECT_FALSE(Read("TimbreName", small.data(), size));
    EXPECT_EQ(size, n);
    std::vector<char> exact(static_cast<std::size_t>(n), '#');
    size = n;
    // An exact-length buffer is accepted and the text fills all of it, so no terminating NUL is
    // written.
    ASSERT_TRUE(Read("TimbreName", exact.data(), size));
    EXPECT_EQ(std::string(exact.begin(), exact.end()), name);
    // Writing the same bytes back leaves the name as it was.
    EXPECT_TRUE(Write("TimbreName", exact.data(), size));
    EXPECT_EQ(std::string(engine->timbre.name), name);
}

TEST_F(DataParametersTest, WriteSizesAreChecked)
{
    struct Case {
        const char* name;
        std::int32_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"FileAuditionPath", 1024, true},  {"FileAuditionPath", 1025, false}, {"Partial 2 Frame 5", 447, false},
        {"Partial 2 Frame 5", 449, false}, {"Partial 2 Frame 5", 448, true},  {"PartialWaveData 3", 31, false},
        {"PartialVolume 1", 3, false},     {"PartialVolume 1", 4, true},      {"TimbreName", 129, false},
    };
    // 2048 'a' bytes cover the largest case; the first four bytes become a float only for the
    // 4-byte volume case.
    std::vector<char> bytes(2048, 'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        if (c.size == 4) {
            const float value = 0.25f;
            std::memcpy(bytes.data(), &value, 4);
        }
        std::int32_t size = c.size;
        EXPECT_EQ(Write(c.name, bytes.data(), size), c.accepted);
        // Accepted writes keep the given size, and refused ones set it to 0.
        EXPECT_EQ(size, c.accepted ? c.size : 0);
    }
    const char* path = engine->overallSettings->auditionPath;
    EXPECT_EQ(std::strlen(path), 1024u) << "stored with a NUL at position 1,024";
    EXPECT_EQ(engine->timbre.partials[0].values[PartialIndex::Volume].Load(), 0.25f);

    std::int32_t size = 4;
    // Out-of-range indices are refused for both writes and reads, with size zeroed.
    EXPECT_FALSE(engine->SetParameterData(0, bytes.data(), &size)) << "index 0 is refused";
    EXPECT_EQ(size, 0);
    size = 4;
    EXPECT_FALSE(engine->SetParameterData(kEngineParameterCount, bytes.data(), &size));
    size = 10;
    EXPECT_FALSE(engine->GetParameterData(-1, bytes.data(), &size));
    EXPECT_EQ(size, 0);
}

TEST_F(DataParametersTest, NumericRecordsReadAsFourBytes)
{
    std::int32_t size = 3;
    float value = -1.0f;
    // A 3-byte buffer is refused, and size comes back as 4, the size of a numeric record.
    EXPECT_FALSE(Read("PartialVolume 2", &value, size));
    EXPECT_EQ(size, 4);
    size = 4;
    EXPECT_TRUE(Read("PartialVolume 2", &value, size));
    EXPECT_EQ(value, engine->GetParameterValue(I("PartialVolume 2")));
}

TEST_F(DataParametersTest, EnvelopeDataCopiesTheSliceRecords)
{
    engine->displayFeeds.sliceRecords[2][3] = 0.5f;
    std::int32_t size = 0;
    EXPECT_FALSE(Read("EnvelopeData", nullptr, size));
    // 336 bytes is 84 floats; the index 2 * 7 + 3 below reads the records as rows of seven floats.
    EXPECT_EQ(size, 336);
    float block[84] = {};
    size = 336;
    ASSERT_TRUE(Read("EnvelopeData", block, size));
    EXPECT_EQ(block[2 * 7 + 3], 0.5f);
    size = 336;
    EXPECT_TRUE(Write("EnvelopeData", block, size)) << "accepted and ignored";
}

TEST_F(DataParametersTest, NullStringIsNeverWritten)
{
    std::int32_t size = 3;
    // The write is accepted but stores nothing, and size comes back as 0.
    EXPECT_TRUE(Write("TimbreNullString", "abc", size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(engine->timbre.nullString[0], 0);
}

TEST_F(DataParametersTest, FrameDataRoundTripsByteForByte)
{
    std::uint8_t block[448];
    for (int i = 0; i < 112; ++i) {
        // 112 floats make the 448-byte block; the values i % 17 / 16 run from 0 to 1.
        const float v = static_cast<float>(i % 17) / 16.0f;
        std::memcpy(block + 4 * i, &v, 4);
    }
    // Frame 0 and a later frame both round trip, but only frame 0 marks changed harmonics.
    for (int frame : {0, 7}) {
        SCOPED_TRACE(frame);
        const std::string name = "Partial 3 Frame " + std::to_string(frame);
        std::int32_t size = 448;
        ASSERT_TRUE(Write(name, block, size));
        std::uint8_t back[448] = {};
        size = 448;
        ASSERT_TRUE(Read(name, back, size));
        EXPECT_EQ(size, 448);
        EXPECT_EQ(std::memcmp(block, back, 448), 0);
    }
    EXPECT_NE(engine->timbre.partials[2].changedCarrierCoefficients.load(), 0u) << "frame 0 marks its harmonics";
}

TEST_F(DataParametersTest, EmptyFrameBlocksGiveDefaults)
{
    const std::uint8_t zeros[448] = {};
    std::int32_t size = 448;
    ASSERT_TRUE(Write("Partial 1 Frame 5", zeros, size));
    const Frame& f5 = engine->timbre.partials[0].frames[5];
    // An all-zero block does not give all-zero values: frame 5 gets Enable 0 and Volume 1, while
    // frame 0 gets Enable 1 with zero harmonics.
    EXPECT_EQ(f5.values[FrameIndex::Enable].Load(), 0.0f);
    EXPECT_EQ(f5.values[FrameIndex::Volume].Load(), 1.0f);
    size = 448;
    ASSERT_TRUE(Write("Partial 1 Frame 0", zeros, size));
    const Frame& f0 = engine->timbre.partials[0].frames[0];
    EXPECT_EQ(f0.values[FrameIndex::Enable].Load(), 1.0f);
    for (int a = 0; a < HarmonicArrayCount; ++a)
        for (int h = 0; h < kHarmonicCount; ++h) EXPECT_EQ(f0.harmonics[a][h].Load(), 0.0f);
}

TEST_F(DataParametersTest, WavePathWithNothingSelectedIsRefusedAndReportedBack)
{
    // With no partial selected the path write has no target. It still returns true, stores nothing
    // and raises the data flag.
    engine->SetParameterValue(I("PartialSelected"), 0.0f);
    engine->dataChangeFlags[0].store(0);
    std::int32_t size = 5;
    EXPECT_TRUE(Write("PartialWavePath", "x.wav", size));
    for (const Partial& p : engine->timbre.partials) EXPECT_EQ(p.wavePath[0], 0);
    EXPECT_EQ(engine->dataChangeFlags[0].load(), 1);
}

// The caller's references of a partial's handed-out file: every read takes one,
// every write-back gives one back, and nothing gives back more than was taken.
TEST_F(DataParametersTest, HandedOutFileReferencesNeverGoBelowWhatWasTaken)
{
    WaveRecord file;
    file.isFile = 1;
    // firstFrame sits one float past the start of data, so the pointer checked in the block is
    // distinct from data.
    file.data = AllocateFloats(16);
    file.firstFrame = file.data + 1;
    file.frameCount = 10;
    file.sampleRate = 48000.0f;
    file.isStereo = 0;
    WaveSet set;
    set.soundFile = &file;
    Partial& partial = engine->timbre.partials[2];
    // Handing out takes one reference for the partial and links the file into a hand-out list.
    HandOutCarrierFile(*engine, partial, set);
    EXPECT_EQ(file.externalRefs.load(), 1) << "the partial's own reference";
    EXPECT_TRUE(file.handoutLink.IsLinked());

    // The 32-byte block holds an 8-byte frame pointer and an 8-byte frame count, then four 32-bit
    // words: stereo flag, sample rate, change count and a zero.
    std::uint8_t block[32];
    std::int32_t size = 32;
    ASSERT_TRUE(Read("PartialWaveData 3", block, size));
    const float* pointer = nullptr;
    std::memcpy(&pointer, block, 8);
    EXPECT_EQ(pointer, file.firstFrame);
    std::int64_t frames = 0;
    std::memcpy(&frames, block + 8, 8);
    EXPECT_EQ(frames, 10);
    std::int32_t words[4];
    std::memcpy(words, block + 16, 16);
    EXPECT_EQ(words[0], 0) << "mono";
    EXPECT_EQ(words[1], 48000);
    EXPECT_EQ(words[2], 1) << "one change of the handed-out file";
    EXPECT_EQ(words[3], 0);

    size = 32;
    ASSERT_TRUE(Read("PartialWaveData 3", block, size));
    // Two reads so far plus the partial's own reference give 3.
    EXPECT_EQ(file.externalRefs.load(), 3);
    for (int i = 0; i < 2; ++i) {
        size = 32;
        EXPECT_TRUE(Write("PartialWaveData 3", block, size));
    }
    // Two give-backs return both caller references.
    EXPECT_EQ(file.externalRefs.load(), 1);
    // A third give-back, and a block written without a read, change nothing.
    size = 32;
    EXPECT_TRUE(Write("PartialWaveData 3", block, size));
    size = 32;
    EXPECT_TRUE(Write("PartialWaveData 5", block, size));
    EXPECT_EQ(file.externalRefs.load(), 1);

    // After the partial moved on, an outstanding block is still given back through the list.
    size = 32;
    ASSERT_TRUE(Read("PartialWaveData 3", block, size));
    WaveSet tables;
    // Handing out an empty set drops the partial's own reference; the caller's reference from the
    // read above keeps the count at 1 until it is given back.
    HandOutCarrierFile(*engine, partial, tables);
    EXPECT_EQ(file.externalRefs.load(), 1);
    size = 32;
    EXPECT_TRUE(Write("PartialWaveData 3", block, size));
    EXPECT_EQ(file.externalRefs.load(), 0);
    std::uint8_t none[32];
    size = 32;
    // With no file handed out, the block holds a null pointer and no reference is taken.
    ASSERT_TRUE(Read("PartialWaveData 3", none, size));
    std::memcpy(&pointer, none, 8);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(file.externalRefs.load(), 0) << "no file, no reference";
    set.soundFile = nullptr;
}

// The audio thread moves the hand-out between two files while the caller reads
// blocks and gives them back: every block it reads names one of the files with
// that file's frame count, and the caller's references all come back.
TEST_F(DataParametersTest, HandOutRacesWithReadsAndGiveBacks)
{
    WaveRecord files[2];
    WaveSet sets[2];
    for (int i = 0; i < 2; ++i) {
        files[i].isFile = 1;
        files[i].data = AllocateFloats(16);
        files[i].firstFrame = files[i].data + 1;
        // Frame counts 10 and 11 let each read check that the pointer and the count come from the
        // same file.
        files[i].frameCount = 10 + i;
        sets[i].soundFile = &files[i];
    }
    Partial& partial = engine->timbre.partials[4];
    HandOutCarrierFile(*engine, partial, sets[0]);

    std::atomic<bool> stop{false};
    // Keeps switching the hand-out between the two files until stopped.
    std::thread audio([&] {
        for (int i = 1; !stop.load(); ++i)
            HandOutCarrierFile(*engine, partial, sets[i & 1]);
    });
    for (int n = 0; n < 2000; ++n) {
        std::uint8_t block[32];
        std::int32_t size = 32;
        ASSERT_TRUE(Read("PartialWaveData 5", block, size));
        const float* pointer = nullptr;
        std::int64_t frames = 0;
        std::memcpy(&pointer, block, 8);
        std::memcpy(&frames, block + 8, 8);
        // Works out which file the pointer names, then requires the count and a caller reference
        // to match that file.
        const int which = pointer == files[1].firstFrame ? 1 : 0;
        ASSERT_EQ(pointer, files[which].firstFrame);
        ASSERT_EQ(frames, files[which].frameCount);
        ASSERT_GE(files[which].callerRefs.load(), 1) << "the reference is taken on the file the block names";
        size = 32;
        EXPECT_TRUE(Write("PartialWaveData 5", block, size));
    }
    stop.store(true);
    audio.join();
    // Every caller reference taken by the 2000 reads has been given back on both files.
    EXPECT_EQ(files[0].callerRefs.load(), 0);
    EXPECT_EQ(files[1].callerRefs.load(), 0);
    WaveSet none;
    // Handing out nothing drops the partial's reference, so no external references remain on
    // either file.
    HandOutCarrierFile(*engine, partial, none);
    EXPECT_EQ(files[0].externalRefs.load() + files[1].externalRefs.load(), 0);
    for (WaveSet& set : sets) set.soundFile = nullptr;
}

}  // namespace
}  // namespace Orvanel
