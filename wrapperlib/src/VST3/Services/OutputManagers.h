#pragma once
// MIDI output to hardware controllers and the controller display. The plug-in object
// creates them during initialisation; the least form until the MIDI subsystem is built.

#include "Preset/PresetData.h"
#include "Undo/IUndoSystem.h"

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

class OutputHWManager;

class OutputMidiManager {
public:
    void RegisterHWManager(OutputHWManager* manager) { mHWManager = manager; }
    OutputHWManager* GetHWManager() const { return mHWManager; }
    const std::string& GetCurrentControllerName() const { return mCurrentControllerName; }
    // How RPN values reach parameters: 0 scaled through the parameter's mapping, 1 linear 14-bit.
    std::int32_t GetRpnValueMode() const { return mRpnValueMode; }
    void SetRpnValueMode(std::int32_t mode) { mRpnValueMode = mode; }

private:
    OutputHWManager* mHWManager = nullptr;
    std::int32_t mRpnValueMode = 0;
    std::string mCurrentControllerName;
};

class OutputHWManager : public IUndoSystem::Listener {
public:
    // Follows the undo history: the hardware's undo and redo lights.
    void UndoHistoryChanged(IUndoSystem& undoSystem) override
    {
        mCanUndo = undoSystem.CanUndo();
        mCanRedo = undoSystem.CanRedo();
        ++mUndoNotifications;
    }
    bool CanUndo() const { return mCanUndo; }
    bool CanRedo() const { return mCanRedo; }
    int GetUndoNotificationCount() const { return mUndoNotifications; }

    // Keeps the text shown on the controller's display.
    void SetDisplayText(const std::string& text) { mDisplayText = text; }
    const std::string& GetDisplayText() const { return mDisplayText; }
    bool IsMarked() const { return mMarked; }
    // A new current preset (part -1: none): the controller display follows it.
    void PresetChanged(const JuceZentaraLib::PresetData& preset, std::int32_t /*part*/, bool /*flag*/)
    {
        mDisplayText = preset.id.name;
    }
    void Mark() { mMarked = true; }
    // Type name of the selected hardware controller ("Generic MIDI Controller",
    // "Generic 9 Knobs", "Generic 9 Knobs + 9 Faders" or a model of the maker's).
    const std::string& GetControllerTypeName() const { return mControllerTypeName; }
    void SetControllerTypeName(const std::string& name) { mControllerTypeName = name; }

private:
    std::string mDisplayText;
    std::string mControllerTypeName;
    bool mMarked = false;
    bool mCanUndo = false;
    bool mCanRedo = false;
    int mUndoNotifications = 0;
};

}  // namespace Zentara::WrapperLib
