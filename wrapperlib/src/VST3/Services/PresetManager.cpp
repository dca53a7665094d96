/*
 * Holds the current preset record and its modified mark under one mutex, and moves values between
 * records and the parameter wrapper. CollectPreset copies the current record and lets the wrapper
 * fill its maps. LoadPresetData has the wrapper apply a record first, and only then makes it
 * current, clears the mark and tells the listeners.
 */
#include "PresetManager.h"

namespace Zentara::WrapperLib {

using JuceZentaraLib::PresetData;
using JuceZentaraLib::PresetDataId;

PresetData PresetManager::GetCurrentPreset() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrent;
}

void PresetManager::SetCurrentChildren(const std::vector<PresetDataId>& children,
                                       const std::vector<std::vector<PresetDataId>>& childrenOfChildren)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrent.children = children;
    mCurrent.childrenOfChildren = childrenOfChildren;
}

bool PresetManager::IsModified() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mModified;
}

void PresetManager::SetModified(bool modified)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mModified = modified;
}

PresetData PresetManager::CollectPreset(std::uint32_t slot, std::size_t filterFlag)
{
    PresetData record = GetCurrentPreset();
    if (mParamWrapper)
        mParamWrapper->CollectValues(slot, filterFlag, record);
    return record;
}

bool PresetManager::LoadPresetData(const PresetData& record, const PresetLoadRequest& request)
{
    // Parts count from 1 and slots from 0. Part 3 gives slot 2, while part 1, part 0 or a negative
    // part all give slot 0.
    const std::uint32_t slot = request.part > 1 ? static_cast<std::uint32_t>(request.part - 1) : 0;
    // A failed apply returns before the lock, so the current record and the modified mark stay as
    // they were. With no wrapper set, the record still becomes current.
    if (mParamWrapper && !mParamWrapper->ApplyValues(slot, record))
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrent = record;
        mModified = false;
    }
    // The loop walks a copy of the set, outside the lock, so a callback that adds or removes
    // listeners does not disturb it. Calls go in address order.
    for (IListener* listener : std::set<IListener*>(mListeners))
        listener->OnPresetApplied();
    return true;
}

void PresetManager::RememberCurrentIdentity()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRememberedIdentity = mCurrent.id;
    mBrowsingIndex[0] = 0;
    mBrowsingIndex[1] = -1;
}

void PresetManager::NotifyListeners(int kind)
{
    for (IListener* listener : std::set<IListener*>(mListeners)) {
        switch (kind) {
        case 0: listener->OnPresetManagerEvent0(); break;
        case 1: listener->OnPresetManagerEvent1(); break;
        // Any kind other than 0 or 1 goes to OnPresetManagerEvent3.
        default: listener->OnPresetManagerEvent3(); break;
        }
    }
}

}  // namespace Zentara::WrapperLib
