#pragma once
// Per-slot state of the plug-in object. The framework supports three instrument slots;
// the object holds two arrays of them (live, and the loading set used while a preset
// loads on the asynchronous loader).

#include "Params/BaseParameter.h"
#include "Params/ParamIds.h"
#include "Params/VstParam.h"
#include "Services/Preferences.h"

#include "base/source/fobject.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg::Vst {
class ParameterContainer;
}

namespace Zentara::WrapperLib {

class JucedUIBuilder;

inline constexpr std::uint32_t kSlotCount = 3;

struct SlotRecord {
    std::uint32_t mInstrumentId = 0;   // descriptor-set id of the slot's instrument, 0 until set
    std::string mInstrumentUI;         // name of the slot's instrument GUI
    Preferences mPreferences;
    std::map<std::string, std::string> mNameTexts;   // queried by the preset and MIDI output managers
    std::map<std::string, ParamId> mNameIds;
    std::string mText;
    JucedUIBuilder* mUIBuilder = nullptr;   // owned once the GUI layer builds one
    bool mGuiUpdatesSuspended = false;

    // Parameter objects, index = local index. Host parameters of slot 0 live in the
    // edit controller's parameter container instead (the host sees them there).
    std::vector<std::unique_ptr<InternalParam>> mInternalParams;
    std::vector<Steinberg::IPtr<VstParam>> mVstParams;
    // Set by refresh requests (any thread), cleared by the slot's refresh.
    std::atomic<bool> mRefreshPending{false};
};

using SlotRecords = std::array<SlotRecord, kSlotCount>;

// The lookup view used to resolve parameter ids of one slot.
class ParameterNotifier;
struct SlotData {
    SlotRecord* mSlot = nullptr;
    Steinberg::Vst::ParameterContainer* mVstParameters = nullptr;
    std::uint32_t mSlotId = 0;
    ParameterNotifier* mNotifier = nullptr;
};

// What the slot mixer reads and writes each block.
struct SlotTransitionState {
    std::int32_t mode = 0;
    std::array<std::int32_t, kSlotCount> slotStates{};
    std::array<float, kSlotCount> slotGains{};
    bool parallelRequested = false;
    bool waitForLoading = false;
    double fastFadeStep = 200.0 / 44100.0;
    double slowFadeStep = 0.5 / 44100.0;
    std::int32_t hostKind = 0;   // HostApplicationCode, written before each block
};

// MPE settings that follow slot 0's reserved "MPE_*" parameters.
struct MpeSettings {
    bool enabled = false;
    std::int32_t globalChannel = 0;   // 15 when the parameter is above 0.5
    std::int32_t slideController = 74;
    std::int32_t noteChannelCount = 15;
};

}  // namespace Zentara::WrapperLib
