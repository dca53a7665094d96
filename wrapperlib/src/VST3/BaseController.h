#pragma once
// The plug-in object: one per plug-in instance the host creates. It is the VST3
// component, audio processor and edit controller at once, implements the framework's
// interfaces through which the GUI, presets, MIDI and mapping managers reach it, and
// owns every per-instance manager.

#include "BaseControllerMessageListener.h"
#include "BaseControllerProcessing.h"
#include "HardwarePreset.h"
#include "UndoRecorder.h"
#include "IBaseController.h"
#include "SingleComponentEffect.h"
#include "SlotRecord.h"

#include "Midi/MidiRPN.h"

#include "Params/IParamListener.h"
#include "Params/InstrumentParamDescProxy.h"
#include "Params/ParameterNotifier.h"
#include "Services/MidiConfigManager.h"
#include "Services/OutputManagers.h"
#include "Services/ParamMappingMgr.h"
#include "Services/PerformanceManager.h"
#include "Services/PresetManager.h"
#include "Services/UndoSystem.h"
#include "ZentaraProcessor/ContentLoader.h"
#include "ZentaraProcessor/IProcessDataHost.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class ContentLoader;
class InstrumentParamDesc;
struct PluginSlot;


// Runs before every other base: the first live plug-in object starts the JUCE GUI
// layer and its message thread, the last one stops them.
class BaseControllerInitFirst {
public:
    BaseControllerInitFirst();
    ~BaseControllerInitFirst();
    BaseControllerInitFirst(const BaseControllerInitFirst&) = delete;
    BaseControllerInitFirst& operator=(const BaseControllerInitFirst&) = delete;
};

// The file name of the module, without a leading "lib" (the extension stays; the
// resource lookup removes it).
std::string MakeResourceBaseName(const std::string& modulePath);

// HostApplicationCode (0 to 11) of a host-detection code (0 to 47).
std::uint8_t HostApplicationCodeFromDetection(std::int32_t detectionCode);
// The display name of a detected host; for 0 the host executable's file name.
std::string GetHostDisplayName(std::int32_t hostCode);
constexpr bool IsAbletonLiveHost(std::int32_t hostCode) { return hostCode >= 1 && hostCode <= 4; }

class BaseController : public BaseControllerInitFirst,
                       public Steinberg::Vst::SingleComponentEffect,
                       public Steinberg::Vst::IMidiMapping,
                       public IBaseController,
                       public IParamManager,
                       public IMidiAssignmentManager,
                       public IParamListener,
                       public IParametersModifier,
                       public IProcessDataHost,
                       public StandaloneHostNotifier,
                       public IStandaloneHostListener,
                       public IPresetManager::IListener,
                       public IUndoSystemGetter {
public:
    BaseController();
    ~BaseController() override;

    // ---- FUnknown: IMidiMapping here, everything else from the single-component effect.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return SingleComponentEffect::addRef(); }
    // The last release first closes the object to calls posted to the message thread (they
    // check the guard and the live set under their mutexes), then deletes it: no posted call
    // may run while a destructor has already changed the object's dynamic type.
    Steinberg::uint32 PLUGIN_API release() override;

    // ---- IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // ---- IComponent / IAudioProcessor (BaseControllerProcessing.cpp)
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    // Empties the SDK's program lists, unregistering this object from each first.
    void ClearProgramLists();
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // ---- Processing side (BaseControllerProcessing.cpp)
    // Buses, processor host, processor factories; true when the manager's set-up and the
    // factory loading succeeded (the rest is set up in any case).
    virtual bool InitProcessing();
    // Stops the processing timers; called by terminate.
    void ShutdownProcessing();
    virtual bool UsesPreviewPlayer() const { return false; }
    virtual ProcessDataManager* CreateProcessDataManager();
    virtual std::unique_ptr<ISlotMixer> CreateSlotMixer();
    // Publishes the slot's stream records to its stream parameters; throws CException
    // when two stream parameters name the same stream index.
    void PublishStreamBuffers(std::uint32_t processorId, std::uint32_t slot);
    // Binds the slot's parameters to the entry's processor and sends it their current
    // values (the send selection of a preset unless a host state is being restored).
    // Message thread, with the slot's processor lock held.
    bool BindSlotToProcessor(std::uint32_t slot, PluginSlot& entry);
    void ClearStreamParameters(std::uint32_t processorId, std::uint32_t slot);
    PlugInsManager* GetPlugInsManager() const { return mProc.manager.get(); }
    ProcessDataManager* GetProcessDataManager() const { return mProc.dataManager.get(); }
    ISlotMixer* GetSlotMixer() const { return mProc.mixer.get(); }
    float GetMinSampleRate() const { return mProc.minSampleRate; }
    float GetMaxSampleRate() const { return mProc.maxSampleRate; }
    bool IsSampleRateSupported() const { return mProc.sampleRateSupported.load(); }
    bool WasProcessCalled() const { return mProc.processCalled.load(); }
    bool IsSlotStateChanged() const { return mProc.slotStateChanged.load(); }
    std::int32_t GetUnsupportedRatePopupCount() const { return mProc.unsupportedRatePopups.load(); }
    std::int32_t GetMidiEventWriteCount() const { return mProc.midiEventWrites.load(); }
    // The popup text last shown or hidden (empty); message thread.
    const std::string& GetMessagePopupText() const { return mProc.lastPopupText; }
    // Not virtual: posted calls may run while a derived part is being destroyed.
    void ShowMessagePopup(const std::string& title, const std::string& text);
    void HideMessagePopup(const std::string& title);
    // Every output sample through the soft clipper (audio thread).
    static void SoftClip(Steinberg::Vst::ProcessData& data);
    // Runs `call` now on the message thread, else posts it there (dropped once the
    // object is gone).
    void PostToMessageThread(std::function<void()> call);

    // ---- Slots, fades and engine swaps (BaseControllerSlots.cpp)
    void PrepareSwaps(SlotControl& control, std::int32_t kind);
    void PausePendingSlots(SlotControl& control);
    void AdvanceFades(SlotControl& control, std::int32_t numSamples);
    void RequestEngineSwaps(const std::array<std::int32_t, 3>& kinds, std::int32_t target);
    void RequestEngineSwap(std::uint32_t slot, std::int32_t kind, std::int32_t target);
    void CollectSwappedEngines();
    void WaitForSlotIdle(std::uint32_t slot);
    void SetSlotsLocked(bool locked, std::uint32_t slot);
    void SetSlotNewEngine(std::uint32_t slot, bool isNew, bool alternate = false);
    // Slot 0 to 2 of the set the calling thread sees (the alternate set only on the
    // preset loader's thread while a load targets it).
    SlotContext GetSlotContext(std::uint32_t slot);
    SlotContext GetSlotContextForParam(ParamId id);
    // The descriptor of a global id in its slot's instrument; the empty descriptor for
    // other slots.
    const ParamDescriptor& GetDescriptorForId(ParamId id) const;
    // Processor output values to parameters (message thread, after the data manager's
    // queues were drained).
    void DrainEngineValues();
    void ApplyEngineValue(std::uint32_t slot, ParamId localId, const ParamValue& value, std::int32_t extra);
    // Set by the preset manager while a preset loads: engine values wait.
    void SetPresetLoading(bool loading) { mProc.presetLoading.store(loading); }
    // The empty notification after a slot's engines were exchanged (audio thread).
    virtual void OnEngineSwapped(std::uint32_t) {}

    // ---- Reserved parameters and the parameters-modifier part (ReservedParameters use)
    std::optional<ParamId> GetReservedId(std::uint32_t index, std::uint32_t slot) const;
    std::optional<ParamId> GetReservedHostId(std::uint32_t index, std::uint32_t slot) const;
    std::optional<ParamId> GetReservedInternalId(std::uint32_t index, std::uint32_t slot) const;
    std::optional<ParamId> GetMidiControllerId(std::uint32_t entry, std::uint32_t slot) const;
    // Resolves the reserved names of the processor into the slot's rows of one set.
    void FillReservedIds(std::uint32_t processorId, std::uint32_t slot, bool alternate = false);
    virtual std::int32_t GetLoadTarget() const { return 0; }
    bool IsSlotGUIVisible(std::uint32_t slot) const;
    void SetSlotGUIVisible(std::uint32_t slot, bool visible);
    bool HasSlotProcessor(std::uint32_t slot) const { return GetSlotProcessorId(slot) != 0; }
    std::uint32_t GetSlotProcessorId(std::uint32_t slot) const;
    virtual void SwapSlotSets(std::uint32_t slot, bool doIt);

    // ---- Instrument slots and the commit after a preset load (BaseControllerInstrumentSlots.cpp)
    // The loader's first step for a part: the slot of the set the calling thread sees
    // gets the instrument's parameters and actions, and its prepared processor entry the
    // instrument's processor.
    void AssignSlotInstrument(std::uint32_t slot, std::uint32_t instrumentId);
    // Reads the instrument's description ("<display name>.xml" in the resource folders)
    // once per process. (ok, path); the path is the display name when no file is found.
    std::pair<bool, std::string> LoadInstrumentDescription(std::uint32_t instrumentId);
    // Saves the live slot's preferences and drops its GUI and the actions that belong to
    // the instrument.
    void ReleaseSlotInstrument(std::uint32_t slot);
    // Before the commit of a load into the same instrument: the values of the listed
    // live parameters go to the loading set.
    void CarryOverParams(std::uint32_t slot);
    // The loader's second step: with mode 1 the loading set becomes live; the processor,
    // the part's activity and the mapping manager follow.
    void CommitLoadedSlot(std::uint32_t slot, std::int32_t mode);
    // Sets slot 0's "SlotActive1" family for a part (origin 2).
    void SetSlotActive(std::uint32_t slot, std::uint32_t instrumentId);
    // Parts 1 to 3 whose instrument (or the instrument it stands for) has a GUI.
    bool HasPartGui(std::uint32_t slot) const;
    // Sets every internal "Variations" parameter of slot 0 (origin 2).
    void SetVariation(float value);
    // Whether the instrument has a part GUI; none until the GUI layer builds them.
    virtual bool InstrumentHasGui(std::uint32_t) const { return false; }
    // Removes a part's GUI (GUI layer).
    virtual void RemovePartGui(std::uint32_t) {}
    // The processor side of a part's new instrument (processing side).
    virtual void SetUpSlotProcessor(std::uint32_t, std::uint32_t) {}
    IPresetParamWrapper& GetPresetParamWrapper() { return *mPresetParamWrapper; }

    // ---- Factory operations (BaseControllerFactory.cpp)
    virtual bool IsEffectProduct() const { return IsEffectInstrument(); }
    virtual void CreateOutputMidiManager();
    virtual void CreateOutputHWManager();
    virtual std::unique_ptr<ContentLoader> CreateContentLoader(std::uint32_t instrumentId, bool flag,
                                                               std::vector<std::string> processors);
    InstrumentParamDesc* GetMainInstrumentParamDesc() const;
    // Runs `operation` (preset, list, rules, "", flag) with the sample-export rules of
    // the preset's instrument; not at all when no rules are found.
    using SampleExportOperation = std::function<void(JuceZentaraLib::PresetData&, std::vector<SampleExportEntry>&,
                                                     const SampleExportRules&, const std::string&, bool)>;
    void ApplySampleExportRules(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                                const SampleExportOperation& operation, bool flag);
    // The same with the export of a preset's sample files.
    void ApplySampleExportRules(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list, bool flag);
    // The rules of an instrument other than this product's: from the samples manager
    // of the first slot that plays it, else from its actions file.
    virtual bool FillSampleExportRules(std::uint32_t instrumentId, SampleExportRules& rules);

    // ---- Presets for hardware (BaseControllerHardware.cpp)
    // Converts the preset when asked, then lists the samples the hardware needs and
    // rewrites the preset's references to them.
    void PrepareToSendToHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& files,
                                 bool convert) override;
    bool ConvertPresetForHardware(JuceZentaraLib::PresetData& preset, std::uint32_t instrumentId);
    // Slot 0 for this product, else the first slot running the processor, else the
    // processor's actions file.
    bool GetSamplesManagerSettings(std::uint32_t processorId, SamplesManagerSettings& settings);
    virtual const VersionnedPresetConverter& GetPresetConverter() const;
    SlotSamplesManagers GetSlotSamplesManagers() const;
    OutputMidiManager* GetOutputMidiManager() const { return mOutputMidiManager.get(); }
    OutputHWManager* GetOutputHWManager() const { return mOutputHWManager.get(); }

    // ---- IParametersModifier (processor host side)
    std::optional<float> GetParamFloatValue(ParamId globalId) override;
    bool GetParamDataValue(ParamId globalId, const std::uint8_t*& data, std::size_t& size) override;
    bool GetSnapshotReadBack(std::uint32_t slot) override { return IsSlotGUIVisible(slot); }
    ParamId GetSlotRoleParamId(std::uint32_t slot, std::uint32_t role) override;
    const RestoredValues* GetValuesToRestore(std::uint32_t) override { return nullptr; }

    // ---- IProcessDataHost
    const ParamDescriptor& GetParamDescriptor(ParamId globalId) override;
    std::uint32_t GetSlotInstrumentId(std::uint32_t slot) override;
    float GetParamFloat(ParamId globalId) override;
    bool GetMidiAssignment(std::uint32_t channel, std::uint32_t controller, MidiAssignment& assignment) override;
    bool IsMidiLearnActive() override { return mMidiLearnActive.load(); }
    std::optional<ParamId> GetReservedParamId(ReservedParam kind, std::uint32_t slot) override;
    bool IsAudioProcessing() override { return mProc.processCalled.load(); }
    void SetParamValueFromProcessor(ParamId globalId, const ParamValue& value) override;
    void AfterQueueDrain() override { DrainEngineValues(); }

    // ---- Edit road, gestures and controller registration (BaseControllerEditRoad.cpp)
    void BeginEdit(std::int32_t origin, ParamId id) override;
    void EndEdit(std::int32_t origin, ParamId id) override;
    // Pushes a value straight into the processor queue of the id's slot (message thread).
    virtual void SendParamToProcessor(ParamId id, const ParamValue& value);
    // Changes the product makes to other parameters when one changes; none here.
    virtual std::vector<std::pair<ParamId, float>> GetLinkedParamChanges(std::uint32_t slot, ParamId id, float value);
    // The parameter whose host gesture stands for an edit of `id`.
    ParamId GetEditTarget(const ParamDescriptor& descriptor, ParamId id);
    bool IsUndoableEdit(std::int32_t origin, ParamId id);
    void RecordUndoableEdit(std::int32_t origin, ParamId id, const ParamValue& value, bool force);
    // Throws std::out_of_range "ParamInterface <id> not found" when nothing resolves.
    BaseParameter& GetParamInterface(ParamId id);
    // Registers the listener for `id` (none for -1); returns its listener number (13, 14, ...).
    std::int32_t RegisterController(ParamId id, IParamListener* listener) override;
    void UnregisterController(ParamId id, IParamListener* listener) override;
    void ChangeRegisteredController(IParamListener* listener, ParamId oldId, ParamId newId) override;
    // The host parameter whose host change is being applied, and the one under a host gesture; -1 when none.
    std::int32_t GetParamIdAutomation() const { return mParamIdAutomation; }
    std::int32_t GetEditedParamId() const { return mEditedParamId; }
    // Sets the keyboard-note parameter of `note` inside a gesture; an off for a silent note
    // does nothing unless forced.
    virtual void PlayComputerKeyboardNote(std::int32_t note, bool on, bool force);
    // The transfer switch of a parameter while a part's transfer-assignment mode is on.
    virtual void ShowTransferState(ParamId, float) {}
    // Writes a "savedinpreffile" parameter to the slot's preferences.
    virtual void SavePreferenceParam(std::uint32_t, ParamId) {}
    void editorAttached(Steinberg::Vst::EditorView* view) override;
    void editorRemoved(Steinberg::Vst::EditorView* view) override;
    void editorDestroyed(Steinberg::IPlugView* view);
    virtual void SetGUIVisible(bool visible);
    // Reserved-parameter shortcuts: false (or null) when the slot's instrument lacks the parameter.
    bool AddReservedInternalParamListener(std::uint32_t index, std::uint32_t slot, IParamListener* listener);
    bool RemoveReservedInternalParamListener(std::uint32_t index, std::uint32_t slot, IParamListener* listener);
    bool AddReservedBlockParamListener(std::uint32_t index, std::uint32_t slot, IParamListener* listener);
    bool RemoveReservedBlockParamListener(std::uint32_t index, std::uint32_t slot, IParamListener* listener);
    BaseParameter* GetReservedBlockParamInterface(std::uint32_t index, std::uint32_t slot);
    // Throw std::out_of_range "ParamInterface for reserved vst|internal <name> not found".
    BaseParameter& GetReservedVstParamInterface(std::uint32_t index, std::uint32_t slot);
    BaseParameter& GetReservedInternalParamInterface(std::uint32_t index, std::uint32_t slot);
    // Host parameters only: discrete flag, item count and name; false for -1, internal
    // ids and ids without a host parameter.
    bool GetParamInfo(ParamId id, bool& discrete, std::int32_t& itemCount, std::string& name);

    // ---- Hardware controller values (BaseControllerHardwareValues.cpp)
    struct HardwareStep {
        std::int32_t step = 0;
        bool flag = false;
    };
    // An absolute knob value (generic controller types) or a centred relative code
    // (64/127 = no move) as a step of -1, 0 or +1.
    HardwareStep ConvertAbsoluteToSteps(ParamId id, float value);
    virtual HardwareStep ScaleEncoderSteps(std::int32_t steps);
    // Adds (a + b) / 127, at least one item of a discrete parameter, clamped to 0..1 (origin 2).
    void ApplyHardwareIncrement(ParamId id, std::pair<std::int32_t, std::int32_t> increment);
    // Toggles per id for the small controller model under Bitwig Studio; otherwise `value`.
    float ToggleForHost(ParamId id, float value);
    // Controller type names of the maker's compact keyboard (slowed encoders) and small
    // controller model (toggles under Bitwig); configuration, empty for none.
    void SetHardwareModelTypes(std::string slowEncoderType, std::string toggleType)
    {
        mSlowEncoderControllerType = std::move(slowEncoderType);
        mToggleControllerType = std::move(toggleType);
    }

    // ---- Host writes and MIDI assignment (BaseControllerMidiMapping.cpp)
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
    virtual void CaptureMidiLearn(std::int32_t controller, std::int32_t channel);
    virtual std::int32_t GetParamIdForController(std::int32_t controller, std::int32_t channel, std::int32_t selector);
    virtual bool MapRpnToParam(ParamId& id, float& value, const MidiRpnMessage& message);
    bool HandleProgramChange(ParamId id, float value, std::int32_t globalChannel);
    bool SetMIDICCAssigned(ParamId id, std::int32_t controller, std::int32_t channel, std::int32_t selector,
                           bool announce) override;
    void SetLastSelectedParameterId(std::int32_t id, bool deselect, bool toggle);
    void ClearMidiAssignmentSelection();
    // The id held by "CurrentParamIdSelectedForMidiCCAssignment"; -1 when none.
    std::int32_t MIDICCAssignmentParamChanged();
    void SetSelectedParamForMidiAssignment(std::int32_t id, bool flag);
    bool IsMidiLearnActive() const override { return mMidiLearnActive.load(); }
    void SetMidiLearnActive(bool on);
    std::int32_t GetMidiLearnParamId() const;
    std::int32_t GetAssignmentChangedParamId() const;
    // 0 for all channels, else channel + 1 ("GlobalInputMidiChannel").
    std::int32_t GetGlobalInputMidiChannel() const;

    // ---- IEditController
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // ---- IUnitInfo: the event input's channels 0 to 15 are units 1 to 16.
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;

    // ---- Host state (IComponent and IEditController share getState and setState)
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    // Reads the stream into the received host state and posts its application to the
    // message thread. Nothing changes when the stream cannot be read.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    // One host state stream into a fresh record, moved into `record` only on success:
    // kResultOk, kResultFalse (unreadable archive, empty VST 2 chunk) or
    // kInvalidArgument (null stream, nothing to read).
    Steinberg::tresult readState(Steinberg::IBStream* stream, JuceZentaraLib::PresetData& record);
    // Applies a record as the current preset with its reserved entries, removing the
    // ones it consumes. Message thread.
    bool setStateFromPresetData(JuceZentaraLib::PresetData& record, bool allowModified);
    // Applies the received host state, then the MIDI controller and MIDI-learn
    // configuration, then reloads the mappings. Message thread.
    bool ApplyHostState();
    void AddReservedStateKeys(JuceZentaraLib::PresetData& record);
    JuceZentaraLib::PresetData GetReceivedHostState() const;
    JuceZentaraLib::PresetData CollectStateValues();
    bool IsStateReceived() const { return mStateReceived.load(); }
    bool IsApplyingState() const { return mApplyingState.load(); }
    bool IsRestoringHostState() const { return mRestoringHostState.load(); }

    // ---- IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // ---- IBaseController
    void SetResourceBaseName(const std::string& baseName) override;
    JucedUIBuilder* GetMainUIBuilder() const override { return mSlots[0].mUIBuilder; }
    bool GetLastStateRestoreResult() const override { return mLastStateRestoreResult; }
    bool TakeProcessingPending() override { return mProcessingPending.exchange(false); }

    // ---- IParamManager
    void ForwardToEditorView1(std::int32_t, std::int32_t, std::int32_t) override {}
    void ForwardToEditorView2(std::int32_t, std::int32_t, std::int32_t) override {}
    void ForwardToEditorView3(std::int32_t, std::int32_t, std::int32_t) override {}
    bool IsGuiBusy() const override;
    bool QueryPresetManagerFlag(int a, int b, int c) const override;

    // ---- IParamListener
    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;

    // ---- IPresetManager::IListener: the third and fifth refresh the hardware display.
    void OnPresetApplied() override { RefreshHardwareDisplay(); }

    // ---- IUndoSystemGetter
    void AddUndoListener(IUndoSystem::Listener& listener) override { mUndoSystem.AddListener(listener); }
    void RemoveUndoListener(IUndoSystem::Listener& listener) override { mUndoSystem.RemoveListener(listener); }
    IUndoSystem* GetUndoSystem() override { return &mUndoSystem; }

    // ---- Undo recording (BaseControllerUndo.cpp); message thread
    // Every parameter change with its origin; `force` records what the origin or the
    // descriptor flags would not.
    void RecordParameterUndo(std::int32_t source, ParamId id, const ParamValue& newValue, bool force);
    bool IsUndoableSource(std::int32_t source, ParamId id);
    bool ShouldRecordUndo(std::int32_t source, ParamId id, const ParamValue& newValue);
    bool UpdatePresetSnapshot(ParamId id, ParamValue& oldValue, const ParamValue& newValue);
    // Around each preset load (kind: the part, 0 the whole preset); Begin throws
    // std::runtime_error without a preset browser controller.
    void BeginPresetChange(std::int32_t kind);
    void EndPresetChange();
    void AbortPresetChange();
    void SetUndoEnabled(bool enabled, bool clear) override;
    bool IsUndoEnabled() const override;
    UndoRecorder& GetUndoRecorder();
    // The empty notification after a parameter change was recorded.
    virtual void OnParameterUndoRecorded() {}
    // The macro or mapping parameters driving `id` in its slot (the mapping manager's).
    virtual std::vector<ParamId> GetUndoMappingSources(ParamId id);

    void SetGuiUpdatesSuspended(bool suspended);

    // ---- Parameter objects of the slots and parameter access (BaseControllerParams.cpp)
    // (Re)creates the parameter objects of the context's slot for an instrument; id 0
    // empties the slot. Message thread (or the host thread before processing starts).
    bool AddParams(const SlotData& context, std::uint32_t instrumentId);
    // The lookup context of a slot: the loading set on the preset loader thread while
    // it applies a preset, the live set otherwise.
    SlotData GetSlotData(std::uint32_t slot);
    BaseParameter* FindParamInterface(ParamId id);
    const BaseParameter* FindParamInterface(ParamId id) const;
    BaseParameter* FindParamObject(ParamId id) { return FindParamInterface(id); }
    InternalParam* FindInternalParamRecord(ParamId id);
    // -1.0 for an unknown id or a data value.
    float GetParamValueFloat(ParamId id) const;
    // The bytes of a data value; none for a float or an unknown id.
    std::optional<std::span<const std::uint8_t>> GetParamDataBlock(ParamId id) const;
    // The bytes of an internal parameter's value (a float as its 4 bytes); empty when unknown.
    std::span<const std::uint8_t> GetParamData(ParamId id) const;
    // Global id of a parameter name in a slot, kInvalidParamId when unknown.
    ParamId GetParamIdFromName(const std::string& name, std::uint32_t slot) const;

    // ---- IBaseController descriptor queries
    bool HasParam(const std::string& name, std::uint32_t slot) const override;
    bool IsOptimizeSaveParam(const std::string& name, float& defaultValue, std::uint32_t slot) const override;
    bool IsSavedInStateParam(const std::string& name, float& defaultValue, std::uint32_t slot) const override;
    bool IsSavedInPresetParam(const std::string& name, float& defaultValue, std::uint32_t slot) const override;
    bool IsResetOnLoadParam(const std::string& name, std::uint32_t slot) const override;

    // ---- IParamManager edits and listeners
    bool SetParamValue(std::int32_t origin, ParamId id, const ParamValue& value) override;
    void AddParamListener(ParamId id, IParamListener* listener) override;
    void RemoveParamListener(ParamId id, IParamListener* listener) override;
    // Like SetParamValue, but an equal value answers true without an edit, and a value
    // of the other kind (float against data) answers false.
    bool SetParamValueOnMessageThread(std::int32_t origin, ParamId id, const ParamValue& value);
    // Stores the value, notifies the listeners and reports host parameters of slot 0 to
    // the host. Message thread.
    virtual bool ApplyParamEdit(std::int32_t origin, ParamId id, const ParamValue& value, BaseParameter* param,
                                std::uint32_t slot);

    // ---- Listener refresh and posting
    virtual void RequestListenerRefresh(std::int32_t slot, std::int32_t type, const std::function<void()>& callback);
    void RefreshParamListeners(std::int32_t slot, std::int32_t type, const std::function<void()>& callback);
    void NotifyAllParamsOfSlot(std::uint32_t slot, std::int32_t type, const std::function<void()>& callback);
    void PostListenerRefresh(std::int32_t type);
    virtual void PostControlMessage(std::int32_t kind, std::int32_t arg, float value);
    // Runs one control message on the message thread (the listener calls it).
    void HandleControlMessage(std::int32_t kind, std::int32_t arg, ParamId id, const ParamValue& value);
    BaseControllerMessageListener* GetMessageListener() const { return mMessageListener.get(); }

    // ---- Initialise and terminate (BaseControllerInit.cpp)
    // Finds and reads the default preset of a bank ("" for the instrument's own);
    // true when one was read (kept as the default preset record).
    virtual bool InitDefaultPreset(const std::string& bank);
    // Loads slot 0's default preset into the processing side (processing road).
    virtual void LoadDefaultPresetOfSlot(std::uint32_t) {}
    // Builds one parameter action of the actions file; false for an unknown element.
    virtual bool CreateProductAction(const SlotData&, const XmlNode&) { return false; }
    // Reads the slot's actions file; a bad action is logged and left out.
    virtual void ReadActionsFile(const SlotData& slot, const std::string& prefix);
    bool InitPresetBrowser();
    void BuildUnits();
    bool ApplyPreferenceParams(std::uint32_t slot);
    bool SavePreferenceParams(std::uint32_t slot, std::optional<ParamId> id);
    // Idempotent per object: true when the call changed the process-wide list.
    bool RegisterGuiInstance();
    bool UnregisterGuiInstance();
    static std::size_t GetGuiInstanceCount();
    bool IsTerminating() const { return mTerminating.load(); }
    const JuceZentaraLib::PresetData& GetDefaultPreset() const { return mDefaultPreset; }
    const std::vector<std::string>& GetBrowserInstruments() const { return mBrowserInstruments; }
    const std::string& GetResourcesVersion() const { return mResourcesVersion; }
    ParamId GetPanicParamId() const { return mPanicParamId; }

    // ---- Jobs of the listener's timers (framework defaults do nothing)
    virtual void CheckProcessorStates() {}
    virtual void LoadHardwareSelection() {}
    // True once the editor holds the keyboard focus (or there is no editor).
    virtual bool GiveEditorFocus() { return true; }
    virtual void ShowHardwareBrowsing() {}
    // True once no finished preview stream is left.
    virtual bool CleanUpPreviewStreams() { return true; }
    virtual void ShowUnsupportedSampleRate() {}
    // Loads the mono or stereo default preset for 1.0, 0.5 or 0.0 (message kind 5).
    virtual void LoadMonoStereoDefault(float value);
    // The per-slot set-up after AddParams made the slot's objects (processing side).
    virtual void OnSlotParamsCreated(std::uint32_t, const SlotData&, std::uint32_t) {}
    // The after-preset steps of a type-4 refresh (preset side).
    virtual void OnAfterPresetRefresh(std::int32_t) {}

    // ---- Framework operations (hooks keep their framework behaviour here)
    // Runs after a host state was read and its application posted.
    virtual void OnStateRestored() {}
    // Text of a reserved internal parameter of slot 0; empty while the parameter objects
    // do not exist.
    virtual std::string GetReservedInternalParamText(const std::string&) const { return {}; }
    // Sets the reserved parameter "MIDI Controller" to the item of that controller.
    virtual void SelectMidiController(const std::string&) {}
    bool IsStandaloneHost() const { return mHostName == "Standalone Zentara"; }
    virtual bool IsAAXBridge() const { return mHostName == "Zentara AAX Bridge"; }
    bool IsVst2Wrapper() const { return mHostName == "VST2 Wrapper"; }
    bool IsAuWrapper() const { return mHostName == "VST3-AU Wrapper"; }
    bool IsPlainVst3Host() const
    {
        return !IsVst2Wrapper() && !IsAuWrapper() && !IsStandaloneHost() && !IsAAXBridge();
    }
    virtual ParamMappingMgr* GetMappingManager() { return &mMappingManager; }
    virtual void OnAfterInitialize() {}
    virtual void RefreshHardwareDisplay() {}
    // True when instrument 15 of the instrument table is an effect (kind 9).
    virtual bool IsEffectInstrument() const;

    // ---- Read access for the host-facing and test code
    const std::string& GetParamXMLPath() const { return mParamXML; }
    const std::string& GetActionsXMLPath() const { return mActionsXML; }
    const std::string& GetMidiControllersPath() const { return mMidiControllersXML; }
    const std::string& GetGUIXMLPath() const { return mGUIXML; }
    const std::string& GetAccessibilityStatePath() const { return mAccessibilityStatePath; }
    const SlotRecord& GetSlot(std::uint32_t slot, bool loadingSet = false) const
    {
        return (loadingSet ? mLoadingSlots : mSlots).at(slot);
    }
    const SlotTransitionState& GetSlotTransitionState() const { return mTransitionState; }
    const InstrumentParamDescProxy& GetDescriptorProxy() const { return mDescProxy; }
    PerformanceManagerImpl& GetPerformanceManager() { return *mPerformanceManager; }
    ParameterNotifier& GetParameterNotifier() { return *mParameterNotifier; }
    IPresetManager* GetPresetManager() const { return mPresetManager.get(); }
    const std::string& GetHostName() const { return mHostName; }
    std::uint8_t GetHostApplicationCode() const { return mHostApplicationCode; }
    std::uint32_t GetInstrumentId() const { return mInstrumentId; }
    float GetSampleRate() const { return mSampleRate; }
    float GetHighestSampleRate() const { return mHighestSampleRate; }
    const MpeSettings& GetMpeSettings() const { return mMpe; }

    // Live plug-in objects of the module.
    static std::int32_t GetLiveObjectCount();

private:
    // Marks the message-thread guard dead and leaves the live set; idempotent.
    void CloseToPostedCalls();

protected:
    // Edit road state (message thread).
    std::int32_t mParamIdAutomation = -1;
    std::int32_t mEditedParamId = -1;
    bool mMappingPagesReloading = false;
    std::atomic<bool> mMidiLearnActive{false};
    MidiRPN mMidiRpn;
    float mEncoderAccumulator = 0.0f;   // slowed encoder steps (one step per five)
    std::string mSlowEncoderControllerType;
    std::string mToggleControllerType;
    std::string GetHardwareControllerType() const;
    bool IsAnySlotGuiBuilding() const;
    bool IsPitchBendOrModWheelParam(ParamId id) const;
    bool IsMidiLearnParam(ParamId id) const;
    bool IsPresetLoading() const;
    std::uint32_t GetFirstMidiHelperId() const;
    void ReportEditOutward(std::int32_t origin, ParamId id, const BaseParameter& param,
                           const ParamDescriptor& descriptor, std::uint32_t slot);
    void SendAllSoundsOff();
    void LogUnresolvedController(const char* variable, const char* indexExpression, ParamId id, const char* function);
    void StoreHelperValue(ParamId id, float value);
    Steinberg::tresult WriteMidiHelper(ParamId id, std::uint32_t first, Steinberg::Vst::ParamValue value);
    Steinberg::tresult WriteAutomation(ParamId id, Steinberg::Vst::ParamValue value);
    Steinberg::tresult ApplyAssignedController(ParamId helperId, std::int32_t controller, std::int32_t channel,
                                               float value);

    // True on the preset loader's thread while it applies a preset (the lookup context
    // then uses the loading set). The preset side overrides it.
    virtual bool IsApplyingPresetOnLoaderThread() const { return false; }
    const SlotRecord& SlotRecordFor(std::uint32_t slot) const;
    SlotRecord& SlotRecordFor(std::uint32_t slot);
    // Posts a message (any thread, allocates) or, on a real-time thread, queues it
    // without allocating. False when a real-time message had to be dropped.
    bool PostToMessageThread(std::int32_t kind, std::int32_t arg, ParamId id, ParamValue value);
    static bool IsOffMessageThread();
    // Deletes the listener where no message of it can be running.
    void DestroyMessageListener();

    void ApplyAccessibilityState();
    // Registers the object as listener of slot 0's reserved parameters.
    void ListenToReservedParams();

    std::unique_ptr<BaseControllerMessageListener> mMessageListener;
    std::atomic<bool> mTerminating{false};
    JuceZentaraLib::PresetData mDefaultPreset;
    std::vector<std::string> mBrowserInstruments;

    InstrumentParamDescProxy mDescProxy{static_cast<std::int32_t>(kSlotCount)};
    std::unique_ptr<PerformanceManagerImpl> mPerformanceManager;
    std::unique_ptr<ParameterNotifier> mParameterNotifier;

    std::string mParamXML;
    std::string mActionsXML;
    std::string mMidiControllersXML;
    std::string mGUIXML;
    std::string mAccessibilityStatePath;

    bool mProcessingSuspended = false;
    bool mLoadingDefaultPreset = false;
    std::int32_t mReserved[3] = {-1, -1, -1};
    Steinberg::IPlugView* mPlugView = nullptr;   // current editor view; null again before destruction
    std::int32_t mNextListenerOrigin = 13;

    SlotRecords mSlots;
    SlotRecords mLoadingSlots;
    SlotTransitionState mTransitionState;

    std::unique_ptr<IPresetManager> mPresetManager;
    std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
    // Exchanges the slot's rows between the live and the loading set (mode 0 keeps the
    // reserved tables).
    void SwapLoadedSlotSets(std::uint32_t slot, std::int32_t mode);
    std::unique_ptr<OutputMidiManager> mOutputMidiManager;
    std::unique_ptr<OutputHWManager> mOutputHWManager;
    ParamMappingMgr mMappingManager;

    MpeSettings mMpe;
    std::int32_t mMidiChannelItem = 0;
    std::array<std::atomic<std::uint8_t>, kSlotCount> mEditorOpen{};
    std::atomic<bool> mProcessingPending{false};

    std::string mHostName;
    std::uint8_t mHostApplicationCode = 0;
    std::uint32_t mInstrumentId = 0;   // 15 once initialised

    UndoSystem mUndoSystem;
    // The recorder and its view of this object (BaseControllerUndo.cpp), made with the
    // object so that no thread ever sees it half-made.
    struct UndoRecording;
    static std::shared_ptr<UndoRecording> MakeUndoRecording(BaseController& owner);
    std::shared_ptr<UndoRecording> mUndoRecording = MakeUndoRecording(*this);
    ParamId mPanicParamId = kInvalidParamId;
    std::string mResourcesVersion;

    bool mLastStateRestoreResult = true;

    // Host state. The received state is written by setState on the host's thread and
    // consumed by ApplyHostState on the message thread; the generation tells the apply
    // whether a newer state arrived meanwhile.
    void PostApplyHostState();
    mutable std::mutex mHostStateMutex;
    JuceZentaraLib::PresetData mReceivedHostState;
    std::uint64_t mReceivedHostStateGeneration = 0;
    JuceZentaraLib::PresetData mComponentState;   // host's thread only
    std::atomic<bool> mStateReceived{false};
    std::atomic<bool> mApplyingState{false};
    std::atomic<bool> mRestoringHostState{false};
    std::atomic<std::int32_t> mDebugDumpCounter{0};
    // Closed first thing in the destructor: an apply posted to the message thread runs
    // only while the object lives, and the destructor waits for one that is running.
    struct MessageThreadGuard {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<MessageThreadGuard> mMessageThreadGuard = std::make_shared<MessageThreadGuard>();
    ProcessingMembers mProc;
    void ProcessBlock(Steinberg::Vst::ProcessData& data);
    float mSampleRate = 44100.0f;
    float mHighestSampleRate = 384000.0f;
};

}  // namespace Zentara::WrapperLib
