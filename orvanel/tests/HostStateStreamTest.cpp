#include "VST3/HostStateStream.h"
#include "VST3/Vst2StateLoader.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;

namespace Zentara::WrapperLib {
namespace {

using JuceZentaraLib::PresetData;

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
        return std::string(stream.getData(), static_cast<std::size_t>(stream.getSize()));
    }
    MemoryStream stream;
};

std::string BigEndian(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

} // namespace

TEST(HostStateStreamTest, WritesTheArchiveAloneAndReadsItBack)
{
    Stream out("");
    PresetData record;
    record.id.name = "Lead";
    ASSERT_TRUE(WritePresetData(record, &out.stream));
    EXPECT_EQ(out.Contents(), PresetData::WriteArchive(record));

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

TEST(Vst2StateLoaderTest, RecognisesContainersAndYieldsOpaqueChunks)
{
    const std::string archive = Archive("Chunk");
    const std::string vstw = "VstW" + BigEndian(8) + BigEndian(1) + BigEndian(1);
    const std::string bank = "CcnK" + BigEndian(0) + "FBCh" + BigEndian(2) + "Orvl" + BigEndian(1) + BigEndian(1) +
                             BigEndian(0) + std::string(124, '\0') + BigEndian(static_cast<std::uint32_t>(archive.size())) +
                             archive;
    const std::string program = "CcnK" + BigEndian(0) + "FPCh" + BigEndian(1) + "Orvl" + BigEndian(1) + BigEndian(0) +
                                std::string(28, '\0') + BigEndian(static_cast<std::uint32_t>(archive.size())) + archive;
    const std::string plainBank = "CcnK" + BigEndian(0) + "FxBk" + BigEndian(2) + "Orvl" + BigEndian(1) +
                                  BigEndian(0) + BigEndian(0) + std::string(124, '\0');

    const auto withHeader = ParseVst2State(vstw + bank);
    ASSERT_TRUE(withHeader);
    EXPECT_TRUE(withHeader->bypassed);
    EXPECT_EQ(withHeader->chunk, archive);
    ASSERT_TRUE(ParseVst2State(bank));
    EXPECT_EQ(ParseVst2State(bank)->chunk, archive);
    ASSERT_TRUE(ParseVst2State(program));
    EXPECT_EQ(ParseVst2State(program)->chunk, archive);
    ASSERT_TRUE(ParseVst2State(plainBank));
    EXPECT_TRUE(ParseVst2State(plainBank)->chunk.empty());

    // Not containers, or cut short: nothing.
    const std::string notContainers[] = {archive, "", "CcnK", "VstW" + BigEndian(4), bank.substr(0, bank.size() - 1),
                                         vstw + "CcnK" + BigEndian(0) + "XXXX" + std::string(200, '\0')};
    for (const std::string& bytes : notContainers)
        EXPECT_FALSE(ParseVst2State(bytes)) << bytes.size();

    // A chunk size beyond the bytes present.
    std::string oversized = bank;
    oversized.replace(8 + 4 + 4 * 5 + 124, 4, BigEndian(0xFFFFFFF0u));
    EXPECT_FALSE(ParseVst2State(oversized));
}

} // namespace Zentara::WrapperLib
