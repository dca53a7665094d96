#pragma once
// A recorded preset load: the preset data before and after, applied again through
// the preset manager. Never merged and never a no-op.

#include "UndoableChange.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zentara::WrapperLib {

// The preset data (values, data blocks, names) a preset load replaced or brought,
// as the preset manager captured it.
class IPresetSnapshot {
public:
    virtual ~IPresetSnapshot() = default;
    virtual std::string GetName() const = 0;
    // Name of part `part` (1 and above) of a multi-part preset.
    virtual std::string GetPartName(std::int32_t part) const = 0;
};

// What a preset change needs of the preset manager. Message thread only.
class IPresetUndoTarget {
public:
    virtual ~IPresetUndoTarget() = default;
    // The manager's undo-loading flag, set while an undo or redo applies preset data.
    virtual void SetUndoLoading(bool loading) = 0;
    virtual void ApplyPresetSnapshot(const IPresetSnapshot& preset, std::int32_t origin) = 0;
    // Asks the preset browser controller to refresh its selection; false when the
    // manager holds no browser controller yet.
    virtual bool RefreshBrowserSelection() = 0;
    virtual void MarkCurrentPresetModified() = 0;
};

class PresetUndoableChange : public UndoableChange {
public:
    // `name`: the description when not empty; otherwise "Preset Load : <name after>"
    // (part 0) or "Preset Load (Part p) : <name of part p after>".
    PresetUndoableChange(IPresetUndoTarget& manager, std::shared_ptr<const IPresetSnapshot> before,
                         std::shared_ptr<const IPresetSnapshot> after, bool beforeWasModified,
                         bool afterWasModified, std::int32_t partIndex, std::string name = {},
                         std::string extraText = {});

    // Throw std::runtime_error when the preset browser controller does not exist.
    bool Redo() override;
    bool Undo() override;

    std::int32_t GetPartIndex() const { return mPartIndex; }
    const std::string& GetExtraText() const { return mExtraText; }

private:
    void Apply(const std::shared_ptr<const IPresetSnapshot>& preset, bool markModified);

    IPresetUndoTarget& mManager;
    std::shared_ptr<const IPresetSnapshot> mBefore;
    std::shared_ptr<const IPresetSnapshot> mAfter;
    bool mBeforeWasModified;
    bool mAfterWasModified;
    std::int32_t mPartIndex;
    std::string mName;
    std::string mExtraText;
};

} // namespace Zentara::WrapperLib
