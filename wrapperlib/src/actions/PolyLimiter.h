#pragma once
// The `poly_limiter` action: keeps the voices a slot's processor is asked to play
// within the current instrument's maximum. The user's polyphony and unison values
// stay in the parameter model; the plug-in object sends the limited values instead
// (GetLimitedValue). Also shows the resulting polyphony in a display parameter and
// writes the slot's "PolyLimiter", "PolyBudget" and "PolyMaxAllowedCPU".
//
// SetPolyphony and the notifications run on the message thread; GetLimitedValue may
// be called from any thread, the audio thread included (lock-free, no allocation).

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zentara::WrapperLib {

// Slot and parameter name to global id (internal ids keep bit 31); -1 for a name the
// slot's instrument does not know.
using SlotParamNameToId = std::function<std::int32_t(std::uint32_t slot, const std::string& name)>;

struct PolyLimiterModeConfig {
    std::string mPolyParam;
    std::string mPolyOnParam;
    std::string mUnisonParam;
    std::string mUnisonOnParam;
    std::string mOutputPolyParam;
    std::int32_t mMaxVoices = 0;       // 0 or less: no maximum
    std::int32_t mBudget = 0;          // used when above 0
    float mMaxAllowedCpu = 0.0f;       // percent; used when above 0
    bool mPolyOnInverted = false;      // the name came from `poly_off_param`
    std::vector<std::pair<std::string, float>> mPresetValues;   // parameter name, plain value
};

struct PolyLimiterInstrumentConfig {
    std::uint32_t mInstrumentId = 0;
    PolyLimiterModeConfig mSingle;
    PolyLimiterModeConfig mMulti;
};

class PolyLimiter : public IParamAction {
public:
    static constexpr std::uint32_t kSlotCount = 3;

    // Raises CException for an unknown instrument, an incomplete "_single"/"_multi"
    // pair, a slot_id above 2 or a non-internal poly parameter of slot 0.
    static std::unique_ptr<PolyLimiter> Create(const XmlNode& node, std::uint32_t defaultSlot,
                                               IActionController* controller, const ActionConstants& constants,
                                               const SlotParamNameToId& nameToId);
    ~PolyLimiter() override;

    // Binds the configuration of the instrument (single or multi mode); 0 turns
    // limiting off.
    void SetPolyphony(std::uint32_t instrumentId, bool multi);

    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;

    // For the bound poly, unison and unison-on parameters: true with the value to send
    // to the processor in place of the model's. Any thread.
    bool GetLimitedValue(ParamId id, float& value) const noexcept;

    std::uint32_t GetSlot() const { return mSlot; }
    std::uint32_t GetCurrentInstrument() const { return mCurrentInstrument; }
    std::int32_t GetMaxVoices() const { return mMaxVoices; }
    std::int32_t GetEditSource() const { return mEditSource; }
    const std::map<std::uint32_t, PolyLimiterInstrumentConfig>& GetConfigurations() const { return mConfigurations; }

    // Voices per item of a discrete parameter: "mono"/"legato" give 1, otherwise the
    // number at the first digit, else the item's processor value + 1.
    static std::vector<std::int32_t> VoicesPerItem(const ParamDescriptor& descriptor);

private:
    struct Binding {
        ParamId mId = kInvalidParamId;
        bool mBound = false;
        std::vector<std::int32_t> mVoices;
    };

    PolyLimiter(std::uint32_t slot, IActionController* controller, SlotParamNameToId nameToId,
                std::map<std::uint32_t, PolyLimiterInstrumentConfig> configurations);

    Binding BindParam(std::uint32_t slot, const std::string& name, bool listen, bool internalOnly);
    void UnbindParams();
    void Apply();
    void ResendParam(ParamId id);
    void UpdatePolyDisplay(std::int32_t voices);
    void WriteValue(ParamId id, float value);
    void WriteReserved(const char* name, float value);
    float ValueOf(const Binding& binding) const;
    void Publish() noexcept;

    std::uint32_t mSlot;
    Binding mDisplay;
    std::int32_t mEditSource = 0;
    IActionController* mController;   // not owned
    SlotParamNameToId mNameToId;
    std::map<std::uint32_t, PolyLimiterInstrumentConfig> mConfigurations;
    std::uint32_t mCurrentInstrument = 0;
    Binding mPoly;
    Binding mPolyOn;
    float mLimitedPoly = -1.0f;
    float mLimitedUnison = 0.0f;
    float mLimitedUnisonOn = 1.0f;
    bool mPolyOnInverted = false;
    Binding mUnison;
    Binding mUnisonOn;
    Binding mOutput;
    std::int32_t mMaxVoices = 0;

    // The hand-over to the sending side: one word per role, bound id in the high half
    // and the limited value's bits in the low half (kInvalidParamId when unbound), so
    // a reader never pairs one binding with another's value.
    std::atomic<std::uint64_t> mSentPoly;
    std::atomic<std::uint64_t> mSentUnison;
    std::atomic<std::uint64_t> mSentUnisonOn;
};

} // namespace Zentara::WrapperLib
