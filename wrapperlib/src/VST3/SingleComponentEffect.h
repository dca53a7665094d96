/*
 * Declares one class that answers as component, audio processor and edit controller at once. It
 * inherits the edit controller's parameter handling and reference count, and adds the component's
 * bus lists and the processor's calls. Buses are registered through the add methods into four
 * lists kept by media type and direction. getBusList selects among these lists, and the IComponent
 * bus queries read them. processSetup is the setup exposed through getProcessSetup.
 */
#pragma once
// Component, audio processor and edit controller in one object: the host creates
// one instance and finds every part through queryInterface. The Debian copy of the
// VST3 helper classes has the edit controller and the bus lists but not this class.

#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg::Vst {

class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // IPluginBase (one implementation for the component and the controller side)
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    // No processing latency is reported to the host.
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    // kNoTail tells the host that output stops producing sound as soon as input stops.
    uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

    // Returns the new bus. It is a main bus, active by default, unless the arguments say
    // otherwise, and the arrangement sets its channel layout.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // Event buses default to 16 channels, one per MIDI channel.
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    tresult removeAudioBusses();
    tresult removeEventBusses();

    const ProcessSetup& getProcessSetup() const { return processSetup; }

    // These macros tie type checks and reference counting to EditControllerEx1, so every interface
    // of the object shares one count. queryInterface is overridden so the component and processor
    // interfaces are also found on this same object.
    OBJ_METHODS(SingleComponentEffect, EditControllerEx1)
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    // Maps a media type and direction pair to one of the four lists below.
    BusList* getBusList(MediaType type, BusDirection dir);

    ProcessSetup processSetup{};
    // Each list is tagged at construction with the media type and direction it holds.
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

}  // namespace Steinberg::Vst
