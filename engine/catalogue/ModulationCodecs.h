#pragma once
// Translation between the modulation routing parameters (Source: 61 steps,
// Destination: 32 steps, normalised 0..1) and the codes the timbre model
// stores (code / 64, and the source number / 12). Allocation-free.

#include <array>
#include <cstdint>

namespace Orvanel {

extern const std::array<std::int32_t, 61> kModulationSourceCodes;
extern const std::array<std::int32_t, 61> kModulationSourceNumbers;
extern const std::array<std::int32_t, 32> kModulationDestinationCodes;

// Fills the step of each stored code (0..64); 0 for code 0 and for codes no step carries.
void BuildModulationCodeMaps(std::int32_t (&sourceStepOfCode)[65], std::int32_t (&destinationStepOfCode)[65]);

struct EncodedModulationSource {
    float code;    // stored source code / 64
    float number;  // stored source number / 12
};

EncodedModulationSource EncodeModulationSource(float normalised);
float DecodeModulationSource(const std::int32_t (&sourceStepOfCode)[65], float code, float number);
float EncodeModulationDestination(float normalised);
float DecodeModulationDestination(const std::int32_t (&destinationStepOfCode)[65], float code);

}  // namespace Orvanel
