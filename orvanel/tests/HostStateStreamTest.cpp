/*
 * Tests the helpers that move a preset between a VST3 host stream and its archive form. Writing
 * stores only the archive bytes, and reading parses them back. The signature test looks at the
 * current position without moving it, and the seek skips leading bytes to where an archive begins.
 * The Stream wrapper fills a MemoryStream and then seeks, so each case can start partway into the
 * bytes. Archive builds a small serialised preset used as the payload the helpers must recognise.
 */
#include "VST3/HostStateStream.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;

namespace Zentara::WrapperLib {
namespace {

using JuceZentaraLib::PresetData;

// Builds a record with a name and one parameter value, so each archive differs only by name and
// the two in the seek test have known sizes.
std::string Archive(const std::string& name)
{
    PresetData record;
    record.id.name = name;
    record.parameterValues = {{"Volume", 0.25f}};
    return PresetData::WriteArchive(record);
}

// A memory stream holding `bytes`, positioned at `position`.
class Stream {
public:
    // Writing leaves the position at the end of the bytes, so the seek is what makes reads start
    // at `position`.
    explicit Stream(const std::string& bytes, int64 position = 0)
    {
        int32 written = 0;
        stream.write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
        stream.seek(position, IBStream::kIBSeekSet, nullptr);
    }
    int64 Tell()
    {
        int64 position = 0;
        stream.tell(&position);
        return position;
    }
    std::string Contents()
    {
        // Uses the buffer and its size, not the stream position, so every written byte is returned
        // wherever the stream now stands.
        return std::string(stream.getData(), static_cast<std::size_t>(stream.getSize()));
    }
    MemoryStream stream;
};


} // namespace

TEST(HostStateStreamTest, WritesTheArchiveAloneAndReadsItBack)
{
    Stream out("");
    PresetData record;
    record.id.name = "Lead";
    ASSERT_TRUE(WritePresetData(record, &out.stream));
    // The stream must hold exactly WriteArchive's bytes, with no header or length before them.
    EXPECT_EQ(out.Contents(), PresetData::WriteArchive(record));

    // Rewinds because the write left the position at the end.
    out.stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(ReadPresetData(&out.stream).id.name, "Lead");
}

TEST(HostStateStreamTest, SignatureTestLeavesThePositionAlone)
{
    const std::string archive = Archive("A");
    struct Case {
        std::string bytes;
        int64 position;
        bool starts;
    };
    const Case cases[] = {
        {archive, 0, true},
        {"xyz" + archive, 3, true},
        {"xyz" + archive, 0, false},
        {"22 serialization::archive", 0, false},   // 25 bytes: not more than the signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 30));
        Stream in(c.bytes, c.position);
        EXPECT_EQ(StreamStartsWithArchive(&in.stream), c.starts);
        // Whether or not the archive matched, the position must be exactly where the case started.
        EXPECT_EQ(in.Tell(), c.position);
    }
}

TEST(HostStateStreamTest, SeekFindsTheStateRelativeToTheStartPosition)
{
    const std::string first = Archive("First");
    const std::string second = Archive("Second");
    struct Case {
        std::string bytes;
        int64 position;
        int64 expected;
    };
    // With "junk" being 4 bytes, the first archive starts at 4. Given two archives, the seek lands
    // on the second, at 4 + first.size(). With no archive, the position stays at 0. Starting at 1
    // in "12" + first, the archive begins at absolute offset 2.
    const Case cases[] = {
        {"junk" + first, 0, 4},
        {"junk" + first + second, 0, 4 + static_cast<int64>(first.size())},
        {"no state at all", 0, 0},
        {"12" + first, 1, 2},
    };
    for (const Case& c : cases) {
        Stream in(c.bytes, c.position);
        SeekToVst3State(&in.stream);
        EXPECT_EQ(in.Tell(), c.expected);
    }
}

} // namespace Zentara::WrapperLib
