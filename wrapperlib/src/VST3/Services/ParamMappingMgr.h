#pragma once
// The macro mapping manager of a plug-in object: built with the object, its MIDI
// configuration part and its descriptor proxy. The least behaviour until the macro
// subsystem is built: the GUI-suspension flag and the set-up and terminate steps.

#include <atomic>
#include <cstdint>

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
    std::int32_t GetReloadCount() const { return mReloadCount; }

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
};

}  // namespace Zentara::WrapperLib
