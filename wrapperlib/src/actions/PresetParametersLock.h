#pragma once
// The `preset_parameters_lock` action: while its lock parameter is above 0.5, the
// locked parameters keep the values the user gave them across preset loads. Every
// user change of a locked parameter is remembered; after a load into the lock's slot
// the remembered values are written back with edit source 4.

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zentara::WrapperLib {

class PresetParametersLock : public IParamAction {
public:
    // Raises CException with the messages of the element's errors.
    static std::unique_ptr<PresetParametersLock> Create(const XmlNode& node, const std::string& elementName,
                                                        const ParamNameToId& nameToId,
                                                        IActionController* controller,
                                                        const ActionConstants& constants);

    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;
    // Writes back what differs when the lock is on; true when anything was written.
    bool RestoreLockedValues();

    ParamId GetLockId() const { return mLockId; }
    const std::unordered_map<ParamId, float>& GetValueEntries() const { return mValueEntries; }
    const std::unordered_map<ParamId, std::vector<std::uint8_t>>& GetDataEntries() const { return mDataEntries; }

private:
    PresetParametersLock(ParamId lockId, std::unordered_map<ParamId, float> values,
                         std::unordered_map<ParamId, std::vector<std::uint8_t>> data, IActionController* controller);

    void Snapshot();
    void NotifyEdited(ParamId id);

    ParamId mLockId;
    std::unordered_map<ParamId, float> mValueEntries;
    // Each block keeps the size of its parameter's default block.
    std::unordered_map<ParamId, std::vector<std::uint8_t>> mDataEntries;
    IActionController* mController;   // not owned
};

} // namespace Zentara::WrapperLib
