#pragma once
// The sample-export rules of an instrument, as a preset's samples travel to a
// hardware instrument or into an export: taken from the samples manager of a running
// slot, else read from the instrument's actions file. Message thread only; a running
// slot's manager is read without a lock because it changes on the message thread only.

#include "actions/SampleExportHelper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zentara::JuceZentaraLib {
class PresetData;
}

namespace Zentara::WrapperLib {

class SamplesManager;

// The rule set a samples manager reports (two rule lists, three further lists, the
// samples root and the in-app export flag). Moved, never copied, on this road.
using SamplesManagerSettings = SampleExportRules;

// This product's instrument, which always runs in slot 0.
inline constexpr std::uint32_t kOwnInstrumentId = 15;

// One slot record of the normal set as the lookup sees it.
struct SlotSamplesManager {
    std::uint32_t processorId = 0;             // 0: the slot holds nothing
    const SamplesManager* manager = nullptr;   // null: the instrument declares none
};
using SlotSamplesManagers = std::array<SlotSamplesManager, 3>;

// A sample-export operation: (preset, file list, rules, key prefix, flag).
using SampleExportOperation = std::function<void(JuceZentaraLib::PresetData&, std::vector<SampleExportEntry>&,
                                                 const SampleExportRules&, const std::string&, bool)>;

// Processor id 15 is slot 0; another id is the first slot running it, else the actions
// file "<display name>_actions.xml" found through the resource folders. False when no
// rule set is found (no manager, no file, no `samplesmanager` element, a parse error).
bool GetSamplesManagerSettings(std::uint32_t processorId, const SlotSamplesManagers& slots,
                               SamplesManagerSettings& settings);

// The `samplesmanager` rules of "<displayName>_actions.xml"; `instrumentId` names the
// instrument's samples folder. Parse errors are logged under "description" and answer false.
bool ReadSamplesManagerSettings(const std::string& displayName, std::uint32_t instrumentId,
                                SamplesManagerSettings& settings);

} // namespace Zentara::WrapperLib
