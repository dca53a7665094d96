#pragma once
// The macro mapping manager of a plug-in object: built with the object, its MIDI
// configuration part and its descriptor proxy. The least behaviour until the macro
// subsystem is built: the GUI-suspension flag and the set-up and terminate steps.

#include "Params/ParamIds.h"
#include "Params/ParamValue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class IBaseController;
class MidiConfigManager;
class InstrumentParamDescProxy;

class ParamMappingMgr {
public:
    ParamMappingMgr(IBaseController* controller, MidiConfigManager* midiConfig, InstrumentParamDescProxy* proxy)
        : mController(controller), mMidiConfig(midiConfig), mProxy(proxy)
    {
    }

    void SetGuiUpdatesSuspended(bool suspended) { mGuiUpdatesSuspended = suspended; }
    bool AreGuiUpdatesSuspended() const { return mGuiUpdatesSuspended; }
    bool IsReady() const { return mReady; }
    void Terminate() { mReady = false; }
    // Rebuilds the mapping pages of the slot after its parameters were replaced
    // (selection -1: keep the current one).
    void ReloadSlots(std::uint32_t /*slot*/, std::int32_t /*selection*/) { ++mReloadCount; }
    // A slot's mapping page follows its instrument (nothing to map yet).
    void ClearSlot(std::uint32_t) {}
    void InitializeSlot(std::uint32_t) {}
    void RegisterListeners(std::uint32_t) {}
    std::int32_t GetReloadCount() const { return mReloadCount; }

    // ---- What the edit road tells the manager (message thread). The least behaviour
    // until the macro subsystem is built: the calls are counted, nothing is mapped.
    struct EditCalls {
        std::int32_t singleMapped = 0;
        std::int32_t mappable = 0;
        std::int32_t attribute = 0;
        std::int32_t baseValue = 0;
        std::int32_t macroName = 0;
    };
    struct Mapping {
        ParamId source = kInvalidParamId;
        std::int32_t slot = -1;
    };
    void OnSingleMappedParamEdited(std::int32_t, ParamId, const ParamValue&) { ++mEditCalls.singleMapped; }
    void OnMappableParamEdited(ParamId, const ParamValue&) { ++mEditCalls.mappable; }
    void OnMappingAttributeEdited(std::int32_t, ParamId) { ++mEditCalls.attribute; }
    void OnBaseValueEdited(std::int32_t, ParamId, const ParamValue&) { ++mEditCalls.baseValue; }
    void OnMappedParamEdited(ParamId) { ++mEditCalls.macroName; }
    const EditCalls& GetEditCalls() const { return mEditCalls; }
    // The target of mapping `index` of the macro parameter `name`; none when not driven.
    std::optional<ParamId> IsParamDrivenByMacro(const std::string&, std::int32_t, bool) const { return std::nullopt; }
    std::optional<ParamId> GetSingleMappingSource(ParamId) const { return std::nullopt; }
    std::vector<Mapping> CollectMappingsOfParam(ParamId) const { return {}; }
    // True when the parameter takes part in a mapping.
    bool IsParamMapped(ParamId) const { return false; }
    // Transfer-assignment mode per page: main page, part 1, part 2.
    bool IsTransferAssignOn(std::size_t page) const { return page < mTransferAssign.size() && mTransferAssign[page]; }
    void SetTransferAssign(std::size_t page, bool on)
    {
        if (page < mTransferAssign.size())
            mTransferAssign[page] = on;
    }
    // True while the manager reloads its mapping pages.
    bool IsReloadingPages() const { return mReloadingPages; }

    IBaseController* GetController() const { return mController; }
    MidiConfigManager* GetMidiConfig() const { return mMidiConfig; }
    InstrumentParamDescProxy* GetProxy() const { return mProxy; }

private:
    IBaseController* mController;
    MidiConfigManager* mMidiConfig;
    InstrumentParamDescProxy* mProxy;
    std::atomic<bool> mGuiUpdatesSuspended{false};
    bool mReady = false;
    std::int32_t mReloadCount = 0;
    EditCalls mEditCalls;
    std::array<bool, 3> mTransferAssign{};
    bool mReloadingPages = false;
};

}  // namespace Zentara::WrapperLib
