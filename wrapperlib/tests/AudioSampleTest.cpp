// The sample reference and its archive form: bytes as the portable binary archive
// lays them out, the round trip, refusals of the reader and the listener set.

#include "LogCapture.h"

#include "Params/AudioSample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
using ::testing::HasSubstr;

namespace {

// The header is 27 bytes (2 + 22 + 3); with the two zero bytes Archive adds, the path starts at
// offset 29.
const std::string kHeader = std::string("\x01\x16", 2) + "serialization::archive" + std::string("\x01\x0A\0", 3);

std::string Archive(const std::string& path, const std::string& tail)
{
    std::string out = kHeader + std::string(2, '\0') + path;
    // Pads or cuts the path to exactly 256 bytes, so the tail of numeric fields always starts at
    // offset 285.
    out.resize(29 + 256, '\0');
    return out + tail;
}

TEST(AudioSampleTest, PathIsCutAt255BytesAndPaddedWithZeros)
{
    struct Case {
        std::size_t length;
        std::int64_t stored;
    } cases[] = {{0, 0}, {10, 10}, {255, 255}, {256, 255}, {300, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'p');
        const AudioSample sample(text, 0);
        EXPECT_EQ(sample.pathLength, c.stored);
        EXPECT_EQ(sample.GetPath(), text.substr(0, c.stored));
        EXPECT_EQ(sample.path[255], '\0');
        EXPECT_EQ(sample.state, 0);
        EXPECT_EQ(sample.fileIndex, -1);
        EXPECT_EQ(AudioSample::FitsPath(text), c.length <= 255);
    }
    AudioSample sample("long-name.wav", 0);
    sample.SetPath("a.wav");
    // "long-name.wav" had 13 bytes; all 16 checked bytes past "a.wav" must be zero, so SetPath
    // clears the leftovers of the longer path.
    EXPECT_EQ(std::string(sample.path, 16), std::string("a.wav") + std::string(11, '\0'));
}

TEST(AudioSampleTest, ArchiveBytesFollowThePortableLayout)
{
    AudioSample tenBytes("0123456789", 0);
    EXPECT_EQ(ISamplesManager::AudioSampleToString(tenBytes), Archive("0123456789", std::string("\x01\x0A\0\xFF\x01", 5)));
    // 29 header bytes + 256 path bytes + a 5-byte tail = 290.
    EXPECT_EQ(ISamplesManager::AudioSampleToString(tenBytes).size(), 290u);

    EXPECT_EQ(ISamplesManager::AudioSampleToString(AudioSample()), Archive("", std::string("\0\xFF\x01\xFF\x01", 5)));

    AudioSample wide("x", 0);
    wide.pathLength = 300;       // 02 2C 01
    wide.state = -300;           // FE 2C 01
    wide.fileIndex = 0x7FFFFFFF; // 04 FF FF FF 7F
    // The three encodings in the comments take 3, 3 and 5 bytes, giving an 11-byte tail, so the
    // tail width varies with the field values.
    EXPECT_EQ(ISamplesManager::AudioSampleToString(wide),
              Archive("x", std::string("\x02\x2C\x01\xFE\x2C\x01\x04\xFF\xFF\xFF\x7F", 11)));
}

TEST(AudioSampleTest, RoundTripKeepsAllFourFields)
{
    for (std::int32_t index : {-1, 0, 15}) {
        // A state of -1 is paired with index -1 and 0 otherwise, and equality must still hold for
        // each after the round trip.
        AudioSample sample("Factory/Bank/kick.wav", index < 0 ? -1 : 0);
        sample.fileIndex = index;
        EXPECT_EQ(ISamplesManager::AudioSampleFromString(ISamplesManager::AudioSampleToString(sample)), sample);
    }
}

TEST(AudioSampleTest, BigEndianArchivesAreRead)
{
    std::string bytes = Archive("b.wav", std::string("\x01\x05\0\x02\x01\x02", 6));
    // Only the header byte at offset 26 differs from a normal archive, and the tail must still
    // yield fileIndex 0x0102.
    bytes[26] = '\x40';
    const AudioSample sample = ISamplesManager::AudioSampleFromString(bytes);
    EXPECT_EQ(sample.GetPath(), "b.wav");
    EXPECT_EQ(sample.fileIndex, 0x0102);
}

TEST(AudioSampleTest, EmptyInputGivesTheEmptyReferenceSilently)
{
    LogCapture log;
    // Both an empty string and one starting with a NUL byte give the default reference without
    // logging.
    for (const std::string& bytes : {std::string(), std::string("\0abc", 4)})
        EXPECT_EQ(ISamplesManager::AudioSampleFromString(bytes), AudioSample());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(AudioSampleTest, UnreadableInputIsLoggedAndKeepsWhatWasRead)
{
    const std::string full = ISamplesManager::AudioSampleToString(AudioSample("abc.wav", 0));
    std::string newer = full;
    // Alters one header byte so the reader refuses it with "unsupported version".
    newer[25] = 11;
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
        std::string path;
    } cases[] = {
        {"plain path", "/tmp/kick.wav", "integer cannot be represented", ""},
        {"wrong signature", std::string("\x01\x16", 2) + "serialization::archivX", "invalid signature", ""},
        {"newer library", newer, "unsupported version", ""},
        {"ends inside the path", full.substr(0, 31), "input stream error", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const AudioSample sample = ISamplesManager::AudioSampleFromString(c.bytes);
        EXPECT_EQ(sample.GetPath(), c.path);
        EXPECT_EQ(sample.pathLength, 0);
        EXPECT_EQ(sample.state, -1);
        EXPECT_EQ(sample.fileIndex, -1);
        // Each refusal must log exactly one line, carrying the reader's error text.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_THAT(log.Lines()[0],
                    HasSubstr(std::string("[AudioSample]: Unable to deserialize audio sample data, boost exception: ") +
                              c.error));
    }
}

// Counts destroy callbacks; with leaveWhenTold it removes itself from inside the callback, and the
// test still expects one call.
class RecordingListener : public ISamplesManager::IListener {
public:
    void SampleStatusChanged(ParamId, std::int32_t, const std::string&) override {}
    void SamplesManagerDestroyed(ISamplesManager* manager) override
    {
        ++destroyed;
        if (leaveWhenTold)
            manager->RemoveListener(this);
    }
    void SamplesManagerReplaced(ISamplesManager*) override {}

    int destroyed = 0;
    bool leaveWhenTold = false;
};

// Stubs every pure method so that only the base class's listener set is exercised.
class BareManager : public ISamplesManager {
public:
    bool AddSampleFolder(const std::string&, std::int32_t&) override { return false; }
    std::int32_t ResolveSamplePath(const AudioSample&, std::string&) override { return 0; }
    bool ReplaceSampleFolder(std::int32_t, const std::string&) override { return false; }
    std::int32_t LoadSample(const AudioSample&, ParamId, bool, std::string&) override { return 0; }
    std::int32_t SetSampleFromPath(const std::string&, ParamId, bool) override { return 0; }
    std::int32_t SetProcessorPath(const std::string&, ParamId) override { return 0; }
    std::string GetSamplesFolder() const override { return {}; }
    AudioSample GetAudioSample(ParamId) const override { return {}; }
    std::vector<ParamId> GetSampleParamIds() const override { return {}; }
    std::vector<std::string> GetExtensions() const override { return {}; }
};

TEST(AudioSampleTest, DestroyedManagerTellsEachListenerOnce)
{
    RecordingListener first, second;
    second.leaveWhenTold = true;
    {
        BareManager manager;
        manager.AddListener(&first);
        manager.AddListener(&first);
        manager.AddListener(&second);
        // The second AddListener of first is ignored, so two distinct listeners remain.
        EXPECT_EQ(manager.GetListeners().size(), 2u);
    }
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.destroyed, 1);
}

} // namespace
