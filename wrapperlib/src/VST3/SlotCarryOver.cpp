/*
 * Copies chosen parameter state from a slot's live set to its loading set, list by list, using the
 * lookup to find both objects of each id.
 */
#include "SlotCarryOver.h"

namespace Zentara::WrapperLib {

namespace {

void Keep(ICarriedParam& live, ICarriedParam& loading)
{
    loading.SetValue(live.GetValue());
    loading.SetChanged(live.IsChanged());
    loading.OnValueStored(kCarryOverOrigin);
}

} // namespace

void CarryOverParams(const InstrumentParamDesc& descriptors, bool restoringHostState, const FindCarriedParams& find)
{
    for (const ParamId id : descriptors.GetOptimizedLoadParams()) {
        const auto [live, loading] = find(id);
        // Clearing the flag stops a value equal to the live, already sent one from being sent
        // again.
        if (live && loading && !live->IsChanged() && live->GetValue() == loading->GetValue())
            loading->SetChanged(false);
    }
    for (const ParamId id : descriptors.GetKeptOnLoadParams()) {
        const auto [live, loading] = find(id);
        if (live && loading)
            Keep(*live, *loading);
    }
    // While a host state is restored, state-only parameters keep the values that state brings.
    if (restoringHostState)
        return;
    for (const ParamId id : descriptors.GetStateOnlyParams()) {
        const auto [live, loading] = find(id);
        if (live && loading)
            Keep(*live, *loading);
    }
}

} // namespace Zentara::WrapperLib
