/*
 * Builds the instrument table at compile time and answers lookups by id, by name and by display
 * name. Every lookup indexes or scans the same constexpr array, and ids out of range fall back to
 * the shared empty entry.
 */
#include "InstrumentTable.h"

namespace Zentara::WrapperLib {

namespace {

constexpr InstrumentEntry kEmpty{"", 0, "", 0, "", ""};

constexpr std::array<InstrumentEntry, InstrumentTable::kEntryCount> MakeTable()
{
    std::array<InstrumentEntry, InstrumentTable::kEntryCount> table{};
    // Every entry starts as the empty one, so only entry 15 carries names.
    for (InstrumentEntry& e : table)
        e = kEmpty;
    table[15] = InstrumentEntry{"Orvanel", 2, "orvanel", 2, " V", "orvanel"};
    return table;
}

constexpr std::array<InstrumentEntry, InstrumentTable::kEntryCount> kTable = MakeTable();

}  // namespace

const InstrumentEntry& InstrumentTable::Get(std::uint32_t id)
{
    return id < kEntryCount ? kTable[id] : kEmpty;
}

std::uint32_t InstrumentTable::GetIdByName(std::string_view name)
{
    if (name.empty())
        return 0;
    // The scan starts at 1, so a match never returns 0 and 0 can stand for unknown.
    for (std::uint32_t id = 1; id < kEntryCount; ++id)
        if (name == kTable[id].name)
            return id;
    return 0;
}

std::uint32_t InstrumentTable::GetIdByDisplayName(std::string_view displayName)
{
    if (displayName.empty())
        return 0;
    for (std::uint32_t id = 1; id < kEntryCount; ++id)
        if (*kTable[id].name != '\0' && displayName == GetInstrumentDisplayName(id))
            return id;
    return 0;
}

// The suffix already carries the generation ("Orvanel" + " V"), so both forms agree.
std::string GetInstrumentDisplayName(std::uint32_t id, bool /*withVersion*/)
{
    if (id == 0 || id >= InstrumentTable::kEntryCount)
        return {};
    return std::string(kTable[id].name) + kTable[id].displaySuffix;
}

std::uint32_t GetInstrumentIdFromDisplayName(std::string_view displayName)
{
    return InstrumentTable::GetIdByDisplayName(displayName);
}

}  // namespace Zentara::WrapperLib
