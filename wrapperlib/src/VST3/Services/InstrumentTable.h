#pragma once
// The maker's instrument table: 105 entries indexed by instrument id. Entry 15 is
// this product's instrument; the others belong to the maker's other products and are
// empty in this build (empty names never match a lookup).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

struct InstrumentEntry {
    const char* name;            // "Orvanel"
    std::int32_t version;
    const char* lowerName;       // "orvanel"
    std::int32_t kind;           // 2 instrument; 9 effect plug-in
    const char* displaySuffix;   // " V"
    const char* folderName;      // lower case
};

class InstrumentTable {
public:
    static constexpr std::uint32_t kEntryCount = 105;
    static constexpr std::int32_t kEffectKind = 9;

    static const InstrumentEntry& Get(std::uint32_t id);   // the empty entry for ids out of range
    // Exact comparison with the entries' names; 0 when unknown.
    static std::uint32_t GetIdByName(std::string_view name);
    // Exact comparison with the display names; 0 when unknown.
    static std::uint32_t GetIdByDisplayName(std::string_view displayName);
};

// Name followed by the suffix; empty for id 0 and ids of 105 and above.
std::string GetInstrumentDisplayName(std::uint32_t id, bool withVersion = false);
std::uint32_t GetInstrumentIdFromDisplayName(std::string_view displayName);

}  // namespace Zentara::WrapperLib
