#pragma once
// The processor's own parameters, after the engine's: 49 per effect slot (three slot
// parameters, then the effect modules' parameters), then three request parameters.

#include <cstdint>

namespace Zentara::Orvanel {

inline constexpr std::int32_t kOwnParameterCount = 150;
inline constexpr std::int32_t kEffectSlotCount = 3;
inline constexpr std::int32_t kParametersPerSlot = 49;

// Offsets within a slot's 49.
inline constexpr std::int32_t kSlotFxType = 0;
inline constexpr std::int32_t kSlotActive = 1;
inline constexpr std::int32_t kSlotDryWet = 2;
inline constexpr std::int32_t kFirstModuleParameter = 3;

// Offsets after the engine's parameters.
inline constexpr std::int32_t kPresetLoadingOffset = 147;
inline constexpr std::int32_t kAllNotesOffZeroOffset = 148;
inline constexpr std::int32_t kHostBpmOffset = 149;

inline constexpr std::int32_t kFxTypeSteps = 7;   // 0 none, 1 flanger ... 6 dub delay

// Module names used to bind parameters (and the slot type codes 1 to 6).
inline constexpr const char* kFlangerModule = "FlangerStereo";
inline constexpr const char* kDualPhaserModule = "analog-dual-phaser";
inline constexpr const char* kChorusModule = "vantor-modular-chorus";
inline constexpr const char* kDelayModule = "delay";
inline constexpr const char* kReverbModule = "dattoro-reverb";
inline constexpr const char* kDubDelayModule = "AnalogDelay";

struct ModuleParameter {
    const char* shortName;   // the descriptor's name is "Effect<slot>_<shortName>"
    const char* module;
    const char* key;         // the module's parameter key
};

// Offsets 3 to 48 of every slot, in order.
inline constexpr std::int32_t kModuleParameterCount = kParametersPerSlot - kFirstModuleParameter;
extern const ModuleParameter kModuleParameters[kModuleParameterCount];

}  // namespace Zentara::Orvanel
