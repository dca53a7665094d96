#pragma once
// Per-slot state of the plug-in object. The framework supports three instrument slots;
// the object holds two arrays of them (live, and the loading set used while a preset
// loads on the asynchronous loader).

#include "Params/BaseParameter.h"
#include "Params/ParamIds.h"
#include "Params/VstParam.h"
#include "actions/EngineCache.h"
#include "actions/IParamAction.h"
#include "actions/PolyLimiter.h"
#include "actions/SamplesManager.h"
#include "Services/Preferences.h"
#include "ZentaraProcessor/SlotTransitionState.h"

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
    std::atomic<bool> mGuiBuilding{false};   // set while the slot's GUI is built

    // Parameter objects, index = local index. Host parameters of slot 0 live in the
    // edit controller's parameter container instead (the host sees them there).
    std::vector<std::unique_ptr<InternalParam>> mInternalParams;
    std::vector<Steinberg::IPtr<VstParam>> mVstParams;
    // Set by refresh requests (any thread), cleared by the slot's refresh.
    std::atomic<bool> mRefreshPending{false};
    // Actions declared for the slot's instrument (owned; null when not declared).
    std::unique_ptr<SamplesManager> mSamplesManager;
    std::unique_ptr<PolyLimiter> mPolyLimiter;
    std::unique_ptr<EngineCache> mEngineCache;
    // Action objects of the slot's actions file: the first list, the actions that
    // re-apply values after a preset load, and the rest.
    std::vector<std::unique_ptr<IParamAction>> mActions;
    std::vector<std::unique_ptr<IParamAction>> mAfterLoadActions;
    std::vector<std::unique_ptr<IParamAction>> mOtherActions;

    // Preset loads (message thread, or the loader's thread for the loading set). They
    // travel with the instrument id when the sets are exchanged.
    bool mProcessorChanged = false;    // the prepared entry holds the slot's next processor
    bool mInstrumentChanged = false;   // the mapping manager must listen again

    // Engine swaps. The states are shared with the audio thread and change by exchange.
    bool mNewEngine = false;                   // a processor was assigned: the next swap concerns the slot
    std::atomic<std::int32_t> mTransition{0};  // SlotTransition
    std::atomic<std::int32_t> mSwap{0};        // SlotSwap
    std::int32_t mPreviousKind = 0;            // preset-kind codes
    std::int32_t mCurrentKind = 0;
    std::int32_t mRequestedKind = 0;
};

// SlotRecord::mTransition.
namespace SlotTransition {
inline constexpr std::int32_t kRunning = 0;
inline constexpr std::int32_t kPauseRequested = 1;
inline constexpr std::int32_t kFadingOut = 2;
inline constexpr std::int32_t kPaused = 3;
} // namespace SlotTransition

// SlotRecord::mSwap.
namespace SlotSwap {
inline constexpr std::int32_t kIdle = 0;
inline constexpr std::int32_t kRequested = 1;
inline constexpr std::int32_t kInProgress = 2;
inline constexpr std::int32_t kFinished = 3;   // the outgoing engine may be collected
} // namespace SlotSwap

using SlotRecords = std::array<SlotRecord, kSlotCount>;

// What other subsystems get for one slot: the record of the normal or the alternate
// set, the parameter container of that set (null while the set has none), the slot
// index and the set.
struct SlotContext {
    SlotRecord* mSlot = nullptr;
    Steinberg::Vst::ParameterContainer* mParameters = nullptr;
    std::uint32_t mSlotIndex = 0;
    bool mAlternate = false;
};

// The lookup view used to resolve parameter ids of one slot.
class ParameterNotifier;
struct SlotData {
    SlotRecord* mSlot = nullptr;
    Steinberg::Vst::ParameterContainer* mVstParameters = nullptr;
    std::uint32_t mSlotId = 0;
    ParameterNotifier* mNotifier = nullptr;
};

// MPE settings that follow slot 0's reserved "MPE_*" parameters.
struct MpeSettings {
    bool enabled = false;
    std::int32_t globalChannel = 0;   // 15 when the parameter is above 0.5
    std::int32_t slideController = 74;
    std::int32_t noteChannelCount = 15;
};

}  // namespace Zentara::WrapperLib
