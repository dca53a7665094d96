// Slots whose behaviour is not built yet: they answer as an engine with no
// parameters changed, no state and no sound would.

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

std::int32_t COrvanelWorker::GetChangedValues(const std::int32_t** indices, const float** values)
{
    static const std::int32_t noIndices[1] = {0};
    static const float noValues[1] = {0.0f};
    if (indices != nullptr)
        *indices = noIndices;
    if (values != nullptr)
        *values = noValues;
    valueChangeFlags[0].store(0);
    valueChangeFlags[1].store(0);
    return 0;
}

std::int32_t COrvanelWorker::GetChangedData(const std::int32_t**, const void* const**, const std::int32_t**)
{
    dataChangeFlags[0].store(0);
    dataChangeFlags[1].store(0);
    return 0;
}

std::int32_t COrvanelWorker::TakeMidiOutEvents(const MidiOutRecord** records)
{
    if (records != nullptr)
        *records = midiOutRecords;
    return midiOutCount.exchange(0);
}


}  // namespace Orvanel
