/*
 * Holds the base of the plug-in's VST3 edit controller: construction, lifetime, resource lookup
 * and default preset loading. Construction locates the parameter, actions, GUI and MIDI controller
 * XML files, and registers the object in a locked set of live objects. That set lets a call posted
 * to JUCE's message thread check that its object still exists. The last release and the destructor
 * both run CloseToPostedCalls, which marks the message-thread guard dead and removes the object
 * from the set. Mono, stereo and factory defaults are tried in turn until one loads.
 */
#include "BaseController.h"

#include "PresetParamWrapper.h"

#include "ModuleEntry.h"
#include "Services/InstrumentTable.h"
#include "GUI/PluginMessageThread.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/HostType.h"

#include "basictools/CLog.h"
#include "basictools/LogInit.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstevents.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kDescription = "description";

// Live plug-in objects, so that a call posted to the message thread can tell whether
// its object still exists.
std::mutex gLiveMutex;
std::set<const BaseController*> gLiveObjects;

// A bundle keeps its resources in Contents/Resources beside Contents/<arch>/, which the
// resource search (module folder, its "resources" and the parent) does not look at.
void AddBundleResourcesFolder()
{
    // Example: a module at P.vst3/Contents/MacOS/P has P.vst3/Contents two levels up, whose file
    // name matches Contents.
    const std::string contents = GetParentFolder(GetParentFolder(GetCurrentModulePath()));
    if (GetFileName(contents) != "Contents")
        return;
    const std::string resources = contents + "/Resources";
    if (PathExists(resources))
        Resources::GetInstance()->AddNewResourcesPath(resources);
}

void LogMissingRequiredFile(int line, const char* fileVariable, const char* pathVariable, const std::string& name,
                            const std::string& path)
{
    CLog* log = CLog::GetInstance();
    // Checks the level first, so nothing is formatted when error logging is off.
    if (!log->IsEnabled(kDescription, kLogError))
        return;
    std::ostringstream s;
    s << "Condition failed  => " << "fileStatus" << "\n"
      << "in file : " << GetFileName(__FILE__) << ":" << line << "\n"
      << "[XML] File not found, unlock and exit." << "\n"
      << "[LOG] ## " << fileVariable << " = " << name << "\n"
      << "[LOG] ## " << pathVariable << " = " << path;
    log->Write(kDescription, kLogError, s);
}

}  // namespace

std::string MakeResourceBaseName(const std::string& modulePath)
{
    std::string name = GetFileName(modulePath);
    // Example: libFoo.so becomes Foo.so; SetResourceBaseName later removes the extension.
    if (name.starts_with("lib"))
        name.erase(0, 3);
    return name;
}

BaseControllerInitFirst::BaseControllerInitFirst()
{
    AcquireGuiLayer();
}

BaseControllerInitFirst::~BaseControllerInitFirst()
{
    ReleaseGuiLayer();
}

std::int32_t BaseController::GetLiveObjectCount()
{
    std::lock_guard<std::mutex> lock(gLiveMutex);
    return static_cast<std::int32_t>(gLiveObjects.size());
}

BaseController::BaseController()
    : mPerformanceManager(std::make_unique<PerformanceManagerImpl>()),
      mParameterNotifier(std::make_unique<ParameterNotifier>()),
      mPresetParamWrapper(std::make_unique<PresetParamWrapper>(*this)),
      mMappingManager(this, this, &mDescProxy)
{
    // Registers the instrument before the resource and parameter setup below.
    InstrumentParamDescArray::GetInstance()->AddInstrument(kOrvanelInstrumentId);

    AddBundleResourcesFolder();
    InitLogging();
    std::size_t liveCount;
    {
        std::lock_guard<std::mutex> lock(gLiveMutex);
        // Inserted under the lock before the async call is posted, so the callback can find this
        // object in the set.
        gLiveObjects.insert(this);
        liveCount = gLiveObjects.size();
    }
    ZLOG("init", kLogDebug, "In : ", GetFileName(__FILE__), ":", __LINE__, " [", "BaseController", "] ",
         static_cast<const void*>(this));

    // Only the first live object posts the boot measure.
    if (liveCount == 1) {
        juce::MessageManager::callAsync([this] {
            // The object may be deleted before the message runs, so the callback checks under the
            // lock that it is still listed.
            std::lock_guard<std::mutex> lock(gLiveMutex);
            if (gLiveObjects.count(this) == 0)
                return;
            mPerformanceManager->AddMeasure("Boot first message", static_cast<float>(GetSecondsSinceModuleLoad()), "s");
        });
    }

    SetResourceBaseName(MakeResourceBaseName(GetCurrentModulePath()));

    mAccessibilityStatePath = Resources::GetInstance()->GetProgramDataPath() + "/Zentara/AccessibilityState.txt";
}

uint32 PLUGIN_API BaseController::release()
{
    // Any other remaining reference keeps the object alive, and the new count is returned.
    if (FUnknownPrivate::atomicAdd(refCount, -1) != 0)
        return static_cast<uint32>(refCount);
    CloseToPostedCalls();
    // The count is set far below zero, so a stray add and release during destruction cannot reach
    // zero and delete again.
    refCount = -1000;
    delete this;
    return 0;
}

void BaseController::CloseToPostedCalls()
{
    {
        // Under the guard's mutex, so a posted call that checks the flag sees either alive or
        // dead.
        std::lock_guard<std::mutex> lock(mMessageThreadGuard->mutex);
        mMessageThreadGuard->alive = false;
    }
    DestroyMessageListener();
    // After a terminate that threw (or none at all) the object may still be listed.
    UnregisterGuiInstance();
    std::lock_guard<std::mutex> lock(gLiveMutex);
    gLiveObjects.erase(this);
}

BaseController::~BaseController()
{
    // Already done by the last release; an object deleted directly is closed here.
    CloseToPostedCalls();
    // Logged after the object left the set, so the count excludes it.
    ZLOG("exit", kLogDebug, "In : ", GetFileName(__FILE__), ":", __LINE__, " [", "~BaseController", "] ",
         static_cast<const void*>(this), " FirstCtorLastDtor::Id ", GetLiveObjectCount());
    if (mPlugView != nullptr) {
        ZLOG("internal", kLogError, "Condition failed  => ", "mPlugView == 0", "\n", "in file : ",
             GetFileName(__FILE__), ":", __LINE__, "\n", "PlugView should have been reset in terminate");
    }
    ExitLogging();
}

void BaseController::SetResourceBaseName(const std::string& baseName)
{
    const std::string base = RemoveExtension(baseName);
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();

    std::string folder;
    const std::string paramName = base + ".xml";
    // The parameter XML is required, and its absence is logged as an error. The actions XML
    // further down is optional and only noted.
    if (resources->FindFile(paramName, folder, true)) {
        mParamXML = folder + paramName;
    } else {
        mParamXML.clear();
        LogMissingRequiredFile(__LINE__, "filename", "mParamXML", paramName, mParamXML);
    }

    const std::string actionsName = base + "_actions.xml";
    if (resources->FindFile(actionsName, folder, false)) {
        mActionsXML = folder + actionsName;
    } else {
        mActionsXML.clear();
        ZLOG(kDescription, kLogNotice, "There's no parameter actions XML.");
    }

    const std::string paramFolder = mParamXML.empty() ? std::string() : GetParentFolder(mParamXML);
    mMidiControllersXML.clear();
    // The controller files are looked up beside the parameter XML, so without it there is none.
    // controllers.prefmidi.xml wins over the common file.
    if (!mParamXML.empty()) {
        const std::string controllers = paramFolder + "/controllers/controllers.prefmidi.xml";
        const std::string common = paramFolder + "/controllers/controllers-common.prefmidi.xml";
        if (PathExists(controllers))
            mMidiControllersXML = controllers;
        else if (PathExists(common))
            mMidiControllersXML = common;
    }

    const std::string guiName = base + "_gui.xml";
    if (resources->FindFile(guiName, folder, true)) {
        mGUIXML = folder + guiName;
    } else {
        mGUIXML.clear();
        LogMissingRequiredFile(__LINE__, "filename_gui", "mGUIXML", guiName, mGUIXML);
    }

    ZLOG(kDescription, kLogNotice, "Set Resources Folder to : ", paramFolder);
    if (!paramFolder.empty())
        resources->SetResourcesFolder(paramFolder);

    const std::string resourcesFolder = paramFolder.empty() ? std::string() : paramFolder + "/";
    // Only slot 0 of both slot arrays gets the path. It is empty when no parameter XML was found,
    // and ends with a slash otherwise.
    mSlots[0].mPreferences.SetFilePath(resourcesFolder);
    mLoadingSlots[0].mPreferences.SetFilePath(resourcesFolder);
}

tresult PLUGIN_API BaseController::queryInterface(const TUID iid, void** obj)
{
    // IMidiMapping is answered here, and every other interface is left to the base class.
    QUERY_INTERFACE(iid, obj, Vst::IMidiMapping::iid, Vst::IMidiMapping)
    return SingleComponentEffect::queryInterface(iid, obj);
}

IPlugView* PLUGIN_API BaseController::createView(FIDString)
{
    return nullptr;
}

bool BaseController::IsGuiBusy() const
{
    // Any slot with GUI updates suspended makes the GUI busy, as do a default preset load or
    // suspended processing.
    for (const SlotRecord& slot : mSlots)
        if (slot.mGuiUpdatesSuspended)
            return true;
    return mLoadingDefaultPreset || mProcessingSuspended;
}

bool BaseController::QueryPresetManagerFlag(int a, int b, int c) const
{
    // Without a preset manager every flag reads false.
    return mPresetManager ? mPresetManager->QueryFlag(a, b, c) : false;
}

void BaseController::ParamChangedNotification(ParamId, const ParamValue&, std::int32_t) {}

void BaseController::SetGuiUpdatesSuspended(bool suspended)
{
    // Only slot 0 is suspended here, together with the mapping manager.
    mSlots[0].mGuiUpdatesSuspended = suspended;
    mMappingManager.SetGuiUpdatesSuspended(suspended);
}

void BaseController::LoadMonoStereoDefault(float value)
{
    // Only 1 and 0.5 are accepted from any host; 0 only when the host code is 10.
    const bool recognised = value == 1.0f || value == 0.5f || (value == 0.0f && mHostApplicationCode == 10);
    if (!recognised) {
        ZLOG("preset", kLogWarning,
             "Unknown value sent to message eLoadMonoStereoDefaultPreset in BaseController, will not load a default "
             "preset.");
        return;
    }
    // Once a state has been received, that state stands and no default is loaded over it.
    if (mStateReceived.load())
        return;
    bool loaded = false;
    if (value == 1.0f) {
        loaded = InitDefaultPreset("Mono");
    } else if (value == 0.5f) {
        // 0.5 tries MonoToStereo and falls back to Stereo; every choice falls back to Factory
        // below.
        loaded = InitDefaultPreset("MonoToStereo") || InitDefaultPreset("Stereo");
    } else {
        loaded = InitDefaultPreset("Stereo");
    }
    if (!loaded)
        loaded = InitDefaultPreset("Factory");
    // Without any default preset there is nothing to apply: an empty record would
    // wipe the current sound.
    if (!loaded) {
        ZLOG("preset", kLogWarning, "[loadMonoStereoDefault] no default preset found");
        return;
    }
    ZLOG("state", kLogInfo, "[loadMonoStereoDefault] Bank:", mDefaultPreset.id.bank, " Preset:",
         mDefaultPreset.id.name);
    // A copy is handed over, leaving mDefaultPreset as it was loaded.
    JuceZentaraLib::PresetData record = mDefaultPreset;
    setStateFromPresetData(record, false);
}

bool BaseController::IsEffectInstrument() const
{
    return InstrumentTable::Get(kOrvanelInstrumentId).kind == InstrumentTable::kEffectKind;
}

}  // namespace Zentara::WrapperLib
