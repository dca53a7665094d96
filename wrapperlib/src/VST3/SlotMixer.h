#pragma once
// What the plug-in object's audio block needs of the slot mixer, behind a small
// interface so that the product (and tests) choose the mixer through the plug-in
// object's factory operation (the framework makes a `PlugInsMixer`).
//
// Threads: SetSampleRate and SetParallelProcessing on the host's set-up thread while
// processing is stopped; Process and DeliverHostParameters on the audio thread.

#include "ZentaraProcessor/IPerformanceManager.h"
#include "ZentaraProcessor/SlotTransitionState.h"

#include "Params/ParamIds.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstdint>
#include <optional>

namespace Zentara::WrapperLib {

class PlugInHandler;
class PlugInsManager;
class ProcessDataManager;

class ISlotMixer {
public:
    virtual ~ISlotMixer() = default;
    virtual void SetPerformanceManager(IPerformanceManager* performance) = 0;
    // The "CPU" parameter into which the mixer writes the smoothed load.
    virtual void SetCpuParamId(std::optional<ParamId> id) = 0;
    virtual void SetParallelProcessing(bool on) = 0;
    // Frames per host block only for hosts that promise a fixed block size.
    virtual void SetSampleRate(float sampleRate, std::optional<std::uint32_t> maxBlockSize) = 0;
    // One host block; false when nothing ran or the block was refused (the caller then
    // fills the outputs).
    virtual bool Process(Steinberg::Vst::ProcessData& data, SlotTransitionState& state) = 0;
    // The host's parameter changes straight to a slot that processes no audio.
    virtual std::int32_t DeliverHostParameters(Steinberg::Vst::IParameterChanges* changes, std::uint32_t slot,
                                               PlugInHandler& handler) = 0;
};

} // namespace Zentara::WrapperLib
