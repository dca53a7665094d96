#include "FxProcessor.h"

#include "ProcessorParameterTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Zentara::Orvanel {

// The effect modules of one slot.
class FxSlotModules {
public:
};

FxProcessor::FxProcessor()
{
    for (auto& modules : mModules)
        modules = std::make_unique<FxSlotModules>();
}

FxProcessor::~FxProcessor() = default;

void FxProcessor::Initialise() {}

void FxProcessor::Bind(const char* module, std::int32_t slot, const char* key, const float* value,
                       std::int32_t offset)
{
    (void)slot;
    (void)key;
    (void)value;
    (void)offset;
    for (const char* known : {kFlangerModule, kDualPhaserModule, kChorusModule, kDelayModule, kReverbModule,
                              kDubDelayModule}) {
        if (module && std::strcmp(module, known) == 0)
            return;
    }
    throw std::runtime_error("Unknown module in FxProcessor");
}

void FxProcessor::Reset() {}

void FxProcessor::SetSampleRate(float) {}

void FxProcessor::SetSlotType(std::int32_t slot, std::int32_t type)
{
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

void FxProcessor::RunSlot(std::int32_t slot, float* const in[2], float* const out[2], const BlockInfo&)
{
    std::copy_n(in[0], kBlockSize, out[0]);
    std::copy_n(in[1], kBlockSize, out[1]);
    (void)slot;
}

}  // namespace Zentara::Orvanel
