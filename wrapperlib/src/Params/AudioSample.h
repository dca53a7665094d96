#pragma once
// The reference to a sample file that an audio-sample data parameter holds, its
// byte form (the portable binary archive of the Boost serialization examples,
// library version 10) and the samples-manager interface that owns the conversions.
// The content loader builds default values with it and the sample manager reads
// and writes parameter values with it, so both share this one byte form.

#include "ParamIds.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::WrapperLib {

struct AudioSample {
    static constexpr std::size_t kPathCapacity = 256;                 // bytes, NUL-terminated
    static constexpr std::size_t kMaxPathLength = kPathCapacity - 1;  // bytes

    // The empty reference: path "", length 0, state -1, file index -1.
    AudioSample();
    // Path as SetPath stores it, the given state, file index -1.
    AudioSample(std::string_view text, std::int32_t stateValue);

    // Clears all 256 bytes, then copies at most 255 bytes of the text. Callers that
    // must not lose characters check FitsPath first.
    void SetPath(std::string_view text);
    // The path up to its first NUL, bounded by the 256 bytes.
    std::string GetPath() const;
    static bool FitsPath(std::string_view text) { return text.size() <= kMaxPathLength; }

    bool operator==(const AudioSample& other) const;

    char path[kPathCapacity];
    std::int64_t pathLength = 0;   // bytes in use, 0..255
    std::int32_t state = -1;       // 0 names a file, -1 the empty reference
    std::int32_t fileIndex = -1;   // entry of the samples folder table; -1 when not relative to one
};

class ISamplesManager {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        // After the manager handled a change of sample parameter `id`: the result
        // code (FilePathIndexer::Error) and the resolved path.
        virtual void SampleStatusChanged(ParamId id, std::int32_t result, const std::string& path) = 0;
        // From the manager's destructor; the listener drops its pointer to it.
        virtual void SamplesManagerDestroyed(ISamplesManager* manager) = 0;
        // The listener re-binds itself to the given manager (or to none).
        virtual void SamplesManagerReplaced(ISamplesManager* manager) = 0;
    };

    ISamplesManager() = default;
    ISamplesManager(const ISamplesManager&) = delete;
    ISamplesManager& operator=(const ISamplesManager&) = delete;
    // Tells every registered listener SamplesManagerDestroyed, once each.
    virtual ~ISamplesManager();

    virtual bool AddSampleFolder(const std::string& folder, std::int32_t& index) = 0;
    virtual std::int32_t ResolveSamplePath(const AudioSample& sample, std::string& path) = 0;
    virtual bool ReplaceSampleFolder(std::int32_t index, const std::string& folder) = 0;
    virtual std::int32_t LoadSample(const AudioSample& sample, ParamId id, bool storeSample, std::string& path) = 0;
    virtual std::int32_t SetSampleFromPath(const std::string& path, ParamId id, bool alsoSetProcessorPath) = 0;
    virtual std::int32_t SetProcessorPath(const std::string& path, ParamId id) = 0;
    virtual std::string GetSamplesFolder() const = 0;
    virtual AudioSample GetAudioSample(ParamId id) const = 0;
    virtual std::vector<ParamId> GetSampleParamIds() const = 0;
    virtual std::vector<std::string> GetExtensions() const = 0;

    // A listener is registered at most once. Listeners are added, removed and told
    // on the thread that owns the manager.
    void AddListener(IListener* listener) { mListeners.insert(listener); }
    void RemoveListener(IListener* listener) { mListeners.erase(listener); }
    const std::set<IListener*>& GetListeners() const { return mListeners; }

    // The archive form of one record (always 29 + 256 + 3 to 19 bytes).
    static std::string AudioSampleToString(const AudioSample& sample);
    // The record read back; an empty block, or one whose first byte is 0, gives the
    // empty reference silently. An unreadable block is logged under "parameters"
    // and gives the fields read before the failure, the rest as the empty reference.
    static AudioSample AudioSampleFromString(std::string_view bytes);

private:
    std::set<IListener*> mListeners;
};

} // namespace Zentara::WrapperLib
