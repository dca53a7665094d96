/*
 * Builds, on first use, the shared list of six effect cases. Each case holds a factory for one
 * effect module, the settings makeConfigured applies before prepare, and whether the effect needs
 * a tempo. The function-local static is initialised once, and the returned reference stays valid
 * for the rest of the program.
 */
#include "support/EffectCases.h"

#include "effects/Chorus.h"
#include "effects/DualPhaser.h"
#include "effects/DubDelay.h"
#include "effects/Flanger.h"
#include "effects/PlateReverb.h"
#include "effects/StereoDelay.h"

namespace Zentara::test {

const std::vector<EffectCase>& effectCases()
{
    // Settings are applied through setParameter in list order. Four of the six cases, all but
    // Flanger and DubDelay, are marked as needing a tempo.
    static const std::vector<EffectCase> cases = {
        {"Flanger", [] { return std::make_unique<dsp::Flanger>(); },
         {{"delay", 0.7f}, {"feedback", 1.0f}, {"rate", 0.5f}, {"depth", 1.0f}, {"wet", 1.0f}}, false},
        {"Chorus", [] { return std::make_unique<dsp::Chorus>(); },
         {{"type", 1.0f}, {"rate", 1.0f}, {"amount", 1.0f}, {"delay", 1.0f}, {"stereo width", 1.0f},
          {"stereo rate", 1.0f}, {"dry/wet", 1.0f}}, true},
        {"DualPhaser", [] { return std::make_unique<dsp::DualPhaser>(); },
         {{"rate1", 0.6f}, {"feedback1", 1.0f}, {"depth1", 1.0f}, {"rate2", 0.3f}, {"feedback2", 1.0f},
          {"depth2", 1.0f}, {"type2", 1.0f}, {"dual mode", 1.0f}, {"stereo", 1.0f}, {"dry/wet", 1.0f}}, true},
        {"StereoDelay", [] { return std::make_unique<dsp::StereoDelay>(); },
         {{"time1", 0.3f}, {"feedback1", 1.0f}, {"time2", 0.45f}, {"feedback2", 1.0f}, {"damping", 0.2f},
          {"dry/wet", 1.0f}}, true},
        {"DubDelay", [] { return std::make_unique<dsp::DubDelay>(); },
         {{"delay", 0.1f}, {"feedback", 1.0f}, {"rate", 1.0f}, {"depth", 1.0f}, {"fb_tone", 0.5f}, {"wet", 1.0f}},
         false},
        {"PlateReverb", [] { return std::make_unique<dsp::PlateReverb>(); },
         {{"in gain", 1.0f}, {"damping", 0.1f}, {"brightness", 0.9f}, {"diffusion", 0.8f}, {"decay", 1.0f},
          {"feedback", 1.0f}, {"time", 0.2f}, {"dry/wet", 1.0f}}, true},
    };
    return cases;
}

}  // namespace Zentara::test
