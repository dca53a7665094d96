#pragma once
// One plug-in object's view of the descriptor tables across its instrument slots.

#include "ParamDescriptor.h"
#include "ParamIds.h"

#include <cstdint>

namespace Zentara::WrapperLib {

class InstrumentParamDescProxy {
public:
    explicit InstrumentParamDescProxy(std::int32_t slotNb) : mSlotNb(slotNb) {}

    // Writes the slot of a global id; false (logged under "internal") when the
    // slot is not below the slot count.
    bool GetSlotIdFromParamId(ParamId globalId, std::uint32_t& slot) const;
    // The descriptor of a global id within the instrument of its slot; the
    // proxy's empty descriptor (logged) for a slot out of range.
    const ParamDescriptor& GetDescriptor(ParamId globalId, std::uint32_t instrumentId) const;

    std::int32_t GetSlotCount() const { return mSlotNb; }
    const ParamDescriptor& GetEmptyDescriptor() const { return mEmptyDescriptor; }

private:
    std::int32_t mSlotNb;
    ParamDescriptor mEmptyDescriptor;
};

} // namespace Zentara::WrapperLib
