/*
 * Remembers user values of the listed parameters and writes them back when the lock parameter is
 * on. Create resolves the names, records the current float value or a zero block sized to the
 * parameter's default, and registers for notifications on every entry and on the lock.
 * ParamChangedNotification updates an entry on each accepted user edit and snapshots all entries
 * when the lock itself changes. RestoreLockedValues writes back whatever differs under
 * EditSource::kPresetLock, a source the notification filter then ignores, so the restore is not
 * remembered as a new user edit.
 */
#include "actions/PresetParametersLock.h"

#include "basictools/CException.h"

#include <algorithm>

namespace Zentara::WrapperLib {

namespace {

// Changes carrying this edit source are never remembered.
constexpr std::int32_t kIgnoredEditSource = 1;

// Copies as many bytes as both hold; the rest of the remembered block stays.
void CopyInto(std::vector<std::uint8_t>& block, std::span<const std::uint8_t> bytes)
{
    // Copies the length of the shorter of the two. A 4-byte block receiving 6 bytes takes the
    // first 4; receiving 2 bytes, it replaces its first 2 and keeps the last 2.
    std::copy_n(bytes.begin(), std::min(block.size(), bytes.size()), block.begin());
}

} // namespace

std::unique_ptr<PresetParametersLock> PresetParametersLock::Create(const XmlNode& node,
                                                                   const std::string& elementName,
                                                                   const ParamNameToId& nameToId,
                                                                   IActionController* controller,
                                                                   const ActionConstants& constants)
{
    // nameToId returns -1 for an unknown name, which is an error for the lock itself.
    const std::int32_t lockId = nameToId(ReadActionString(node, "lock", constants, elementName));
    if (lockId == -1)
        ZENTARA_THROW("[PresetParametersLock] Lock parameter not found");

    std::unordered_map<ParamId, float> values;
    std::unordered_map<ParamId, std::vector<std::uint8_t>> data;
    ForEachActionChild(&node, [&](const XmlNode& child) {
        if (NodeName(child) != "param")
            return;
        const std::string name = ReadActionString(child, "name", constants, std::string(NodeName(child)));
        const std::int32_t id = nameToId(name);
        if (id == -1)
            ZENTARA_THROW("[PresetParametersLock] Lockable parameter not found: " + name);
        const ParamId paramId = ToParamId(id);
        if (values.count(paramId) || data.count(paramId))
            return;   // named twice: the first entry stays
        const ParamDescriptor& descriptor = controller->GetParamDescriptor(paramId);
        // A float-valued default makes a float entry seeded with the current value. Otherwise the
        // entry is a zero block the size of the default block, filled later by Snapshot or by
        // edits.
        if (descriptor.mDefaultValue.IsFloat())
            values.emplace(paramId, controller->GetParamValueFloat(paramId));
        else
            data.emplace(paramId, std::vector<std::uint8_t>(descriptor.mDefaultValue.GetSize(), 0));
    });

    std::unique_ptr<PresetParametersLock> lock(
        new PresetParametersLock(ToParamId(lockId), std::move(values), std::move(data), controller));
    // Listeners are registered only after construction, on the object that is returned.
    for (const auto& [id, value] : lock->mValueEntries)
        controller->AddParamListener(id, lock.get());
    for (const auto& [id, block] : lock->mDataEntries)
        controller->AddParamListener(id, lock.get());
    controller->AddParamListener(lock->mLockId, lock.get());
    return lock;
}

PresetParametersLock::PresetParametersLock(ParamId lockId, std::unordered_map<ParamId, float> values,
                                           std::unordered_map<ParamId, std::vector<std::uint8_t>> data,
                                           IActionController* controller)
    : mLockId(lockId), mValueEntries(std::move(values)), mDataEntries(std::move(data)), mController(controller)
{
}

void PresetParametersLock::ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource)
{
    // Changes during preset loading, blocked loading or busy slots are ignored, so values coming
    // from a load do not replace remembered user values. The lock's own writes are ignored too.
    if (mController == nullptr || mController->IsPresetLoading() || mController->IsLoadingBlocked() ||
        mController->IsAnySlotBusy() || editSource == kIgnoredEditSource || editSource == EditSource::kPresetLock)
        return;

    if (id == mLockId) {
        // Either direction of the lock switch snapshots the current state, so turning the lock on
        // freezes what is shown at that moment.
        Snapshot();
        return;
    }
    if (auto it = mValueEntries.find(id); it != mValueEntries.end()) {
        // A non-float value for a float entry is remembered as -1.
        it->second = value.IsFloat() ? value.GetFloat() : -1.0f;
        return;
    }
    if (auto it = mDataEntries.find(id); it != mDataEntries.end())
        CopyInto(it->second, value.GetBytes());
}

void PresetParametersLock::Snapshot()
{
    for (auto& [id, value] : mValueEntries)
        value = mController->GetParamValueFloat(id);
    for (auto& [id, block] : mDataEntries)
        if (auto bytes = mController->GetParamDataBlock(id))
            CopyInto(block, *bytes);
}

bool PresetParametersLock::RestoreLockedValues()
{
    // The lock must be strictly above 0.5; when it is off, or without a controller, nothing is
    // written.
    if (mController == nullptr || !(mController->GetParamValueFloat(mLockId) > 0.5f))
        return false;
    bool written = false;
    for (const auto& [id, value] : mValueEntries) {
        // Exact comparison; only values that differ are written and reported as edited.
        if (mController->GetParamValueFloat(id) != value) {
            mController->SetParamValue(EditSource::kPresetLock, id, ParamValue(value));
            NotifyEdited(id);
            written = true;
        }
    }
    for (const auto& [id, block] : mDataEntries) {
        auto current = mController->GetParamDataBlock(id);
        // Compared over the bytes both hold; a block that cannot be read is restored.
        const bool differs =
            !current || !std::equal(block.begin(), block.begin() + std::min(block.size(), current->size()),
                                    current->begin());
        if (differs) {
            // The whole remembered block is written, at the size of the default block.
            mController->SetParamValue(EditSource::kPresetLock, id, ParamValue(block.data(), block.size()));
            NotifyEdited(id);
            written = true;
        }
    }
    return written;
}

void PresetParametersLock::NotifyEdited(ParamId id)
{
    // The slot comes from the parameter id.
    mController->NotifyPresetEdited(id, GetSlotFromParamId(id), mController->GetParamDescriptor(id).mSingleId);
}

} // namespace Zentara::WrapperLib
