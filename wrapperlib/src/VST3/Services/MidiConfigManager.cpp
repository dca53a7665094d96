/*
 * Keeps MIDI controller assignments per configuration in hash maps keyed by channel * 130 +
 * controller, and takeover state per controller in fixed arrays indexed by the same key.
 * SetMIDICCAssigned writes the maps. GetParamIdForControllerInConfig, GetControllersForParam and
 * GetAssignment read them. ApplyTakeover decides whether an incoming controller value may move its
 * parameter.
 */
#include "MidiConfigManager.h"

#include <algorithm>
#include <cmath>

namespace Zentara::WrapperLib {

MidiConfigManager::MidiConfigManager()
{
    mControllerHash.max_load_factor(1.0f);
    mControllerHash.rehash(8);
}

namespace {

constexpr std::int32_t kControllers = 130;
constexpr std::int32_t kChannels = 16;

bool IsValidPair(std::int32_t controller, std::int32_t channel)
{
    return controller >= 0 && controller < kControllers && channel >= 0 && channel < kChannels;
}

// Example: controller 7 on channel 2 gives 2 * 130 + 7 = 267. Callers validate the pair first, so
// keys stay below 2080.
std::uint32_t Key(std::int32_t controller, std::int32_t channel)
{
    return static_cast<std::uint32_t>(channel * kControllers + controller);
}

} // namespace

bool MidiConfigManager::SetMIDICCAssigned(ParamId id, std::int32_t controller, std::int32_t channel,
                                          std::int32_t selector)
{
    // Only configurations 0 and 1 can be assigned, though three are held.
    if (selector < 0 || selector > 1)
        return false;
    auto& table = mConfigs[static_cast<std::size_t>(selector)].assignments;
    // Removal ignores the channel and clears every pair driving `id` in that configuration.
    if (controller == -1) {
        std::erase_if(table, [id](const auto& entry) { return entry.second.paramId == id; });
        return true;
    }
    if (!IsValidPair(controller, channel))
        return false;
    MidiConfigAssignment& assignment = table[Key(controller, channel)];
    // A pair taken over from another parameter loses its range and flags; reassigning the same id
    // keeps them.
    if (assignment.paramId != id)
        assignment = MidiConfigAssignment{};
    assignment.paramId = id;
    return true;
}

void MidiConfigManager::OnCurrentConfigEdited(std::int32_t selector)
{
    if (selector >= 0 && selector < static_cast<std::int32_t>(mConfigEdited.size()))
        mConfigEdited[static_cast<std::size_t>(selector)] = true;
}

bool MidiConfigManager::IsConfigEdited(std::int32_t selector) const
{
    return selector >= 0 && selector < static_cast<std::int32_t>(mConfigEdited.size()) &&
           mConfigEdited[static_cast<std::size_t>(selector)];
}

std::vector<std::pair<std::int32_t, std::int32_t>> MidiConfigManager::GetControllersForParam(ParamId id) const
{
    std::vector<std::uint32_t> keys;
    for (const auto& [key, assignment] : mConfigs[0].assignments)
        if (assignment.paramId == id)
            keys.push_back(key);
    // Sorting the keys orders by channel first, then by controller. Key 267 decodes back to
    // controller 267 % 130 = 7 and channel 267 / 130 = 2.
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    pairs.reserve(keys.size());
    for (const std::uint32_t key : keys)
        pairs.emplace_back(static_cast<std::int32_t>(key % kControllers), static_cast<std::int32_t>(key / kControllers));
    return pairs;
}

std::int32_t MidiConfigManager::GetParamIdForControllerInConfig(std::int32_t controller, std::int32_t channel,
                                                                std::int32_t selector) const
{
    if (!IsValidPair(controller, channel) || selector < 0 || selector > 1)
        return -1;
    const auto& table = mConfigs[static_cast<std::size_t>(selector)].assignments;
    const auto it = table.find(Key(controller, channel));
    return it == table.end() ? -1 : static_cast<std::int32_t>(it->second.paramId);
}

bool MidiConfigManager::ApplyTakeover(std::int32_t config, std::int32_t controller, std::int32_t channel,
                                      std::int32_t mode, float target, float& value)
{
    if (!IsValidPair(controller, channel) || config < 0 || config > 1)
        return false;
    MidiTakeoverEntry& entry = mTakeover[static_cast<std::size_t>(config)][Key(controller, channel)];
    // The previous controller value is read before it is overwritten so the crossing test below
    // can use it; -1 means there is no earlier value.
    const float previous = entry.lastControllerValue;
    entry.lastControllerValue = target;
    if (mode == 0 || mode == 3) {
        value = mode == 0 ? target : value;
        entry.lastTargetValue = value;
        // Setting state 1 here means a later switch to a pick-up mode follows the control at once.
        entry.state = 1;
        return true;
    }
    // Picked up once the control reaches the parameter's value (within one MIDI step) or
    // crosses it between two controller values.
    constexpr float kStep = 1.0f / 127.0f;
    // Example: value 0.5, previous 0.4 and target 0.6 give (-0.1)(0.1) < 0. That is a crossing, so
    // the control is picked up.
    const bool reached = std::fabs(target - value) <= kStep ||
                         (previous >= 0.0f && (previous - value) * (target - value) <= 0.0f);
    // Before pick-up, `value` is left unchanged and false is returned.
    if (entry.state != 1 && !reached)
        return false;
    entry.state = 1;
    value = target;
    entry.lastTargetValue = value;
    return true;
}

bool IMidiAssignmentManager::GetAssignment(std::uint32_t controller, std::uint32_t channel, MidiConfigAssignment& out) const
{
    if (controller >= 130 || channel >= 16)
        return false;
    // Only the current configuration is consulted, using the same key layout as Key.
    const auto& table = mConfigs[0].assignments;
    const auto it = table.find(channel * 130 + controller);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

}  // namespace Zentara::WrapperLib
