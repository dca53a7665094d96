// The process-wide descriptor tables and the lookups across instruments and slots.
// Each test uses instrument ids of its own, since the array lives for the process.

#include "Params/InstrumentParamDescArray.h"

#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace Zentara::WrapperLib;
using ::testing::HasSubstr;

namespace {

// Every test reaches the same instance, so tables added in one test stay visible to all later
// tests.
InstrumentParamDescArray& Array()
{
    return *InstrumentParamDescArray::GetInstance();
}

// Host-visible "Cutoff", "Gain", internal "Mode", "Path".
InstrumentParamDesc& FillSmallTable(std::uint32_t instrumentId)
{
    InstrumentParamDesc& table = Array().AddInstrument(instrumentId);
    const char* vst[] = {"Cutoff", "Gain"};
    for (const char* name : vst) {
        ParamDescriptor d;
        d.mName = name;
        // The id given is the current VST count, so Cutoff gets 0 and Gain gets 1; AddDescriptor
        // needs the next index.
        table.AddDescriptor(std::move(d), static_cast<ParamId>(table.GetVstParamCount()));
    }
    const char* internal[] = {"Mode", "Path"};
    for (const char* name : internal) {
        ParamDescriptor d;
        d.mName = name;
        // Internal ids come from MakeInternalParamId over the internal count, so Mode is
        // MakeInternalParamId(0) and Path is MakeInternalParamId(1).
        table.AddDescriptor(std::move(d), MakeInternalParamId(static_cast<std::uint32_t>(table.GetInternalParamCount())));
    }
    return table;
}

} // namespace

TEST(InstrumentParamDescArray, TablesPerInstrument)
{
    EXPECT_FALSE(Array().Contains(1001));
    InstrumentParamDesc& table = Array().AddInstrument(1001);
    // AddInstrument on an existing id returns the table already there instead of replacing it.
    EXPECT_EQ(&Array().AddInstrument(1001), &table); // an existing table is kept
    EXPECT_TRUE(Array().Contains(1001));
    EXPECT_EQ(&Array().Get(1001), &table);
    EXPECT_EQ(Array().FindInstrumentParamDesc(1001), &table);
    EXPECT_EQ(Array().FindInstrumentParamDesc(1002), nullptr);

    // Get, unlike AddInstrument, creates no table: an unknown id throws std::out_of_range, and the
    // test pins the exact message.
    try {
        Array().Get(1002);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    // Id 0 can be stored and Contains finds it, yet the lookup below still returns null for it.
    Array().AddInstrument(0);
    EXPECT_TRUE(Array().Contains(0));
    EXPECT_EQ(Array().FindInstrumentParamDesc(0), nullptr); // id 0 is never an instrument
}

TEST(InstrumentParamDescArray, CountsAndDescriptors)
{
    FillSmallTable(1010);
    EXPECT_EQ(Array().GetVstParamCount(1010), 2u);
    EXPECT_EQ(Array().GetInternalParamCount(1010), 2u);
    // An instrument without a table reports zero counts rather than failing.
    EXPECT_EQ(Array().GetVstParamCount(1011), 0u);
    EXPECT_EQ(Array().GetInternalParamCount(1011), 0u);

    const ParamDescriptor empty;
    EXPECT_EQ(Array().GetParamDescriptor(empty, 1010, MakeInternalParamId(1)).mName, "Path");
    // With no table, GetParamDescriptor returns the caller's fallback by reference, which the
    // address comparison checks.
    EXPECT_EQ(&Array().GetParamDescriptor(empty, 1011, 0), &empty);
}

TEST(InstrumentParamDescArray, IndexOutOfRange)
{
    Testing::LogCapture log;
    FillSmallTable(1020);
    // Index 1 is below both counts of 2, so neither kind is out of range and nothing is logged.
    EXPECT_FALSE(Array().IsIndexOutOfRange(1020, 1, true));
    EXPECT_FALSE(Array().IsIndexOutOfRange(1020, 1, false));
    EXPECT_TRUE(log.Lines().empty());
    // An unknown instrument is out of range for any index.
    EXPECT_TRUE(Array().IsIndexOutOfRange(1021, 0, true)); // no table: no log
    EXPECT_TRUE(log.Lines().empty());

    // Index 2 equals the VST count of 2, the first index past the end; each out-of-range index on
    // an existing table writes one error line.
    EXPECT_TRUE(Array().IsIndexOutOfRange(1020, 2, true));
    EXPECT_TRUE(Array().IsIndexOutOfRange(1020, 5, false));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("| parameters  | error   |"));
    EXPECT_THAT(lines[0], HasSubstr("InstrumentParamDescProxy: out of range vst param index \n"
                                    "    inSlotParamIdx = 2\n    inInstrumentId = 1020\n"));
    EXPECT_THAT(lines[1], HasSubstr("InstrumentParamDescProxy: out of range internal param index \n"
                                    "    inSlotParamIdx = 5\n    inInstrumentId = 1020\n"));
}

TEST(InstrumentParamDescArray, LookupsByName)
{
    FillSmallTable(1030);
    EXPECT_EQ(Array().FindParamIdByName(1030, "Gain"), 1u);
    EXPECT_EQ(Array().FindParamIdByName(1030, "Mode"), MakeInternalParamId(0));
    EXPECT_FALSE(Array().FindParamIdByName(1030, "None").has_value());
    EXPECT_FALSE(Array().FindParamIdByName(1031, "Gain").has_value());

    // Slot ids add slot × 1000000 to the local id. Gain, local 1 in slot 2, gives 2 × 1000000 + 1
    // = 2000001, and the internal Path sets the top bit on the same number.
    EXPECT_EQ(Array().FindParamIdByNameInSlot(1030, 2, "Gain"), 2000001u);
    EXPECT_EQ(Array().FindParamIdByNameInSlot(1030, 2, "Path"), 0x80000000u | 2000001u);
    // Slot 3000 would need 3000 × 1000000 + 1 = 3000000001, above 2147483647, the largest 31-bit
    // value, so no id is returned.
    EXPECT_FALSE(Array().FindParamIdByNameInSlot(1030, 3000, "Gain").has_value()); // beyond 31 bits

    // A name with a _SlotN_ prefix is resolved in slot N, and a name without one is resolved in
    // slot 0.
    const struct {
        const char* name;
        std::optional<ParamId> expected;
    } cases[] = {
        {"Cutoff", 0u},
        {"_Slot1_Cutoff", 1000000u},
        {"_Slot2_Mode", 0x80000000u | 2000000u},
        {"_Slot1Cutoff", std::nullopt}, // taken whole: no such name
        {"_Slot1_None", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Array().GetParamIdFromSlotName(1030, c.name), c.expected);
    }
}

TEST(InstrumentParamDescArray, ProcessorParameterToGlobalId)
{
    Testing::LogCapture log;
    InstrumentParamDesc& table = FillSmallTable(1040);
    table.SetDescriptorPlugInsBinding(1, std::nullopt, 20);
    // Gain is bound to processor index 20 and the internal Path to 21; the empty second argument
    // is the pre-processor index.
    table.SetDescriptorPlugInsBinding(MakeInternalParamId(1), std::nullopt, 21);

    ParamId id = 0;
    // The slot turns the table's local id into a global one. Index 20 gives local 1, which stays 1
    // in slot 0, while index 21 in slot 2 gives 2000001 with the top bit set.
    EXPECT_TRUE(Array().GetParamIdForProcessorParam(1040, 0, 20, id));
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(Array().GetParamIdForProcessorParam(1040, 2, 21, id));
    EXPECT_EQ(id, 0x80000000u | 2000001u);

    // On failure the output keeps its value, so 7 survives both calls. Neither an unbound index
    // nor a missing table logs anything.
    id = 7;
    EXPECT_FALSE(Array().GetParamIdForProcessorParam(1040, 0, 22, id)); // unbound
    EXPECT_EQ(id, 7u);
    EXPECT_FALSE(Array().GetParamIdForProcessorParam(1041, 0, 20, id)); // no table
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(InstrumentParamDescArray, DumpNeedsATable)
{
    // The process id in the file name keeps concurrent runs from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvanel_" + std::to_string(::getpid()) + "_array_dump.xml");
    FillSmallTable(1050);
    EXPECT_TRUE(Array().DumpParameterList(path, 1050));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
    // With no table for 1051 the dump reports failure and, as checked next, creates no file.
    EXPECT_FALSE(Array().DumpParameterList(path, 1051));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(InstrumentParamDescArray, InstrumentsAddedWhileOthersAreRead)
{
    // Readers query table 1100 and the absent 1150 while writers add 100 new instruments, so
    // lookups into an existing table must keep working while the array grows.
    FillSmallTable(1100);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // An ASSERT failure here returns only from this thread's lambda, not from the
                // test.
                ASSERT_EQ(Array().FindParamIdByName(1100, "Gain"), 1u);
                ASSERT_EQ(Array().Get(1100).GetVstParamCount(), 2u);
                Array().Contains(1150);
            }
        });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            for (std::uint32_t i = 0; i < 25; ++i) {
                // Writer w adds ids 1101 + 25w through 1125 + 25w; for w from 0 to 3 that covers
                // 1101 to 1200 without overlap.
                const std::uint32_t id = 1101 + static_cast<std::uint32_t>(w) * 25 + i;
                ParamDescriptor d;
                d.mName = "P";
                // The descriptor goes in at id 0, the first VST index of each new table.
                Array().AddInstrument(id).AddDescriptor(std::move(d), 0);
            }
        });
    for (auto& t : writers)
        t.join();
    // Readers stop only after every writer has joined.
    stop = true;
    for (auto& t : readers)
        t.join();
    // Each of the 100 tables must hold its P at id 0, so no concurrent add was lost.
    for (std::uint32_t id = 1101; id < 1201; ++id)
        ASSERT_EQ(Array().FindParamIdByName(id, "P"), 0u) << id;
}
