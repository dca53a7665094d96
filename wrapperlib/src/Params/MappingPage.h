#pragma once
// The macro mapping manager's index of the mapping parameters of one
// instrument slot. The manager keeps a current and a pending page per slot and
// fills, copies and swaps them; this is the record and its values when new.

#include "ParamIds.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class ParamSelector;      // a widget that shows a mappable parameter
struct MappedParamEntry;  // an entry of the manager's list of mapped parameters

struct MappingPage {
    static constexpr std::uint32_t kNoPage = 3;
    static constexpr std::uint32_t kNoInstrument = 0;
    static constexpr std::uint32_t kNoMacroName = 0xFFFFFFFFu;

    // One mapping source: its mapping parameters share the name up to and
    // including their first decimal digit.
    struct MappingSource {
        std::vector<ParamId> mParamIds; // global ids
    };

    struct MappableParam {
        const MappedParamEntry* mMappedEntry = nullptr; // named by mMappingParam
        std::string mName;
        std::string mMappingParam;
        std::uint64_t mNbMapping = 1;
        std::int32_t mSlot = -1; // the page's slot; on page 0 the parameter's mMappedSlot
    };

    struct MappingParamPosition {
        std::string mSourceName;
        std::uint64_t mPosition = 0; // in the source's id list
        std::uint32_t mSlot = 0;
        std::int32_t mExtra = 0;
    };

    std::uint32_t mPageIndex = kNoPage;
    std::uint32_t mInstrumentId = kNoInstrument;
    bool mPressed = false;
    std::map<std::string, MappingSource> mMappingSources;
    std::vector<ParamId> mMacroIds;
    std::vector<ParamId> mMacroNameIds; // parallel to mMacroIds; kNoMacroName when none
    std::vector<std::string> mMacroNames;
    tsl::robin_map<ParamId, MappableParam> mMappableParams;
    std::map<std::int32_t, std::vector<ParamSelector*>> mSelectors;
    std::set<ParamId> mListenedIds;
    tsl::robin_map<ParamId, MappingParamPosition> mMappingParamPositions;
};

} // namespace Zentara::WrapperLib
