#pragma once
// The preset side that the plug-in object holds from construction on: the preset
// manager's interface with its listener registry, and the browser controller it owns.
// The least behaviour until the preset subsystems are built.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class PresetBrowserController {
public:
    PresetBrowserController(std::string databasePath, std::vector<std::string> instrumentNames)
        : mDatabasePath(std::move(databasePath)), mInstrumentNames(std::move(instrumentNames))
    {
    }
    virtual ~PresetBrowserController() = default;

    // (three arguments, ignored): true when the browser shows on screen.
    virtual bool IsBrowserShowing(int, int, int) const { return false; }
    void SetBrowserMode(int mode) { mBrowserMode = mode; }
    int GetBrowserMode() const { return mBrowserMode; }

private:
    std::string mDatabasePath;
    std::vector<std::string> mInstrumentNames;
    int mBrowserMode = 0;
};

class IPresetManager {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void OnPresetManagerEvent0() {}
        virtual void OnPresetManagerEvent1() {}
        virtual void OnPresetApplied() {}   // after a loaded preset was applied
        virtual void OnPresetManagerEvent3() {}
        virtual void OnHardwareReady() {}
    };

    virtual ~IPresetManager() = default;
    virtual void AddListener(IListener* listener) = 0;
    virtual void RemoveListener(IListener* listener) = 0;
    virtual bool QueryFlag(int a, int b, int c) const = 0;
    virtual bool IsLoading() const = 0;
    virtual PresetBrowserController* GetBrowserController() const = 0;
};

class PresetManager : public IPresetManager {
public:
    void AddListener(IListener* listener) override { mListeners.insert(listener); }
    void RemoveListener(IListener* listener) override { mListeners.erase(listener); }
    bool QueryFlag(int, int, int) const override { return false; }
    bool IsLoading() const override { return false; }
    PresetBrowserController* GetBrowserController() const override { return mBrowser.get(); }
    // Takes the controller, deleting a previous one.
    void SetBrowserController(std::unique_ptr<PresetBrowserController> browser) { mBrowser = std::move(browser); }
    const std::set<IListener*>& GetListeners() const { return mListeners; }

private:
    std::set<IListener*> mListeners;   // ordered by address
    std::unique_ptr<PresetBrowserController> mBrowser;
};

}  // namespace Zentara::WrapperLib
