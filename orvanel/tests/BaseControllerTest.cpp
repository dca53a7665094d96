// The host state of the plug-in object: what getState writes, what setState accepts,
// refuses and applies, and the reserved entries around the preset.

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"

#include "Params/ParamDescriptor.h"
#include "Preset/PresetData.h"
#include "Preset/TextArchive.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <random>
#include <string>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using JuceZentaraLib::PresetData;
using WrapperLib::BaseController;
using WrapperLib::IPlaylistController;
using WrapperLib::PresetBrowserController;
using WrapperLib::PresetManager;
namespace ParamFlag = WrapperLib::ParamFlag;

// Parameters of slot 0 as the parameter objects will provide them: a value and the
// descriptor flags that decide where it is saved.
class FakeParams : public WrapperLib::IPresetParamWrapper {
public:
    // One parameter as the fake keeps it: savedInState decides whether a state collection includes
    // it, and isData sends the text to dataValues instead of the float to parameterValues.
    struct Param {
        bool savedInState;
        bool isData;
        float value;
        std::string text;
    };

    // Rebuilds both maps of the record from params, so names left from an earlier record never
    // survive. With the kSavedInState filter, parameters whose savedInState is false are skipped,
    // which is why PresetOnly never reaches the host state. The slot number is ignored.
    void CollectValues(std::uint32_t, std::size_t filterFlag, PresetData& record) override
    {
        record.parameterValues.clear();
        record.dataValues.clear();
        for (const auto& [name, p] : params) {
            if (filterFlag == ParamFlag::kSavedInState && !p.savedInState)
                continue;
            if (p.isData)
                record.dataValues[name] = p.text;
            else
                record.parameterValues[name] = p.value;
        }
    }
    // Records how often and on which thread a record was applied, then overwrites only the
    // parameters whose names the record carries; the others keep their values. Reports success in
    // every case.
    bool ApplyValues(std::uint32_t, const PresetData& record) override
    {
        appliedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++applyCount;
        for (auto& [name, p] : params) {
            if (const auto it = record.parameterValues.find(name); it != record.parameterValues.end())
                p.value = it->second;
            if (const auto it = record.dataValues.find(name); it != record.dataValues.end())
                p.text = it->second;
        }
        return true;
    }

    std::map<std::string, Param> params;
    // Atomic because the apply can run on the message thread while the test thread reads these
    // after a flush.
    std::atomic<int> applyCount{0};
    std::atomic<bool> appliedOnMessageThread{false};
};

// Knows one playlist, "Live Set", and one item id, "item-2", so a test can steer restoration into
// success, fallback or refusal.
class FakePlaylists : public IPlaylistController {
public:
    bool PlaylistExists(const std::string& name) override { return name == "Live Set"; }
    void OpenPlaylist(const std::string& name) override { open = name; }
    // An unknown id is refused and leaves the selection as it was, which makes the caller fall
    // back to SelectSongItem.
    bool SelectItemById(const std::string& id) override
    {
        if (id != "item-2")
            return false;
        selected = id;
        return true;
    }
    void SelectSongItem(std::int32_t song, std::int32_t item) override
    {
        // The indices are written as text, e.g. song 0, item 0 gives "song 0 item 0", so a
        // fallback selection shows in selected.
        selected = "song " + std::to_string(song) + " item " + std::to_string(item);
    }
    std::string GetOpenPlaylistName() const override { return open; }
    std::string GetSelectedItemId() const override { return selected; }

    // A test sets open and selected directly to stand for the user's choice; the getters report
    // them.
    std::string open;
    std::string selected;
};

// Runs every message posted before it on the module's message thread.
void FlushMessageThread()
{
    // callAsync messages run in posting order, so once this one sets the promise every earlier
    // message has run. The wait gives up after ten seconds and fails the test instead of hanging.
    std::promise<void> done;
    juce::MessageManager::callAsync([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

std::string ToString(MemoryStream& stream)
{
    // Copies exactly getSize bytes, embedded zero bytes included.
    return std::string(stream.getData(), static_cast<std::size_t>(stream.getSize()));
}

void Fill(MemoryStream& stream, const std::string& bytes)
{
    int32 written = 0;
    stream.write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // The write leaves the position at the end; seeking back to 0 lets setState read from the
    // first byte.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
}

std::string BigEndian(std::uint32_t value)
{
    // Most significant byte first: 2 gives the bytes 00 00 00 02. Each char() keeps the low eight
    // bits of its shift.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// One initialised plug-in object with fake parameters.
class Instance {
public:
    explicit Instance(IPluginFactory* factory)
    {
        // The object plays both halves: the same pointer is queried for IComponent and
        // IEditController. createInstance hands back a reference that the destructor releases.
        factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(), reinterpret_cast<void**>(&object));
        component = FUnknownPtr<Vst::IComponent>(object);
        // The edit-controller pointer is cast straight to BaseController, so the class behind
        // kInstrumentClassId must derive from it.
        controller = static_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        component->initialize(nullptr);
        manager = dynamic_cast<PresetManager*>(controller->GetPresetManager());
        // getState collects and setState applies through params from here on; params is destroyed
        // only after the destructor body has terminated the object.
        manager->SetParamWrapper(&params);
    }
    ~Instance()
    {
        // Terminate first, then drop the FUnknownPtr's reference, then the one createInstance
        // returned.
        component->terminate();
        component = nullptr;
        object->release();
    }

    std::string GetState()
    {
        MemoryStream stream;
        // EXPECT rather than ASSERT, so a failed getState still returns whatever was written.
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return ToString(stream);
    }
    tresult SetState(const std::string& bytes)
    {
        MemoryStream stream;
        Fill(stream, bytes);
        const tresult result = component->setState(&stream);
        // The values are applied on the message thread; without this flush the checks after
        // SetState would race the apply.
        FlushMessageThread();
        return result;
    }
    void AddBrowser()
    {
        // A browser controller with an empty root and no paths, wired to this instance's fake
        // playlists; without this call the manager has none.
        manager->SetBrowserController(std::make_unique<PresetBrowserController>("", std::vector<std::string>{}));
        manager->GetBrowserController()->SetPlaylistController(&playlists);
    }

    FUnknown* object = nullptr;
    FUnknownPtr<Vst::IComponent> component;
    BaseController* controller = nullptr;
    PresetManager* manager = nullptr;
    FakeParams params;
    FakePlaylists playlists;
};

class HostStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        factory = GetOrvanelPluginFactory();
        source = std::make_unique<Instance>(factory);
        // Two instances from one factory: source holds the values to save, target starts with
        // zeros and empty text so any restored value is visible.
        source->params.params = {{"Cutoff", {true, false, 0.25f, ""}},
                                 {"Volume", {true, false, 0.75f, ""}},
                                 {"Sample", {true, true, 0.0f, "kick.wav"}},
                                 {"PresetOnly", {false, false, 0.5f, ""}}};
        target = std::make_unique<Instance>(factory);
        target->params.params = {{"Cutoff", {true, false, 0.0f, ""}},
                                 {"Volume", {true, false, 0.0f, ""}},
                                 {"Sample", {true, true, 0.0f, ""}},
                                 {"PresetOnly", {false, false, 0.0f, ""}}};
    }
    void TearDown() override
    {
        // Both instances go before the factory reference is released.
        source.reset();
        target.reset();
        factory->release();
    }

    void ExpectRestored()
    {
        EXPECT_EQ(target->params.params.at("Cutoff").value, 0.25f);
        EXPECT_EQ(target->params.params.at("Volume").value, 0.75f);
        EXPECT_EQ(target->params.params.at("Sample").text, "kick.wav");
        // PresetOnly is not savedInState, so it must stay at its initial 0 in target.
        EXPECT_EQ(target->params.params.at("PresetOnly").value, 0.0f);
        EXPECT_TRUE(target->params.appliedOnMessageThread);
    }

    IPluginFactory* factory = nullptr;
    std::unique_ptr<Instance> source;
    std::unique_ptr<Instance> target;
};

} // namespace

TEST_F(HostStateTest, StateIsTheArchiveAloneWithSavedInStateValues)
{
    const std::string state = source->GetState();
    // The stream starts straight with the text-archive header, with nothing before it.
    ASSERT_TRUE(state.starts_with("22 serialization::archive 10 "));

    // Read record by record: the archive ends with the stream, less its line feed.
    JuceZentaraLib::TextArchiveReader reader(state);
    PresetData record;
    record.Read(reader);
    // The reader stops one byte short of the stream, and that byte is the line feed.
    EXPECT_EQ(reader.GetPosition(), state.size() - 1);
    EXPECT_EQ(state.back(), '\n');

    // No named preset is loaded, so name and bank both read STATE.
    EXPECT_EQ(record.id.name, "STATE");
    EXPECT_EQ(record.id.bank, "STATE");
    EXPECT_EQ(record.parameterValues, (JuceZentaraLib::PresetFloatMap{{"Cutoff", 0.25f}, {"Volume", 0.75f}}));
    EXPECT_EQ(record.dataValues.at("Sample"), "kick.wav");
    // The modified mark is written even when clear, here "0"; the liked mark is absent because
    // there is no browser controller.
    EXPECT_EQ(record.dataValues.at("__STATE__RESERVED__MODIFIED"), "0");
    EXPECT_EQ(record.dataValues.count("PresetOnly"), 0u);
    EXPECT_EQ(record.dataValues.count("__STATE__RESERVED__LIKED"), 0u);
}

TEST_F(HostStateTest, NamedPresetKeepsItsNameAndBank)
{
    PresetData current;
    current.id.name = "Lead";
    current.id.bank = "Factory Bank";
    // Loading a preset with both a name and a bank makes the state carry both.
    ASSERT_TRUE(source->manager->LoadPresetData(current, {}));
    const PresetData record = PresetData::ReadArchive(source->GetState());
    EXPECT_EQ(record.id.name, "Lead");
    EXPECT_EQ(record.id.bank, "Factory Bank");

    // With the bank cleared the state falls back to STATE for the name, so a name alone is not
    // kept.
    current.id.bank.clear();
    ASSERT_TRUE(source->manager->LoadPresetData(current, {}));
    EXPECT_EQ(PresetData::ReadArchive(source->GetState()).id.name, "STATE");
}

TEST_F(HostStateTest, NewInstanceRestoresEverySavedValueOnTheMessageThread)
{
    ASSERT_EQ(target->SetState(source->GetState()), kResultOk);
    // The received host state is kept on the controller and marked loaded.
    EXPECT_TRUE(target->controller->IsStateReceived());
    ExpectRestored();
    EXPECT_TRUE(target->controller->GetReceivedHostState().loaded);
}

TEST_F(HostStateTest, WrappedAndPrefixedStatesRestoreTheSame)
{
    const std::string state = source->GetState();
    // A VST 2 bank header of the chunk kind; a big-endian chunk size and the chunk bytes follow it
    // in each wrapped case below.
    const std::string bankChunk = "CcnK" + BigEndian(0) + "FBCh" + BigEndian(2) + "Orvl" + BigEndian(1) +
                                  BigEndian(1) + BigEndian(0) + std::string(124, '\0');
    // What a VST 2 wrapper keeps in its chunk: both sizes, then both halves' states.
    std::string wrapperChunk(16, '\0');
    // Bytes 0 and 1 hold the low and the next byte of the archive's length, little-endian: a
    // length of 0x1234 gives 34 12.
    wrapperChunk[0] = static_cast<char>(state.size() & 0xFF);
    wrapperChunk[1] = static_cast<char>(state.size() >> 8);
    wrapperChunk += state + state;

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case hides a good archive among other bytes: leading junk, a second archive, the VstW
    // and bank wrappers, and a wrapper chunk holding the archive twice. All must restore the same
    // values.
    const Case cases[] = {
        {"foreign bytes first", std::string("\x01\x02junk\n", 7) + state},
        {"two archives", state + state},
        {"VstW CcnK FBCh", "VstW" + BigEndian(8) + BigEndian(1) + BigEndian(0) + bankChunk +
                               BigEndian(static_cast<std::uint32_t>(state.size())) + state},
        {"CcnK FBCh", bankChunk + BigEndian(static_cast<std::uint32_t>(state.size())) + state},
        {"VST 2 wrapper chunk", bankChunk + BigEndian(static_cast<std::uint32_t>(wrapperChunk.size())) + wrapperChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Target is reset between cases, so each case proves its own restoration.
        for (auto& [name, p] : target->params.params) {
            p.value = 0.0f;
            p.text.clear();
        }
        ASSERT_EQ(target->SetState(c.bytes), kResultOk);
        ExpectRestored();
    }
}

TEST_F(HostStateTest, UnreadableStatesAreRefusedAndChangeNothing)
{
    // A first good state gives the baseline that refused states must leave untouched.
    ASSERT_EQ(target->SetState(source->GetState()), kResultOk);
    const PresetData before = target->controller->GetReceivedHostState();
    const int appliesBefore = target->params.applyCount;
    // The refused states come from a source whose Cutoff is 0.5, so wrongly accepting one would
    // move target's Cutoff off 0.25.
    source->params.params.at("Cutoff").value = 0.5f;
    const std::string state = source->GetState();
    // The same header as the chunk bank but of the program-bank kind, which carries no archive.
    const std::string plainBank = "CcnK" + BigEndian(0) + "FxBk" + BigEndian(2) + "Orvl" + BigEndian(1) +
                                  BigEndian(0) + BigEndian(0) + std::string(124, '\0');

    struct Case {
        const char* name;
        std::string bytes;
    };
    // "length beyond the end" turns the length in front of STATE into 9999999; "bad float"
    // overwrites the three characters after the Cutoff name and its space with x.y.
    const Case cases[] = {
        {"FxBk bank of programs", plainBank},
        {"empty FBCh chunk", "CcnK" + BigEndian(0) + "FBCh" + BigEndian(2) + "Orvl" + BigEndian(1) + BigEndian(1) +
                                 BigEndian(0) + std::string(124, '\0') + BigEndian(0)},
        {"truncated", state.substr(0, state.size() / 2)},
        {"truncated at the end", state.substr(0, state.size() - 6)},
        {"length beyond the end", std::string(state).replace(state.find("5 STATE"), 1, "9999999")},
        {"huge count", std::string(state).replace(state.find("6 Cutoff") - 8, 1, "900000000000")},
        {"bad float", std::string(state).replace(state.find("6 Cutoff") + 9, 3, "x.y")},
        {"version 10", std::string(state).replace(29, 3, "0 10")},
        {"no archive at all", "just some bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused state answers kResultFalse, keeps the received host state equal to the
        // baseline, applies nothing and leaves Cutoff at 0.25.
        EXPECT_EQ(target->SetState(c.bytes), kResultFalse);
        EXPECT_EQ(target->controller->GetReceivedHostState(), before);
        EXPECT_EQ(target->params.applyCount, appliesBefore);
        EXPECT_EQ(target->params.params.at("Cutoff").value, 0.25f);
    }
}

TEST_F(HostStateTest, RandomlyDamagedStatesNeverCrash)
{
    const std::string state = source->GetState();
    // A fresh seed each run, traced so a failing run can be repeated with the same seed.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = state;
        // Up to three edits per copy: cut at a position, overwrite one byte, erase one to six
        // bytes, or insert a long digit run or the bank magic. The loop stops early once the bytes
        // are empty.
        for (int e = 0; e < 3 && !bytes.empty(); ++e) {
            const std::size_t at = pick(bytes.size());
            switch (pick(4)) {
            case 0: bytes.resize(at); break;
            case 1: bytes[at] = static_cast<char>(pick(256)); break;
            case 2: bytes.erase(at, 1 + pick(6)); break;
            default: bytes.insert(at, pick(2) ? "9999999999" : "CcnK"); break;
            }
        }
        MemoryStream stream;
        Fill(stream, bytes);
        // setState is called directly, without a flush per round; only the range of the answer is
        // checked.
        const tresult result = target->component->setState(&stream);
        EXPECT_TRUE(result == kResultOk || result == kResultFalse);
    }
    // Accepted states post applies; this flush lets them run before the fixture destroys the
    // instances.
    FlushMessageThread();
}

TEST_F(HostStateTest, EmptyAndNullStreamsAnswerOkAndPostNothing)
{
    // An empty stream and a null stream both answer kResultOk, yet nothing is marked received or
    // applied.
    EXPECT_EQ(target->SetState(""), kResultOk);
    EXPECT_EQ(target->component->setState(nullptr), kResultOk);
    FlushMessageThread();
    EXPECT_FALSE(target->controller->IsStateReceived());
    EXPECT_EQ(target->params.applyCount, 0);
}

TEST_F(HostStateTest, ModifiedMarkIsRestoredOnlyWhenSetAndInitialised)
{
    struct Case {
        bool sourceModified;
        bool targetModified;
        bool keyStays;
    };
    // Modified source: target ends modified and the reserved key is taken out of the received
    // state. Clear source: target stays unmodified and the key remains.
    const Case cases[] = {{true, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceModified);
        source->manager->SetModified(c.sourceModified);
        ASSERT_EQ(target->SetState(source->GetState()), kResultOk);
        EXPECT_EQ(target->manager->IsModified(), c.targetModified);
        EXPECT_EQ(target->controller->GetReceivedHostState().dataValues.count("__STATE__RESERVED__MODIFIED"),
                  c.keyStays ? 1u : 0u);
    }
}

TEST_F(HostStateTest, ModifiedMarkBeforeInitialisationHasFinishedIsKept)
{
    source->manager->SetModified(true);
    PresetData record = PresetData::ReadArchive(source->GetState());
    // A preset applied while the object initialises (the initialised flag is still clear).
    BaseController controller;
    // A bare BaseController, not made through the factory.
    ASSERT_EQ(controller.initialize(nullptr), kResultOk);
    // The edits initialise posted read the flag on the message thread: let them finish first.
    FlushMessageThread();
    // Peek names mInitialised through a derived class, which C++ allows for a protected member;
    // the pointer's type names IParametersModifier, so it applies to any BaseController object.
    struct Peek : BaseController {
        static void ClearInitialised(BaseController& c)
        {
            bool WrapperLib::IParametersModifier::*flag = &Peek::mInitialised;
            c.*flag = false;
        }
    };
    Peek::ClearInitialised(controller);
    // With the flag clear the mark "1" is not applied: the manager stays unmodified and the record
    // keeps its key.
    EXPECT_TRUE(controller.setStateFromPresetData(record, true));
    EXPECT_FALSE(controller.GetPresetManager()->IsModified());
    EXPECT_EQ(record.dataValues.at("__STATE__RESERVED__MODIFIED"), "1");
    controller.terminate();
}

TEST_F(HostStateTest, BrowserSurroundingsTravelWithTheState)
{
    source->AddBrowser();
    target->AddBrowser();
    PresetData liked;
    liked.id.name = "Lead";
    liked.id.bank = "Bank";
    // isFavorite makes the saved state carry the liked mark.
    liked.id.isFavorite = true;
    ASSERT_TRUE(source->manager->LoadPresetData(liked, {}));
    // Browser mode 1 is saved here and must come back in target.
    source->manager->GetBrowserController()->SetBrowserMode(1);
    // The playlist open and the item selected in source are what getState records.
    source->playlists.open = "Live Set";
    source->playlists.selected = "item-2";

    const PresetData saved = PresetData::ReadArchive(source->GetState());
    EXPECT_EQ(saved.dataValues.at("__STATE__RESERVED__LIKED"), "1");
    EXPECT_EQ(saved.dataValues.at("__STATE__RESERVED__PL"), "Live Set");
    EXPECT_EQ(saved.dataValues.at("__STATE__RESERVED__PL__UUID"), "item-2");
    EXPECT_EQ(saved.dataValues.count("__STATE__RESERVED__STAGE_VIEW"), 0u);

    ASSERT_EQ(target->SetState(source->GetState()), kResultOk);
    EXPECT_EQ(target->manager->GetBrowserController()->GetBrowserMode(), 1);
    EXPECT_TRUE(target->manager->GetBrowserController()->GetStateRestored());
    EXPECT_EQ(target->playlists.open, "Live Set");
    EXPECT_EQ(target->playlists.selected, "item-2");
    const PresetData received = target->controller->GetReceivedHostState();
    // After restoring, the liked and playlist keys are taken out of the received state, while the
    // MIDI configuration key stays.
    EXPECT_EQ(received.dataValues.count("__STATE__RESERVED__LIKED"), 0u);
    EXPECT_EQ(received.dataValues.count("__STATE__RESERVED__PL"), 0u);
    EXPECT_EQ(received.dataValues.count("__STATE__RESERVED__PL__UUID"), 0u);
    EXPECT_EQ(received.dataValues.count("__STATE__RESERVED__MIDICONFIG"), 1u);
}

TEST_F(HostStateTest, UnknownPlaylistItemSelectsTheFirstAndAMissingPlaylistNothing)
{
    target->AddBrowser();
    PresetData record = PresetData::ReadArchive(source->GetState());
    record.dataValues["__STATE__RESERVED__PL"] = "Live Set";
    record.dataValues["__STATE__RESERVED__PL__UUID"] = "gone";
    // The call takes the record by reference and can remove keys, so each call gets a fresh copy.
    PresetData copy = record;
    EXPECT_TRUE(target->controller->setStateFromPresetData(copy, true));
    // "gone" is refused by SelectItemById, so the first item of the first song is selected.
    EXPECT_EQ(target->playlists.selected, "song 0 item 0");

    // Reset the fake so nothing from the first call remains.
    target->playlists = FakePlaylists{};
    record.dataValues["__STATE__RESERVED__PL"] = "Deleted";
    copy = record;
    // A playlist that does not exist opens nothing, and both playlist keys are removed from the
    // record passed in.
    EXPECT_TRUE(target->controller->setStateFromPresetData(copy, true));
    EXPECT_TRUE(target->playlists.open.empty());
    EXPECT_EQ(copy.dataValues.count("__STATE__RESERVED__PL"), 0u);
    EXPECT_EQ(copy.dataValues.count("__STATE__RESERVED__PL__UUID"), 0u);
}

TEST_F(HostStateTest, StateSavesAndRestoresWithoutABrowserController)
{
    // A manager has no browser controller unless AddBrowser is called.
    ASSERT_EQ(source->manager->GetBrowserController(), nullptr);
    ASSERT_EQ(target->SetState(source->GetState()), kResultOk);
    ExpectRestored();
}

} // namespace Zentara::Orvanel
