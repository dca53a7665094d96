// Values of hardware controllers turned into parameter steps and increments, for the
// MIDI-controller input and the hardware browser. Message thread.

#include "BaseController.h"

#include "Params/ParamChangeOrigin.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Zentara::WrapperLib {

namespace {

// Shared by every plug-in object of the process, as the controllers are.
std::unordered_map<ParamId, float>& LastAbsoluteValues()
{
    // Last absolute value seen for each parameter id. Nothing here removes entries, so a value
    // stays for the life of the process.
    static std::unordered_map<ParamId, float> values;
    return values;
}

// Toggle state for each parameter id, used by ToggleForHost. operator[] creates a missing entry as
// false, so the first toggle of an id returns on.
std::unordered_map<ParamId, bool>& ToggleStates()
{
    static std::unordered_map<ParamId, bool> states;
    return states;
}

// Controllers of these types send absolute positions, which ConvertAbsoluteToSteps turns into a
// direction. All other types are treated as relative encoders centred at 64.
bool IsGenericControllerType(const std::string& type)
{
    return type == "Generic MIDI Controller" || type == "Generic 9 Knobs" || type == "Generic 9 Knobs + 9 Faders";
}

// Normalised rest value of a relative encoder, about 0.504.
constexpr float kCentre = 64.0f / 127.0f;

} // namespace

std::string BaseController::GetHardwareControllerType() const
{
    return mOutputHWManager ? mOutputHWManager->GetControllerTypeName() : std::string();
}

// Generic type: the first value for an id only records it and gives 0. After that, 0.3 following
// 0.2 gives +1. A repeated value gives +1 above 0.5 and -1 otherwise, so a knob held at 1.0 keeps
// stepping up. Other types: the value is a relative code, for example 66/127 rounds to 66, and 66
// minus 64 gives +2 before scaling.
BaseController::HardwareStep BaseController::ConvertAbsoluteToSteps(ParamId id, float value)
{
    if (IsGenericControllerType(GetHardwareControllerType())) {
        auto& last = LastAbsoluteValues();
        const auto it = last.find(id);
        std::int32_t step = 0;
        if (it != last.end()) {
            if (value > it->second)
                step = 1;
            else if (value < it->second)
                step = -1;
            else
                step = value > 0.5f ? 1 : -1;
        }
        last[id] = value;
        return {step, false};
    }
    if (value == 0.0f || value == kCentre)
        return {0, false};
    // A relative code: the control goes back to the centre so that the next turn is a change.
    SetParamValue(ParamChangeOrigin::kProgrammatic, id, ParamValue(kCentre));
    // For example, 60/127 gives -4, which ScaleEncoderSteps clamps to -1.
    return {ScaleEncoderSteps(static_cast<std::int32_t>(std::lround(value * 127.0f)) - 64).step, false};
}

// Steps are clamped to -1, 0 or 1. Only the configured slow encoder type uses the per-object
// accumulator: each step adds ±0.2, so five steps in the same direction produce one ±1 step.
BaseController::HardwareStep BaseController::ScaleEncoderSteps(std::int32_t steps)
{
    const std::int32_t clamped = std::clamp(steps, -1, 1);
    if (mSlowEncoderControllerType.empty() || GetHardwareControllerType() != mSlowEncoderControllerType)
        return {clamped, false};
    // Five detents per step; a change of direction starts again.
    if ((clamped > 0 && mEncoderAccumulator < 0.0f) || (clamped < 0 && mEncoderAccumulator > 0.0f))
        mEncoderAccumulator = 0.0f;
    mEncoderAccumulator += 0.2f * static_cast<float>(clamped);
    // The tolerance covers five float additions of 0.2f ending just short of 1.0.
    if (mEncoderAccumulator >= 1.0f - 1e-4f || mEncoderAccumulator <= -1.0f + 1e-4f) {
        const std::int32_t step = static_cast<std::int32_t>(std::lround(mEncoderAccumulator));
        mEncoderAccumulator = 0.0f;
        return {step, false};
    }
    return {0, false};
}

// The delta is (first + second) / 127, clamped into 0..1 around the current value, and a negative
// current value counts as 0. For a list parameter, any move smaller than one item becomes one
// item. For example, with 4 items and increment (1, 0), 1/127 is raised to 0.25.
void BaseController::ApplyHardwareIncrement(ParamId id, std::pair<std::int32_t, std::int32_t> increment)
{
    if (id == kInvalidParamId)
        return;
    float delta = static_cast<float>(increment.first + increment.second) / 127.0f;
    const std::size_t items = GetParamDescriptor(id).GetItemCount();
    if (items > 0) {
        const float item = 1.0f / static_cast<float>(items);
        if (std::fabs(delta) < item)
            delta = increment.first < 0 ? -item : item;
    }
    const float current = std::max(GetParamValueFloat(id), 0.0f);
    SetParamValue(ParamChangeOrigin::kProgrammatic, id, ParamValue(std::clamp(current + delta, 0.0f, 1.0f)));
}

// Only when the controller type matches mToggleControllerType and the host name contains the given
// text: each call flips the stored state and returns 1 or 0, ignoring `value`. In every other case
// `value` is returned unchanged.
float BaseController::ToggleForHost(ParamId id, float value)
{
    if (mToggleControllerType.empty() || GetHardwareControllerType() != mToggleControllerType ||
        mHostName.find("Bitwig") == std::string::npos)
        return value;
    bool& on = ToggleStates()[id];
    on = !on;
    return on ? 1.0f : 0.0f;
}

} // namespace Zentara::WrapperLib
