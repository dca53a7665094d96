/*
 * The effects chain of three slots in series: each slot copies its input pair into its output
 * pair, and an active slot then lets the module of its type process that pair in place. Process
 * feeds the input buffers through slot 0, the two intermediate pairs and slot 2 into the output
 * buffers. Each slot's all array maps types 1 to 6 onto its modules. The phaser, chorus, delay and
 * reverb pass audio through until Initialise has run.
 */
#include "FxProcessor.h"

#include "effects/Chorus.h"
#include "effects/DualPhaser.h"
#include "effects/DubDelay.h"
#include "effects/Flanger.h"
#include "effects/PlateReverb.h"
#include "effects/StereoDelay.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Zentara::Orvanel {

// The six effect modules of one slot, all made up front so a type switch costs nothing.
class FxSlotModules {
public:
    dsp::Flanger flanger;
    dsp::DualPhaser phaser;
    dsp::Chorus chorus;
    dsp::StereoDelay delay;
    dsp::PlateReverb reverb;
    dsp::DubDelay dubDelay;

    // In slot-type order, 1 to 6.
    dsp::Effect* const all[6] = {&flanger, &phaser, &chorus, &delay, &reverb, &dubDelay};
};

FxProcessor::FxProcessor()
{
    for (auto& modules : mModules)
        modules = std::make_unique<FxSlotModules>();
}

FxProcessor::~FxProcessor() = default;

void FxProcessor::Initialise()
{
    for (auto& modules : mModules) {
        // The flanger and dub delay are neither cleared nor reset here.
        for (dsp::Effect* effect : {static_cast<dsp::Effect*>(&modules->phaser), static_cast<dsp::Effect*>(&modules->chorus),
                                    static_cast<dsp::Effect*>(&modules->delay), static_cast<dsp::Effect*>(&modules->reverb)}) {
            effect->clearParameters();
            effect->reset();
        }
    }
    mInitialised = true;
}

void FxProcessor::Bind(const char* module, std::int32_t slot, const char* key, const float* value,
                       std::int32_t offset)
{
    // A null module or key, or a slot outside 0 to 2, also ends in the exception below.
    if (module && slot >= 0 && slot < kSlotCount && key) {
        for (dsp::Effect* effect : mModules[slot]->all) {
            if (std::strcmp(effect->moduleName(), module) == 0) {
                effect->bindParameter(key, value, offset);   // a key the module does not list is ignored
                return;
            }
        }
    }
    throw std::runtime_error("Unknown module in FxProcessor");
}

void FxProcessor::Reset()
{
    for (auto& modules : mModules) {
        for (dsp::Effect* effect : modules->all)
            effect->reset();
    }
}

void FxProcessor::SetSampleRate(float sampleRate)
{
    for (auto& modules : mModules) {
        for (dsp::Effect* effect : modules->all)
            effect->prepare(sampleRate);
    }
}

void FxProcessor::SetSlotType(std::int32_t slot, std::int32_t type)
{
    // For example, 9 becomes 6 (dub delay) and -1 becomes 0 (none); the slot must be 0 to 2.
    mSlots[slot].type = std::clamp<std::int32_t>(type, kNone, kTypeCount - 1);
}

void FxProcessor::SetSlotActive(std::int32_t slot, bool active)
{
    mSlots[slot].inactive = !active;
}

void FxProcessor::SetSlotDryWet(std::int32_t slot, float dryWet)
{
    mSlots[slot].dryWet = dryWet;
}

dsp::Effect* FxProcessor::ModuleOfType(std::int32_t slot, std::int32_t type)
{
    // Types 1 to 6 map to all[0] to all[5], so kReverb (5) gives all[4], the reverb; anything
    // else, kNone included, gives null.
    return type >= kFlanger && type <= kDubDelay ? mModules[slot]->all[type - kFlanger] : nullptr;
}

void FxProcessor::Process(const BlockInfo& block)
{
    float* const in1[2] = {mInput[0], mInput[1]};
    float* const out1[2] = {mBetween[0][0], mBetween[0][1]};
    float* const out2[2] = {mBetween[1][0], mBetween[1][1]};
    float* const out3[2] = {mOutput[0], mOutput[1]};
    RunSlot(0, in1, out1, block);
    RunSlot(1, out1, out2, block);
    RunSlot(2, out2, out3, block);
}

void FxProcessor::RunSlot(std::int32_t slot, float* const in[2], float* const out[2], const BlockInfo& block)
{
    // The module works in place on the output pair; whatever it does not run on passes through.
    std::copy_n(in[0], kBlockSize, out[0]);
    std::copy_n(in[1], kBlockSize, out[1]);
    const Slot& s = mSlots[slot];
    if (s.inactive || s.type == kNone)
        return;
    // A frame count of 40 becomes 32 and one of -3 becomes 0.
    const std::int32_t frames = std::clamp<std::int32_t>(block.frames, 0, kBlockSize);
    // Types 2 to 5 (phaser, chorus, delay, reverb) need initialisation, at least one frame, and a
    // positive rate and tempo, or the copied input stands; the flanger and dub delay run without
    // these checks.
    const bool runsOnTempo = s.type >= kDualPhaser && s.type <= kReverb;
    if (runsOnTempo && (!mInitialised || frames < 1 || !(block.sampleRate > 0.0f) || !(block.tempo > 0.0f)))
        return;
    dsp::Effect* effect = ModuleOfType(slot, s.type);
    effect->setTempo(block.tempo);
    effect->process(out[0], out[1], frames);
}

}  // namespace Zentara::Orvanel
