#pragma once
// What the processor-slot manager asks of the plug-in object (its controller), and
// the slot's parameter set that the plug-in object hands to the binding.

#include "Params/ParamIds.h"
#include "Params/ParamValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace Zentara::WrapperLib {

// Role of a slot's parameter in the controller's per-slot role table.
inline constexpr std::uint32_t kRolePresetLoading = 4;

// One value to set again after a binding: global id and normalized value.
struct RestoredValue {
    bool mPresent = false;
    ParamId mParamId = kInvalidParamId;
    float mValue = 0.0f;
};
using RestoredValues = std::array<RestoredValue, 3>;

class IParametersModifier {
public:
    virtual ~IParametersModifier() = default;
    // The current normalized value of a global id; none for a data value.
    virtual std::optional<float> GetParamFloatValue(ParamId globalId) = 0;
    // The current data block of a data parameter; false when there is none.
    virtual bool GetParamDataValue(ParamId globalId, const std::uint8_t*& data, std::size_t& size) = 0;
    // Whether the second snapshot list of the slot is read back too.
    virtual bool GetSnapshotReadBack(std::uint32_t slot) = 0;
    // A parameter id of the slot's role table, or kInvalidParamId.
    virtual ParamId GetSlotRoleParamId(std::uint32_t slot, std::uint32_t role) = 0;
    // Values to restore after binding the slot; none for slots 3 and above.
    virtual const RestoredValues* GetValuesToRestore(std::uint32_t slot) = 0;

    bool IsInitialised() const { return mInitialised; }

protected:
    bool mInitialised = false;   // set at the end of initialize, cleared by terminate
};

// The current value of one parameter object of a slot and its changed mark.
struct SlotParameter {
    ParamValue mValue;
    bool mChanged = false;
};

// The slot's parameter set given to the binding (by local index).
struct SlotParameterSet {
    std::uint32_t mInstrumentId = 0;
    std::uint32_t mSlot = 0;
    std::span<SlotParameter> mInternal;
    std::span<SlotParameter> mHost;
};

} // namespace Zentara::WrapperLib
