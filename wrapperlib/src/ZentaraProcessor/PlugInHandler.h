#pragma once
// The host-side owner of one processor instance: creates it from its module's
// factory, initialises it, learns its parameters, scales values between the
// plug-in's parameters and the processor's ranges, sets it up for a sample rate and
// runs it per host block through the calling routine of its interface version and
// the rebufferizer.
//
// Threads: construction, Initialize, SetupProcessing, Terminate and destruction run
// on the thread that sets up or releases a slot; Process, ApplyParameterPacket,
// the parameter reads and writes, CheckAsyncLoading and the conversions run on the
// audio thread (or a slot worker), never at once for one handler (the slot locks
// keep set-up and processing apart). Audio-path failures are logged through the
// deferred audio-thread log.

#include "IPerformanceManager.h"
#include "Rebufferizer.h"
#include "ZentaraProcessData.h"

#include "Params/ParamDescriptor.h"
#include "basictools/DynamicLibrary.h"
#include "processor/IProcessor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zentara::WrapperLib {

// The factories one processor module exports. Empty (no processor factory) on failure.
struct ProcessorFactories {
    std::unique_ptr<Processor::IProcessorFactory> mPreProcessorFactory;
    std::unique_ptr<Processor::IProcessorFactory> mProcessorFactory;
};

// Loads the module at `path` into `module` (freeing what it held) and asks it for
// its factories. Logs under "process"; never throws.
ProcessorFactories LoadProcessorFactories(DynamicLibrary& module, const std::string& path);

class PlugInHandler : public Processor::IProcessorHandler {
public:
    using DescriptorMap = std::map<std::uint32_t, Processor::ParameterDescriptor>;
    using NameMap = std::unordered_map<std::string, std::uint32_t>;

    static constexpr std::int32_t kHighestInterfaceVersion = 9;
    static constexpr std::uint32_t kFeedbackFrames = 4096;

    // Creates the processor at once when a factory is given.
    PlugInHandler(std::string name, std::int32_t instrumentId, Processor::IProcessorFactory* factory,
                  IPerformanceManager* performance);
    ~PlugInHandler() override;
    PlugInHandler(const PlugInHandler&) = delete;
    PlugInHandler& operator=(const PlugInHandler&) = delete;

    // IProcessorHandler
    void Log(std::int32_t level, const char* text) override;
    void DumpData(const char* fileName, const void* data, std::uint64_t size) override;

    virtual void ResetProcessing();
    // Throws CException when the processor reports two parameters of one name.
    virtual bool Initialize(bool versionOneOnly);
    virtual const DescriptorMap& GetProcessorParameterDescriptors(std::int32_t target) const;
    // One host block. A refused block is answered false with its outputs silenced.
    virtual bool Process(ZentaraProcessData& data);
    virtual bool ProcessPreProcessor(ZentaraProcessData& data);
    virtual bool SetupProcessing(const float* sampleRate);
    virtual bool SetFixedHostBlockSize(std::optional<std::uint32_t> size);
    virtual bool Terminate();
    virtual bool SendParameterValue(const ParamDescriptor& descriptor, float value);
    virtual bool GetProcessorParameter(std::uint32_t index, float* value);
    virtual bool SetProcessorParameterData(std::uint32_t index, const void* data, std::int32_t* size);
    virtual bool GetProcessorParameterData(std::uint32_t index, void* data, std::int32_t* size);
    virtual const ProcessorInfo& GetInfo() const { return mInfo; }
    virtual bool IsPreProcessorParameter(std::uint32_t id) const;
    // Answers whether the packet's parameter starts an engine transition.
    virtual bool ApplyParameterPacket(const ParameterPacket& packet);
    virtual std::optional<std::uint32_t> FindPreProcessorParameterId(const std::string& name) const;
    virtual void LinkSharedParameter(std::uint32_t id, std::uint32_t otherId);
    virtual bool IsPreProcessingEnabled() const;
    virtual std::int32_t GetPreProcessorParameterSteps(std::uint32_t id) const;
    virtual void SetPreProcessorHandler(PlugInHandler* handler);
    virtual void EnablePreProcessing(bool enable);
    virtual void AddAlwaysForwardedParameter(std::uint32_t id);
    virtual void AddTransitionTriggerParameter(std::uint32_t id);
    virtual const std::map<std::uint32_t, std::uint32_t>& GetSharedParameterLinks() const { return mSharedLinks; }

    // Initialisation shared with the pre-processor variants. Throws CException on a
    // duplicate parameter name (after both maps are filled).
    bool Init(Processor::IProcessor& processor, Rebufferizer& rebufferizer, std::uint32_t baseId,
              bool versionOneOnly, DescriptorMap& descriptors, NameMap& names);

    // Audio path. False (nothing to send) when the handler is not initialised, the id
    // is unknown or the value cannot be mapped to the processor's values.
    bool CreateParameterPacket(const ParamDescriptor& descriptor, double normalized, ParameterPacket* packet);
    static bool ScaleParamValueToIProcessor(const ParamDescriptor& descriptor, float normalized,
                                            std::int32_t processorSteps, float* out);
    static double ScaleIProcessorValueToParam(const ParamDescriptor& descriptor, float processorValue,
                                              std::int32_t processorSteps);
    std::int32_t GetParameterSteps(std::uint32_t id) const;
    bool IsTransitionTriggerParameter(std::uint32_t id) const { return mTransitionTriggers.count(id) != 0; }
    // The global id of a processor parameter by name (binding; not for the audio thread).
    std::optional<std::uint32_t> FindParameterId(const std::string& name) const;
    // Polled once per block: whether the processor loads content asynchronously.
    bool CheckAsyncLoading();

    bool IsInitialised() const { return mInitialised; }
    Processor::IProcessor* GetProcessor() const { return mProcessor.get(); }
    const std::string& GetName() const { return mName; }
    std::int32_t GetInstrumentId() const { return mInstrumentId; }
    const Rebufferizer& GetRebufferizer() const { return mRebufferizer; }
    // The feedback buffers (kFeedbackFrames floats per channel of the info).
    float** GetFeedbackBuffers() { return mFeedbackPointers.empty() ? nullptr : mFeedbackPointers.data(); }
    std::uint32_t GetFeedbackCount() const { return static_cast<std::uint32_t>(mFeedbackPointers.size()); }

protected:
    std::unique_ptr<Processor::IProcessor> mProcessor;
    std::string mName;
    std::int32_t mInstrumentId = 0;
    DescriptorMap mDescriptors;
    NameMap mIdsByName;
    bool mAllContinuous = true;
    bool mInitialised = false;
    ProcessorInfo mInfo;
    Rebufferizer mRebufferizer;
    std::vector<std::vector<float>> mFeedback;
    std::vector<float*> mFeedbackPointers;
    std::map<std::uint32_t, std::uint32_t> mSharedLinks;
    std::set<std::uint32_t> mTransitionTriggers;
    std::int64_t mAsyncLoadStart = 0;   // steady clock, nanoseconds
    bool mAsyncLoading = false;
    IPerformanceManager* mPerformance = nullptr;

private:
    bool ProcessByVersion(ZentaraProcessData& data);
};

} // namespace Zentara::WrapperLib
