/*
 * Keeps one descriptor table per instrument id behind an atomically published index. Writers take
 * a mutex, copy the current index, add or replace one entry and publish the copy. Readers load the
 * pointer with acquire ordering and search it without locking. Tables and superseded indexes stay
 * in owning vectors for the array's lifetime, so a table or index pointer obtained earlier stays
 * valid. The slot-aware lookups first resolve the local id in the instrument's table, then combine
 * it with the slot through MakeCheckedGlobalParamId.
 */
#include "InstrumentParamDescArray.h"

#include "ParamsLog.h"

#include <stdexcept>

namespace Zentara::WrapperLib {

InstrumentParamDescArray::InstrumentParamDescArray()
{
    // Publishes an empty index at once so readers never load the null the atomic starts with.
    mIndexes.push_back(std::make_unique<const Index>());
    mIndex.store(mIndexes.back().get(), std::memory_order_release);
}

InstrumentParamDescArray::~InstrumentParamDescArray() = default;

InstrumentParamDesc& InstrumentParamDescArray::AddInstrument(std::uint32_t instrumentId)
{
    // Serialises writers; otherwise two additions could copy the same index and one entry would be
    // lost when the other publishes.
    std::lock_guard<std::mutex> lock(mWriteMutex);
    const Index* current = mIndex.load(std::memory_order_acquire);
    // An existing table is returned as is and no new index is published.
    if (const auto it = current->find(instrumentId); it != current->end())
        return *it->second;
    mTables.push_back(std::make_unique<InstrumentParamDesc>());
    InstrumentParamDesc* table = mTables.back().get();
    // Copy-on-write: readers still holding `current` keep an unchanged map while the copy grows.
    auto next = std::make_unique<Index>(*current);
    next->emplace(instrumentId, table);
    mIndexes.push_back(std::move(next));
    // The release store pairs with the readers' acquire loads, so the new entry and the table
    // object are complete before they become visible.
    mIndex.store(mIndexes.back().get(), std::memory_order_release);
    return *table;
}

InstrumentParamDesc& InstrumentParamDescArray::ReplaceInstrument(std::uint32_t instrumentId)
{
    std::lock_guard<std::mutex> lock(mWriteMutex);
    const Index* current = mIndex.load(std::memory_order_acquire);
    // No lookup first: a new table is created even when none existed, and any previous table stays
    // alive in mTables.
    mTables.push_back(std::make_unique<InstrumentParamDesc>());
    InstrumentParamDesc* table = mTables.back().get();
    auto next = std::make_unique<Index>(*current);
    (*next)[instrumentId] = table;
    mIndexes.push_back(std::move(next));
    mIndex.store(mIndexes.back().get(), std::memory_order_release);
    return *table;
}

InstrumentParamDesc* InstrumentParamDescArray::FindInstrumentParamDesc(std::uint32_t instrumentId) const
{
    // Id 0 never resolves here, even if a table was added for it; Get and Contains do not make
    // this exception.
    if (instrumentId == 0)
        return nullptr;
    const Index* index = mIndex.load(std::memory_order_acquire);
    const auto it = index->find(instrumentId);
    return it == index->end() ? nullptr : it->second;
}

InstrumentParamDesc& InstrumentParamDescArray::Get(std::uint32_t instrumentId) const
{
    const Index* index = mIndex.load(std::memory_order_acquire);
    const auto it = index->find(instrumentId);
    if (it == index->end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return *it->second;
}

bool InstrumentParamDescArray::Contains(std::uint32_t instrumentId) const
{
    const Index* index = mIndex.load(std::memory_order_acquire);
    return index->find(instrumentId) != index->end();
}

bool InstrumentParamDescArray::IsIndexOutOfRange(std::uint32_t instrumentId, std::uint32_t index, bool isVst) const
{
    const Index* tables = mIndex.load(std::memory_order_acquire);
    const auto it = tables->find(instrumentId);
    if (it == tables->end())
        return true;
    if (it->second->IsIndexInRange(index, isVst))
        return false;
    ORVANEL_PARAMS_LOG_ERROR("parameters",
                             isVst ? "InstrumentParamDescProxy: out of range vst param index "
                                   : "InstrumentParamDescProxy: out of range internal param index ",
                             {"inSlotParamIdx", static_cast<long long>(index)},
                             {"inInstrumentId", static_cast<long long>(instrumentId)});
    return true;
}

std::size_t InstrumentParamDescArray::GetVstParamCount(std::uint32_t instrumentId) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    // Zero both for an unknown instrument and for id 0.
    return table ? table->GetVstParamCount() : 0;
}

std::size_t InstrumentParamDescArray::GetInternalParamCount(std::uint32_t instrumentId) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    return table ? table->GetInternalParamCount() : 0;
}

const ParamDescriptor& InstrumentParamDescArray::GetParamDescriptor(const ParamDescriptor& empty,
                                                                    std::uint32_t instrumentId, ParamId localId) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    // Only the missing-instrument case returns `empty`; a local id out of range returns the
    // table's own empty descriptor, logged by the table.
    return table ? table->GetDescriptor(localId) : empty;
}

std::optional<ParamId> InstrumentParamDescArray::FindParamIdByName(std::uint32_t instrumentId,
                                                                   std::string_view name) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    return table ? table->FindParameterId(name) : std::nullopt;
}

std::optional<ParamId> InstrumentParamDescArray::FindParamIdByNameInSlot(std::uint32_t instrumentId,
                                                                         std::uint32_t slot,
                                                                         std::string_view name) const
{
    const std::optional<ParamId> local = FindParamIdByName(instrumentId, name);
    // No value when the name is unknown or when MakeCheckedGlobalParamId rejects the slot and
    // local id pair.
    return local ? MakeCheckedGlobalParamId(slot, *local) : std::nullopt;
}

std::optional<ParamId> InstrumentParamDescArray::GetParamIdFromSlotName(std::uint32_t instrumentId,
                                                                        std::string_view name) const
{
    const SlotParamName parsed = ParseSlotParamName(name);
    return FindParamIdByNameInSlot(instrumentId, parsed.slot, parsed.name);
}

bool InstrumentParamDescArray::GetParamIdForProcessorParam(std::uint32_t instrumentId, std::uint32_t slot,
                                                           std::uint32_t processorIndex, ParamId& globalId) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    if (table == nullptr)
        return false;
    const std::optional<ParamId> local = table->FindParamForProcessorParam(processorIndex);
    if (!local)
        return false;
    // The table is chosen by the id's internal flag, and the range test uses the index part alone;
    // a binding that points past its table writes kInvalidParamId.
    if (IsIndexOutOfRange(instrumentId, GetParamIndex(*local), !IsInternalParamId(*local))) {
        globalId = kInvalidParamId;
        return false;
    }
    const std::optional<ParamId> global = MakeCheckedGlobalParamId(slot, *local);
    // A slot the combination rejects also yields kInvalidParamId and false.
    globalId = global.value_or(kInvalidParamId);
    return global.has_value();
}

bool InstrumentParamDescArray::DumpParameterList(const std::filesystem::path& path, std::uint32_t instrumentId) const
{
    const InstrumentParamDesc* table = FindInstrumentParamDesc(instrumentId);
    // Short-circuits, so no file is touched for an unknown instrument.
    return table != nullptr && table->DumpParameterList(path);
}

} // namespace Zentara::WrapperLib
