// Initialise and terminate: the units and program lists the host sees, the host kinds
// from the host's name, a missing or broken parameter description, the actions file,
// and repeated cycles.

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"
#include "LogCapture.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include "base/source/updatehandler.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using WrapperLib::BaseController;
using WrapperLib::Testing::LogCapture;
using ::testing::HasSubstr;

// Converts a VST TChar string to UTF-8 so it can be compared with plain literals. The cast treats
// TChar as 16-bit UTF-16 code units.
std::string Text(const Vst::TChar* text)
{
    return WrapperLib::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

// A minimal host application that can only report its name. It lets a test choose the host name
// the plug-in reads during initialize.
class FakeHost : public Vst::IHostApplication {
public:
    explicit FakeHost(std::u16string name) : mName(std::move(name)) {}
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        // All 128 units are zeroed first, so the copied name is followed by a terminating zero.
        std::fill(name, name + 128, 0);
        std::copy(mName.begin(), mName.end(), reinterpret_cast<char16_t*>(name));
        return kResultOk;
    }
    // The fake host creates no objects: it sets the output to null and refuses.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    // Only FUnknown and IHostApplication are answered. Any other interface id gets a null pointer
    // and kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IHostApplication)
        QUERY_INTERFACE(iid, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counting is constant because the fake host lives on the test's stack. A release
    // from the plug-in never deletes it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::u16string mName;
};

// Each test creates plug-in objects through the real factory. TearDown releases the object only if
// a test still holds it, so tests that release the object themselves set it to null.
class InitTest : public ::testing::Test {
protected:
    // TestRoot's return value is not used here; it is called for its effect on the test
    // environment before any object exists.
    void SetUp() override { Testing::TestRoot(); }
    void TearDown() override
    {
        if (object)
            object->release();
    }
    void Create()
    {
        // The factory reference is given back as soon as the instance exists. After that, object
        // holds the only reference the fixture must release.
        IPluginFactory* factory = GetOrvanelPluginFactory();
        ASSERT_EQ(factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                          reinterpret_cast<void**>(&object)),
                  kResultOk);
        factory->release();
        // The controller pointer is borrowed from the same object's edit-controller interface and
        // stays valid only while object is held. The static_cast relies on that interface being
        // implemented by BaseController.
        controller = static_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
    }
    // Gives the component interface of the same object, which is used to drive initialize and
    // terminate.
    IPtr<Vst::IComponent> Component() { return FUnknownPtr<Vst::IComponent>(object); }

    FUnknown* object = nullptr;
    BaseController* controller = nullptr;
};

TEST_F(InitTest, UnitsAndProgramListsSeenByTheHost)
{
    Create();
    ASSERT_EQ(Component()->initialize(nullptr), kResultOk);
    auto units = FUnknownPtr<Vst::IUnitInfo>(object);
    ASSERT_TRUE(units);

    // Root, 16 program-change units, then Filter (17) with its two sub-groups (18, 19)
    // and Amp (20), whose single sub-group holds its parameters directly.
    ASSERT_EQ(units->getUnitCount(), 1 + 16 + 3 + 1);
    // One expected row of the unit list: the index asked for, and the id, name, parent and program
    // list the host should get back.
    struct UnitCase {
        int32 index;
        Vst::UnitID id;
        const char* name;
        Vst::UnitID parent;
        Vst::ProgramListID list;
    };
    // Program-change units 1 to 16 use program lists 0 to 15, so each list id is the unit id minus
    // one. The root and the group units have no list (-1). The sub-groups Tone and Shape have
    // Filter (17) as their parent.
    const UnitCase cases[] = {
        {0, 0, "Root", -1, -1},          {1, 1, "Program Ch1", 0, 0},  {16, 16, "Program Ch16", 0, 15},
        {17, 17, "Filter", 0, -1},       {18, 18, "Tone", 17, -1},     {19, 19, "Shape", 17, -1},
        {20, 20, "Amp", 0, -1},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vst::UnitInfo info{};
        ASSERT_EQ(units->getUnitInfo(c.index, info), kResultOk);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(Text(info.name), c.name);
        EXPECT_EQ(info.parentUnitId, c.parent);
        EXPECT_EQ(info.programListId, c.list);
    }

    // Each of the 16 lists holds 128 programs whose names count from 1. So program index 127 of
    // list 15 is "ProgramChange 128", and program 0 of list 0 is "ProgramChange 1".
    ASSERT_EQ(units->getProgramListCount(), 16);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(15, list), kResultOk);
    EXPECT_EQ(list.id, 15);
    EXPECT_EQ(Text(list.name), "ProgramList Ch16");
    EXPECT_EQ(list.programCount, 128);
    Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(15, 127, name), kResultOk);
    EXPECT_EQ(Text(name), "ProgramChange 128");
    ASSERT_EQ(units->getProgramName(0, 0, name), kResultOk);
    EXPECT_EQ(Text(name), "ProgramChange 1");

    // The -7 start value makes a missing write visible. Only event input bus 0 maps MIDI channels
    // 0 to 15 to units 1 to 16. Channel 16, an audio bus and an output bus all give kResultFalse.
    Vst::UnitID unit = -7;
    EXPECT_EQ(units->getUnitByBus(Vst::kEvent, Vst::kInput, 0, 15, unit), kResultOk);
    EXPECT_EQ(unit, 16);
    EXPECT_EQ(units->getUnitByBus(Vst::kEvent, Vst::kInput, 0, 0, unit), kResultOk);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(units->getUnitByBus(Vst::kEvent, Vst::kInput, 0, 16, unit), kResultFalse);
    EXPECT_EQ(units->getUnitByBus(Vst::kAudio, Vst::kInput, 0, 0, unit), kResultFalse);
    EXPECT_EQ(units->getUnitByBus(Vst::kEvent, Vst::kOutput, 0, 0, unit), kResultFalse);

    // The parameters are placed in those units.
    auto edit = FUnknownPtr<Vst::IEditController>(object);
    // The id looked up by name is passed directly as the index to getParameterInfo. This only
    // works because slot-0 ids equal their position in the host's list.
    auto unitOf = [&](const char* paramName) {
        Vst::ParameterInfo info{};
        edit->getParameterInfo(static_cast<int32>(controller->GetParamIdFromName(paramName, 0)), info);
        return info.unitId;
    };
    EXPECT_EQ(unitOf("Cutoff"), 18);
    EXPECT_EQ(unitOf("Harmonic"), 19);
    EXPECT_EQ(unitOf("Volume"), 20);
    EXPECT_EQ(unitOf("VST_ProgramChange_0"), 1);
    EXPECT_EQ(unitOf("VST_ProgramChange_15"), 16);
    EXPECT_EQ(Component()->terminate(), kResultOk);
    // Terminate empties the unit list. The interface pointer still answers afterwards and reports
    // zero units.
    EXPECT_EQ(units->getUnitCount(), 0);
}

// The SDK registers the object with the update handler for each program list; a list
// destroyed while still registered leaves an entry that a later object at the same
// address triggers (a crash when a host opens the plug-in again).
TEST_F(InitTest, TerminateLeavesNoUpdateRegistrations)
{
    // The object is created before the count is taken, so registrations made by creation alone are
    // not counted as part of initialize.
    Create();
    UpdateHandler* handler = UpdateHandler::instance();
    ASSERT_NE(handler, nullptr);
    const std::size_t before = handler->countDependencies();
    ASSERT_EQ(Component()->initialize(nullptr), kResultOk);
    // The check uses at least, not exactly, because initialize may register more than the 16
    // program lists. Only the return to the starting count after terminate is exact.
    EXPECT_GE(handler->countDependencies(), before + 16);   // one per program list
    EXPECT_EQ(Component()->terminate(), kResultOk);
    EXPECT_EQ(handler->countDependencies(), before);
}

TEST_F(InitTest, HostKindsFromTheHostsName)
{
    // One host name and the single host kind it should select. All flags are false for a name that
    // matches none of the kinds.
    struct HostCase {
        const char16_t* name;
        bool vst2;
        bool au;
        bool standalone;
        bool aax;
    };
    const HostCase cases[] = {
        {u"VST2 Wrapper", true, false, false, false},
        {u"VST3-AU Wrapper", false, true, false, false},
        {u"Standalone Zentara", false, false, true, false},
        {u"Zentara AAX Bridge", false, false, false, true},
        {u"Cubase", false, false, false, false},
        {u"VST2 Wrapper ", false, false, false, false},   // the whole name must match
    };
    for (const HostCase& c : cases) {
        // The name is narrowed unit by unit into a std::string. That is exact for the ASCII names
        // in this table.
        const std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Each case gets a fresh object, because the name is read during initialize, and a wrapper
        // object refuses a second initialize.
        Create();
        // The host is declared after Create and goes out of scope only after terminate and
        // release, so it outlives the object's use of it.
        FakeHost host(name);
        ASSERT_EQ(Component()->initialize(&host), kResultOk);
        EXPECT_EQ(controller->GetHostName(), std::string(name.begin(), name.end()));
        EXPECT_EQ(controller->IsVst2Wrapper(), c.vst2);
        EXPECT_EQ(controller->IsAuWrapper(), c.au);
        EXPECT_EQ(controller->IsStandaloneHost(), c.standalone);
        EXPECT_EQ(controller->IsAAXBridge(), c.aax);
        EXPECT_EQ(controller->IsPlainVst3Host(), !(c.vst2 || c.au || c.standalone || c.aax));
        // A second call: a plain VST3 host changes nothing, a wrapper gets false.
        EXPECT_EQ(Component()->initialize(&host), controller->IsPlainVst3Host() ? kResultOk : kResultFalse);
        EXPECT_EQ(Component()->terminate(), kResultOk);
        // The release is done here, and object is set to null, so that the next Create and the
        // fixture's TearDown never touch a freed object.
        object->release();
        object = nullptr;
    }
    // No IHostApplication: no name, a plain VST3 host.
    Create();
    ASSERT_EQ(Component()->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->GetHostName(), "");
    EXPECT_TRUE(controller->IsPlainVst3Host());
    EXPECT_EQ(Component()->terminate(), kResultOk);
}

// The expected table maps detection numbers to application codes. Several detections share a code:
// 1 and 4 both give 1, and 22 and 27 both give 4. Unlisted detections such as 5, 9, 28 and 47 give
// 0.
TEST(HostApplicationCodeTest, FromTheDetectionCode)
{
    struct CodeCase {
        int detection;
        int code;
    };
    const CodeCase cases[] = {{0, 0},   {1, 1},   {4, 1},  {5, 0},   {7, 2},   {15, 3},  {22, 4}, {27, 4},
                              {28, 0},  {11, 5},  {12, 5}, {38, 6},  {13, 7},  {18, 8},  {16, 9}, {21, 10},
                              {14, 11}, {47, 0},  {9, 0}};
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.detection);
        EXPECT_EQ(WrapperLib::HostApplicationCodeFromDetection(c.detection), c.code);
    }
    EXPECT_TRUE(WrapperLib::IsAbletonLiveHost(4));
    EXPECT_FALSE(WrapperLib::IsAbletonLiveHost(5));
    EXPECT_EQ(WrapperLib::GetHostDisplayName(21), "Reaper");
    // Code 0 has no display name of its own and falls back to the file name of the running module.
    EXPECT_EQ(WrapperLib::GetHostDisplayName(0), GetFileName(GetCurrentModulePath()));
}

TEST_F(InitTest, CyclesAndGuiInstancesAreBalanced)
{
    Create();
    // The count is taken after Create, so other objects alive in the process do not affect the
    // comparison.
    const std::size_t before = BaseController::GetGuiInstanceCount();
    // Two cycles show that terminate undoes everything initialize registered. A second initialize
    // succeeds on the same object, and each cycle adds and then removes exactly one GUI instance.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(Component()->initialize(nullptr), kResultOk);
        EXPECT_TRUE(controller->IsInitialised());
        EXPECT_EQ(BaseController::GetGuiInstanceCount(), before + 1);
        EXPECT_NE(controller->GetMessageListener(), nullptr);
        EXPECT_EQ(Component()->terminate(), kResultOk);
        EXPECT_FALSE(controller->IsInitialised());
        EXPECT_EQ(BaseController::GetGuiInstanceCount(), before);
    }
    // Registering is idempotent per object.
    EXPECT_TRUE(controller->RegisterGuiInstance());
    EXPECT_FALSE(controller->RegisterGuiInstance());
    EXPECT_EQ(BaseController::GetGuiInstanceCount(), before + 1);
    object->release();   // the destructor takes a registration left behind
    object = nullptr;
    EXPECT_EQ(BaseController::GetGuiInstanceCount(), before);
}

// Resource files named after the test program in a folder of their own.
class ResourceFolderTest : public InitTest {
protected:
    // Each test gets its own folder under the test root, named after the test. The base name comes
    // from the running module with its extension removed, so files written as base plus a suffix
    // are the ones the plug-in looks for.
    void SetUp() override
    {
        InitTest::SetUp();
        folder = Testing::TestRoot() / ("resources_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        base = RemoveExtension(WrapperLib::MakeResourceBaseName(GetCurrentModulePath()));
    }
    // The object is released before the folder is removed. The resource path is then pointed back
    // at the description folder, so later tests search where every other test does.
    void TearDown() override
    {
        InitTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        Resources::GetInstance()->AddNewResourcesPath(Testing::DescriptionFolder().string());
    }
    // The folder is added to the resource search path before the object is created. The test then
    // reads the description path the new object resolved.
    void Use()
    {
        Resources::GetInstance()->AddNewResourcesPath(folder.string());
        Create();
    }
    std::filesystem::path folder;
    std::string base;
};

// With a resource base name that matches no file, no description path is found and the path is
// empty. Initialize then returns kResultFalse, the controller stays uninitialised, and terminate
// still returns kResultOk.
TEST_F(InitTest, MissingDescriptionFailsInitialize)
{
    Create();
    controller->SetResourceBaseName("no_such_plugin.so");
    EXPECT_EQ(controller->GetParamXMLPath(), "");
    LogCapture capture;
    // The capture is created first, and the description category is set to notice level, so the
    // failure line reaches the captured log.
    CLog::GetInstance()->SetCategoryLevel("description", kLogNotice);
    EXPECT_EQ(Component()->initialize(nullptr), kResultFalse);
    const auto lines = capture.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[XML] File not initialized, unlock and exit.") != std::string::npos;
    }));
    EXPECT_FALSE(controller->IsInitialised());
    EXPECT_EQ(Component()->terminate(), kResultOk);
}

TEST_F(ResourceFolderTest, BadActionsAreLeftOutAndLoadingGoesOn)
{
    // The description is still the one of every test (found further down the search).
    std::ofstream(folder / (base + "_actions.xml"))
        << "<rootnode><constants/><linked_params typo=\"1\"/><no_such_action/></rootnode>";
    Use();
    EXPECT_EQ(controller->GetParamXMLPath(), (Testing::DescriptionFolder() / (base + ".xml")).string());
    LogCapture capture;
    ASSERT_EQ(Component()->initialize(nullptr), kResultOk);
    const auto lines = capture.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Unknown action: no_such_action") != std::string::npos;
    }));
    EXPECT_EQ(Component()->terminate(), kResultOk);
}

} // namespace
} // namespace Zentara::Orvanel
