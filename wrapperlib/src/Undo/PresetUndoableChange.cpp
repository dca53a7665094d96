/*
 * Records a preset load as an undoable change that holds shared snapshots of the preset before and
 * after it. Undo and Redo both go through Apply with the matching snapshot and modified flag.
 * Apply pushes that snapshot into the manager with the undo-loading flag raised, refreshes the
 * browser selection, then may mark the preset modified. Both return true, so a walk never waits on
 * this change.
 */
#include "PresetUndoableChange.h"

#include <stdexcept>

namespace Zentara::WrapperLib {

namespace {

// An explicit name wins; otherwise the name comes from the after snapshot, and is empty when there
// is none. Example: part 2 whose part name is Pad gives "Preset Load (Part 2) : Pad", while part 0
// or below uses the whole preset name.
std::string MakeDescription(const std::string& name, const IPresetSnapshot* after, std::int32_t part)
{
    if (!name.empty())
        return name;
    const std::string presetName = after == nullptr ? std::string() : part > 0 ? after->GetPartName(part)
                                                                               : after->GetName();
    if (part > 0)
        return "Preset Load (Part " + std::to_string(part) + ") : " + presetName;
    return "Preset Load : " + presetName;
}

// Clears the manager's undo-loading flag however the apply ends.
class UndoLoadingScope {
public:
    explicit UndoLoadingScope(IPresetUndoTarget& manager) : mManager(manager) { mManager.SetUndoLoading(true); }
    ~UndoLoadingScope() { mManager.SetUndoLoading(false); }
    UndoLoadingScope(const UndoLoadingScope&) = delete;
    UndoLoadingScope& operator=(const UndoLoadingScope&) = delete;

private:
    IPresetUndoTarget& mManager;
};

} // namespace

PresetUndoableChange::PresetUndoableChange(IPresetUndoTarget& manager, std::shared_ptr<const IPresetSnapshot> before,
                                           std::shared_ptr<const IPresetSnapshot> after, bool beforeWasModified,
                                           bool afterWasModified, std::int32_t partIndex, std::string name,
                                           std::string extraText)
    : UndoableChange(MakeDescription(name, after.get(), partIndex)),
      mManager(manager),
      mBefore(std::move(before)),
      mAfter(std::move(after)),
      mBeforeWasModified(beforeWasModified),
      mAfterWasModified(afterWasModified),
      mPartIndex(partIndex),
      mName(std::move(name)),
      mExtraText(std::move(extraText))
{
}

void PresetUndoableChange::Apply(const std::shared_ptr<const IPresetSnapshot>& preset, bool markModified)
{
    // A null snapshot skips the apply but still refreshes the browser and may mark the preset
    // modified.
    if (preset) {
        // The scope closes before the browser refresh, so only ApplyPresetSnapshot runs with the
        // flag set, and the flag is cleared even if that call throws.
        UndoLoadingScope loading(mManager);
        mManager.ApplyPresetSnapshot(*preset, kUndoEditSource);
    }
    // The throw comes after the snapshot was applied, so the preset data is already changed when
    // the walk stops.
    if (!mManager.RefreshBrowserSelection())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    if (markModified)
        mManager.MarkCurrentPresetModified();
}

bool PresetUndoableChange::Redo()
{
    Apply(mAfter, mAfterWasModified);
    return true;
}

bool PresetUndoableChange::Undo()
{
    Apply(mBefore, mBeforeWasModified);
    return true;
}

} // namespace Zentara::WrapperLib
