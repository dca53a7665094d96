#pragma once
// The process-wide descriptor tables, one per instrument id, and the lookups
// across them by id, name, slot and processor parameter.
//
// Tables are added while a parameter description is read; lookups take no lock.
// The id-to-table index is replaced copy-on-write under a mutex, so a table
// added for one instrument never disturbs a reader of another.

#include "InstrumentParamDesc.h"

#include "basictools/CSingleton.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

// FNV-1a over the four bytes of an instrument id, low byte first.
struct InstrumentIdHash {
    std::size_t operator()(std::uint32_t id) const noexcept
    {
        const char bytes[4] = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                               static_cast<char>(id >> 24)};
        return static_cast<std::size_t>(Fnv1a64(std::string_view(bytes, sizeof bytes)));
    }
};

class InstrumentParamDescArray : public CSingleton<InstrumentParamDescArray> {
public:
    InstrumentParamDescArray();
    ~InstrumentParamDescArray() override;

    // Creates an empty table for the id unless one exists; returns the table.
    InstrumentParamDesc& AddInstrument(std::uint32_t instrumentId);
    // Publishes a new empty table for the id in place of the current one (left over by
    // a failed read). The old table stays alive, so readers holding it are safe.
    InstrumentParamDesc& ReplaceInstrument(std::uint32_t instrumentId);
    // Throws std::out_of_range "invalid unordered_map<K, T> key" for an id without table.
    InstrumentParamDesc& Get(std::uint32_t instrumentId) const;
    bool Contains(std::uint32_t instrumentId) const;
    // None for id 0 and for ids without a table.
    InstrumentParamDesc* FindInstrumentParamDesc(std::uint32_t instrumentId) const;

    // True (and logged under "parameters") when `index` (without bit 31) is not
    // in the VST or internal table; true without a log for an unknown instrument.
    bool IsIndexOutOfRange(std::uint32_t instrumentId, std::uint32_t index, bool isVst) const;
    std::size_t GetVstParamCount(std::uint32_t instrumentId) const;
    std::size_t GetInternalParamCount(std::uint32_t instrumentId) const;
    // `empty` when the instrument has no table, else the table's lookup.
    const ParamDescriptor& GetParamDescriptor(const ParamDescriptor& empty, std::uint32_t instrumentId,
                                              ParamId localId) const;

    std::optional<ParamId> FindParamIdByName(std::uint32_t instrumentId, std::string_view name) const;
    std::optional<ParamId> FindParamIdByNameInSlot(std::uint32_t instrumentId, std::uint32_t slot,
                                                   std::string_view name) const;
    // "_Slot<n>_<name>" (or a bare name for slot 0) to the global id.
    std::optional<ParamId> GetParamIdFromSlotName(std::uint32_t instrumentId, std::string_view name) const;
    // The global id bound to a processor parameter index; false (and -1 written
    // when the bound id is out of range) otherwise.
    bool GetParamIdForProcessorParam(std::uint32_t instrumentId, std::uint32_t slot, std::uint32_t processorIndex,
                                     ParamId& globalId) const;

    // The instrument's parameter list as XML lines; false without a table or file.
    bool DumpParameterList(const std::filesystem::path& path, std::uint32_t instrumentId) const;

private:
    using Index = tsl::robin_map<std::uint32_t, InstrumentParamDesc*, InstrumentIdHash>;

    std::mutex mWriteMutex;
    std::vector<std::unique_ptr<InstrumentParamDesc>> mTables;
    // Every index ever published stays alive until the array goes, since readers
    // may still hold an older one; there is one per instrument added.
    std::vector<std::unique_ptr<const Index>> mIndexes;
    std::atomic<const Index*> mIndex{nullptr};
};

} // namespace Zentara::WrapperLib
