// The sample manager on a temporary tree of WAV files (the program data folder
// pointed there): references set from paths, processor paths written back, missing
// samples, refused over-long paths, and the element's errors.

#include "actions/SamplesManager.h"

#include "LogCapture.h"
#include "TempFolder.h"
#include "support/FakeActionController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::LogCapture;
using Testing::TempFolder;
using Testing::ThrownMessage;
using ::testing::HasSubstr;

// Instrument 15 has the samples folder "Orvanel V" under the program data root, as SetUp expects.
// Id 42 is refused in the error test.
constexpr std::uint32_t kOrvanel = 15;
constexpr ParamId kSampleA = MakeInternalParamId(1);
constexpr ParamId kPathA = MakeInternalParamId(2);
constexpr ParamId kSampleB = MakeInternalParamId(3);
constexpr ParamId kPathB = MakeInternalParamId(4);

// Two sample/path pairs, and only the first has an export subfolder. There is no extension
// attribute, so the manager's extension list is .wav alone.
const std::string kElement = R"(<samplesmanager>
    <sample param="SampleA" processor_param="PathA" export-subfolder="Osc"/>
    <sample param="SampleB" processor_param="PathB"/>
</samplesmanager>)";

// Keeps every status report in arrival order and counts destruction notices. Replacement notices
// are ignored.
class Listener : public ISamplesManager::IListener {
public:
    struct Status {
        ParamId id;
        std::int32_t result;
        std::string path;
    };
    void SampleStatusChanged(ParamId id, std::int32_t result, const std::string& path) override
    {
        statuses.push_back({id, result, path});
    }
    void SamplesManagerDestroyed(ISamplesManager*) override { ++destroyed; }
    void SamplesManagerReplaced(ISamplesManager*) override {}

    std::vector<Status> statuses;
    int destroyed = 0;
};

// Copies every byte, including a trailing NUL, so tests can tell whether a written path carried
// its terminator.
std::string Text(const ParamValue& value)
{
    const auto bytes = value.GetBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class SamplesManagerTest : public ::testing::Test {
protected:
    // Points the program data folder at a temporary tree so that the samples root lies inside it.
    // Two files are written under the root (one with an upper-case .WAV) and one file outside it.
    void SetUp() override
    {
        if (const char* old = std::getenv("ZENTARA_PROGRAMDATA"))
            mOldProgramData = old;
        ::setenv("ZENTARA_PROGRAMDATA", programData.Str().c_str(), 1);
        root = (programData.Path() / "Zentara" / "Samples" / "Orvanel V").generic_string();
        programData.Write("Zentara/Samples/Orvanel V/Factory/Bass/kick.wav", "RIFFkick");
        programData.Write("Zentara/Samples/Orvanel V/User/Mine/Snare.WAV", "RIFFsnare");
        outside = elsewhere.Write("loose.wav", "RIFFloose");

        // Sample parameters start as the serialized empty AudioSample, and path parameters as 260
        // zero bytes.
        const std::string empty = ISamplesManager::AudioSampleToString(AudioSample());
        for (ParamId id : {kSampleA, kSampleB})
            controller.AddData(id, id == kSampleA ? "SampleA" : "SampleB",
                               std::vector<std::uint8_t>(empty.begin(), empty.end()));
        // 260 bytes is the largest processor path value accepted: 259 characters plus the NUL, as
        // ProcessorPathLengthLimits shows.
        controller.AddData(kPathA, "PathA", std::vector<std::uint8_t>(260, 0));
        controller.AddData(kPathB, "PathB", std::vector<std::uint8_t>(260, 0));
    }
    // Restores the environment variable, or removes it when it was unset or empty, so later tests
    // see the original program data folder.
    void TearDown() override
    {
        if (mOldProgramData.empty())
            ::unsetenv("ZENTARA_PROGRAMDATA");
        else
            ::setenv("ZENTARA_PROGRAMDATA", mOldProgramData.c_str(), 1);
    }

    // Parameter names in the XML are resolved through the controller's name-to-id map, so they
    // must match the names registered in SetUp.
    std::unique_ptr<SamplesManager> Make(const std::string& xml = kElement, std::uint32_t instrument = kOrvanel)
    {
        ActionElement element(xml);
        return SamplesManager::Create(&element.Node(), controller.NameToId(), &controller, environment, constants,
                                      instrument);
    }
    AudioSample StoredSample(ParamId id) const
    {
        return ISamplesManager::AudioSampleFromString(Text(controller.Value(id)));
    }
    // A change of a sample parameter made by someone else (preset load, undo).
    void EditSample(ParamId id, const AudioSample& sample)
    {
        // Source 0 stands for an edit made outside the manager. The manager reacts to it as a
        // listener on the parameter.
        controller.Edit(0, id, ParamValue(ISamplesManager::AudioSampleToString(sample).data(),
                                          ISamplesManager::AudioSampleToString(sample).size()));
    }
    void EditPath(ParamId id, const std::string& text)
    {
        // The size includes the terminating NUL, matching how processor paths are stored.
        controller.Edit(0, id, ParamValue(text.c_str(), text.size() + 1));
    }

    TempFolder programData;
    TempFolder elsewhere;
    std::string root;
    std::string outside;
    FakeActionController controller;
    // The fields are, in order: a preset manager is present, a preset browser controller is
    // present, and the additional folder, which is empty here so there is no second folder.
    SamplesManagerEnvironment environment{true, true, {}};
    ActionConstants constants;

private:
    std::string mOldProgramData;
};

// The pairs follow element order, and the manager listens once to each of the four parameters.
// Destroying it notifies its listeners and removes all four listener registrations.
TEST_F(SamplesManagerTest, CreateReadsPairsAndListensToThem)
{
    auto manager = Make();
    EXPECT_EQ(manager->GetSampleParamIds(), (std::vector<ParamId>{kSampleA, kSampleB}));
    EXPECT_EQ(manager->GetProcessorPathIds(), (std::vector<ParamId>{kPathA, kPathB}));
    EXPECT_EQ(manager->GetExtensions(), (std::vector<std::string>{".wav"}));
    EXPECT_EQ(manager->GetSamplesFolder(), root);
    EXPECT_EQ(manager->GetEditSource(), EditSource::kFirstActionSource);
    std::string folder;
    // Folder index 0 is always the samples root.
    ASSERT_EQ(manager->GetFolderPath(0, folder), FilePathIndexer::Success);
    EXPECT_EQ(folder, root);
    for (ParamId id : {kSampleA, kPathA, kSampleB, kPathB})
        EXPECT_EQ(controller.ListenerCount(id), 1u);

    const SampleExportRules rules = manager->GetExportRules();
    EXPECT_EQ(rules.mSampleParamNames, (std::vector<std::string>{"SampleA", "SampleB"}));
    EXPECT_EQ(rules.mProcessorParamNames, (std::vector<std::string>{"PathA", "PathB"}));
    EXPECT_EQ(rules.mExportSubfolders, (std::vector<std::string>{"Osc", ""}));
    // These rules come from the element, not from an actions file, so mFound stays false.
    EXPECT_FALSE(rules.mFound);

    Listener listener;
    manager->AddListener(&listener);
    manager.reset();
    EXPECT_EQ(listener.destroyed, 1);
    for (ParamId id : {kSampleA, kPathA, kSampleB, kPathB})
        EXPECT_EQ(controller.ListenerCount(id), 0u);
}

// Each malformed element or unknown instrument makes Make throw with the listed message. The
// checks after the loop cover a null node, a null controller and each missing environment part.
TEST_F(SamplesManagerTest, ElementAndConstructionErrorsHaveTheirMessages)
{
    struct Case {
        std::string xml;
        std::uint32_t instrument;
        std::string message;
    } cases[] = {
        {"<samplesmanager><samples param=\"SampleA\" processor_param=\"PathA\"/></samplesmanager>", kOrvanel,
         "[SAMPLES MANAGER] unknown tag name samples"},
        {"<samplesmanager><sample param=\"SampleA\"/></samplesmanager>", kOrvanel,
         "[SAMPLES MANAGER] missing param id for sample and/or processor path sample"},
        {"<samplesmanager><sample param=\"Nope\" processor_param=\"PathA\"/></samplesmanager>", kOrvanel,
         "[SAMPLES MANAGER] unknown parameter Nope"},
        {kElement, 42, "[SamplesManager] You need to add the current instrumentId to `JuceZentaraLib::UsesSamples`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ThrownMessage([&] { Make(c.xml, c.instrument); }), c.message);
    }
    // A null node throws before any element is parsed.
    EXPECT_EQ(ThrownMessage([&] { SamplesManager::Create(nullptr, controller.NameToId(), &controller, environment,
                                                         constants, kOrvanel); }),
              "No samplesmanager node.");
    // Calling the constructor directly with a null controller fails before the environment is
    // checked.
    EXPECT_EQ(ThrownMessage([&] { SamplesManager({}, {}, root, nullptr, environment, kOrvanel); }),
              "[SamplesManager] Controller not initialized");
    environment.mHasPresetManager = false;
    EXPECT_EQ(ThrownMessage([&] { Make(); }), "[SamplesManager] Preset Manager not initialized");
    // With a preset manager but no browser controller, the error names the browser controller.
    environment = {true, false, {}};
    EXPECT_EQ(ThrownMessage([&] { Make(); }), "The preset Browser Controller hasn't been created yet");
}

// ${EXT} is substituted and the trailing empty item after the last ';' is dropped, giving two
// extensions. The additional folder becomes index 1 with the instrument folder name appended.
TEST_F(SamplesManagerTest, ExtensionsAndAdditionalFolderComeFromTheElementAndEnvironment)
{
    constants.mTexts["EXT"] = ".aif";
    environment.mAdditionalFolder = elsewhere.Str();
    auto manager = Make(R"(<samplesmanager extension=".wav;${EXT};"/>)");
    EXPECT_EQ(manager->GetExtensions(), (std::vector<std::string>{".wav", ".aif"}));
    EXPECT_EQ(manager->GetAdditionalFolderIndex(), 1);
    std::string folder;
    ASSERT_EQ(manager->GetFolderPath(1, folder), FilePathIndexer::Success);
    EXPECT_EQ(folder, (elsewhere.Path() / "Orvanel V").generic_string());
}

// A path under the root becomes a relative reference with index 0 and state 0, and the processor
// path is written absolute with a NUL. A path outside every folder stays absolute with index -1.
TEST_F(SamplesManagerTest, PathsBecomeIndexedOrPlainReferencesAndAbsoluteProcessorPaths)
{
    auto manager = Make();
    const std::string kick = root + "/Factory/Bass/kick.wav";
    ASSERT_EQ(manager->SetSampleFromPath(kick, kSampleA, true), FilePathIndexer::Success);
    AudioSample stored = StoredSample(kSampleA);
    EXPECT_EQ(stored.GetPath(), "Factory/Bass/kick.wav");
    EXPECT_EQ(stored.fileIndex, 0);
    EXPECT_EQ(stored.state, 0);
    EXPECT_EQ(Text(controller.Value(kPathA)), kick + std::string(1, '\0'));

    ASSERT_EQ(manager->SetSampleFromPath(outside, kSampleB, true), FilePathIndexer::Success);
    stored = StoredSample(kSampleB);
    EXPECT_EQ(stored.GetPath(), outside);
    EXPECT_EQ(stored.fileIndex, -1);

    // Every parameter write made by SetSampleFromPath carries the manager's own edit source.
    for (const auto& w : controller.writes)
        EXPECT_EQ(w.source, manager->GetEditSource());
    // Passing a path parameter id instead of a sample id gives InternalError. An empty path gives
    // EmptySample.
    EXPECT_EQ(manager->SetSampleFromPath(kick, kPathA, true), FilePathIndexer::InternalError);
    EXPECT_EQ(manager->SetSampleFromPath("", kSampleA, true), FilePathIndexer::EmptySample);
}

// Each outside edit of a sample parameter is resolved and written to its processor path, and one
// status is reported per edit.
TEST_F(SamplesManagerTest, ChangedSampleWritesTheResolvedPathAndTellsListeners)
{
    Listener listener;   // outlives the manager, which tells it when destroyed
    auto manager = Make();
    manager->AddListener(&listener);
    LogCapture log;

    AudioSample indexed("User/Mine/Snare.WAV", 0);
    indexed.fileIndex = 0;
    EditSample(kSampleA, indexed);
    const std::string snare = root + "/User/Mine/Snare.WAV";
    EXPECT_EQ(Text(controller.Value(kPathA)), snare);   // LoadSample writes no NUL

    const std::string missing = elsewhere.Str() + "/gone.wav";
    EditSample(kSampleB, AudioSample(missing, 0));
    // A sample whose file is missing clears the processor path, reports FileNotFound and logs the
    // one line checked below.
    EXPECT_EQ(Text(controller.Value(kPathB)), "");

    EditSample(kSampleA, AudioSample());

    ASSERT_EQ(listener.statuses.size(), 3u);
    EXPECT_EQ(listener.statuses[0].result, FilePathIndexer::Success);
    EXPECT_EQ(listener.statuses[0].path, snare);
    EXPECT_EQ(listener.statuses[1].id, kSampleB);
    EXPECT_EQ(listener.statuses[1].result, FilePathIndexer::FileNotFound);
    EXPECT_EQ(listener.statuses[1].path, missing);
    EXPECT_EQ(listener.statuses[2].result, FilePathIndexer::EmptySample);
    // An empty sample reports EmptySample and clears kPathA as well.
    EXPECT_EQ(Text(controller.Value(kPathA)), "");

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("Missing sample: " + missing + ": File not found on filesystem"));

    listener.statuses.clear();
    // Refreshing re-reports both samples in parameter order. kSampleA is now empty, and kSampleB
    // at index 1 is still missing.
    manager->RefreshAllSamples();
    ASSERT_EQ(listener.statuses.size(), 2u);
    EXPECT_EQ(listener.statuses[1].result, FilePathIndexer::FileNotFound);
}

TEST_F(SamplesManagerTest, WrittenProcessorPathBecomesTheReference)
{
    auto manager = Make();
    // A relative path the sample already designates: only the path is made absolute.
    AudioSample indexed("Factory/Bass/kick.wav", 0);
    indexed.fileIndex = 0;
    EditSample(kSampleA, indexed);
    // The log is cleared so that the single write counted next is the manager's reaction. Its
    // source shows the sample parameter was not rewritten.
    controller.writes.clear();
    EditPath(kPathA, "Factory/Bass/kick.wav");
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].source, EditSource::kSampleManager);
    EXPECT_EQ(Text(controller.Value(kPathA)), root + "/Factory/Bass/kick.wav" + std::string(1, '\0'));

    // A new relative path: indexed reference and absolute processor path.
    controller.writes.clear();
    // A relative path the sample does not yet designate turns into an indexed reference for
    // kSampleB.
    EditPath(kPathB, "User/Mine/Snare.WAV");
    EXPECT_EQ(StoredSample(kSampleB).GetPath(), "User/Mine/Snare.WAV");
    EXPECT_EQ(StoredSample(kSampleB).fileIndex, 0);
    EXPECT_EQ(Text(controller.Value(kPathB)), root + "/User/Mine/Snare.WAV" + std::string(1, '\0'));

    // An absolute path outside every folder: a plain reference, path left as written.
    EditPath(kPathB, outside);
    EXPECT_EQ(StoredSample(kSampleB).GetPath(), outside);
    EXPECT_EQ(StoredSample(kSampleB).fileIndex, -1);
    EXPECT_EQ(Text(controller.Value(kPathB)), outside + std::string(1, '\0'));
}

// Absolute paths of 256, 259 and 300 characters are refused with PathTooLong and leave the stored
// sample unchanged. A refused path written into kPathA is replaced by the kept sample's path,
// written without a NUL, and one status is reported.
TEST_F(SamplesManagerTest, OverLongPathsAreRefusedWithoutCuttingTheReference)
{
    Listener listener;
    auto manager = Make();
    ASSERT_EQ(manager->SetSampleFromPath(outside, kSampleA, true), FilePathIndexer::Success);
    const AudioSample before = StoredSample(kSampleA);
    manager->AddListener(&listener);
    for (std::size_t length : {256u, 259u, 300u}) {
        SCOPED_TRACE(length);
        const std::string prefix = elsewhere.Str() + "/";
        // The total is exactly `length`. For example, a 40-character prefix with length 256 gives
        // 212 x's plus ".wav". The prefix must be shorter than length - 4.
        const std::string longPath = prefix + std::string(length - prefix.size() - 4, 'x') + ".wav";
        EXPECT_EQ(manager->SetSampleFromPath(longPath, kSampleA, false), FilePathIndexer::PathTooLong);
        EXPECT_EQ(StoredSample(kSampleA), before);

        // Written from elsewhere: refused, and the processor gets the kept sample back.
        listener.statuses.clear();
        EditPath(kPathA, longPath);
        EXPECT_EQ(StoredSample(kSampleA), before);
        EXPECT_EQ(Text(controller.Value(kPathA)), outside);
        ASSERT_EQ(listener.statuses.size(), 1u);
        EXPECT_EQ(listener.statuses[0].result, FilePathIndexer::PathTooLong);
    }

    // Under the samples root the relative reference is short enough.
    const std::string deep = "User/" + std::string(240, 'd') + "/a.wav";
    programData.Write("Zentara/Samples/Orvanel V/" + deep, "RIFF");
    EXPECT_EQ(manager->SetSampleFromPath(root + "/" + deep, kSampleA, false), FilePathIndexer::Success);
    EXPECT_EQ(StoredSample(kSampleA).GetPath(), deep);
}

TEST_F(SamplesManagerTest, ProcessorPathLengthLimits)
{
    auto manager = Make();
    // 259 characters plus the stored NUL make 260 bytes, the largest size accepted.
    EXPECT_EQ(manager->SetProcessorPath(std::string(259, 'p'), kPathA), FilePathIndexer::Success);
    EXPECT_EQ(controller.Value(kPathA).GetSize(), 260u);
    // One character more is refused, and the processor path is cleared to zero bytes rather than
    // cut.
    EXPECT_EQ(manager->SetProcessorPath(std::string(260, 'p'), kPathA), FilePathIndexer::PathTooLong);
    EXPECT_EQ(controller.Value(kPathA).GetSize(), 0u);

    // A resolved path of 256 characters or more clears the processor path.
    std::string path;
    AudioSample plain(outside, 0);
    // With a sample parameter id, the sample is stored unchanged in that parameter.
    EXPECT_EQ(manager->LoadSample(plain, kSampleA, true, path), FilePathIndexer::Success);
    EXPECT_EQ(StoredSample(kSampleA), plain);
    // Given a path parameter id, LoadSample fails with InternalError and leaves the output path
    // empty.
    EXPECT_EQ(manager->LoadSample(plain, kPathA, true, path), FilePathIndexer::InternalError);
    EXPECT_TRUE(path.empty());
}

} // namespace
} // namespace Zentara::WrapperLib
