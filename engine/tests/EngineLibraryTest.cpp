// Process-wide state behind the exports: instance count, the sound-file
// library binding and the name index, also with callers on several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "api/Utf16.h"
#include "catalogue/ParameterNameIndex.h"
#include "catalogue/ParameterTable.h"
#include "waves/SndFileLibrary.h"

namespace {

using namespace Orvanel;

// Widens each byte to a char16_t, so only ASCII text comes out the same in UTF-16.
std::u16string ToUtf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class EngineLibraryTest : public ::testing::Test {
protected:
    // Clears the stored path after every test, so a path from one test cannot bind the library in
    // the next.
    void TearDown() override { SetSoundFileLibraryPathUtf16(u""); }
};

TEST_F(EngineLibraryTest, SoundFileLibraryIsBoundWhileEnginesExist)
{
    SetSoundFileLibraryPathUtf16(ToUtf16(ORVANEL_SNDFILE_PATH).c_str());
    // Storing a path does not load anything; loading happens when the first engine is created.
    EXPECT_FALSE(SoundFileLibraryLoaded());
    COrvanel* first = CreateEngine(kEngineInterfaceVersion);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(SoundFileLibraryLoaded());
    const SndFileFunctions& f = SoundFileFunctions();
    // All seven entry points must be resolved.
    EXPECT_TRUE(f.open && f.readFramesFloat && f.close && f.command && f.getChunkIterator && f.getChunkSize &&
                f.getChunkData);
    // The name index exists only while an engine does, as the checks after the last delete show.
    EXPECT_TRUE(ParameterNameIndexExists());

    COrvanel* second = CreateEngine(kEngineInterfaceVersion);
    SetSoundFileLibraryPathUtf16(u"/nonexistent/libsndfile.so.1");  // no effect on the bound library
    DeleteEngine(first);
    // The library stays bound until the last engine is deleted.
    EXPECT_TRUE(SoundFileLibraryLoaded());
    EXPECT_EQ(EngineInstanceCount(), 1);
    DeleteEngine(second);
    // Deleting the last engine unloads the library, clears its function pointers, frees the name
    // index and brings the count to 0.
    EXPECT_FALSE(SoundFileLibraryLoaded());
    EXPECT_EQ(SoundFileFunctions().open, nullptr);
    EXPECT_FALSE(ParameterNameIndexExists());
    EXPECT_EQ(EngineInstanceCount(), 0);

    // The next first engine binds from the path stored at that time.
    COrvanel* third = CreateEngine(kEngineInterfaceVersion);
    ASSERT_NE(third, nullptr);
    // The nonexistent path stored while the library was bound is the one used now. The third
    // engine is still created, only without a library.
    EXPECT_FALSE(SoundFileLibraryLoaded());
    EXPECT_EQ(SoundFileFunctions().open, nullptr);
    DeleteEngine(third);
}

TEST_F(EngineLibraryTest, EnginesAreMadeWithoutASoundFileLibrary)
{
    SetSoundFileLibraryPathUtf16(u"");
    COrvanel* engine = CreateEngine(kEngineInterfaceVersion);
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(SoundFileLibraryLoaded());
    // The parameter count does not depend on the library being loaded.
    EXPECT_EQ(engine->GetParameterCount(), 5672);
    DeleteEngine(engine);
}

TEST_F(EngineLibraryTest, WrongVersionsCountNothing)
{
    // Each of these versions is refused. A refused call leaves no instance behind and builds no
    // name index.
    EXPECT_EQ(CreateEngine(49), nullptr);
    EXPECT_EQ(CreateEngine(51), nullptr);
    EXPECT_EQ(CreateEngine(0), nullptr);
    EXPECT_EQ(EngineInstanceCount(), 0);
    EXPECT_FALSE(ParameterNameIndexExists());
}

// An object of the interface that the factory did not make.
class ForeignEngine final : public COrvanel {
public:
    std::int32_t GetParameterCount() override { return 0; }
    const EngineParameterDescriptor* GetParameterDescriptor(std::int32_t) override { return nullptr; }
    std::int32_t GetParameterIndex(const char*) override { return 0; }
    const char* GetParameterName(std::int32_t) override { return nullptr; }
    float GetParameterValue(std::int32_t) override { return 0.0f; }
    bool GetParameterData(std::int32_t, void*, std::int32_t*) override { return false; }
    void SetParameterValue(std::int32_t, float) override {}
    bool SetParameterData(std::int32_t, const void*, std::int32_t*) override { return false; }
    std::int32_t GetChangedValues(const std::int32_t**, const float**) override { return 0; }
    std::int32_t GetChangedData(const std::int32_t**, const void* const**, const std::int32_t**) override { return 0; }
    bool GetState(std::int32_t, void*, std::int32_t*) override { return false; }
    bool SetState(std::int32_t, const void*, std::int32_t) override { return false; }
    void SetTempo(float) override {}
    float NormalizedToDisplay(std::int32_t, float v) override { return v; }
    float DisplayToNormalized(std::int32_t, float v) override { return v; }
    void FormatDisplayValue(std::int32_t, char*, float, std::int32_t, std::int32_t, bool) override {}
    void FormatDisplayValue(std::int32_t, char*, float) override {}
    void FormatParameterValue(std::int32_t, char*) override {}
    std::int32_t TakeMidiOutEvents(const MidiOutRecord**) override { return 0; }
    std::int32_t SetSampleRate(float) override { return 0; }
    void Detach() override { ++detachCalls; }
    void Render(float*, float*, std::int32_t) override {}
    void ProcessMidiEvent(std::int32_t, const std::uint8_t*) override {}
    int detachCalls = 0;
};

TEST_F(EngineLibraryTest, DeleteIgnoresNullAndObjectsItDidNotMake)
{
    DeleteEngine(nullptr);
    EXPECT_EQ(EngineInstanceCount(), 0);
    COrvanel* engine = CreateEngine(kEngineInterfaceVersion);
    ForeignEngine foreign;
    DeleteEngine(&foreign);
    // DeleteEngine leaves an object it did not create alone, without calling Detach, and the count
    // of its own engines is unchanged.
    EXPECT_EQ(foreign.detachCalls, 0);
    EXPECT_EQ(EngineInstanceCount(), 1);
    DeleteEngine(engine);
    EXPECT_EQ(EngineInstanceCount(), 0);
}

TEST_F(EngineLibraryTest, CallersOnSeveralThreadsAtOnce)
{
    SetSoundFileLibraryPathUtf16(ToUtf16(ORVANEL_SNDFILE_PATH).c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> wrongLookups{0};
    // Lookups without an engine of their own meet index builds and frees.
    std::thread reader([&] {
        while (!stop.load()) {
            if (FindParameterIndex("OrvanelPanic") != 734 || FindParameterIndex("nope") != 0)
                wrongLookups.fetch_add(1);
        }
    });
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t) {
        // Four threads each create and delete five engines, so the instance count and library
        // binding rise and fall concurrently.
        makers.emplace_back([] {
            for (int i = 0; i < 5; ++i) {
                COrvanel* engine = CreateEngine(kEngineInterfaceVersion);
                // An ASSERT inside the lambda leaves only that thread's loop, not the whole test.
                ASSERT_NE(engine, nullptr);
                engine->SetSampleRate(48000.0f);
                DeleteEngine(engine);
            }
        });
    }
    for (std::thread& t : makers)
        t.join();
    // The reader stops only after every maker has joined, so its lookups overlap the whole run.
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrongLookups.load(), 0);
    // Once all threads are done, no instance remains and the library is unbound.
    EXPECT_EQ(EngineInstanceCount(), 0);
    EXPECT_FALSE(SoundFileLibraryLoaded());
}

struct Utf16Case {
    std::u16string text;
    std::string utf8;
};

TEST(Utf16Test, ConvertsToUtf8)
{
    // A code point above U+FFFF, given as a surrogate pair, becomes one four-byte sequence. A lone
    // high or low surrogate becomes the replacement character U+FFFD, and the text after it is
    // kept.
    const Utf16Case cases[] = {
        {u"", ""},
        {u"/usr/lib/libsndfile.so.1", "/usr/lib/libsndfile.so.1"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F3B9", "\xf0\x9f\x8e\xb9"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\xef\xbf\xbd" "a"},
        {std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf16ToUtf8(c.text.c_str()), c.utf8);
    }
    // A null pointer gives an empty string.
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

}  // namespace
