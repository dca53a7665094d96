#pragma once
// The `samplesmanager` action: pairs of data parameters, a sample parameter holding
// a sample reference (AudioSample) and a processor-path parameter holding the
// absolute path the processor opens. A changed sample is resolved and its path
// written to the partner; a path written from elsewhere becomes a reference again.
// Message thread only (the plug-in object posts other threads' writes there).

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"
#include "actions/SampleExportHelper.h"

#include "Params/AudioSample.h"
#include "Params/FilePathIndexer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zentara::JuceZentaraLib {
// The instruments that may own a sample manager.
bool UsesSamples(std::uint32_t instrumentId);
} // namespace Zentara::JuceZentaraLib

namespace Zentara::WrapperLib {

// What the plug-in object's preset side holds when a manager is built.
struct SamplesManagerEnvironment {
    bool mHasPresetManager = false;
    bool mHasBrowserController = false;
    std::string mAdditionalFolder;   // the browser controller's folder (UTF-8); empty: none
};

class SamplesManager : public ISamplesManager, public IParamAction {
public:
    // Reads the element and builds the manager. Raises CException with the element's
    // messages ("No samplesmanager node." for a null node) and the constructor's.
    static std::unique_ptr<SamplesManager> Create(const XmlNode* node, const ParamNameToId& nameToId,
                                                  IActionController* controller,
                                                  const SamplesManagerEnvironment& environment,
                                                  const ActionConstants& constants, std::uint32_t instrumentId);

    // Listens to every id; registers the samples root as folder 0.
    SamplesManager(std::vector<ParamId> sampleIds, std::vector<ParamId> processorPathIds, std::string samplesRoot,
                   IActionController* controller, const SamplesManagerEnvironment& environment,
                   std::uint32_t instrumentId);
    ~SamplesManager() override;

    // ISamplesManager (results are FilePathIndexer::Error codes)
    bool AddSampleFolder(const std::string& folder, std::int32_t& index) override;
    std::int32_t ResolveSamplePath(const AudioSample& sample, std::string& path) override;
    bool ReplaceSampleFolder(std::int32_t index, const std::string& folder) override;
    std::int32_t LoadSample(const AudioSample& sample, ParamId id, bool storeSample, std::string& path) override;
    // A reference whose path would not fit 255 bytes is refused with PathTooLong
    // and nothing is stored (with the flag, the processor path is cleared).
    std::int32_t SetSampleFromPath(const std::string& path, ParamId id, bool alsoSetProcessorPath) override;
    std::int32_t SetProcessorPath(const std::string& path, ParamId id) override;
    std::string GetSamplesFolder() const override { return mSamplesRoot; }
    AudioSample GetAudioSample(ParamId id) const override;
    std::vector<ParamId> GetSampleParamIds() const override { return mSampleIds; }
    std::vector<std::string> GetExtensions() const override { return mExtensions; }

    void SetAdditionalFolder(const std::string& path);
    std::int32_t GetAdditionalFolderIndex() const { return mAdditionalFolderIndex; }
    FilePathIndexer::Error GetFolderPath(std::int32_t index, std::string& path) const;
    // Resolves every sample again (after a preset load), logging and notifying.
    void RefreshAllSamples();
    SampleExportRules GetExportRules() const;

    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource) override;

    std::int32_t GetEditSource() const { return mEditSource; }
    const std::vector<ParamId>& GetProcessorPathIds() const { return mProcessorPathIds; }

private:
    static constexpr std::size_t kMaxProcessorPathLength = 259;   // characters, without the NUL

    std::int32_t IndexOfSample(ParamId id) const;
    std::int32_t IndexOfProcessorPath(ParamId id) const;
    std::string ReadProcessorPath(ParamId id) const;
    void SetParamData(ParamId id, const void* data, std::size_t size, std::int32_t editSource);
    void WriteText(ParamId id, const std::string& text, bool withNul, std::int32_t editSource);
    void HandleSampleChange(std::size_t k);
    void HandleProcessorPathChange(std::size_t k);
    void NotifyListeners(ParamId id, std::int32_t result, const std::string& path);

    IActionController* mController;
    std::int32_t mEditSource = 0;
    std::unique_ptr<FilePathIndexer> mIndexer;
    std::vector<ParamId> mSampleIds;
    std::vector<ParamId> mProcessorPathIds;
    std::vector<std::string> mExtensions{".wav"};
    std::vector<std::string> mExportSubfolders;
    std::vector<std::string> mIgnoredExportExtensions;
    std::vector<std::string> mIgnoredExportFolders;
    bool mFullInAppExport = false;
    std::string mSamplesRoot;
    std::int32_t mAdditionalFolderIndex = -1;
    std::uint32_t mInstrumentId = 0;
    bool mBusy = false;
};

} // namespace Zentara::WrapperLib
