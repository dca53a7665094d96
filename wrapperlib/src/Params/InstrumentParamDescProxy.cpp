/*
 * Checks the slot carried by a global id against this proxy's slot count before handing the local
 * part to the process-wide array; a slot count of zero or less rejects every id. With a slot count
 * of 2, ids of slots 0 and 1 pass and slot 2 is logged and refused.
 */
#include "InstrumentParamDescProxy.h"

#include "InstrumentParamDescArray.h"
#include "ParamsLog.h"

#include <string>

namespace Zentara::WrapperLib {

bool InstrumentParamDescProxy::GetSlotIdFromParamId(ParamId globalId, std::uint32_t& slot) const
{
    slot = GetSlotFromParamId(globalId);
    // The positive test must come first: casting a negative count to unsigned would make any slot
    // pass.
    if (mSlotNb > 0 && slot < static_cast<std::uint32_t>(mSlotNb))
        return true;
    ORVANEL_PARAMS_LOG_ERROR("internal", "out of range slot id ", {"outSlotId", static_cast<long long>(slot)},
                             {"mSlotNb", static_cast<long long>(mSlotNb)});
    return false;
}

const ParamDescriptor& InstrumentParamDescProxy::GetDescriptor(ParamId globalId, std::uint32_t instrumentId) const
{
    const std::uint32_t slot = GetSlotFromParamId(globalId);
    if (mSlotNb > 0 && slot < static_cast<std::uint32_t>(mSlotNb))
        return InstrumentParamDescArray::GetInstance()->GetParamDescriptor(mEmptyDescriptor, instrumentId,
                                                                           GetLocalParamId(globalId));
    ORVANEL_PARAMS_LOG_ERROR("internal", "out of range param id " + std::to_string(globalId) +
                                             ". Deduced slot id :" + std::to_string(slot));
    return mEmptyDescriptor;
}

} // namespace Zentara::WrapperLib
