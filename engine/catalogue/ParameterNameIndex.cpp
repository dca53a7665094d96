#include "catalogue/ParameterNameIndex.h"

#include <atomic>
#include <new>

#include "catalogue/ParameterTable.h"
#include "platform/Platform.h"

namespace Orvanel {

namespace {

// The installed index and the number of lookups using it. A lookup registers
// itself before it reads the pointer, so the freeing side, after clearing the
// pointer, only has to wait for the count to drop to zero.
std::atomic<ParameterNameIndex*> installedIndex{nullptr};
std::atomic<std::int32_t> activeLookups{0};

}  // namespace

ParameterNameIndex::ParameterNameIndex(std::size_t expectedNames) { map_.reserve(expectedNames); }

void ParameterNameIndex::Insert(std::string_view name, std::int32_t index)
{
    auto found = map_.find(name);
    if (found != map_.end())
        found->second = index;
    else
        map_.emplace(std::string(name), index);
}

std::int32_t ParameterNameIndex::Find(std::string_view name) const
{
    auto found = map_.find(name);
    return found == map_.end() ? -1 : found->second;
}

void BuildParameterNameIndex()
{
    if (installedIndex.load() != nullptr)
        return;
    const std::int32_t count = CountCatalogueRecords();
    try {
        auto* index = new ParameterNameIndex(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            index->Insert(kEngineParameterTable[i].name, i);
        installedIndex.store(index);
    } catch (const std::bad_alloc&) {
        // Lookups keep working through the table scan.
    }
}

void FreeParameterNameIndex()
{
    ParameterNameIndex* index = installedIndex.exchange(nullptr);
    if (index == nullptr)
        return;
    while (activeLookups.load() != 0)
        Zentara::Platform::SleepMs(1);
    delete index;
}

bool ParameterNameIndexExists() { return installedIndex.load() != nullptr; }

std::int32_t FindInParameterNameIndex(std::string_view name)
{
    activeLookups.fetch_add(1);
    const ParameterNameIndex* index = installedIndex.load();
    const std::int32_t result = index != nullptr ? index->Find(name) : -2;
    activeLookups.fetch_sub(1);
    return result;
}

}  // namespace Orvanel
