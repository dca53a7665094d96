/*
 * Checks the plug-in factory that GetOrvanelPluginFactory returns: its factory info, the two
 * classes it lists in a fixed order through the IPluginFactory, IPluginFactory2 and
 * IPluginFactory3 views, how repeated calls share one factory, and what createInstance returns for
 * an unknown class. CompatibilityTest builds on FactoryTest and creates the compatibility object
 * in SetUp, then checks its interfaces, the exact JSON it writes and how stream failures are
 * reported. Each fixture test holds one factory reference, taken in SetUp and dropped in TearDown,
 * so a test that releases it early must store a new one in the member. Free tests cover the
 * VST2-style class id built from a name and MakeClassInfo's cutting of long text.
 */
#include "controller/Orvanel2Controller.h"

#include "VST3/PluginCompatibility.h"

#include "LogCapture.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using WrapperLib::ClassIdToString;
using WrapperLib::Testing::LogCapture;

// Reads a fixed char field as text, stopping at the first zero byte or at N when there is none, so
// a field filled to its full width gives N characters instead of running past the array.
template <std::size_t N>
std::string Field(const char8 (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// The bytes after the text are zero up to the field's width.
template <std::size_t N>
bool ZeroFilled(const char8 (&field)[N])
{
    // Starts at the end of the text; when the text fills all N bytes the loop does not run and the
    // field counts as zero-filled.
    for (std::size_t i = strnlen(field, N); i < N; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override { factory = GetOrvanelPluginFactory(); }
    // Releases only when SetUp got a factory, so a failed fetch does not crash teardown.
    void TearDown() override
    {
        if (factory)
            factory->release();
    }
    IPluginFactory* factory = nullptr;
};

TEST_F(FactoryTest, FactoryInformation)
{
    PFactoryInfo info;
    // ASSERT stops the test here so the checks below never read an unfilled struct.
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(Field(info.vendor), "Zentara");
    // Stray bytes after the text would still pass the Field check above; this catches them.
    EXPECT_TRUE(ZeroFilled(info.vendor));
    EXPECT_TRUE(Field(info.url).starts_with("https://"));
    EXPECT_TRUE(Field(info.email).starts_with("mailto:"));
    EXPECT_EQ(info.flags, 16);
}

struct ClassCase {
    const char* category;
    const char* classId;   // SDK text form
};

// Entry i must match the factory's class at index i, so this order is the order the factory lists
// them.
constexpr ClassCase kClasses[] = {
    {"Audio Module Class", "5A656E74415649534F72766C50726F63"},
    {"Plugin Compatibility Class", "4AFD4B6A35D7C240A5C31414FB7D15E6"},
};

TEST_F(FactoryTest, TwoClassesInOrderWithEveryField)
{
    // Both newer views must answer the query; the loop uses each of them.
    auto factory2 = FUnknownPtr<IPluginFactory2>(factory);
    auto factory3 = FUnknownPtr<IPluginFactory3>(factory);
    ASSERT_TRUE(factory2 && factory3);
    ASSERT_EQ(factory->countClasses(), 2);
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PClassInfo2 info;
        ASSERT_EQ(factory2->getClassInfo2(i, &info), kResultOk);
        EXPECT_EQ(ClassIdToString(info.cid), kClasses[i].classId);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ(Field(info.category), kClasses[i].category);
        EXPECT_EQ(Field(info.name), "Orvanel V");
        EXPECT_EQ(info.classFlags, 0u);
        EXPECT_EQ(Field(info.subCategories), "Instrument|Synth");
        // Each class leaves its own vendor field empty; the vendor is only checked in the factory
        // info.
        EXPECT_EQ(Field(info.vendor), "");
        EXPECT_EQ(Field(info.version), "2.13.4.6366");
        EXPECT_EQ(Field(info.sdkVersion), "VST 3.7.5");
        EXPECT_TRUE(ZeroFilled(info.category) && ZeroFilled(info.name) && ZeroFilled(info.subCategories) &&
                    ZeroFilled(info.vendor) && ZeroFilled(info.version) && ZeroFilled(info.sdkVersion));

        PClassInfo info1;
        ASSERT_EQ(factory->getClassInfo(i, &info1), kResultOk);
        // The older PClassInfo must report the same id bytes as PClassInfo2 for the same index.
        EXPECT_EQ(std::memcmp(info1.cid, info.cid, sizeof(TUID)), 0);
        EXPECT_EQ(Field(info1.name), "Orvanel V");

        PClassInfoW infoW;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        // The name and version fields here are 16-bit strings, read up to their zero terminator.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(infoW.name)), u"Orvanel V");
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(infoW.version)), u"2.13.4.6366");
        EXPECT_EQ(Field(infoW.subCategories), "Instrument|Synth");
    }
    PClassInfo2 beyond;
    // Index 2 is one past the last class and must be refused instead of filling the struct.
    EXPECT_EQ(factory2->getClassInfo2(2, &beyond), kInvalidArgument);
}

TEST_F(FactoryTest, SecondCallGivesTheSameFactory)
{
    // Each call hands out its own reference to the shared factory, so this one is released here
    // while TearDown releases the fixture's.
    IPluginFactory* second = GetOrvanelPluginFactory();
    EXPECT_EQ(second, factory);
    second->release();
}

TEST_F(FactoryTest, NewFactoryAfterFullReleaseListsTheSameClasses)
{
    // Drops the fixture's only reference before fetching again; the new factory must list the same
    // classes, and TearDown releases it.
    factory->release();
    factory = GetOrvanelPluginFactory();
    ASSERT_EQ(factory->countClasses(), 2);
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
    EXPECT_EQ(Field(info.category), "Plugin Compatibility Class");
}

TEST_F(FactoryTest, UnknownClassGivesNoInterface)
{
    const FUID unknown(1, 2, 3, 4);
    // Starts non-null so the test can see the factory clear the out pointer on failure.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(unknown.toTUID(), FUnknown::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

class CompatibilityTest : public FactoryTest {
protected:
    void SetUp() override
    {
        FactoryTest::SetUp();
        ASSERT_EQ(factory->createInstance(kCompatibilityClassId.toTUID(), IPluginCompatibility::iid.toTUID(),
                                          reinterpret_cast<void**>(&compat)),
                  kResultOk);
        ASSERT_NE(compat, nullptr);
    }
    void TearDown() override
    {
        // Releases the compatibility object before the factory it came from.
        if (compat)
            compat->release();
        FactoryTest::TearDown();
    }
    IPluginCompatibility* compat = nullptr;
};

TEST_F(CompatibilityTest, OnlyFUnknownAndItsOwnInterface)
{
    void* obj = nullptr;
    ASSERT_EQ(compat->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<void*>(compat));
    // The successful query added a reference, which is given back here.
    compat->release();

    // Reset to non-null again so each refusal is seen to clear it.
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(compat->queryInterface(Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(compat->queryInterface(FObject::iid, &obj), kNoInterface);
}

TEST_F(CompatibilityTest, WritesTheExactText)
{
    auto* stream = new MemoryStream();
    ASSERT_EQ(compat->getCompatibilityJSON(stream), kResultOk);
    const std::string text(stream->getData(), static_cast<std::size_t>(stream->getSize()));
    // The expected text is compared byte for byte, trailing commas included.
    EXPECT_EQ(text, "[{\"New\": \"5A656E74415649534F72766C50726F63\",\"Old\": "
                    "[\"5653544F72766C6F7276616E656C2076\"],},]");
    stream->release();
}

// A stack-allocated stream whose reference counting always returns 1 and never deletes it; every
// call fails, and write returns kOutOfMemory so the test can see that code passed through
// unchanged.
class FailingStream : public IBStream {
public:
    tresult PLUGIN_API read(void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kOutOfMemory; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

TEST_F(CompatibilityTest, StreamFailuresAreLoggedAndReported)
{
    LogCapture capture;
    CLog::GetInstance()->SetCategoryLevel("parameters", kLogDebug);
    // A null stream gives kResultFalse; the failing stream's own write code comes back from the
    // second call.
    EXPECT_EQ(compat->getCompatibilityJSON(nullptr), kResultFalse);
    FailingStream failing;
    EXPECT_EQ(compat->getCompatibilityJSON(&failing), kOutOfMemory);
    const auto lines = capture.Lines();
    // One logged line per failure, in call order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[VST2 -> VST3] Failed to open the stream"), std::string::npos);
    EXPECT_NE(lines[1].find("[VST2 -> VST3] Failed to write into the stream"), std::string::npos);
}

struct Vst2IdCase {
    const char* name;
    const char* expected;
};

// "VST" (565354), 'Orvl' (4F72766C), then the first 9 lower-cased bytes, zeros past the end.
constexpr Vst2IdCase kVst2IdCases[] = {
    {"Orvanel V", "5653544F72766C6F7276616E656C2076"},
    {"Orvanel V Extended", "5653544F72766C6F7276616E656C2076"},
    {"AB", "5653544F72766C616200000000000000"},
    {"", "5653544F72766C000000000000000000"},
};

TEST(Vst2ClassIdTest, NameIsLowerCasedCutAndPadded)
{
    for (const Vst2IdCase& c : kVst2IdCases) {
        SCOPED_TRACE(c.name);
        // 32 hex digits plus the terminator; zero-initialised so a short write still leaves a
        // terminated string.
        char8 text[33] = {};
        WrapperLib::MakeVst2ClassId(kVst2UniqueId, c.name).toString(text);
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(ClassInfoTest, LongTextsAreCutAtTheFieldWidth)
{
    // 40 characters, longer than the category field, so MakeClassInfo has to cut the text.
    const std::string longCategory(40, 'c');
    TUID id = {};
    const PClassInfo2 info = MakeClassInfo(id, longCategory.c_str());
    // Compares the whole field width with no terminator, so the cut text must fill every byte of
    // the field.
    EXPECT_EQ(std::string(info.category, sizeof(info.category)), longCategory.substr(0, sizeof(info.category)));
}

}  // namespace
}  // namespace Zentara::Orvanel
