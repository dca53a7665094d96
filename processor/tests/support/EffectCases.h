#pragma once

#include "effects/Effect.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zentara::test {

// One effect module with settings that make it loud and long (high feedback, fully wet).
struct EffectCase {
    std::string name;
    std::function<std::unique_ptr<dsp::Effect>()> make;
    std::vector<std::pair<const char*, float>> settings;
    bool needsTempo;  // passes its input through at a tempo of 0
};

const std::vector<EffectCase>& effectCases();

inline std::unique_ptr<dsp::Effect> makeConfigured(const EffectCase& c, double sampleRate)
{
    auto effect = c.make();
    for (const auto& [key, value] : c.settings)
        effect->setParameter(key, value);
    effect->prepare(sampleRate);
    return effect;
}

}  // namespace Zentara::test
