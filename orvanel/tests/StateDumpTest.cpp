// Debug copies of the host state: written into the resources folder only with "state"
// logging at debug level, and the host's stream left where it was.

#include "VST3/StateDump.h"

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include "basictools/Resources.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

using namespace Steinberg;

namespace Zentara::WrapperLib {
namespace {

using JuceZentaraLib::PresetData;
using Testing::LogCapture;
using Testing::TempFolder;

// Points the Resources singleton at a temporary folder and turns on debug logging for "state" in
// SetUp, so every test starts with dumps enabled; tests that lower the level do so themselves.
class StateDumpTest : public testing::Test {
protected:
    void SetUp() override
    {
        mPreviousFolder = Resources::GetInstance()->GetResourcesFolder();
        Resources::GetInstance()->SetResourcesFolder(mFolder.Str());
        CLog::GetInstance()->SetCategoryLevel("state", kLogDebug);
    }
    // Resources is process-wide, so the previous folder is put back for the tests that run later.
    void TearDown() override { Resources::GetInstance()->SetResourcesFolder(mPreviousFolder); }

    // Writes the bytes, then seeks to the given position, as if the host had already read that
    // far.
    void Fill(MemoryStream& stream, const std::string& bytes, int64 position)
    {
        int32 written = 0;
        stream.write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
        stream.seek(position, IBStream::kIBSeekSet, nullptr);
    }
    static int64 Tell(MemoryStream& stream)
    {
        // Stays -1 when tell fails, which no expected position matches.
        int64 position = -1;
        stream.tell(&position);
        return position;
    }
    bool HasErrorLine()
    {
        const auto lines = mLog.Lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Error when writing file to stream") != std::string::npos;
        });
    }
    std::filesystem::path File(const std::string& name) const { return mFolder.Path() / name; }

    LogCapture mLog;
    TempFolder mFolder;
    std::string mPreviousFolder;
};

TEST_F(StateDumpTest, StreamCopyIsTheRestOfTheStreamAndThePositionIsKept)
{
    struct Case {
        const char* label;
        std::string bytes;
        int64 position;
        std::string expected;
    };
    // In "from the middle" the first 8 bytes are taken as already read, so the file gets only "22
    // serialization" and the stream is back at 8 afterwards.
    const Case cases[] = {
        {"from the start", "22 serialization::archive 10", 0, "22 serialization::archive 10"},
        {"from the middle", "VstW....22 serialization", 8, "22 serialization"},
        {"already read to its end", "state", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryStream stream;
        Fill(stream, c.bytes, c.position);
        EXPECT_TRUE(DumpStateStream(&stream, "stream.bin"));
        // The dump reads the stream but must leave it at the position it found.
        EXPECT_EQ(Tell(stream), c.position);
        ASSERT_TRUE(std::filesystem::exists(File("stream.bin")));
        EXPECT_EQ(TempFolder::Read(File("stream.bin")), c.expected);
        // No file with a .tmp suffix may remain after the dump.
        EXPECT_FALSE(std::filesystem::exists(File("stream.bin.tmp")));
    }
    EXPECT_FALSE(HasErrorLine());
}

TEST_F(StateDumpTest, EmptyStreamLogsAnErrorAndWritesNothing)
{
    MemoryStream stream;
    // With nothing to copy, the dump returns false, logs the error and creates no file.
    EXPECT_FALSE(DumpStateStream(&stream, "empty.bin"));
    EXPECT_TRUE(HasErrorLine());
    EXPECT_FALSE(std::filesystem::exists(File("empty.bin")));
    // A null stream is refused as well.
    EXPECT_FALSE(DumpStateStream(nullptr, "none.bin"));
}

TEST_F(StateDumpTest, PresetCopyIsItsTextArchive)
{
    PresetData preset;
    preset.id.name = "Glass Pad";
    preset.id.bank = "Factory";
    preset.parameterValues["Cutoff"] = 0.25f;
    preset.dataValues["Sample"] = "kick.wav";
    ASSERT_TRUE(DumpPresetData(preset, "preset.bin"));
    const std::string text = TempFolder::Read(File("preset.bin"));
    // The preset copy is the text archive itself, so it can be read back with ReadArchive.
    EXPECT_TRUE(text.starts_with("22 serialization::archive 10"));
    const PresetData read = PresetData::ReadArchive(text);
    EXPECT_EQ(read.id.name, "Glass Pad");
    EXPECT_EQ(read.parameterValues, preset.parameterValues);
    EXPECT_EQ(read.dataValues, preset.dataValues);
}

TEST_F(StateDumpTest, NothingIsWrittenBelowDebugLevelOrWithoutResourcesFolder)
{
    MemoryStream stream;
    Fill(stream, "state bytes", 3);
    // Info is below debug, so dumping is switched off.
    CLog::GetInstance()->SetCategoryLevel("state", kLogInfo);
    EXPECT_FALSE(IsStateDumpEnabled());
    EXPECT_FALSE(DumpStateStream(&stream, "stream.bin"));
    EXPECT_FALSE(DumpPresetData(PresetData{}, "preset.bin"));
    // A disabled dump leaves the stream where it was.
    EXPECT_EQ(Tell(stream), 3);

    CLog::GetInstance()->SetCategoryLevel("state", kLogDebug);
    // With an empty resources folder the dumps are refused even at debug level.
    Resources::GetInstance()->SetResourcesFolder("");
    EXPECT_FALSE(DumpStateStream(&stream, "stream.bin"));
    EXPECT_FALSE(DumpPresetData(PresetData{}, "preset.bin"));
    EXPECT_EQ(Tell(stream), 3);
    // Neither disabled case wrote anything into the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(mFolder.Path()));
}

TEST_F(StateDumpTest, PluginObjectDumpsWhatItWritesAndReadsAndStillRestores)
{
    Orvanel::Testing::TestRoot();
    IPluginFactory* factory = Orvanel::GetOrvanelPluginFactory();
    FUnknown* object = nullptr;
    ASSERT_EQ(factory->createInstance(Orvanel::kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&object)),
              kResultOk);
    {
        FUnknownPtr<Vst::IComponent> component(object);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        // The plug-in object points the resources folder at its own files on the way.
        Resources::GetInstance()->SetResourcesFolder(mFolder.Str());
        CLog::GetInstance()->SetCategoryLevel("state", kLogDebug);

        MemoryStream saved;
        ASSERT_EQ(component->getState(&saved), kResultOk);
        const std::string bytes(saved.getData(), static_cast<std::size_t>(saved.getSize()));
        // The getState dump holds exactly the bytes the host received.
        EXPECT_EQ(TempFolder::Read(File("debug_getStateController.bin")), bytes);

        // Rewinds so setState reads the same bytes from the start.
        saved.seek(0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ(component->setState(&saved), kResultOk);
        std::promise<void> applied;
        // The restored values are applied on the message thread, so the test waits for a task
        // queued behind that work before it checks the dumps.
        juce::MessageManager::callAsync([&] { applied.set_value(); });
        ASSERT_EQ(applied.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The raw stream dump equals the saved bytes, while the second file holds the archive
        // text.
        EXPECT_EQ(TempFolder::Read(File("debug_setStateControllerIBStream1.bin")), bytes);
        EXPECT_TRUE(TempFolder::Read(File("debug_setStateController1.bin")).starts_with("22 serialization::archive"));
        // The dump read the stream to its end and put it back: the state was still read.
        auto* controller = dynamic_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->IsStateReceived());
        EXPECT_TRUE(controller->GetLastStateRestoreResult());

        // Empties the folder and drops to info level, so another getState must write nothing.
        std::filesystem::remove_all(mFolder.Path());
        std::filesystem::create_directories(mFolder.Path());
        CLog::GetInstance()->SetCategoryLevel("state", kLogInfo);
        MemoryStream quiet;
        ASSERT_EQ(component->getState(&quiet), kResultOk);
        EXPECT_TRUE(std::filesystem::is_empty(mFolder.Path()));
        // Terminates while the FUnknownPtr still holds the component; the object and the factory
        // are released after the scope ends.
        component->terminate();
    }
    object->release();
    factory->release();
}

} // namespace
} // namespace Zentara::WrapperLib
