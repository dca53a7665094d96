#pragma once
// MIDI-learn configurations of a plug-in object: the least that the plug-in object
// needs while the MIDI learn subsystem is not built (its state after construction,
// the current configuration's name and the assignment lookup).

#include "Params/ParamIds.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zentara::WrapperLib {

// 16 channels of 130 controller entries (128 controllers, pitch bend, aftertouch).
inline constexpr std::size_t kMidiControllerSlots = 16 * 130;

struct MidiConfigAssignment {
    ParamId paramId = kInvalidParamId;
    float low = 0.0f;
    float high = 1.0f;
    std::int32_t takeoverMode = 0;
    bool relative = false;
    bool applyOnlyChanges = false;   // skip the write when the value did not change
};

struct MidiAssignmentConfig {
    MidiAssignmentConfig() { assignments.max_load_factor(1.0f); }
    std::string name;
    std::uint32_t flags = 0;
    std::unordered_map<std::uint32_t, MidiConfigAssignment> assignments;   // key: channel * 130 + controller
};

// Takeover state of one controller: the last controller and target values, and the state.
struct MidiTakeoverEntry {
    float lastControllerValue = -1.0f;
    float lastTargetValue = -1.0f;
    std::int32_t state = 0;
};

class MidiConfigManager {
public:
    MidiConfigManager();
    virtual ~MidiConfigManager() = default;

    std::string GetCurrentConfigName() const { return mCurrentConfigName; }
    // The current configuration as MIDI-learn XML text, and whether it was changed
    // since it was selected or imported.
    virtual std::string GetCurrentConfigText() const { return mText; }
    virtual bool IsCurrentConfigModified() const { return false; }
    // A configuration saved in a host state becomes the current one.
    virtual void ImportConfigText(const std::string& text) { mText = text; }
    // The default configuration named in the MIDI preferences; empty when none.
    virtual std::string GetDefaultConfigName() const { return mDefaultConfigName; }
    virtual void SelectConfigByName(const std::string& name) { mCurrentConfigName = name; }
    const MidiAssignmentConfig& GetConfig(std::size_t selector) const { return mConfigs.at(selector); }
    const std::array<MidiTakeoverEntry, kMidiControllerSlots>& GetTakeoverTable(std::size_t i) const
    {
        return mTakeover.at(i);
    }
    const std::unordered_map<std::uint32_t, ParamId>& GetControllerHashTable() const { return mControllerHash; }

    // Assigns (controller 0-129, channel 0-15) of configuration `selector` (0 current,
    // 1 second) to `id`, replacing what the pair drove; controller -1 removes every
    // assignment of `id` instead. False for a pair or selector out of range.
    bool SetMIDICCAssigned(ParamId id, std::int32_t controller, std::int32_t channel, std::int32_t selector);
    // Marks the configuration modified.
    void OnCurrentConfigEdited(std::int32_t selector);
    bool IsConfigEdited(std::int32_t selector) const;
    // (controller, channel) pairs of the current configuration that drive `id`, by channel then controller.
    std::vector<std::pair<std::int32_t, std::int32_t>> GetControllersForParam(ParamId id) const;
    // The parameter a configuration assigns to (controller, channel); -1 when none.
    std::int32_t GetParamIdForControllerInConfig(std::int32_t controller, std::int32_t channel,
                                                 std::int32_t selector) const;
    // Pick-up of a controller value `target` against the parameter value `value` (in/out).
    // Mode 0 jumps; mode 3 is already scaled by the caller and passes; other modes apply
    // only once the control reaches or crosses the parameter's value, then follow it.
    // Takeover state per (configuration 0 or 1, controller, channel).
    bool ApplyTakeover(std::int32_t config, std::int32_t controller, std::int32_t channel, std::int32_t mode,
                       float target, float& value);
    // RPN and NRPN mappings of the second configuration (selector 1): number -> parameter id.
    void SetRpnMapping(bool nrpn, std::int32_t number, ParamId id) { mRpnMappings[{nrpn, number}] = id; }
    std::optional<ParamId> FindRpnMapping(bool nrpn, std::int32_t number) const
    {
        const auto it = mRpnMappings.find({nrpn, number});
        return it == mRpnMappings.end() ? std::nullopt : std::optional<ParamId>(it->second);
    }
    void SetConfigName(std::int32_t selector, const std::string& name) { mConfigs.at(static_cast<std::size_t>(selector)).name = name; }

protected:
    std::array<MidiAssignmentConfig, 3> mConfigs;
    std::string mText;
    std::vector<std::string> mList;
    std::string mCurrentConfigName;
    std::vector<std::string> mConfigNames;
    std::array<std::string, 16> mChannelTexts;
    std::string mDefaultConfigName;
    std::int32_t mCounters[3] = {0, 0, 0};
    std::array<std::array<MidiTakeoverEntry, kMidiControllerSlots>, 2> mTakeover;
    std::unordered_map<std::uint32_t, ParamId> mControllerHash;
    std::array<bool, 3> mConfigEdited{};
    std::map<std::pair<bool, std::int32_t>, ParamId> mRpnMappings;
};

// The plug-in object's MIDI-assignment side.
class IMidiAssignmentManager : public MidiConfigManager {
public:
    // (controller 0-129, channel 0-15): the assignment of the current configuration, when any.
    virtual bool GetAssignment(std::uint32_t controller, std::uint32_t channel, MidiConfigAssignment& out) const;
    virtual bool IsMidiLearnActive() const { return false; }
    // The plug-in object announces the change and tells the host; the base only assigns.
    using MidiConfigManager::SetMIDICCAssigned;
    virtual bool SetMIDICCAssigned(ParamId id, std::int32_t controller, std::int32_t channel, std::int32_t selector,
                                   bool /*announce*/)
    {
        return MidiConfigManager::SetMIDICCAssigned(id, controller, channel, selector);
    }
    static constexpr bool IsAftertouchController(std::int32_t controller) { return controller == 128; }
    static constexpr bool IsPitchBendController(std::int32_t controller) { return controller == 129; }
    static constexpr bool MatchesHelperLayout(std::int32_t channels, std::int32_t controllers)
    {
        return channels == 16 && controllers == 130;
    }
};

}  // namespace Zentara::WrapperLib
