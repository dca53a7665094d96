#pragma once
// The engine's constant parameter catalogue: one record per parameter, the
// position of a record is its index, followed by an all-zero terminator.

#include <cstdint>

#include "COrvanel.h"

namespace Orvanel {

inline constexpr std::int32_t kEngineParameterCount = 5672;

extern const EngineParameterDescriptor kEngineParameterTable[kEngineParameterCount + 1];

// Number of records before the terminator.
std::int32_t CountCatalogueRecords();

// Index of `name`, 0 (the null parameter) when the catalogue lacks it or the
// name is null. Uses the name index while it exists, otherwise scans the table.
// Allocates nothing; safe on any thread.
std::int32_t FindParameterIndex(const char* name);

}  // namespace Orvanel
