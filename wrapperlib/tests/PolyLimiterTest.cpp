// The polyphony limiter: voices per item, limited poly and unison values handed to
// the sending side while the model keeps the user's values, the reserved
// parameters, the display, the element's errors and a concurrent reader.

#include "actions/PolyLimiter.h"

#include "LogCapture.h"
#include "support/FakeActionController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::ThrownMessage;

// Tests PolyLimiter built from a poly_limiter XML element over a FakeActionController whose
// parameters are discrete item lists or floats. Make wraps instrument attributes and child params
// in the element and resolves names through the controller. SetPolyphony with an instrument id
// binds the limiter and writes the reserved and mode values; SetPolyphony with 0 unbinds it. Sent
// reads the value GetLimitedValue hands to the sending side, which can differ from the model's
// value kept in the controller. A list of n items normalises item k to k / (n - 1).
constexpr std::uint32_t kOrvanel = 15;
constexpr ParamId kPoly = MakeInternalParamId(1);
constexpr ParamId kUnison = MakeInternalParamId(2);
constexpr ParamId kUnisonOn = MakeInternalParamId(3);
constexpr ParamId kDisplay = MakeInternalParamId(4);
constexpr ParamId kPolyLimiter = MakeInternalParamId(16);
constexpr ParamId kPolyBudget = MakeInternalParamId(17);
constexpr ParamId kPolyMaxCpu = MakeInternalParamId(18);
constexpr ParamId kHostPoly = 7;
constexpr ParamId kCutoff = 8;

// Six items, so item k is sent as k / 5: 16 voices is 1.0, 8 is 0.8 and 2 is 0.4.
const std::vector<std::string> kPolyItems{"Mono", "Legato", "2", "4", "8", "16"};

class PolyLimiterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Discrete(kPoly, "Poly", kPolyItems, 1.0f);   // 16 voices
        Discrete(kUnison, "Unison", {"1", "2", "4", "8", "16 voices"}, 0.0f);
        Discrete(kUnisonOn, "UnisonOn", {"Off", "On"}, 0.0f);
        Discrete(kDisplay, "PolyShown", {"1", "2", "4", "8", "16"}, 0.0f);
        Discrete(kHostPoly, "HostPoly", kPolyItems, 0.0f);
        controller.AddFloat(kPolyLimiter, "PolyLimiter", 0.0f);
        controller.AddFloat(kPolyBudget, "PolyBudget", 0.0f);
        controller.AddFloat(kPolyMaxCpu, "PolyMaxAllowedCPU", 0.0f);
        controller.AddFloat(kCutoff, "Cutoff", 0.0f).mValueMapping = MappingTools::ValueMapping(0.0f, 100.0f, 1, 0.5f);
    }
    // Adds a parameter whose item list gives each text its index as processor value. lists is a
    // deque, so descriptors' pointers to earlier lists stay valid as more are added.
    void Discrete(ParamId id, const std::string& name, const std::vector<std::string>& texts, float value)
    {
        ItemList& list = lists.emplace_back();
        list.mTexts = texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            list.mProcessorValues.push_back(static_cast<std::int32_t>(i));
        ParamDescriptor& d = controller.AddFloat(id, name, value);
        d.mItemList = &list;
        d.mHasItemList = true;
    }
    // The default names PolyShown as the display parameter. The lookup lambda resolves names
    // through the controller and ignores the slot.
    std::unique_ptr<PolyLimiter> Make(const std::string& instrumentAttributes, const std::string& children = {},
                                      const std::string& limiterAttributes = R"(poly_display_param="PolyShown")")
    {
        ActionElement element("<poly_limiter " + limiterAttributes + "><instrument name=\"Orvanel V\" " +
                              instrumentAttributes + ">" + children + "</instrument></poly_limiter>");
        return PolyLimiter::Create(element.Node(), 0, &controller, constants,
                                   [this](std::uint32_t, const std::string& name) { return controller.IdOf(name); });
    }
    // Keeps -100 if no value is returned, in which case the EXPECT fails.
    float Sent(const PolyLimiter& limiter, ParamId id) const
    {
        float value = -100.0f;
        EXPECT_TRUE(limiter.GetLimitedValue(id, value));
        return value;
    }

    std::deque<ItemList> lists;
    FakeActionController controller;
    ActionConstants constants;
};

// Per the expected vectors, mono and legato texts count one voice regardless of case, digits
// inside a text are read as the count, and a plain Poly item counts two.
TEST_F(PolyLimiterTest, VoicesPerItem)
{
    EXPECT_EQ(PolyLimiter::VoicesPerItem(controller.GetParamDescriptor(kPoly)),
              (std::vector<std::int32_t>{1, 1, 2, 4, 8, 16}));
    Discrete(20, "Named", {"LEGATO glide", "Poly", "x12y"}, 0.0f);
    EXPECT_EQ(PolyLimiter::VoicesPerItem(controller.GetParamDescriptor(20)), (std::vector<std::int32_t>{1, 2, 12}));
}

TEST_F(PolyLimiterTest, SixteenVoicesAreSentAsEightWhileTheModelKeepsSixteen)
{
    // Budget 300 arrives as 0.3. max_allowed_cpu 150 arrives as 1.0 while 60 gives 0.6 in the next
    // test, so the value is capped at 1. Binding registers one listener on the poly parameter.
    auto limiter = Make(R"(poly_param="Poly" max_voices="8" budget="300" max_allowed_cpu="150")");
    limiter->SetPolyphony(kOrvanel, false);
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.8f);
    EXPECT_FLOAT_EQ(controller.Value(kPoly).GetFloat(), 1.0f);
    EXPECT_FLOAT_EQ(controller.Value(kPolyBudget).GetFloat(), 0.3f);
    EXPECT_FLOAT_EQ(controller.Value(kPolyMaxCpu).GetFloat(), 1.0f);
    EXPECT_FLOAT_EQ(controller.Value(kDisplay).GetFloat(), 0.75f);   // 8 voices shown
    EXPECT_EQ(controller.ListenerCount(kPoly), 1u);

    // A request within the maximum is sent as it is.
    controller.Edit(0, kPoly, 0.4f);   // "2"
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.4f);
    EXPECT_FLOAT_EQ(controller.Value(kDisplay).GetFloat(), 0.25f);

    float unused = 0.0f;
    // Unbinding removes the listener, and GetLimitedValue stops returning values.
    limiter->SetPolyphony(0, false);
    EXPECT_FALSE(limiter->GetLimitedValue(kPoly, unused));
    EXPECT_EQ(controller.ListenerCount(kPoly), 0u);
}

TEST_F(PolyLimiterTest, ReservedParametersAndModeValues)
{
    // Single mode allows 8 voices, stored as 8 / 512, and multi mode 4 / 512. HostPoly item 3 of 6
    // is 0.6, and Cutoff's scaled 25 maps through 0..100 to 0.25, or 50 to 0.5. The unknown Nope
    // param raises no error. Every write carries the limiter's edit source.
    auto limiter = Make(R"(max_voices_single="8" max_voices_multi="4" max_allowed_cpu="60")",
                        R"(<param name="HostPoly" scaled_value="3"/><param name="Cutoff" scaled_value_single="25" scaled_value_multi="50"/><param name="Nope" scaled_value="1"/>)");
    limiter->SetPolyphony(kOrvanel, false);
    EXPECT_FLOAT_EQ(controller.Value(kPolyLimiter).GetFloat(), 8.0f / 512.0f);
    EXPECT_FLOAT_EQ(controller.Value(kPolyMaxCpu).GetFloat(), 0.6f);
    EXPECT_FLOAT_EQ(controller.Value(kPolyBudget).GetFloat(), 0.0f);
    EXPECT_FLOAT_EQ(controller.Value(kHostPoly).GetFloat(), 0.6f);   // item 3 of 6
    EXPECT_FLOAT_EQ(controller.Value(kCutoff).GetFloat(), 0.25f);
    EXPECT_FLOAT_EQ(controller.Value(kDisplay).GetFloat(), 0.75f);

    limiter->SetPolyphony(kOrvanel, true);
    EXPECT_FLOAT_EQ(controller.Value(kPolyLimiter).GetFloat(), 4.0f / 512.0f);
    EXPECT_FLOAT_EQ(controller.Value(kCutoff).GetFloat(), 0.5f);
    for (const auto& w : controller.writes)
        EXPECT_EQ(w.source, limiter->GetEditSource());
}

TEST_F(PolyLimiterTest, UnisonSharesTheVoiceMaximum)
{
    // Unison 0.5 on five items is item 2, 4 voices. That leaves 8 / 4 = 2 voices for poly, item 2,
    // sent as 0.4.
    auto limiter = Make(R"(poly_param="Poly" unison_param="Unison" unison_on_param="UnisonOn" max_voices="8")");
    controller.Edit(0, kUnisonOn, 1.0f);
    controller.Edit(0, kUnison, 0.5f);   // 4 voices
    limiter->SetPolyphony(kOrvanel, false);
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.4f);   // 8 / 4 = 2 voices
    EXPECT_FLOAT_EQ(Sent(*limiter, kUnison), 0.5f);
    EXPECT_FLOAT_EQ(Sent(*limiter, kUnisonOn), 1.0f);

    // 16 unison voices exceed the maximum: limited to the last entry within it.
    controller.Edit(0, kUnison, 1.0f);
    // Sixteen becomes item 3, 8 voices, sent as 0.75. That leaves 8 / 8 = 1 voice, the first item
    // Mono, sent as 0.0.
    EXPECT_FLOAT_EQ(Sent(*limiter, kUnison), 0.75f);
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.0f);

    // Unison off leaves the whole maximum to polyphony.
    controller.Edit(0, kUnisonOn, 0.0f);
    EXPECT_FLOAT_EQ(Sent(*limiter, kUnisonOn), 0.0f);
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.8f);
}

TEST_F(PolyLimiterTest, UnisonBeyondTheMaximumIsSentAsOff)
{
    // Neither 16 nor 32 fits within 8, so unison is switched off on the sending side while the
    // model keeps it on, and poly gets the full 8.
    Discrete(21, "WideUnison", {"16", "32"}, 0.0f);
    auto limiter = Make(R"(poly_param="Poly" unison_param="WideUnison" unison_on_param="UnisonOn" max_voices="8")");
    controller.Edit(0, kUnisonOn, 1.0f);
    limiter->SetPolyphony(kOrvanel, false);
    EXPECT_FLOAT_EQ(Sent(*limiter, kUnisonOn), 0.0f);
    EXPECT_FLOAT_EQ(Sent(*limiter, kPoly), 0.8f);
    EXPECT_FLOAT_EQ(controller.Value(kUnisonOn).GetFloat(), 1.0f);
}

TEST_F(PolyLimiterTest, OwnChangesDoNotApplyAgain)
{
    auto limiter = Make(R"(poly_param="Poly" max_voices="8")");
    limiter->SetPolyphony(kOrvanel, false);
    controller.writes.clear();
    // An edit tagged with the limiter's own source causes no write, so the limiter does not react
    // to its own changes.
    controller.Edit(limiter->GetEditSource(), kPoly, 1.0f);
    EXPECT_TRUE(controller.writes.empty());
    controller.Edit(0, kPoly, 0.4f);
    ASSERT_FALSE(controller.writes.empty());
    EXPECT_EQ(controller.writes[0].id, kPoly);   // resent so the new limited value reaches the processor
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 0.4f);
}

TEST_F(PolyLimiterTest, ElementErrors)
{
    struct Case {
        std::string limiter;
        std::string instrument;
        std::string message;
    } cases[] = {
        {R"(<poly_limiter><instrument name="Nobody"/></poly_limiter>)", "", "poly_limiter: Unknown instrument \"Nobody\"."},
        {R"(<poly_limiter><instrument name="Orvanel V" max_voices_single="8"/></poly_limiter>)", "",
         "PolyLimiter: Orvanel V: max_voices_multi required if you have max_voices_single"},
        {R"(<poly_limiter><instrument name="Orvanel V"><param name="Cutoff" scaled_value_multi="1"/></instrument></poly_limiter>)",
         "", "PolyLimiter: Orvanel V: scaled_value_single required if you have scaled_value_multi"},
        {R"(<poly_limiter slot_id="3"/>)", "", "poly_limiter: slot_id 3 is out of range (0 to 2)"},
        {R"(<poly_limiter slot_id="-1"/>)", "", "poly_limiter: slot_id 4294967295 is out of range (0 to 2)"},
    };
    // slot_id is read as unsigned, so -1 appears as 4294967295. The lookup returns -1 for every
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ActionElement element(c.limiter);
        EXPECT_EQ(ThrownMessage([&] {
                      PolyLimiter::Create(element.Node(), 0, &controller, constants,
                                          [](std::uint32_t, const std::string&) { return -1; });
                  }),
                  c.message);
    }
    // HostPoly's id is not made by MakeInternalParamId. Create accepts it, and the error is thrown
    // only when SetPolyphony binds it.
    auto limiter = Make(R"(poly_param="HostPoly" max_voices="8")");
    EXPECT_EQ(ThrownMessage([&] { limiter->SetPolyphony(kOrvanel, false); }),
              "PolyLimiter must be used with internal parameters only param:HostPoly");
}

TEST_F(PolyLimiterTest, SlotDefaultsToTheFileBeingRead)
{
    // Without slot_id the slot is the one passed to Create. An empty lookup function is passed
    // because the element has no instrument child.
    ActionElement element(R"(<poly_limiter/>)");
    auto limiter = PolyLimiter::Create(element.Node(), 2, &controller, constants, {});
    EXPECT_EQ(limiter->GetSlot(), 2u);
}

TEST_F(PolyLimiterTest, SendingSideReadsWhileTheLimiterRebinds)
{
    // There is no unison_on param here, so unison always counts. With unison at 1 voice, poly is
    // sent as 0.8 and unison as 0.0; with item 1, 2 voices, poly gets 8 / 2 = 4 voices, sent as
    // 0.6, and unison 0.25. Any other value read while the main thread rebinds, edits and unbinds
    // counts as inconsistent, and false returns while unbound are skipped.
    auto limiter = Make(R"(poly_param="Poly" unison_param="Unison" max_voices="8")");
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    std::thread sender([&] {
        while (!stop.load()) {
            float value = 0.0f;
            if (limiter->GetLimitedValue(kPoly, value) && value != 0.8f && value != 0.6f)
                ++inconsistent;
            if (limiter->GetLimitedValue(kUnison, value) && value != 0.0f && value != 0.25f)
                ++inconsistent;
        }
    });
    for (int i = 0; i < 300; ++i) {
        limiter->SetPolyphony(kOrvanel, false);
        controller.Edit(0, kUnison, (i % 2) != 0 ? 0.25f : 0.0f);
        limiter->SetPolyphony(0, false);
    }
    stop = true;
    sender.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

} // namespace
} // namespace Zentara::WrapperLib
