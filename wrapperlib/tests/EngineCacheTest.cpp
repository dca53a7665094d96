#include "actions/EngineCache.h"

#include "Params/ProcessorDescriptors.h"
#include "support/FakeActionController.h"

#include <gtest/gtest.h>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::ThrownMessage;

class EngineCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ProcessorDescriptors* processors = ProcessorDescriptors::GetInstance();
        for (const char* name : {"EngineCacheTestA", "EngineCacheTestB"})
            if (!processors->Contains(name))
                processors->Add("x64/Test.dll", name, false);
    }
    std::unique_ptr<EngineCache> Make(const std::string& xml)
    {
        ActionElement element(xml);
        return EngineCache::Create(element.Node(), &controller, constants);
    }
    static std::int32_t ProcessorId(const char* name)
    {
        return ProcessorDescriptors::GetInstance()->GetDescriptor(name).mProcessorId;
    }

    FakeActionController controller;
    ActionConstants constants;
};

TEST_F(EngineCacheTest, LimitsPerProcessor)
{
    constants.mNumeric["N"] = 3;
    auto cache = Make(R"(<engine_cache max_count="N * 2">
        <instrument name="EngineCacheTestA" min_count="1"/>
        <instrument name="EngineCacheTestB"/>
        <instrument name="EngineCacheTestA" max_count="N"/>
    </engine_cache>)");
    EXPECT_EQ(cache->GetMaxCount(), 6u);
    ASSERT_EQ(cache->GetLimits().size(), 2u);
    // One entry per processor; a later element overwrites only the counts it gives.
    EXPECT_EQ(cache->GetLimits().at(ProcessorId("EngineCacheTestA")), (EngineCache::Limits{1, 3}));
    EXPECT_EQ(cache->GetLimits().at(ProcessorId("EngineCacheTestB")), (EngineCache::Limits{0, 4}));
    EXPECT_EQ(cache->GetTransitionKind(), PresetTransition::kNone);
    EXPECT_FALSE(cache->GetWaitForAsyncLoad());
}

TEST_F(EngineCacheTest, TransitionKinds)
{
    struct Case {
        const char* attributes;
        std::int32_t kind;
        bool wait;
    };
    const Case cases[] = {
        {"", 0, false},
        {R"(transition_kind="anything")", 0, false},
        {R"(smooth_transition="false" transition_kind="play_both")", 0, false},
        {R"(smooth_transition="true")", 3, false},
        {R"(smooth_transition="1" transition_kind="auto")", 3, false},
        {R"(smooth_transition="true" transition_kind="switch_at_first_note")", 1, false},
        {R"(smooth_transition="true" transition_kind="play_both" wait_for_async_load="true")", 2, true},
        {R"(wait_for_async_load="1")", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto cache = Make(std::string(R"(<engine_cache max_count="2" )") + c.attributes + "/>");
        EXPECT_EQ(cache->GetTransitionKind(), c.kind);
        EXPECT_EQ(cache->GetWaitForAsyncLoad(), c.wait);
    }
}

TEST_F(EngineCacheTest, CreationErrors)
{
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {R"(<engine_cache/>)", "engine_cache: Attribute (max_count) required not defined"},
        {R"(<engine_cache max_count="2"><instrument name="NoSuchProcessor"/></engine_cache>)",
         "Instrument name 'NoSuchProcessor' not linked to an audio processor."},
        {R"(<engine_cache max_count="2" smooth_transition="true" transition_kind="Auto"/>)",
         "EngineCache: unknown preset transition kind: \"Auto\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(ThrownMessage([&] { Make(c.xml); }), c.message);
    }
}

} // namespace
} // namespace Zentara::WrapperLib
