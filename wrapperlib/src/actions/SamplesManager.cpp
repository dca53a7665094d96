/*
 * Keeps each sample parameter paired with the processor-path parameter at the same position, and
 * keeps the two in step through a FilePathIndexer whose folders are the samples root, added first,
 * and an optional additional folder. The sample parameter holds a serialised AudioSample, a
 * reference path plus a folder index. The processor-path parameter holds the resolved file path as
 * text. A change to either parameter arrives through ParamChangedNotification and rewrites the
 * other one. The mBusy flag makes the manager ignore the notifications its own writes cause, and
 * each outcome is reported to the listeners with the path it concerns.
 */
#include "actions/SamplesManager.h"

#include "VST3/Services/InstrumentTable.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/xml/XMLDocument.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Zentara::JuceZentaraLib {

// Any other id makes the SamplesManager constructor throw, so an instrument has to be listed here
// before it can build a manager.
bool UsesSamples(std::uint32_t instrumentId)
{
    // 0 serves descriptions that name no instrument; 15 is this product.
    return instrumentId == 0 || instrumentId == 15;
}

} // namespace Zentara::JuceZentaraLib

namespace Zentara::WrapperLib {

namespace {

// A missing reference (EmptySample) counts as harmless like success, so HandleSampleChange logs
// neither as a missing sample.
bool IsHarmless(std::int32_t result)
{
    return result == FilePathIndexer::Success || result == FilePathIndexer::EmptySample;
}

// Both sides of a path comparison pass through here, so two spellings of one file that
// WeaklyCanonicalPath brings together compare equal as "/"-separated text.
std::string CanonicalText(const std::string& path)
{
    return WeaklyCanonicalPath(fs::path(path)).generic_string();
}

} // namespace

// Reading the element may throw before anything is built. The extension list replaces the
// manager's own only when the element names at least one extension, so an element without
// extensions keeps the default.
std::unique_ptr<SamplesManager> SamplesManager::Create(const XmlNode* node, const ParamNameToId& nameToId,
                                                       IActionController* controller,
                                                       const SamplesManagerEnvironment& environment,
                                                       const ActionConstants& constants, std::uint32_t instrumentId)
{
    if (node == nullptr)
        ZENTARA_THROW("No samplesmanager node.");
    const std::string displayName = GetInstrumentDisplayName(instrumentId, true);
    SamplesElement<ParamId> element =
        SampleExportHelper::GetAllParametersAndExtensions(*node, constants, nameToId, displayName);
    auto manager = std::make_unique<SamplesManager>(std::move(element.mSampleParams),
                                                    std::move(element.mProcessorParams), element.mSamplesRoot,
                                                    controller, environment, instrumentId);
    if (!element.mExtensions.empty())
        manager->mExtensions = std::move(element.mExtensions);
    manager->mIgnoredExportExtensions = std::move(element.mIgnoredExportExtensions);
    manager->mIgnoredExportFolders = std::move(element.mIgnoredExportFolders);
    manager->mExportSubfolders = std::move(element.mExportSubfolders);
    manager->mFullInAppExport = element.mFullInAppExport;
    return manager;
}

// Construction registers the manager as listener on every sample and processor-path id, and the
// pair check makes entry k of one list belong to entry k of the other. The samples root is added
// to the indexer before the additional folder, which is the instrument's display name joined to
// the environment's folder.
SamplesManager::SamplesManager(std::vector<ParamId> sampleIds, std::vector<ParamId> processorPathIds,
                               std::string samplesRoot, IActionController* controller,
                               const SamplesManagerEnvironment& environment, std::uint32_t instrumentId)
    : mController(controller), mSampleIds(std::move(sampleIds)), mProcessorPathIds(std::move(processorPathIds)),
      mSamplesRoot(std::move(samplesRoot)), mInstrumentId(instrumentId)
{
    if (!JuceZentaraLib::UsesSamples(instrumentId))
        ZENTARA_THROW("[SamplesManager] You need to add the current instrumentId to `JuceZentaraLib::UsesSamples`");
    if (controller == nullptr)
        ZENTARA_THROW("[SamplesManager] Controller not initialized");
    if (!environment.mHasPresetManager)
        ZENTARA_THROW("[SamplesManager] Preset Manager not initialized");
    if (mSampleIds.size() != mProcessorPathIds.size())
        ZENTARA_THROW("[SamplesManager] each sample parameter needs its processor path parameter");
    // Writes made through this manager's public calls carry this edit source, while rewrites made
    // while handling a processor-path change use EditSource::kSampleManager.
    mEditSource = controller->TakeEditSource();
    for (ParamId id : mSampleIds)
        controller->AddParamListener(id, this);
    for (ParamId id : mProcessorPathIds)
        controller->AddParamListener(id, this);
    mIndexer = std::make_unique<FilePathIndexer>();
    std::int32_t rootIndex = -1;
    mIndexer->AddFolder(mSamplesRoot, rootIndex);
    if (!environment.mHasBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    if (!environment.mAdditionalFolder.empty())
        SetAdditionalFolder((fs::path(environment.mAdditionalFolder) / GetInstrumentDisplayName(instrumentId, true))
                                .generic_string());
}

SamplesManager::~SamplesManager() = default;

bool SamplesManager::AddSampleFolder(const std::string& folder, std::int32_t& index)
{
    return mIndexer->AddFolder(folder, index);
}

std::int32_t SamplesManager::ResolveSamplePath(const AudioSample& sample, std::string& path)
{
    return WrapperLib::ResolveSamplePath(mIndexer.get(), mExtensions, sample.GetPath(), sample.fileIndex, path);
}

bool SamplesManager::ReplaceSampleFolder(std::int32_t index, const std::string& folder)
{
    return mIndexer->ReplaceFolder(index, folder);
}

FilePathIndexer::Error SamplesManager::GetFolderPath(std::int32_t index, std::string& path) const
{
    return mIndexer->GetFolderPath(index, path);
}

void SamplesManager::SetAdditionalFolder(const std::string& path)
{
    // A negative index means no additional folder has been added yet. Later calls replace the same
    // slot, so a sample reference that stores this folder index still points to it. A failed add
    // leaves -1, so the next call tries to add again.
    if (mAdditionalFolderIndex < 0) {
        std::int32_t index = -1;
        mAdditionalFolderIndex = mIndexer->AddFolder(path, index) ? index : -1;
    } else {
        mIndexer->ReplaceFolder(mAdditionalFolderIndex, path);
    }
}

// Clears the processor path whenever resolving fails or gives more than
// AudioSample::kMaxPathLength characters, so the processor never keeps a stale file. The path is
// written without a terminating NUL here. An id that is not a sample parameter returns
// InternalError with an empty path.
std::int32_t SamplesManager::LoadSample(const AudioSample& sample, ParamId id, bool storeSample, std::string& path)
{
    path.clear();
    const std::int32_t k = IndexOfSample(id);
    if (k < 0)
        return FilePathIndexer::InternalError;
    const ParamId processorPath = mProcessorPathIds[static_cast<std::size_t>(k)];
    const std::int32_t result = ResolveSamplePath(sample, path);
    if (result != FilePathIndexer::Success) {
        SetParamData(processorPath, nullptr, 0, mEditSource);
        return result;
    }
    if (path.size() > AudioSample::kMaxPathLength) {
        SetParamData(processorPath, nullptr, 0, mEditSource);
        return FilePathIndexer::PathTooLong;
    }
    WriteText(processorPath, path, false, mEditSource);
    if (storeSample) {
        const std::string bytes = AudioSampleToString(sample);
        SetParamData(id, bytes.data(), bytes.size(), mEditSource);
    }
    return FilePathIndexer::Success;
}

// A path that FindFolderForPath places inside an indexed folder is stored as its relative part
// with that folder's index. Any other path is stored as given with index -1.
std::int32_t SamplesManager::SetSampleFromPath(const std::string& path, ParamId id, bool alsoSetProcessorPath)
{
    const std::string canonical = CanonicalText(path);
    std::string folder;
    std::string relative;
    std::int32_t folderIndex = -1;
    const bool indexed = FindFolderForPath(*mIndexer, canonical, folder, relative, folderIndex);
    const std::string& referencePath = indexed ? relative : path;
    const std::int32_t k = IndexOfSample(id);

    // A cut path would name another file: store nothing rather than a wrong reference.
    if (!AudioSample::FitsPath(referencePath)) {
        if (alsoSetProcessorPath && k >= 0)
            SetParamData(mProcessorPathIds[static_cast<std::size_t>(k)], nullptr, 0, mEditSource);
        return FilePathIndexer::PathTooLong;
    }
    // The sample parameter is written even for an empty path, so the reference is cleared before
    // the processor path is handled.
    AudioSample sample(referencePath, 0);
    sample.fileIndex = indexed ? folderIndex : -1;
    if (k >= 0) {
        const std::string bytes = AudioSampleToString(sample);
        SetParamData(id, bytes.data(), bytes.size(), mEditSource);
    }

    if (!alsoSetProcessorPath)
        return FilePathIndexer::Success;
    if (k < 0)
        return FilePathIndexer::InternalError;
    const ParamId processorPath = mProcessorPathIds[static_cast<std::size_t>(k)];
    // The length checks and the write below use the caller's path, not the reference, with a NUL
    // appended.
    if (path.empty()) {
        SetParamData(processorPath, nullptr, 0, mEditSource);
        return FilePathIndexer::EmptySample;
    }
    if (path.size() > kMaxProcessorPathLength) {
        SetParamData(processorPath, nullptr, 0, mEditSource);
        return FilePathIndexer::PathTooLong;
    }
    WriteText(processorPath, path, true, mEditSource);
    return FilePathIndexer::Success;
}

// No check is made that id is a processor-path parameter; only the length limit applies.
std::int32_t SamplesManager::SetProcessorPath(const std::string& path, ParamId id)
{
    if (path.size() > kMaxProcessorPathLength) {
        SetParamData(id, nullptr, 0, mEditSource);
        return FilePathIndexer::PathTooLong;
    }
    WriteText(id, path, true, mEditSource);
    return FilePathIndexer::Success;
}

// An id outside the sample list, or one without a data block, gives a default AudioSample.
AudioSample SamplesManager::GetAudioSample(ParamId id) const
{
    if (IndexOfSample(id) < 0)
        return AudioSample();
    const auto block = mController->GetParamDataBlock(id);
    if (!block)
        return AudioSample();
    return AudioSampleFromString(std::string_view(reinterpret_cast<const char*>(block->data()), block->size()));
}

// Holding mBusy around each handler stops the writes it makes from coming back through
// ParamChangedNotification. The earlier value is restored, so the call also works while a
// notification is being handled.
void SamplesManager::RefreshAllSamples()
{
    for (std::size_t k = 0; k < mSampleIds.size(); ++k) {
        const bool wasBusy = mBusy;
        mBusy = true;
        HandleSampleChange(k);
        mBusy = wasBusy;
    }
}

SampleExportRules SamplesManager::GetExportRules() const
{
    SampleExportRules rules;
    for (ParamId id : mSampleIds)
        rules.mSampleParamNames.push_back(mController->GetParamDescriptor(id).mName);
    for (ParamId id : mProcessorPathIds)
        rules.mProcessorParamNames.push_back(mController->GetParamDescriptor(id).mName);
    rules.mIgnoredExportExtensions = mIgnoredExportExtensions;
    rules.mIgnoredExportFolders = mIgnoredExportFolders;
    rules.mExportSubfolders = mExportSubfolders;
    rules.mSamplesRoot = mSamplesRoot;
    rules.mFullInAppExport = mFullInAppExport;
    return rules;
}

// Sample ids are looked up before processor-path ids. An id in neither list does nothing but set
// and clear mBusy.
void SamplesManager::ParamChangedNotification(ParamId id, const ParamValue& /*value*/, std::int32_t /*editSource*/)
{
    if (mBusy)
        return;
    mBusy = true;
    if (const std::int32_t k = IndexOfSample(id); k >= 0)
        HandleSampleChange(static_cast<std::size_t>(k));
    else if (const std::int32_t p = IndexOfProcessorPath(id); p >= 0)
        HandleProcessorPathChange(static_cast<std::size_t>(p));
    mBusy = false;
}

// Only the processor path is rewritten (storeSample false), because the sample parameter is the
// one that just changed. Listeners are told every result, but a log line is written only for a
// failure that came back with path text.
void SamplesManager::HandleSampleChange(std::size_t k)
{
    const ParamId id = mSampleIds[k];
    std::string path;
    const std::int32_t result = LoadSample(GetAudioSample(id), id, false, path);
    if (!IsHarmless(result) && !path.empty())
        ZLOG("preset", kLogError, "Missing sample: ", path, ": ", FilePathIndexerErrorToString(result));
    NotifyListeners(id, result, path);
}

// Relative text is taken against the samples root: "drums/kick.wav" with root "/S" becomes
// "/S/drums/kick.wav". Empty text stays empty and counts as relative.
void SamplesManager::HandleProcessorPathChange(std::size_t k)
{
    const ParamId sampleId = mSampleIds[k];
    const ParamId processorPath = mProcessorPathIds[k];
    const std::string written = ReadProcessorPath(processorPath);
    const AudioSample current = GetAudioSample(sampleId);

    std::string path = written;
    bool relative = false;
    if (!IsAbsoluteSamplePath(written)) {
        relative = true;
        if (!written.empty())
            path = mSamplesRoot + "/" + written;
    }

    std::string resolved;
    // When the current reference already resolves to the same file, only relative text is replaced
    // by the full path. The empty check keeps empty text from ever matching.
    if (ResolveSamplePath(current, resolved) == FilePathIndexer::Success && !path.empty() &&
        CanonicalText(resolved) == CanonicalText(path)) {
        if (relative)
            WriteText(processorPath, path, true, EditSource::kSampleManager);
        return;
    }
    // The processor path is rewritten only when the user's text was relative, so an absolute path
    // stays as typed. Empty text leads to an empty reference and a cleared processor path.
    if (SetSampleFromPath(path, sampleId, relative) == FilePathIndexer::PathTooLong) {
        // The reference stays as it was: give the processor its file back and tell the user.
        ZLOG("preset", kLogError, "Missing sample: ", path, ": ",
             FilePathIndexerErrorToString(FilePathIndexer::PathTooLong));
        std::string kept;
        // Loading the unchanged reference again writes its resolved path back to the
        // processor-path parameter, which SetSampleFromPath cleared.
        LoadSample(current, sampleId, false, kept);
        NotifyListeners(sampleId, FilePathIndexer::PathTooLong, path);
    }
}

void SamplesManager::NotifyListeners(ParamId id, std::int32_t result, const std::string& path)
{
    // A listener may leave while it is told.
    const std::set<IListener*> listeners = GetListeners();
    // Each listener on the snapshot is checked against the current set before it is called, so one
    // removed by an earlier callback is skipped.
    for (IListener* listener : listeners)
        if (GetListeners().count(listener) != 0)
            listener->SampleStatusChanged(id, result, path);
}

// Returns the position of the first match, or -1 when the id is not a sample parameter; that
// position selects the paired processor-path id.
std::int32_t SamplesManager::IndexOfSample(ParamId id) const
{
    auto it = std::find(mSampleIds.begin(), mSampleIds.end(), id);
    return it == mSampleIds.end() ? -1 : static_cast<std::int32_t>(it - mSampleIds.begin());
}

std::int32_t SamplesManager::IndexOfProcessorPath(ParamId id) const
{
    auto it = std::find(mProcessorPathIds.begin(), mProcessorPathIds.end(), id);
    return it == mProcessorPathIds.end() ? -1 : static_cast<std::int32_t>(it - mProcessorPathIds.begin());
}

// Text ends at the first NUL or at the end of the block, so values written with or without a
// terminating NUL read back the same.
std::string SamplesManager::ReadProcessorPath(ParamId id) const
{
    const auto block = mController->GetParamDataBlock(id);
    if (!block)
        return {};
    const char* data = reinterpret_cast<const char*>(block->data());
    const void* nul = std::memchr(data, 0, block->size());
    return std::string(data, nul != nullptr ? static_cast<const char*>(nul) : data + block->size());
}

// Setting mBusy makes ParamChangedNotification ignore the echo of this write. A null pointer with
// size 0 clears the value.
void SamplesManager::SetParamData(ParamId id, const void* data, std::size_t size, std::int32_t editSource)
{
    const bool wasBusy = mBusy;
    mBusy = true;
    mController->SetParamValue(editSource, id, ParamValue(data, size));
    mBusy = wasBusy;
}

// With withNul the size includes the terminating byte that c_str provides, e.g. "a.wav" is written
// as 6 bytes.
void SamplesManager::WriteText(ParamId id, const std::string& text, bool withNul, std::int32_t editSource)
{
    SetParamData(id, text.c_str(), text.size() + (withNul ? 1 : 0), editSource);
}

} // namespace Zentara::WrapperLib
