#pragma once
// The plug-in object's choice of what enters its undo history: single parameter
// edits by their origin and descriptor flags, preset loads bracketed into one
// undoable preset change, named transactions for a few instrument-specific
// parameters, and the running copy of the current preset's values that every
// recorded edit keeps up to date.
//
// Message thread only: edits from other threads reach the plug-in object's edit road
// through its message queue before they come here.

#include "Services/PresetManager.h"
#include "Undo/ParameterUndoableChange.h"
#include "Undo/PresetUndoableChange.h"
#include "Undo/UndoSystem.h"

#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"
#include "Params/ParamValue.h"
#include "Preset/PresetData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

// Change origins that the recording rules name.
namespace UndoOrigin {
inline constexpr std::int32_t kHost = 0;            // the host or the standalone application
inline constexpr std::int32_t kProcessor = 3;
inline constexpr std::int32_t kMidiLearn = 5;       // a MIDI controller through a MIDI-learn assignment
inline constexpr std::int32_t kTakeoverEcho = 6;    // MIDI learn's takeover echo: never recorded
inline constexpr std::int32_t kMappingManager = 11; // 11 and above: the mapping manager and the GUI's controllers
} // namespace UndoOrigin

// Descriptor flag bits the recording rules test (ParamDescriptor::mFlags).
namespace UndoFlag {
inline constexpr std::size_t kSavedInPreset = ParamFlag::kSavedInPreset;       // 0x02
inline constexpr std::size_t kExcludedFromUndo = 5;                            // 0x20
inline constexpr std::size_t kAudioSamplePath = ParamFlag::kAudioSamplePath;   // 0x80
inline constexpr std::size_t kNoUndoFromUI = ParamFlag::kNoUndoFromUI;         // 0x2000
inline constexpr std::size_t kNoUndoFromProcessor = ParamFlag::kNoUndoFromProcessor; // 0x4000
} // namespace UndoFlag

// Processors with instrument-specific transaction names.
inline constexpr std::uint32_t kSampleVoicesProcessorId = 26;   // ten sample voices
inline constexpr std::uint32_t kArpSequencerProcessorId = 22;   // arpeggiator sequencer

// What the recorder needs of the plug-in object.
class IUndoRecorderHost {
public:
    virtual ~IUndoRecorderHost() = default;
    // The descriptor of the id in its slot; null when the id is not a parameter.
    virtual const ParamDescriptor* FindUndoDescriptor(ParamId id) = 0;
    // The parameter's current value; none when the id is not a parameter.
    virtual std::optional<ParamValue> GetUndoCurrentValue(ParamId id) = 0;
    // The macro or mapping parameters that drive `id` in its slot; empty when nothing does.
    virtual std::vector<ParamId> GetUndoMappingSources(ParamId id) = 0;
    // Processor id of the slot's record; 0 when the slot holds none.
    virtual std::uint32_t GetUndoSlotProcessorId(std::uint32_t slot) = 0;
    virtual bool IsUndoSuspended() const = 0;
    virtual bool IsRestoringHostStateForUndo() const = 0;
    virtual bool IsInitialisedForUndo() const = 0;
    // Null before initialisation and after terminate.
    virtual IPresetManager* GetUndoPresetManager() = 0;
    // Called after a parameter change was handed to the undo system.
    virtual void OnParameterUndoRecorded() {}
};

// A preset record as an undoable preset change holds it.
class PresetDataSnapshot : public IPresetSnapshot {
public:
    explicit PresetDataSnapshot(JuceZentaraLib::PresetData data) : mData(std::move(data)) {}
    std::string GetName() const override { return mData.id.name; }
    // The name of the preset in part `part` (1 and above); empty when there is none.
    std::string GetPartName(std::int32_t part) const override;
    const JuceZentaraLib::PresetData& GetData() const { return mData; }

private:
    JuceZentaraLib::PresetData mData;
};

class UndoRecorder {
public:
    // `paramHost` replays recorded parameter changes; all three outlive the recorder.
    UndoRecorder(IUndoRecorderHost& host, IUndoParamHost& paramHost, UndoSystem& undoSystem);
    ~UndoRecorder();
    UndoRecorder(const UndoRecorder&) = delete;
    UndoRecorder& operator=(const UndoRecorder&) = delete;

    // Called for every parameter change with its origin; `force` records a change of a
    // parameter whose flags or origin would not be recorded.
    void RecordParameterUndo(std::int32_t source, ParamId id, const ParamValue& newValue, bool force);
    bool IsUndoableSource(std::int32_t source, ParamId id);
    // False for the step edits of the arpeggiator sequencer coming from the processor
    // outside a named action; opens and names transactions for the instruments that
    // have them.
    bool ShouldRecordUndo(std::int32_t source, ParamId id, const ParamValue& newValue);
    // Puts the new value into the current-preset record by the parameter's name. When
    // the record held the name, `oldValue` becomes the value it held and the answer is true.
    bool UpdatePresetSnapshot(ParamId id, ParamValue& oldValue, const ParamValue& newValue);

    // Around each preset load; `kind` is the part loaded (0 the whole preset). Begin
    // throws std::runtime_error when the preset manager has no browser controller.
    void BeginPresetChange(std::int32_t kind);
    void EndPresetChange();
    // Closes an open preset change without recording it.
    void AbortPresetChange();

    void SetUndoEnabled(bool enabled, bool clear);
    bool IsUndoEnabled() const { return mUndoEnabled; }

    bool IsPresetChangeOpen() const { return mPresetChangeOpen; }
    bool IsConversionTransactionOpen() const { return mConversionTransaction; }
    const JuceZentaraLib::PresetData& GetCurrentPresetRecord() const { return mCurrentPreset; }
    const std::string& GetPlaylistItemBefore() const { return mPlaylistItemBefore; }
    const std::string& GetPlaylistItemAfter() const { return mPlaylistItemAfter; }

private:
    // The preset manager as a preset change replays through it.
    class PresetTarget : public IPresetUndoTarget {
    public:
        explicit PresetTarget(IUndoRecorderHost& host) : mHost(host) {}
        void SetUndoLoading(bool loading) override { mUndoLoading = loading; }
        void ApplyPresetSnapshot(const IPresetSnapshot& preset, std::int32_t origin) override;
        bool RefreshBrowserSelection() override;
        void MarkCurrentPresetModified() override;
        bool IsUndoLoading() const { return mUndoLoading; }

    private:
        IUndoRecorderHost& mHost;
        bool mUndoLoading = false;
    };

    bool ShouldRecordSampleVoices(const std::string& name, const ParamValue& newValue);
    bool ShouldRecordArpSequencer(std::int32_t source, const std::string& name, const ParamValue& newValue);
    // The name of the current playlist item; empty without a playlist or selection.
    static std::string CurrentPlaylistItem(const PresetBrowserController& browser);
    void ClosePresetChange();

    IUndoRecorderHost& mHost;
    IUndoParamHost& mParamHost;
    UndoSystem& mUndo;
    PresetTarget mPresetTarget;

    bool mUndoEnabled = true;
    JuceZentaraLib::PresetData mCurrentPreset;
    JuceZentaraLib::PresetData mBeforeChange;
    bool mPresetChangeOpen = false;
    bool mSavedUndoSystemEnabled = true;
    bool mSavedManagerModified = false;
    std::int32_t mPresetChangeKind = 0;
    std::string mPlaylistItemBefore;
    std::string mPlaylistItemAfter;
    // Ids whose next change is not recorded: the macro that drove a recorded target change.
    std::set<ParamId> mSkipNextChange;
    // Between the analysis and the wave-table path parameters of a voice conversion.
    bool mConversionTransaction = false;
};

} // namespace Zentara::WrapperLib
