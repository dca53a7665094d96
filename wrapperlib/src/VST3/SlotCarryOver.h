#pragma once
// What a preset load into the same instrument carries over from the live set of a
// slot's parameters to the loading set, before the loading set is committed. The
// three lists come from the descriptor flags (InstrumentParamDesc):
//   optimised load: "optimizeload" - an unchanged, equal value is not sent again;
//   kept on load:   stored nowhere and not reset on load - keeps its live value;
//   state only:     saved in the state, not in presets - keeps its live value, except
//                   while a host state is being restored.

#include "Params/InstrumentParamDesc.h"
#include "Params/ParamValue.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Zentara::WrapperLib {

// One parameter object as the carry-over sees it.
class ICarriedParam {
public:
    virtual ~ICarriedParam() = default;
    virtual const ParamValue& GetValue() const = 0;
    // The value was changed since it was last sent to the processor.
    virtual bool IsChanged() const = 0;
    virtual void SetValue(const ParamValue& value) = 0;
    virtual void SetChanged(bool changed) = 0;
    // Lets the parameter's listeners follow a stored value (origin as in edits).
    virtual void OnValueStored(std::int32_t origin) = 0;
};

// The (live, loading) parameter objects of a local id; either may be null.
using FindCarriedParams = std::function<std::pair<ICarriedParam*, ICarriedParam*>(ParamId localId)>;

// Origin of the values stored by the carry-over.
inline constexpr std::int32_t kCarryOverOrigin = 1;

void CarryOverParams(const InstrumentParamDesc& descriptors, bool restoringHostState, const FindCarriedParams& find);

} // namespace Zentara::WrapperLib
