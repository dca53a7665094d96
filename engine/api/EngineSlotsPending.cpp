// Slots whose behaviour is not built yet: they answer as an engine without
// data parameters would.

#include <cstring>

#include "api/COrvanelWorker.h"

namespace Orvanel {

bool COrvanelWorker::GetParameterData(std::int32_t, void*, std::int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    return false;
}

bool COrvanelWorker::SetParameterData(std::int32_t, const void*, std::int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    return false;
}

}  // namespace Orvanel
