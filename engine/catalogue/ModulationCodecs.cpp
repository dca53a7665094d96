/*
 * Maps the modulation routing parameters between normalised 0..1 values and the codes the model
 * stores. Encoding rounds to one of 61 source or 32 destination steps and reads that step's code
 * from fixed tables; a source step also gets a number. Decoding rounds the stored code back to
 * 0..64 and reads the step from reverse maps. BuildModulationCodeMaps must fill those maps before
 * either decoder runs, and the decoders only read them.
 */
#include "catalogue/ModulationCodecs.h"

#include <algorithm>

namespace Orvanel {

namespace {

// round(x): add 0.5 in single precision and truncate toward zero, clamped to
// the table so that out-of-range or NaN values cannot index outside it.
std::int32_t RoundedStep(float scaled, std::int32_t last)
{
    // Values below −0.5, and NaN, fail the test below and give step 0. For example, 59.6 becomes
    // 60.1 and truncates to 60.
    const float rounded = scaled + 0.5f;
    if (!(rounded >= 0.0f))
        return 0;
    if (rounded >= static_cast<float>(last + 1))
        return last;
    return static_cast<std::int32_t>(rounded);
}

// Steps 0..8 have their own codes. Steps 9..60 share codes 3..6 in runs of 13: 9..21 → 3, 22..34 →
// 4, 35..47 → 5 and 48..60 → 6.
constexpr std::array<std::int32_t, 61> MakeSourceCodes()
{
    std::array<std::int32_t, 61> codes{0, 12, 34, 8, 15, 11, 25, 9, 2};
    for (int s = 9; s < 61; ++s)
        codes[s] = 3 + (s - 9) / 13;
    return codes;
}

// Numbers tell apart the steps that share a code: 0 at the first step of each run of 13, then
// 1..12. Steps 0..8 keep 0.
constexpr std::array<std::int32_t, 61> MakeSourceNumbers()
{
    std::array<std::int32_t, 61> numbers{};
    for (int s = 10; s <= 21; ++s)
        numbers[s] = s - 9;
    for (int s = 22; s < 61; ++s)
        numbers[s] = (s - 22) % 13;
    return numbers;
}

constexpr float kOneTwelfth = 0.0833333358f;  // the float nearest 1/12
constexpr float kOneSixtyFourth = 0.015625f;

}  // namespace

const std::array<std::int32_t, 61> kModulationSourceCodes = MakeSourceCodes();
const std::array<std::int32_t, 61> kModulationSourceNumbers = MakeSourceNumbers();
const std::array<std::int32_t, 32> kModulationDestinationCodes = {
    0, 1, 2, 4, 5, 6, 3, 8, 9, 7, 23, 24, 22, 26, 27, 25, 28, 16, 17, 18, 21, 19, 20, 10, 11, 12, 15, 13, 14, 29, 30, 31};

void BuildModulationCodeMaps(std::int32_t (&sourceStepOfCode)[65], std::int32_t (&destinationStepOfCode)[65])
{
    std::fill(std::begin(sourceStepOfCode), std::end(sourceStepOfCode), 0);
    std::fill(std::begin(destinationStepOfCode), std::end(destinationStepOfCode), 0);
    for (std::int32_t s = 1; s <= 60; ++s) {
        // Only the first step carrying a code is kept, so codes 3..6 map to the start of their run
        // (9, 22, 35, 48), where the number is 0.
        std::int32_t& step = sourceStepOfCode[kModulationSourceCodes[s]];
        if (step == 0)
            step = s;
    }
    for (std::int32_t d = 1; d <= 31; ++d)
        destinationStepOfCode[kModulationDestinationCodes[d]] = d;
}

EncodedModulationSource EncodeModulationSource(float normalised)
{
    // Example: 0.5 → step 30 → code 4 and number 8, returned as 0.0625 and about 0.6667.
    const std::int32_t s = RoundedStep(60.0f * normalised, 60);
    return {static_cast<float>(kModulationSourceCodes[s]) * kOneSixtyFourth,
            static_cast<float>(kModulationSourceNumbers[s]) * kOneTwelfth};
}

float DecodeModulationSource(const std::int32_t (&sourceStepOfCode)[65], float code, float number)
{
    const std::int32_t k = RoundedStep(64.0f * code, 64);
    std::int32_t s = sourceStepOfCode[k];
    // Only the shared codes carry a number. For example, code 4/64 with number 8/12 decodes to 22
    // + 8 = 30, which is 0.5.
    if (k >= 3 && k <= 6)
        s += RoundedStep(12.0f * number, 12);
    return static_cast<float>(s) / 60.0f;
}

float EncodeModulationDestination(float normalised)
{
    const std::int32_t d = RoundedStep(31.0f * normalised, 31);
    return static_cast<float>(kModulationDestinationCodes[d]) * kOneSixtyFourth;
}

float DecodeModulationDestination(const std::int32_t (&destinationStepOfCode)[65], float code)
{
    return static_cast<float>(destinationStepOfCode[RoundedStep(64.0f * code, 64)]) / 31.0f;
}

}  // namespace Orvanel
