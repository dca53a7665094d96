/*
 * Resolves a parameter name to its catalogue index, preferring the shared name index and falling
 * back to a linear strcmp scan only when no index is installed. CountCatalogueRecords walks the
 * table up to its terminator.
 */
#include <cstring>

#include "catalogue/ParameterNameIndex.h"
#include "catalogue/ParameterTable.h"

namespace Orvanel {

std::int32_t CountCatalogueRecords()
{
    std::int32_t count = 0;
    while (kEngineParameterTable[count].name != nullptr)
        ++count;
    return count;
}

std::int32_t FindParameterIndex(const char* name)
{
    if (name == nullptr)
        return 0;
    const std::int32_t indexed = FindInParameterNameIndex(name);
    if (indexed >= 0)
        return indexed;
    // −1 means the installed index lacks the name; it is reported as 0 without scanning.
    if (indexed == -1)
        return 0;
    for (std::int32_t i = 0; kEngineParameterTable[i].name != nullptr; ++i) {
        if (std::strcmp(kEngineParameterTable[i].name, name) == 0)
            return i;
    }
    return 0;
}

}  // namespace Orvanel
