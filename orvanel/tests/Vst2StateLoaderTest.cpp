/*
 * Builds VST2 state containers byte by byte around a preset archive and checks how ParseVst2State
 * treats each one. A VstW header before a chunk bank, a bare chunk bank and a chunk program are
 * all accepted, and each yields the archive unchanged as an opaque chunk. A plain bank is accepted
 * with an empty chunk. Foreign bytes, truncated input and a chunk size that runs past the end give
 * nothing.
 */
#include "VST3/Vst2StateLoader.h"

#include "Preset/PresetData.h"

#include <gtest/gtest.h>

#include <string>

namespace Zentara::WrapperLib {
namespace {

std::string Archive(const std::string& name)
{
    JuceZentaraLib::PresetData record;
    record.id.name = name;
    return JuceZentaraLib::PresetData::WriteArchive(record);
}

// Four bytes, most significant first; each char() keeps only the low 8 bits of its shift, so 8
// gives 00 00 00 08.
std::string BigEndian(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

} // namespace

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
    // The cases are the bare archive, empty input, a lone magic, a VstW header cut short, a bank
    // missing its last byte, and a VstW header before an unknown container type; the streamed size
    // tells a failing case apart.
    for (const std::string& bytes : notContainers)
        EXPECT_FALSE(ParseVst2State(bytes)) << bytes.size();

    // A chunk size beyond the bytes present.
    std::string oversized = bank;
    // Offset 156 (8 + 4 + 20 + 124) lands on the chunk-size field just after the 124 zero bytes,
    // and 0xFFFFFFF0 far exceeds the bytes that follow.
    oversized.replace(8 + 4 + 4 * 5 + 124, 4, BigEndian(0xFFFFFFF0u));
    EXPECT_FALSE(ParseVst2State(oversized));
}

} // namespace Zentara::WrapperLib
