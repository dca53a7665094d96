#pragma once
// The descriptor tables of one instrument: host-visible and internal
// descriptors, the name index, MIDI-controller tables, the processor binding and
// the collections that state, presets and the processor host walk.
//
// Written once while the parameter description is read, on the loading thread;
// read without locks afterwards. The collections hold local ids, never
// references into the growing descriptor vectors.

#include "ItemList.h"
#include "ParamDescriptor.h"
#include "ParamIds.h"

#include "basictools/math/mapping/IPotardMapping.h"
#include "basictools/stlutils/StringHelpers.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zentara::WrapperLib {

// FNV-1a, 64 bits, over the bytes of a name; usable with string views.
struct ParamNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(Fnv1a64(text)); }
};

struct ParamNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

struct InstrumentVersion {
    std::uint8_t mMajor = 0;
    std::uint8_t mMinor = 0;
    std::uint8_t mBugfix = 0;
};

// Result convention of the VST3 MIDI mapping.
inline constexpr std::int32_t kMidiAssignmentFound = 0;
inline constexpr std::int32_t kMidiAssignmentNotFound = 1;

class InstrumentParamDesc {
public:
    InstrumentParamDesc();
    ~InstrumentParamDesc();
    InstrumentParamDesc(const InstrumentParamDesc&) = delete;
    InstrumentParamDesc& operator=(const InstrumentParamDesc&) = delete;

    // ---- Descriptors -----------------------------------------------------------

    // Out of range: logs under "internal" and returns the empty descriptor. Never throws.
    const ParamDescriptor& GetDescriptor(ParamId localId) const;
    // Out of range throws CException "GetDescriptorForZentaraMandatoryParameter".
    const ParamDescriptor& GetDescriptorForZentaraMandatoryParameter(ParamId localId) const;
    // For the loaders that complete descriptors after adding them; null when out of range.
    ParamDescriptor* FindMutableDescriptor(ParamId localId);
    const ParamDescriptor& GetEmptyDescriptor() const { return mEmptyDescriptor; }

    const std::vector<ParamDescriptor>& GetVstParamDescriptors() const { return mVstParamDescriptors; }
    const std::vector<ParamDescriptor>& GetInternalParamDescriptors() const { return mInternalParamDescriptors; }
    std::size_t GetVstParamCount() const { return mVstParamDescriptors.size(); }
    std::size_t GetInternalParamCount() const { return mInternalParamDescriptors.size(); }
    bool IsIndexInRange(std::uint32_t index, bool isVst) const;

    // Registers the name (duplicates throw CException), appends the descriptor
    // to the table the id names and files it in the collections below. The id
    // must be the next position of its table.
    void AddDescriptor(const ParamDescriptor& descriptor, ParamId localId);
    void AddDescriptor(ParamDescriptor&& descriptor, ParamId localId);
    // Room for this many descriptors per table (and names for both), so that
    // adding them does not reallocate.
    void Reserve(std::size_t vstCount, std::size_t internalCount);

    // ---- Names -----------------------------------------------------------------

    // Throws CException "<name>: duplicate parameter name." for a known name.
    void RegisterParameterName(std::string_view name, ParamId localId);
    std::optional<ParamId> FindParameterId(std::string_view name) const;

    // ---- Item lists and mapping tables -----------------------------------------

    // A new empty list owned by this table (alive as long as the table).
    ItemList* NewItemList();
    ItemList* AttachNewItemList(ParamDescriptor& descriptor);
    std::size_t GetItemListCount() const { return mItemLists.size(); }

    // ---- MIDI controllers ------------------------------------------------------

    std::uint32_t GetFirstMIDICCHelperVstIndex() const { return mFirstMIDIHelper; }
    void SetFirstMIDICCHelperVstIndex(std::uint32_t first) { mFirstMIDIHelper = first; }

    // Files a reserved host controller parameter and its "Channel<k>_<name>"
    // copies under the controller number, and takes them away from the host.
    void RegisterReservedMidiController(std::string_view name, std::int32_t controller);
    // Assigns (channel, controller) to a known parameter; channel -1 means every channel.
    void RegisterMidiControllerParam(std::string_view name, std::int32_t channel, std::int32_t controller);
    // Channel c gives the copy for MIDI channel c + 1 when it exists, else the base
    // parameter (channel 17 asks for the base parameter).
    std::optional<ParamId> FindMidiControllerParam(std::int32_t controller, std::int32_t channel) const;
    // kMidiAssignmentFound with `localId` written, or kMidiAssignmentNotFound.
    std::int32_t GetMidiControllerAssignment(std::int32_t channel, std::int32_t controller, ParamId& localId) const;
    const std::map<std::int32_t, std::vector<ParamId>>& GetReservedControllers() const { return mReservedControllers; }

    // ---- Processor binding -----------------------------------------------------

    // Binds the descriptor to a processor parameter index (and a pre-processor
    // index when given). Out of range: logs under "parameters", false.
    bool SetDescriptorPlugInsBinding(ParamId localId, std::optional<std::uint32_t> preProcessorIndex,
                                     std::uint32_t processorIndex);
    // Marks the descriptor as not transmitted. Out of range: logs, false.
    bool SetShouldBeSentToEngine(ParamId localId);
    std::optional<ParamId> FindParamForProcessorParam(std::uint32_t processorIndex) const;

    // ---- Collections (local ids) ----------------------------------------------

    const std::vector<ParamId>& GetMappingParams() const { return mMappingParams; }
    const std::vector<ParamId>& GetPreferenceParams() const { return mPreferenceParams; }
    const std::vector<ParamId>& GetVersionedParams() const { return mVersionedParams; }
    const std::vector<ParamId>& GetStateOnlyParams() const { return mStateOnlyParams; }
    const std::vector<ParamId>& GetNonResetParams() const { return mNonResetParams; }
    const std::vector<ParamId>& GetOptimizedLoadParams() const { return mOptimizedLoadParams; }
    // Stored nowhere (neither in the state nor in presets) and not reset on load: a
    // preset load into the same instrument keeps their values.
    const std::vector<ParamId>& GetKeptOnLoadParams() const { return mKeptOnLoadParams; }
    const std::vector<ParamId>& GetEngineListenerParams() const { return mEngineListenerParams; }
    const std::set<ParamId>& GetStreamParams() const { return mStreamParams; }

    // Transmitted parameters not ignored on load (audio-sample paths always):
    // saved in the state, and saved in presets.
    struct SendLists {
        std::vector<ParamId> mState;
        std::vector<ParamId> mPreset;
    };
    const SendLists& GetVstSendLists() const { return mVstSend; }
    const SendLists& GetInternalValueSendLists() const { return mInternalValueSend; }
    const SendLists& GetInternalDataSendLists() const { return mInternalDataSend; }

    // Writes "<rootnode>", "<vst>", the host-visible parameters (MIDI helpers
    // left out), "</vst>", "<internal>", the internal ones, "</internal>",
    // "</rootnode>", one line each. False when the file cannot be written.
    bool DumpParameterList(const std::filesystem::path& path) const;

    // ---- Plain members filled by the content loader ---------------------------

    // Named mapping tables of the instrument; value mappings reference them.
    tsl::robin_map<std::string, std::unique_ptr<MappingTools::IPotardMappingCustom>> mMappingTables;
    std::string mInstrumentVersionGenerated;
    InstrumentVersion mInstrumentVersion;

private:
    void FileDescriptor(const ParamDescriptor& descriptor, ParamId localId);
    void CheckNextId(ParamId localId) const;
    void MarkReservedController(ParamId localId);
    ParamDescriptor* FindForBinding(ParamId localId, const char* function);

    std::vector<ParamDescriptor> mVstParamDescriptors;
    std::map<std::int32_t, std::vector<ParamId>> mReservedControllers;
    std::map<std::pair<std::int32_t, std::int32_t>, ParamId> mControllerAssignments;
    std::vector<ParamDescriptor> mInternalParamDescriptors;
    std::vector<ParamId> mMappingParams;
    std::vector<ParamId> mPreferenceParams;
    std::vector<ParamId> mVersionedParams;
    std::vector<ParamId> mStateOnlyParams;
    std::vector<ParamId> mNonResetParams;
    std::vector<ParamId> mOptimizedLoadParams;
    std::vector<ParamId> mKeptOnLoadParams;
    std::vector<ParamId> mEngineListenerParams;
    SendLists mVstSend;
    SendLists mInternalValueSend;
    SendLists mInternalDataSend;
    std::set<ParamId> mStreamParams;
    std::vector<std::unique_ptr<ItemList>> mItemLists;
    ParamDescriptor mEmptyDescriptor;
    std::uint32_t mFirstMIDIHelper = kMidiHelperUnset;
    tsl::robin_map<std::string, ParamId, ParamNameHash, ParamNameEqual> mParamIdsByName;
    std::map<std::uint32_t, ParamId> mBindings;
};

} // namespace Zentara::WrapperLib
