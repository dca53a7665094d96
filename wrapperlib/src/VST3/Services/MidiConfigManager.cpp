#include "MidiConfigManager.h"

namespace Zentara::WrapperLib {

MidiConfigManager::MidiConfigManager()
{
    mControllerHash.max_load_factor(1.0f);
    mControllerHash.rehash(8);
}

bool IMidiAssignmentManager::GetAssignment(std::uint32_t controller, std::uint32_t channel, MidiConfigAssignment& out) const
{
    if (controller >= 130 || channel >= 16)
        return false;
    const auto& table = mConfigs[0].assignments;
    const auto it = table.find(channel * 130 + controller);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

}  // namespace Zentara::WrapperLib
