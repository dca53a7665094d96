/*
 * Checks PresetDataParseHelper::Read, which reads only a preset's identity and leaves the children
 * and both value maps empty. Each test compares that identity with what the record holds or what
 * PresetData::ReadArchive returns. The archives are current, damaged, class-version-0 and an older
 * form. The helper must also refuse a too-high class version with the same message as the full
 * reader.
 */
#include "Preset/PresetDataParseHelper.h"
#include "Preset/TextArchive.h"

#include <gtest/gtest.h>

using namespace Zentara::JuceZentaraLib;

namespace {

// A record with children, a parameter value and a data value, so empty members in the result show
// that the helper stopped after the identity.
PresetData MultiRecord()
{
    PresetData record;
    record.id.name = "Lead";
    record.id.bank = "Bank";
    record.id.instrumentId = 15;
    record.id.type = "Synth";
    record.children.resize(2);
    record.parameterValues = {{"Volume", 0.5f}};
    record.dataValues = {{"Sample", "kick.wav"}};
    return record;
}

} // namespace

TEST(PresetDataParseHelperTest, ReadsOnlyTheIdentity)
{
    PresetData record = MultiRecord();
    const std::string archive = PresetData::WriteArchive(record);
    std::size_t end = 0;
    // end receives the offset in the archive where the helper stopped reading.
    const PresetData read = PresetDataParseHelper::Read(archive, &end);
    EXPECT_EQ(read.id, record.id);
    EXPECT_TRUE(read.children.empty());
    EXPECT_TRUE(read.parameterValues.empty());
    EXPECT_TRUE(read.dataValues.empty());
    // The stream stops right before the child list: its preamble "0 0" and count 2.
    EXPECT_EQ(archive.substr(end, 8), " 0 0 2 7");
}

TEST(PresetDataParseHelperTest, DamagedParameterSectionStillYieldsTheIdentity)
{
    PresetData record = MultiRecord();
    std::string archive = PresetData::WriteArchive(record);
    // find points at the "6" that prefixes "Volume"; keeping three more bytes leaves "6 V", a text
    // that claims six bytes but has one. Only the full reader, which goes on to the parameters,
    // fails on it.
    archive.resize(archive.find("6 Volume") + 3);
    EXPECT_ANY_THROW(PresetData::ReadArchive(archive));
    EXPECT_EQ(PresetDataParseHelper::Read(archive).id, record.id);
}

TEST(PresetDataParseHelperTest, VersionZeroGivesTheSameIdentityAsAFullRead)
{
    TextArchiveWriter w;
    w.WriteClassPreamble(ArchiveClass::PresetData, 0);
    w.WriteUnsigned(1);
    w.WriteUnsigned(2);
    w.WriteUnsigned(3);
    w.WriteSigned(4);
    w.WriteBool(false);
    w.WriteClassPreamble(ArchiveClass::PresetDataId, 0);
    w.WriteText("Old");
    w.WriteText("SD");
    w.WriteText("Bass");
    w.WriteBool(false);
    w.WriteClassPreamble(ArchiveClass::IdList, 0);
    // An empty child list with item version 7, then the two maps, each empty.
    w.WriteCollectionHeader(0, 7);
    w.WriteClassPreamble(ArchiveClass::FloatMap, 0);
    w.WriteCollectionHeader(0, 0);
    w.WriteClassPreamble(ArchiveClass::TextMap, 0);
    w.WriteCollectionHeader(0, 0);
    const std::string archive = w.Finish();

    const PresetDataId partial = PresetDataParseHelper::Read(archive).id;
    EXPECT_EQ(partial, PresetData::ReadArchive(archive).id);
    // Traced: the first unsigned written (1) lands in legacyByte2 and the second (2) in
    // legacyByte1. Legacy mode 4 comes out as mode 1, and with both flags false the bank is
    // "User".
    EXPECT_EQ(partial.legacyByte2, 1);
    EXPECT_EQ(partial.legacyByte1, 2);
    EXPECT_EQ(partial.mode, 1);
    EXPECT_EQ(partial.bank, "User");
}

TEST(PresetDataParseHelperTest, VersionTenIsRefused)
{
    try {
        // The class preamble "0 10" asks for PresetData version 10, which is above what the reader
        // accepts.
        PresetDataParseHelper::Read("22 serialization::archive 10 0 10 0 7");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PresetData version 10 is too high. Can't read preset.");
    }
}

TEST(PresetDataParseHelperTest, ReadsTheOlderFormWithAPreambleBeforeTheProductIds)
{
    // This archive carries two more zero tokens before the product ids than the current form
    // writes. The helper must step over them to reach the type and metadata that follow.
    const PresetDataId id = PresetDataParseHelper::Read(
        "22 serialization::archive 10 0 7 0 7 4 Init 9 User Bank 0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 "
        "0 0 0 0 0  0 0 1 0 0 0 4 Type 4 Keys 0 0 0 7 0 0 0 0 0 0 2 0 0 0 6 Cutoff 0.5 6 Volume 0.70710677 0 0\n")
                                .id;
    EXPECT_EQ(id.name, "Init");
    EXPECT_EQ(id.bank, "User Bank");
    EXPECT_EQ(id.type, "Keys");
    EXPECT_EQ(id.metadata, (PresetTextMap{{"Type", "Keys"}}));
}
