// Instrument slots of the plug-in object: the assignment of an instrument to a slot of
// the live or the loading set, the instrument's description, the carry-over of values
// into the loading set, and the commit that makes a loaded slot live.
//
// AssignSlotInstrument runs on the preset loader's thread (or the message thread for a
// synchronous load) and writes only the set chosen for that thread and the processor
// manager's prepared entry; everything else runs on the message thread.

#include "BaseController.h"

#include "GUI/ScopedTimer.h"
#include "SlotCarryOver.h"
#include "Params/InstrumentParamDescArray.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ProcessorDescriptors.h"
#include "Services/InstrumentTable.h"
#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"

#include <filesystem>
#include <utility>

namespace Zentara::WrapperLib {

namespace {

using Entry = PlugInsManager::Entry;

// Looks up the instrument's parameter description table in the process-wide array; callers in this
// file return early when it yields null.
const InstrumentParamDesc* FindTable(std::uint32_t instrumentId)
{
    return InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId);
}

// Restores the resource folder when the scope ends.
class ResourceFolderScope {
public:
    // Captures the current resource folder on construction, and the destructor writes it back, so
    // a SetResourcesFolder call inside the scope is undone on every exit path, including early
    // returns and exceptions. Copying is deleted so the restore runs exactly once.
    ResourceFolderScope() : mFolder(Resources::GetInstance()->GetResourcesFolder()) {}
    ~ResourceFolderScope() { Resources::GetInstance()->SetResourcesFolder(mFolder); }
    ResourceFolderScope(const ResourceFolderScope&) = delete;
    ResourceFolderScope& operator=(const ResourceFolderScope&) = delete;

private:
    std::string mFolder;
};

// The processor of a part's instrument: the first descriptor whose name contains the
// instrument's display name; none for instrument 0.
std::int32_t FindPartProcessor(std::uint32_t instrumentId, const std::string& displayName)
{
    // Instrument 0 has no processor; -1 tells AssignSlotInstrument to skip preloading an engine.
    if (instrumentId == 0)
        return -1;
    const ProcessorDescriptors* descriptors = ProcessorDescriptors::GetInstance();
    // Linear scan by descriptor id. A match means the display name appears anywhere in "instance
    // name + space + library path", so "Piano" matches an instance named "PianoEngine". An empty
    // name never matches and falls through to the fallback.
    for (std::size_t i = 0; i < descriptors->GetCount(); ++i) {
        const ProcessorDescriptor& d = descriptors->GetDescriptorById(static_cast<std::int32_t>(i));
        if (!displayName.empty() && (d.mProcessorInstanceName + " " + d.mLibraryPath).find(displayName) !=
                                        std::string::npos)
            return d.mProcessorId;
    }
    // With no match, the slot falls back to the first main descriptor, or to -1 when there is
    // none.
    ZLOG("description", kLogError, "The processor fullname has not been found in any libpath xml tags for ",
         displayName);
    const ProcessorDescriptor* main = descriptors->FindFirstMain();
    return main != nullptr ? main->mProcessorId : -1;
}

// The carry-over's view of one parameter object.
class CarriedParam : public ICarriedParam {
public:
    // Holds a reference only, so a view must not outlive its parameter; CarryOverParams keeps the
    // views for the duration of one call.
    explicit CarriedParam(BaseParameter& param) : mParam(param) {}
    const ParamValue& GetValue() const override { return mParam.GetValue(); }
    bool IsChanged() const override { return mParam.IsChanged(); }
    // Writes go through InitValue; OnValueStored is a separate step that reports the value now
    // held, together with the caller's origin.
    void SetValue(const ParamValue& value) override { mParam.InitValue(value); }
    void SetChanged(bool changed) override { mParam.SetChanged(changed); }
    void OnValueStored(std::int32_t origin) override { mParam.OnValueStored(mParam.GetValue(), origin); }

private:
    BaseParameter& mParam;
};

} // namespace

// ------------------------------------------------------------------------ assignment

void BaseController::AssignSlotInstrument(std::uint32_t slot, std::uint32_t instrumentId)
{
    if (slot >= kSlotCount)
        return;
    // GetSlotData picks the live or the loading set for the calling thread; comparing the record's
    // address with mLoadingSlots tells which one was chosen.
    const SlotData context = GetSlotData(slot);
    SlotRecord& record = *context.mSlot;
    const bool loadingSet = &record == &mLoadingSlots[slot];
    PlugInsManager* manager = mProc.manager.get();
    // A non-zero transition kind marks the processor as changed even when the instrument id stays
    // the same.
    const bool smooth = manager != nullptr && manager->GetTransitionKind() != 0;
    const bool idChanged = instrumentId != record.mInstrumentId;
    const bool changed = idChanged || smooth;
    // The flag is recorded before the slot-0 return, so slot 0 also carries it into
    // CommitLoadedSlot.
    record.mProcessorChanged = changed;

    if (slot == 0) {
        // Slot 0 changes its processor only through smooth preset transitions, which
        // need a second host parameter list for the loading set: not built here.
        if (smooth)
            ZLOG("description", kLogWarning, "Smooth transitions of the main slot are not supported");
        return;
    }

    // Sticky until CommitLoadedSlot clears it after registering listeners, so two assignments
    // before a commit still register once.
    if (idChanged)
        record.mInstrumentChanged = true;
    const std::string name = GetInstrumentDisplayName(instrumentId);
    const std::int32_t processorId = FindPartProcessor(instrumentId, name);
    // The engine is replaced only when the prepared entry's processor differs. For example, a
    // smooth transition that keeps the same instrument and finds processor 3 already prepared for
    // processor 3 reloads nothing.
    const bool processorMustChange = manager != nullptr && changed && slot < manager->GetSlotCount() &&
                                     manager->GetEntry(Entry::Prepared, slot).mProcessorId != processorId;
    // The loading set reloads even for an unchanged id because it must start from fresh parameter
    // objects. An empty name, meaning instrument 0 or an unknown id, never reloads.
    const bool reloadParams = !name.empty() && (idChanged || loadingSet);

    // An empty name means the slot holds no instrument, so its action lists and samples manager
    // are dropped.
    if (name.empty()) {
        record.mActions.clear();
        record.mAfterLoadActions.clear();
        record.mOtherActions.clear();
        record.mSamplesManager.reset();
    }
    if (processorMustChange) {
        // Moving the prepared entry out empties it before PutProcessorInstanceInSlot fills it
        // again below; the old processor goes to the cache or is destroyed.
        PluginSlot previous(std::move(manager->GetEntry(Entry::Prepared, slot)));
        if (previous.mHandler)
            manager->AddToCacheOrDestroy(std::move(previous));
    }

    {
        ResourceFolderScope folder;
        if (idChanged || reloadParams) {
            JuceZentaraLib::Performance::ScopedTimer timer("Reload params " + name, mPerformanceManager.get(),
                                                           kLogInfo);
            if (!loadingSet)
                mMappingManager.ClearSlot(slot);
            // A description that fails to load leaves the slot on instrument 0, so the id never
            // points at a missing table.
            const std::uint32_t loadedId = LoadInstrumentDescription(instrumentId).first ? instrumentId : 0;
            // Only the live set releases the old instrument, which saves its preferences and
            // removes its GUI; a load into the loading set leaves the live state untouched.
            if (!loadingSet && idChanged)
                ReleaseSlotInstrument(slot);
            // The loading set may still hold the objects of the previous live state:
            // the preset starts from fresh ones.
            record.mInternalParams.clear();
            record.mVstParams.clear();
            AddParams(context, loadedId);
            record.mInstrumentId = loadedId;
            FillReservedIds(loadedId, slot, loadingSet);
            const std::string instrumentFolder =
                Resources::GetInstance()->GetProgramDataPath() + "/Zentara/" + name + "/tmp";
            // The error_code overload keeps a failed directory creation from throwing. Preferences
            // get the parent of "tmp", that is ".../Zentara/<name>".
            std::error_code error;
            std::filesystem::create_directories(instrumentFolder, error);
            record.mPreferences.SetFilePath(std::filesystem::path(instrumentFolder).parent_path().string());
        }
        if (idChanged)
            mMappingManager.InitializeSlot(slot);
        if (reloadParams)
            ReadActionsFile(context, name);
    }

    // When no processor was found (-1), the prepared entry stays empty after the move above.
    if (processorMustChange && processorId >= 0) {
        JuceZentaraLib::Performance::ScopedTimer timer("Preload engine " + name, mPerformanceManager.get(), kLogInfo);
        manager->PutProcessorInstanceInSlot(manager->GetEntry(Entry::Prepared, slot), processorId,
                                            static_cast<std::int32_t>(record.mInstrumentId));
    }
    // Preference values are applied here only to the live set.
    if ((idChanged || reloadParams) && !loadingSet)
        ApplyPreferenceParams(slot);
}

// Returns the success flag and a name or path. It returns the display name when no "<name>.xml"
// file is found, and the full path once the file was found, whether parsing succeeded or failed.
std::pair<bool, std::string> BaseController::LoadInstrumentDescription(std::uint32_t instrumentId)
{
    const std::string name = GetInstrumentDisplayName(instrumentId);
    if (name.empty())
        return {false, name};
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string folder;
    const std::string file = name + ".xml";
    if (!resources->FindFile(file, folder, false))
        return {false, name};
    const std::string path = (std::filesystem::path(folder) / file).string();

    int result = kContentReadFailed;
    {
        ResourceFolderScope restore;
        // The loader runs with the instrument's own folder as the resource folder; the scope puts
        // back the previous folder afterwards.
        resources->SetResourcesFolder(folder);
        std::unique_ptr<ContentLoader> loader = CreateContentLoader(instrumentId, false, {});
        // The loader keeps one result per path for the process: a second call only reads it.
        result = loader->Load(path, "");
    }
    if (result == kContentReadFailed) {
        ZLOG("param", kLogError, "The parameter file '", path, "' has not been parsed correctly");
        return {false, path};
    }
    // Parts are never MIDI-assignable.
    if (InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId)) {
        for (std::uint32_t i = 0; i < table->GetVstParamCount(); ++i)
            if (ParamDescriptor* d = table->FindMutableDescriptor(i))
                d->SetFlag(ParamFlag::kMidiAssignable, false);
        for (std::uint32_t i = 0; i < table->GetInternalParamCount(); ++i)
            if (ParamDescriptor* d = table->FindMutableDescriptor(MakeInternalParamId(i)))
                d->SetFlag(ParamFlag::kMidiAssignable, false);
    }
    return {true, path};
}

void BaseController::ReleaseSlotInstrument(std::uint32_t slot)
{
    if (slot >= kSlotCount)
        return;
    SlotRecord& live = mSlots[slot];
    // Preferences are saved only when the slot actually holds an instrument.
    if (live.mInstrumentId != 0)
        SavePreferenceParams(slot, std::nullopt);
    RemovePartGui(slot);
    live.mAfterLoadActions.clear();
    live.mOtherActions.clear();
    // The live lists were just cleared, so the swaps give the live set the loading set's lists and
    // leave the loading set with empty ones.
    std::swap(live.mAfterLoadActions, mLoadingSlots[slot].mAfterLoadActions);
    std::swap(live.mOtherActions, mLoadingSlots[slot].mOtherActions);
}

// ------------------------------------------------------------------------ carry-over and commit

void BaseController::CarryOverParams(std::uint32_t slot)
{
    if (slot >= kSlotCount)
        return;
    SlotRecord& live = mSlots[slot];
    SlotRecord& loading = mLoadingSlots[slot];
    // Values carry over only when both sets hold the same non-zero instrument; otherwise the
    // loading set keeps its fresh values.
    if (live.mInstrumentId == 0 || live.mInstrumentId != loading.mInstrumentId)
        return;
    const InstrumentParamDesc* table = FindTable(live.mInstrumentId);
    if (table == nullptr)
        return;
    // Maps a local id to the parameter object of one set. Internal ids index mInternalParams and
    // the rest index mVstParams; an out-of-range index yields null.
    auto find = [&](SlotRecord& record, ParamId local) -> BaseParameter* {
        const std::uint32_t index = GetParamIndex(local);
        if (IsInternalParamId(local))
            return index < record.mInternalParams.size() ? record.mInternalParams[index].get() : nullptr;
        if (slot == 0)   // slot 0's host parameters exist only once, in the host's list
            return nullptr;
        return index < record.mVstParams.size() ? record.mVstParams[index].get() : nullptr;
    };
    // The views are owned here and the callback hands out raw pointers to them, so they are valid
    // only until this function returns. unique_ptr storage keeps earlier pointers stable while the
    // vector grows.
    std::vector<std::unique_ptr<CarriedParam>> views;
    WrapperLib::CarryOverParams(*table, mRestoringHostState.load(),
                    [&](ParamId local) -> std::pair<ICarriedParam*, ICarriedParam*> {
                        BaseParameter* a = find(live, local);
                        BaseParameter* b = find(loading, local);
                        // When either set lacks the object, both pointers are null.
                        if (a == nullptr || b == nullptr)
                            return {nullptr, nullptr};
                        views.push_back(std::make_unique<CarriedParam>(*a));
                        ICarriedParam* liveView = views.back().get();
                        views.push_back(std::make_unique<CarriedParam>(*b));
                        return {liveView, views.back().get()};
                    });
}

void BaseController::CommitLoadedSlot(std::uint32_t slot, std::int32_t mode)
{
    if (slot >= kSlotCount)
        return;
    ProcessDataManager* data = mProc.dataManager.get();
    // Slot 0's queues are cleared before any set swap.
    if (slot == 0 && data != nullptr)
        data->ClearSlotQueues(0, true);
    // Mode 0 skips the set swap and only commits the processor of the live set.
    if (mode != 0)
        SwapLoadedSlotSets(slot, mode);

    SlotRecord& live = mSlots[slot];
    PlugInsManager* manager = mProc.manager.get();
    if (live.mProcessorChanged) {
        // The flag is cleared even when no swap follows, for example with no manager or during a
        // smooth transition.
        live.mProcessorChanged = false;
        if (manager != nullptr && manager->GetTransitionKind() == 0 && slot < manager->GetSlotCount()) {
            // After the swap under the lock, Prepared holds the old main processor. It is moved
            // out, and caching or destroying it happens after unlocking.
            manager->LockProcessorSlot(true, slot);
            PluginSlot::Swap(manager->GetEntry(Entry::Prepared, slot), manager->GetEntry(Entry::Main, slot));
            PluginSlot previous(std::move(manager->GetEntry(Entry::Prepared, slot)));
            PluginSlot& main = manager->GetEntry(Entry::Main, slot);
            if (main.mHandler && !BindSlotToProcessor(slot, main))
                ZLOG("description", kLogError, "Binding of slot ", slot, " to its processor failed");
            manager->LockProcessorSlot(false, slot);
            if (previous.mHandler)
                manager->AddToCacheOrDestroy(std::move(previous));
            if (main.mHandler) {
                // A failure to publish stream buffers is logged, and the slot's processor is still
                // set up.
                try {
                    // Sizes the slot's feedback streams to the new processor.
                    PublishStreamBuffers(live.mInstrumentId, slot);
                } catch (const std::exception& e) {
                    ZLOG("description", kLogError, e.what());
                }
                SetUpSlotProcessor(slot, live.mInstrumentId);
            }
        }
    }
    // Slots 1 and 2 get their queues cleared and SlotActive updated on every commit, whether or
    // not anything changed.
    if (slot == 1 || slot == 2) {
        if (data != nullptr)
            data->ClearSlotQueues(slot, true);
        SetSlotActive(slot, live.mInstrumentId);
    }
    if (live.mInstrumentChanged) {
        live.mInstrumentChanged = false;
        mMappingManager.RegisterListeners(slot);
    }
}

void BaseController::SwapLoadedSlotSets(std::uint32_t slot, std::int32_t mode)
{
    SlotRecord& live = mSlots[slot];
    SlotRecord& loading = mLoadingSlots[slot];
    // Same instrument: nothing registers with a samples manager yet, so nothing moves.
    if (live.mInstrumentId != loading.mInstrumentId) {
        // The live instrument is released before the swap, while the live set still holds it.
        mMappingManager.ClearSlot(slot);
        ReleaseSlotInstrument(slot);
    }
    // Clearing these live members first means the loading set receives empty ones after the swaps
    // below. Slot 0 keeps its actions, samples manager, limiter and preferences.
    if (slot != 0) {
        live.mActions.clear();
        live.mSamplesManager.reset();
        live.mPolyLimiter.reset();
    }
    // Pending listeners are committed before the parameter objects change sets.
    mParameterNotifier->CommitPendingListeners(slot);
    if (mode != 0)
        SwapSlotSets(slot, true);
    // After the swap, the loading set holds the previous live objects.
    std::swap(live.mInternalParams, loading.mInternalParams);
    std::swap(live.mVstParams, loading.mVstParams);
    if (slot != 0) {
        std::swap(live.mActions, loading.mActions);
        std::swap(live.mSamplesManager, loading.mSamplesManager);
        std::swap(live.mPolyLimiter, loading.mPolyLimiter);
        std::swap(live.mPreferences, loading.mPreferences);
    }
    std::swap(live.mInstrumentId, loading.mInstrumentId);
    std::swap(live.mProcessorChanged, loading.mProcessorChanged);
    std::swap(live.mInstrumentChanged, loading.mInstrumentChanged);
}

// ------------------------------------------------------------------------ small services

void BaseController::SetSlotActive(std::uint32_t slot, std::uint32_t instrumentId)
{
    if (slot == 0 || slot >= kSlotCount)
        return;
    // The SlotActive parameters have consecutive ids starting at "SlotActive1", so slot 2 writes
    // first + 1; the value is 1 when an instrument is present and 0 otherwise.
    const ParamId first = GetParamIdFromName("SlotActive1", 0);
    if (first == kInvalidParamId)
        return;
    ZLOG("audio_engine", kLogNotice, "[Controller] set param SlotActive to ", instrumentId, " on slot ", slot);
    SetParamValue(ParamChangeOrigin::kProgrammatic, first + (slot - 1), ParamValue(instrumentId != 0 ? 1.0f : 0.0f));
}

bool BaseController::HasPartGui(std::uint32_t slot) const
{
    // Only slots 1 to 3 can have a part GUI, and a slot at or beyond kSlotCount counts as empty.
    if (slot == 0 || slot > 3)
        return false;
    const std::uint32_t id = slot < kSlotCount ? mSlots[slot].mInstrumentId : 0;
    return id != 0 && InstrumentHasGui(id);
}

void BaseController::SetVariation(float value)
{
    SlotRecord& record = mSlots[0];
    const InstrumentParamDesc* table = FindTable(record.mInstrumentId);
    if (table == nullptr)
        return;
    const auto& descriptors = table->GetInternalParamDescriptors();
    // The loop is bounded by both sizes. Every internal parameter of slot 0 named "Variations" is
    // marked changed and stored with notification forced.
    for (std::size_t i = 0; i < descriptors.size() && i < record.mInternalParams.size(); ++i) {
        if (descriptors[i].mName != "Variations")
            continue;
        InternalParam& param = *record.mInternalParams[i];
        param.SetChanged(true);
        param.StoreValue(ParamValue(value), ParamChangeOrigin::kProgrammatic, NotifyMode::kAlways);
    }
}

} // namespace Zentara::WrapperLib
