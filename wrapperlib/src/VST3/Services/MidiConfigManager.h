#pragma once
// MIDI-learn configurations of a plug-in object: the least that the plug-in object
// needs while the MIDI learn subsystem is not built (its state after construction,
// the current configuration's name and the assignment lookup).

#include "Params/ParamIds.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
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
};

// The plug-in object's MIDI-assignment side.
class IMidiAssignmentManager : public MidiConfigManager {
public:
    // (controller 0-129, channel 0-15): the assignment of the current configuration, when any.
    virtual bool GetAssignment(std::uint32_t controller, std::uint32_t channel, MidiConfigAssignment& out) const;
    virtual bool IsMidiLearnActive() const { return false; }
};

}  // namespace Zentara::WrapperLib
