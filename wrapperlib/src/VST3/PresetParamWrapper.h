#pragma once
// The preset manager's view of a slot's parameter objects: the live values of the
// parameters that pass a descriptor-flag filter, collected into a preset record, and a
// record's values applied back to them. Message thread; the apply on the preset
// loader's thread writes only the loading set, which nobody else reads meanwhile.

#include "Services/PresetManager.h"

#include <cstddef>
#include <cstdint>

namespace Zentara::WrapperLib {

class BaseController;

class PresetParamWrapper : public IPresetParamWrapper {
public:
    explicit PresetParamWrapper(BaseController& owner) : mOwner(owner) {}

    // Float parameters go to the float map by name (non-finite values as 0), data
    // parameters to the text map (their bytes up to the first zero byte).
    void CollectValues(std::uint32_t slot, std::size_t filterFlag, JuceZentaraLib::PresetData& record) override;
    // Every parameter saved in the state or in presets, and not ignored on load, takes
    // the record's value, or its default when the record has none. Parameters stored
    // nowhere keep their value. Values are stored silently; for the live set the
    // listeners are then told once and the slot's processor receives the values through
    // a new binding. A value of the wrong kind or size is logged and left out.
    bool ApplyValues(std::uint32_t slot, const JuceZentaraLib::PresetData& record) override;

private:
    BaseController& mOwner;
};

} // namespace Zentara::WrapperLib
