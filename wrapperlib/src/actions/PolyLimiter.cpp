/*
 * Keeps the voices a slot's processor is asked to play within a per-instrument maximum. Create
 * reads each `instrument` element into a single-mode and a multi-mode configuration. SetPolyphony
 * drops the previous bindings, binds the chosen mode's discrete parameters by name, writes its
 * preset and reserved values, and then either runs Apply or writes a fixed maximum. Apply runs
 * again on every change from another edit source: it reads voice counts from item texts, lowers
 * unison and then polyphony until their product fits, and publishes the limited values into three
 * packed atomic words that GetLimitedValue reads from any thread. Every write uses the edit source
 * taken at construction, so the limiter's own writes never call Apply again.
 */
#include "actions/PolyLimiter.h"

#include "VST3/Services/InstrumentTable.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/stlutils/StringHelpers.h"
#include "basictools/xml/XMLUtils.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <limits>

namespace Zentara::WrapperLib {

namespace {

constexpr float kNoFloatMaximum = std::numeric_limits<float>::max();
constexpr std::int32_t kNoIntMaximum = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kNoUIntMaximum = std::numeric_limits<std::uint32_t>::max();
// The word meaning "no binding": the invalid id sits in the high half and the low half is zero.
// GetLimitedValue rejects kInvalidParamId before scanning, so this word never matches a lookup.
constexpr std::uint64_t kUnboundWord = static_cast<std::uint64_t>(kInvalidParamId) << 32;

std::uint64_t Pack(ParamId id, float value)
{
    // Puts the id in the upper 32 bits and the float's raw bits in the lower 32, so one atomic
    // store carries both. For example, id 5 with 1.0f gives 0x000000053F800000.
    return (static_cast<std::uint64_t>(id) << 32) | std::bit_cast<std::uint32_t>(value);
}

bool Has(const XmlNode& node, const std::string& name)
{
    return XMLUtils::GetAttribute(name, &node) != nullptr;
}

// A number given plainly (both modes) or as the pair name_single / name_multi.
template <class T, class Read>
std::pair<T, T> ReadPair(const XmlNode& node, const std::string& name, const std::string& instrument, T fallback,
                         Read&& read)
{
    const std::string single = name + "_single";
    const std::string multi = name + "_multi";
    const bool hasSingle = Has(node, single);
    const bool hasMulti = Has(node, multi);
    // The suffixed attributes must come as a pair. For example, `max_voices_single` given alone
    // throws "max_voices_multi required if you have max_voices_single".
    if (hasSingle != hasMulti) {
        const std::string& present = hasSingle ? single : multi;
        const std::string& missing = hasSingle ? multi : single;
        ZENTARA_THROW("PolyLimiter: " + instrument + ": " + missing + " required if you have " + present);
    }
    if (hasSingle)
        return {read(single, fallback), read(multi, fallback)};
    const T both = read(name, fallback);
    return {both, both};
}

std::int32_t IndexOfValue(float value, std::size_t count)
{
    // With no items, index 0 is returned; callers that index a vector with it only reach this for
    // bound, non-empty lists.
    if (count == 0)
        return 0;
    const auto n = static_cast<std::int32_t>(count);
    // Scales the normalized value by the item count and truncates, clamping to the last item. With
    // 4 items, 0.5 gives 2.0, so index 2; 1.0 gives 4, which is clamped to 3.
    const float scaled = value * static_cast<float>(n);
    // Written as a negated comparison so that negative values and NaN both fall to index 0.
    if (!(scaled > 0.0f))
        return 0;
    return std::min(static_cast<std::int32_t>(scaled), n - 1);
}

// The last entry not above `voices`; 0 when none is.
std::int32_t LastIndexNotAbove(const std::vector<std::int32_t>& entries, std::int32_t voices)
{
    std::int32_t found = 0;
    // Scans every entry instead of stopping at the first one too large. For {1,2,4,8} and 5 voices
    // the result is 2. When nothing fits, the result is 0, the same as when only entry 0 fits.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] <= voices)
            found = static_cast<std::int32_t>(i);
    return found;
}

float IndexToValue(std::int32_t index, std::size_t count)
{
    // The inverse of IndexOfValue: index divided by (count - 1). Index 2 of 4 gives 0.667, and
    // IndexOfValue(0.667, 4) gives 2.67, truncated back to 2. A single-item list maps to 0.
    return count <= 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
}

} // namespace

std::vector<std::int32_t> PolyLimiter::VoicesPerItem(const ParamDescriptor& descriptor)
{
    const ItemList& items = descriptor.GetItemList();
    std::vector<std::int32_t> voices;
    voices.reserve(items.GetCount());
    for (std::size_t i = 0; i < items.GetCount(); ++i) {
        const std::string lower = ToLowerAscii(items.mTexts[i]);
        // Checked before digits, so "Mono 2" still gives 1 voice.
        if (lower.find("mono") != std::string::npos || lower.find("legato") != std::string::npos) {
            voices.push_back(1);
            continue;
        }
        // Only the first run of digits counts. "Poly 16" gives 16, and "2x4" gives 2.
        const std::size_t digit = lower.find_first_of("0123456789");
        if (digit != std::string::npos) {
            std::int64_t number = 0;
            for (std::size_t j = digit; j < lower.size() && std::isdigit(static_cast<unsigned char>(lower[j])); ++j)
                number = std::min<std::int64_t>(number * 10 + (lower[j] - '0'), kNoIntMaximum);
            voices.push_back(static_cast<std::int32_t>(number));
        } else {
            // Items whose text has no digits use their processor value + 1. When the
            // processor-value list is shorter than the item list, the item index stands in.
            const std::int32_t processorValue = i < items.mProcessorValues.size() ? items.mProcessorValues[i]
                                                                                 : static_cast<std::int32_t>(i);
            voices.push_back(processorValue + 1);
        }
    }
    return voices;
}

std::unique_ptr<PolyLimiter> PolyLimiter::Create(const XmlNode& node, std::uint32_t defaultSlot,
                                                 IActionController* controller, const ActionConstants& constants,
                                                 const SlotParamNameToId& nameToId)
{
    // When the attribute is absent, the slot comes from defaultSlot.
    const std::uint32_t slot =
        XMLUtils::GetUIntAttribute("slot_id", &node, nullptr, defaultSlot, constants.mNumeric, kNoUIntMaximum);
    // The plug-in object has three slot records; a higher id would index past them.
    if (slot >= kSlotCount)
        ZENTARA_THROW("poly_limiter: slot_id " + std::to_string(slot) + " is out of range (0 to 2)");
    // Optional; an empty name leaves the display unbound.
    const std::string displayParam = ReadActionString(node, "poly_display_param", constants, "poly_limiter", "");

    std::map<std::uint32_t, PolyLimiterInstrumentConfig> configurations;
    // Children other than `instrument` are skipped silently.
    ForEachActionChild(&node, [&](const XmlNode& child) {
        if (NodeName(child) != "instrument")
            return;
        const std::string name = ReadActionString(child, "name", constants, "poly_limiter");
        std::uint32_t id = 0;
        // Looks the element's name up among the instrument table's display names. An empty or
        // unmatched name leaves id at 0 and throws below.
        for (std::uint32_t candidate = 0; candidate < InstrumentTable::kEntryCount && id == 0; ++candidate)
            if (!name.empty() && GetInstrumentDisplayName(candidate, true) == name)
                id = candidate;
        if (id == 0)
            ZENTARA_THROW(std::string("poly_limiter") + ": Unknown instrument \"" + name + "\".");

        // Elements with the same instrument name share one entry. The whole-mode assignments below
        // replace its earlier names, numbers and preset values, so the later element wins.
        PolyLimiterInstrumentConfig& config = configurations[id];
        config.mInstrumentId = id;
        PolyLimiterModeConfig names;
        names.mPolyParam = ReadActionString(child, "poly_param", constants, "poly_limiter", "");
        // `poly_on_param` takes precedence. The `poly_off_param` form is stored under the same
        // field with the inverted flag, which UpdatePolyDisplay uses to flip its test.
        if (Has(child, "poly_on_param")) {
            names.mPolyOnParam = ReadActionString(child, "poly_on_param", constants, "poly_limiter");
        } else if (Has(child, "poly_off_param")) {
            names.mPolyOnParam = ReadActionString(child, "poly_off_param", constants, "poly_limiter");
            names.mPolyOnInverted = true;
        }
        names.mUnisonParam = ReadActionString(child, "unison_param", constants, "poly_limiter", "");
        names.mUnisonOnParam = ReadActionString(child, "unison_on_param", constants, "poly_limiter", "");
        names.mOutputPolyParam = ReadActionString(child, "output_poly_param", constants, "poly_limiter", "");
        // Parameter names are the same in both modes; only the numbers and the preset values below
        // can differ per mode.
        config.mSingle = names;
        config.mMulti = names;

        auto readInt = [&](const std::string& attribute, std::int32_t fallback) {
            return XMLUtils::GetIntAttribute(attribute, &child, nullptr, fallback, constants.mNumeric, kNoIntMaximum);
        };
        auto readFloat = [&](const std::string& attribute, float fallback) {
            return XMLUtils::GetFloatAttribute(attribute, &child, nullptr, fallback, constants.mNumeric,
                                               kNoFloatMaximum);
        };
        // A missing attribute falls back to 0, which means "no maximum" or "not written" further
        // on.
        std::tie(config.mSingle.mMaxVoices, config.mMulti.mMaxVoices) =
            ReadPair<std::int32_t>(child, "max_voices", name, 0, readInt);
        std::tie(config.mSingle.mBudget, config.mMulti.mBudget) = ReadPair<std::int32_t>(child, "budget", name, 0, readInt);
        std::tie(config.mSingle.mMaxAllowedCpu, config.mMulti.mMaxAllowedCpu) =
            ReadPair<float>(child, "max_allowed_cpu", name, 0.0f, readFloat);

        // Nested `param` elements add preset values per mode in document order. SetPolyphony
        // writes them in that order.
        ForEachActionChild(&child, [&](const XmlNode& param) {
            if (NodeName(param) != "param")
                return;
            const std::string paramName = ReadActionString(param, "name", constants, "poly_limiter");
            auto readScaled = [&](const std::string& attribute, float fallback) {
                return XMLUtils::GetFloatAttribute(attribute, &param, nullptr, fallback, constants.mNumeric,
                                                   kNoFloatMaximum);
            };
            const auto [single, multi] = ReadPair<float>(param, "scaled_value", name, 0.0f, readScaled);
            config.mSingle.mPresetValues.emplace_back(paramName, single);
            config.mMulti.mPresetValues.emplace_back(paramName, multi);
        });
    });

    // The constructor is private, so the object is built with new here instead of make_unique.
    std::unique_ptr<PolyLimiter> limiter(new PolyLimiter(slot, controller, nameToId, std::move(configurations)));
    // The display parameter is looked up in slot 0 whatever the limiter's slot is, and it is not
    // listened to; only this class writes it.
    limiter->mDisplay = limiter->BindParam(0, displayParam, false, false);
    return limiter;
}

PolyLimiter::PolyLimiter(std::uint32_t slot, IActionController* controller, SlotParamNameToId nameToId,
                         std::map<std::uint32_t, PolyLimiterInstrumentConfig> configurations)
    : mSlot(slot), mController(controller), mNameToId(std::move(nameToId)),
      mConfigurations(std::move(configurations)), mSentPoly(kUnboundWord), mSentUnison(kUnboundWord),
      mSentUnisonOn(kUnboundWord)
{
    if (controller == nullptr)
        ZENTARA_THROW("PolyLimiter: controller not initialized");
    // Taken once. ParamChangedNotification drops changes carrying this source, so the limiter's
    // own writes do not call Apply again.
    mEditSource = controller->TakeEditSource();
}

PolyLimiter::~PolyLimiter() = default;

PolyLimiter::Binding PolyLimiter::BindParam(std::uint32_t slot, const std::string& name, bool listen,
                                            bool internalOnly)
{
    Binding binding;
    // An empty name, a name the slot does not know, or a non-discrete parameter all give an
    // unbound Binding. Only the internal-only check throws.
    if (name.empty())
        return binding;
    const std::int32_t found = mNameToId ? mNameToId(slot, name) : -1;
    if (found == -1)
        return binding;
    const auto id = static_cast<ParamId>(found);
    if (internalOnly && !IsInternalParamId(id))
        ZENTARA_THROW("PolyLimiter must be used with internal parameters only param:" + name);
    const ParamDescriptor& descriptor = mController->GetParamDescriptor(id);
    if (!descriptor.mHasItemList || descriptor.GetItemCount() == 0) {
        ZLOG("parameters", kLogError, "PolyLimiter : parameter ", name, " in slot ", slot, " should be discrete");
        return binding;
    }
    // Listening registers this object for ParamChangedNotification; UnbindParams removes the
    // registration for every bound role.
    if (listen)
        mController->AddParamListener(id, this);
    binding.mId = id;
    binding.mBound = true;
    binding.mVoices = VoicesPerItem(descriptor);
    return binding;
}

void PolyLimiter::UnbindParams()
{
    // Resets the five roles that SetPolyphony binds. mDisplay is bound once in Create and stays
    // bound.
    for (Binding* binding : {&mPoly, &mPolyOn, &mUnison, &mUnisonOn, &mOutput}) {
        if (binding->mBound)
            mController->RemoveParamListener(binding->mId, this);
        *binding = Binding();
    }
    // Published at once, so the sending side stops substituting values for parameters that are no
    // longer bound.
    Publish();
}

void PolyLimiter::SetPolyphony(std::uint32_t instrumentId, bool multi)
{
    // Runs even when the same instrument is selected again, so listeners are never registered
    // twice.
    UnbindParams();
    mCurrentInstrument = instrumentId;
    // Instrument 0 ends with everything unbound, and the words published by UnbindParams are all
    // unbound.
    if (instrumentId == 0)
        return;

    // An instrument without a configuration binds nothing and goes straight to the unbound-poly
    // branch below.
    auto it = mConfigurations.find(instrumentId);
    if (it != mConfigurations.end()) {
        const PolyLimiterModeConfig& config = multi ? it->second.mMulti : it->second.mSingle;
        // On slot 0 the poly parameter must be internal; BindParam throws otherwise.
        mPoly = BindParam(mSlot, config.mPolyParam, true, mSlot == 0);
        mUnison = BindParam(mSlot, config.mUnisonParam, true, false);
        mPolyOn = BindParam(mSlot, config.mPolyOnParam, true, false);
        mPolyOnInverted = config.mPolyOnInverted;
        mUnisonOn = BindParam(mSlot, config.mUnisonOnParam, true, false);
        mOutput = BindParam(mSlot, config.mOutputPolyParam, true, false);
        mMaxVoices = config.mMaxVoices;

        for (const auto& [name, scaled] : config.mPresetValues) {
            const std::int32_t found = mNameToId ? mNameToId(mSlot, name) : -1;
            // Preset names that the slot's instrument does not know are skipped.
            if (found == -1)
                continue;
            const auto id = static_cast<ParamId>(found);
            const ParamDescriptor& descriptor = mController->GetParamDescriptor(id);
            float value = 0.0f;
            if (descriptor.mHasItemList) {
                const std::size_t items = descriptor.GetItemCount();
                // For discrete parameters the plain value is an item index, truncated and then
                // normalized. For example, 3.7 with 5 items gives 3 / 4 = 0.75. Continuous
                // parameters go through the descriptor's value mapping instead.
                value = items > 1 ? std::trunc(scaled) / static_cast<float>(items - 1) : 0.0f;
            } else {
                value = descriptor.mValueMapping.ToNormalized(scaled);
            }
            WriteValue(id, value);
        }
        if (config.mBudget > 0)
            WriteReserved("PolyBudget", static_cast<float>(config.mBudget) * 0.001f);
        if (config.mMaxAllowedCpu > 0.0f)
            WriteReserved("PolyMaxAllowedCPU", std::min(config.mMaxAllowedCpu, 100.0f) * 0.01f);
    }

    if (mPoly.mBound) {
        // Set to -1 so that Apply's comparison always sees a change and resends the poly parameter
        // after a rebind.
        mLimitedPoly = -1.0f;
        Apply();
    } else {
        // Without a poly parameter the maximum goes to the slot's reserved parameter as a fraction
        // of 512, so 64 becomes 0.125.
        WriteReserved("PolyLimiter", static_cast<float>(mMaxVoices) / 512.0f);
        mLimitedPoly = static_cast<float>(mMaxVoices);
        // With an output parameter bound, the display follows that parameter's notifications
        // instead.
        if (!mOutput.mBound)
            UpdatePolyDisplay(mMaxVoices);
    }
    Publish();
}

void PolyLimiter::Apply()
{
    if (!mPoly.mBound)
        return;
    const float polyValue = ValueOf(mPoly);
    const std::size_t n = mPoly.mVoices.size();
    // The voice count the user's polyphony item asks for, before any limiting.
    std::int32_t index = IndexOfValue(polyValue, n);
    std::int32_t requested = mPoly.mVoices[static_cast<std::size_t>(index)];

    // When there is no unison on/off parameter, unison always counts as on.
    const bool unisonActive = !mUnisonOn.mBound || ValueOf(mUnisonOn) >= 0.5f;
    std::int32_t unisonVoices = 1;
    bool resendUnison = false;
    bool resendUnisonOn = false;
    if (mUnison.mBound) {
        // The previous values decide which parameters need resending at the end.
        const float previousOn = mLimitedUnisonOn;
        const float previousUnison = mLimitedUnison;
        mLimitedUnisonOn = unisonActive ? 1.0f : 0.0f;
        mLimitedUnison = ValueOf(mUnison);
        if (unisonActive) {
            const std::vector<std::int32_t>& voices = mUnison.mVoices;
            unisonVoices = voices[static_cast<std::size_t>(IndexOfValue(mLimitedUnison, voices.size()))];
            // When the unison item exceeds the maximum and even the first unison item is too
            // large, a bound on/off switch is sent as off and unison counts as 1 voice. Otherwise
            // unison is lowered to the last item that fits, while unisonVoices keeps the requested
            // count for the polyphony step.
            if (mMaxVoices > 0 && unisonVoices > mMaxVoices) {
                if (voices.front() > mMaxVoices && mUnisonOn.mBound) {
                    mLimitedUnisonOn = 0.0f;
                    unisonVoices = 1;
                } else {
                    mLimitedUnison = IndexToValue(LastIndexNotAbove(voices, mMaxVoices), voices.size());
                }
            }
        }
        resendUnison = mLimitedUnison != previousUnison;
        resendUnisonOn = mUnisonOn.mBound && mLimitedUnisonOn != previousOn;
    }

    const float previousPoly = mLimitedPoly;
    mLimitedPoly = polyValue;
    if (mMaxVoices > 0) {
        // The polyphony allowed beside unison comes from integer division. With a maximum of 16
        // and unison 3, 5 voices are allowed. With poly items {1,2,4,8,16} and 8 requested, index
        // 2 (4 voices) is chosen and sent as 2 / 4 = 0.5. Unison at or above the maximum allows 1.
        const std::int32_t allowed = unisonVoices < mMaxVoices ? mMaxVoices / unisonVoices : 1;
        if (requested > allowed) {
            // An allowance below 2 always picks the first item, whatever its count.
            index = allowed < 2 ? 0 : LastIndexNotAbove(mPoly.mVoices, allowed);
            requested = mPoly.mVoices[static_cast<std::size_t>(index)];
            mLimitedPoly = IndexToValue(index, n);
        }
    }

    // The sending side reads the new values before the resends reach it.
    Publish();
    // Resends only the roles whose limited value changed. ResendParam rewrites the model's
    // unchanged value, and the processor-bound value comes from GetLimitedValue.
    if (resendUnison)
        ResendParam(mUnison.mId);
    if (resendUnisonOn)
        ResendParam(mUnisonOn.mId);
    if (mLimitedPoly != previousPoly)
        ResendParam(mPoly.mId);
    // The display shows the voice count after limiting.
    if (!mOutput.mBound)
        UpdatePolyDisplay(requested);
}

void PolyLimiter::ResendParam(ParamId id)
{
    // Writes back the value the model already holds, under the limiter's edit source, so no Apply
    // follows.
    mController->SetParamValue(mEditSource, id, ParamValue(mController->GetParamValueFloat(id)));
}

void PolyLimiter::UpdatePolyDisplay(std::int32_t voices)
{
    if (!mDisplay.mBound)
        return;
    // When poly-on reads as off after any inversion, the display shows 1 voice.
    if (mPolyOn.mBound) {
        const bool on = (ValueOf(mPolyOn) >= 0.5f) != mPolyOnInverted;
        if (!on)
            voices = 1;
    }
    // The display item is the last one whose count fits. With display items {1,2,4,8,16} and 6
    // voices, index 2 is chosen and written as 0.5.
    const float value = IndexToValue(LastIndexNotAbove(mDisplay.mVoices, voices), mDisplay.mVoices.size());
    // Skips the write when the value is unchanged, which avoids a notification for nothing.
    if (mController->GetParamValueFloat(mDisplay.mId) != value)
        WriteValue(mDisplay.mId, value);
}

void PolyLimiter::ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource)
{
    // The limiter's own writes come back here and are dropped.
    if (editSource == mEditSource)
        return;
    if (mOutput.mBound && id == mOutput.mId) {
        // A non-float output value counts as 0, which selects the first output item.
        const float v = value.IsFloat() ? value.GetFloat() : 0.0f;
        UpdatePolyDisplay(mOutput.mVoices[static_cast<std::size_t>(IndexOfValue(v, mOutput.mVoices.size()))]);
        return;
    }
    // Any other bound parameter (poly, poly-on, unison or unison-on) recomputes the limits.
    Apply();
}

bool PolyLimiter::GetLimitedValue(ParamId id, float& value) const noexcept
{
    // Checked first because every unbound word carries kInvalidParamId in its high half.
    if (id == kInvalidParamId)
        return false;
    for (const std::atomic<std::uint64_t>* word : {&mSentPoly, &mSentUnison, &mSentUnisonOn}) {
        // The id and the value come from one load, so they always belong to the same publish. The
        // acquire pairs with Publish's release stores.
        const std::uint64_t packed = word->load(std::memory_order_acquire);
        if (static_cast<ParamId>(packed >> 32) == id) {
            value = std::bit_cast<float>(static_cast<std::uint32_t>(packed & 0xFFFFFFFFu));
            return true;
        }
    }
    return false;
}

void PolyLimiter::Publish() noexcept
{
    // The unison-on word is published only when unison is bound too, because Apply computes
    // mLimitedUnisonOn only in that case.
    mSentPoly.store(mPoly.mBound ? Pack(mPoly.mId, mLimitedPoly) : kUnboundWord, std::memory_order_release);
    mSentUnison.store(mUnison.mBound ? Pack(mUnison.mId, mLimitedUnison) : kUnboundWord, std::memory_order_release);
    mSentUnisonOn.store(mUnisonOn.mBound && mUnison.mBound ? Pack(mUnisonOn.mId, mLimitedUnisonOn) : kUnboundWord,
                        std::memory_order_release);
}

float PolyLimiter::ValueOf(const Binding& binding) const
{
    return mController->GetParamValueFloat(binding.mId);
}

void PolyLimiter::WriteValue(ParamId id, float value)
{
    mController->SetParamValue(mEditSource, id, ParamValue(value));
}

void PolyLimiter::WriteReserved(const char* name, float value)
{
    // Reserved names that the slot's instrument does not know are skipped without an error.
    const std::int32_t found = mNameToId ? mNameToId(mSlot, name) : -1;
    if (found != -1)
        WriteValue(static_cast<ParamId>(found), value);
}

} // namespace Zentara::WrapperLib
