/*
 * Moves values between a slot's parameter objects and a preset record. ListSlotParams pairs each
 * parameter object found for the slot with its descriptor from the instrument's descriptor table.
 * CollectValues reads those values into the record's float and text maps, keyed by descriptor
 * name. ApplyValues turns the record's entries into values through ValueFromRecord and silently
 * stores the ones that differ. When anything changed in the live set, it asks for one listener
 * refresh and rebinds the slot's processor while the processor slot is locked.
 */
#include "PresetParamWrapper.h"

#include "BaseController.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ParamChangeOrigin.h"
#include "ZentaraProcessor/PlugInsManager.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Zentara::WrapperLib {

using JuceZentaraLib::PresetData;

namespace {

// Listener refresh after a preset (the listeners see every value saved in presets, and
// the values saved in the state while a state is applied).
constexpr std::int32_t kRefreshAfterPreset = 4;

// One parameter of the slot: the descriptor points into the instrument's table, and param to the
// object found under the slot's global id.
struct SlotParam {
    const ParamDescriptor* descriptor;
    BaseParameter* param;
};

// Each parameter object of the slot (in the set the calling thread sees) with its
// descriptor, internal parameters first.
std::vector<SlotParam> ListSlotParams(BaseController& owner, std::uint32_t slot)
{
    std::vector<SlotParam> list;
    const SlotData data = owner.GetSlotData(slot);
    const InstrumentParamDesc* table =
        InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(data.mSlot->mInstrumentId);
    // If the slot's instrument has no descriptor table, the list is empty, so collecting yields
    // empty maps and applying changes nothing.
    if (table == nullptr)
        return list;
    const auto& internals = table->GetInternalParamDescriptors();
    const auto& hosts = table->GetVstParamDescriptors();
    list.reserve(internals.size() + hosts.size());
    // Internal parameters are found by MakeInternalParamId(i) and host parameters by their plain
    // index i. A descriptor whose object is not found is left out.
    for (std::uint32_t i = 0; i < internals.size(); ++i)
        if (BaseParameter* p = owner.FindParamInterface(MakeGlobalParamId(slot, MakeInternalParamId(i))))
            list.push_back({&internals[i], p});
    for (std::uint32_t i = 0; i < hosts.size(); ++i)
        if (BaseParameter* p = owner.FindParamInterface(MakeGlobalParamId(slot, i)))
            list.push_back({&hosts[i], p});
    return list;
}

std::string DataText(const ParamValue& value)
{
    const auto bytes = value.GetBytes();
    // Stops at the first zero byte, or keeps every byte when there is none.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

// The value a record gives a parameter; none when it cannot hold it.
std::optional<ParamValue> ValueFromRecord(const ParamDescriptor& d, const PresetData& record)
{
    if (!d.IsData()) {
        const auto it = record.parameterValues.find(d.mName);
        // A missing or non-finite float entry falls back to the default. A finite one is clamped,
        // so 1.7 becomes 1.0 and -0.2 becomes 0.0.
        if (it == record.parameterValues.end())
            return d.mDefaultValue;
        if (!std::isfinite(it->second))
            return d.mDefaultValue;
        return ParamValue(std::clamp(it->second, 0.0f, 1.0f));
    }
    const auto it = record.dataValues.find(d.mName);
    if (it == record.dataValues.end())
        return d.mDefaultValue;
    const std::string& text = it->second;
    if (d.HasFlag(ParamFlag::kVariableSize))
        return ParamValue(text.data(), text.size());
    // Fixed size: the text, zero-padded to the descriptor's size.
    const std::size_t size = d.mDefaultValue.GetSize();
    // A text longer than the fixed size cannot fit and yields none. A shorter one is padded: "abc"
    // with a size of 8 gives a, b, c and five zero bytes.
    if (text.size() > size)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    return ParamValue(bytes.data(), bytes.size());
}

} // namespace

void PresetParamWrapper::CollectValues(std::uint32_t slot, std::size_t filterFlag, PresetData& record)
{
    // Both maps are emptied first, so the record holds only the parameters that pass filterFlag.
    record.parameterValues.clear();
    record.dataValues.clear();
    for (const SlotParam& entry : ListSlotParams(mOwner, slot)) {
        if (!entry.descriptor->HasFlag(filterFlag))
            continue;
        const ParamValue& value = entry.param->GetValue();
        if (value.IsData()) {
            // insert_or_assign keeps the last value per name. Host parameters are listed after
            // internal ones, so a host parameter that shares a name with an internal one
            // overwrites it.
            record.dataValues.insert_or_assign(entry.descriptor->mName, DataText(value));
        } else {
            const float v = value.GetFloat();
            record.parameterValues.insert_or_assign(entry.descriptor->mName, std::isfinite(v) ? v : 0.0f);
        }
    }
}

bool PresetParamWrapper::ApplyValues(std::uint32_t slot, const PresetData& record)
{
    // An out-of-range slot is the only case that returns false. Every other path returns true,
    // even when values were left out.
    if (slot >= kSlotCount)
        return false;
    bool any = false;
    for (const SlotParam& entry : ListSlotParams(mOwner, slot)) {
        const ParamDescriptor& d = *entry.descriptor;
        if (!(d.HasFlag(ParamFlag::kSavedInState) || d.HasFlag(ParamFlag::kSavedInPreset)) ||
            d.HasFlag(ParamFlag::kIgnoredOnPresetLoad))
            continue;
        const std::optional<ParamValue> value = ValueFromRecord(d, record);
        // Besides a fixed-size text that does not fit, a value of the other kind (float versus
        // data) from what the parameter now holds is rejected.
        if (!value || value->IsData() != entry.param->GetValue().IsData()) {
            ZLOG("preset", kLogError, "Preset value of ", d.mName, " does not fit the parameter; left out");
            continue;
        }
        // Unchanged values are skipped, so a record equal to the current state leaves any false
        // and causes no refresh or rebinding.
        if (entry.param->GetValue() == *value)
            continue;
        entry.param->StoreValue(*value, ParamChangeOrigin::kSilentStore, NotifyMode::kSilent);
        entry.param->SetChanged(true);
        any = true;
    }

    // The loading set is told and bound when it is committed.
    const bool liveSet = mOwner.GetSlotData(slot).mSlot == &mOwner.GetSlot(slot, false);
    if (!any || !liveSet)
        return true;
    mOwner.RequestListenerRefresh(static_cast<std::int32_t>(slot), kRefreshAfterPreset, {});
    // The slot is checked against the manager's own count before GetEntry. The processor slot
    // stays locked while the binding passes the new values on, and it is unlocked whether or not
    // binding succeeds.
    if (PlugInsManager* manager = mOwner.GetPlugInsManager(); manager != nullptr && slot < manager->GetSlotCount()) {
        manager->LockProcessorSlot(true, slot);
        PluginSlot& entry = manager->GetEntry(PlugInsManager::Entry::Main, slot);
        // Binding is only tried when the entry has a handler. A failed binding is logged, and the
        // method still returns true.
        if (entry.mHandler && !mOwner.BindSlotToProcessor(slot, entry))
            ZLOG("preset", kLogError, "Binding of slot ", slot, " to its processor failed after a preset load");
        manager->LockProcessorSlot(false, slot);
    }
    return true;
}

} // namespace Zentara::WrapperLib
