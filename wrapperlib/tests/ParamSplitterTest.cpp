/*
 * Exercises ParamSplitter, which listens to a discrete source parameter and turns its normalized
 * value into an item index. It matches that index against each case's bit pattern in order and
 * evaluates the first matching case's expression with the pattern's variables bound. It then
 * writes the result, normalized for the target, through the controller under its own edit source.
 * A case marked merge also listens to its target and writes the recombined index back into the
 * source. The fixture registers parameters on a FakeActionController that records writes and
 * listener counts.
 */
#include "actions/ParamSplitter.h"

#include "LogCapture.h"
#include "basictools/CException.h"
#include "support/FakeActionController.h"

#include <gtest/gtest.h>

namespace Zentara::WrapperLib {
namespace {

using Testing::ActionElement;
using Testing::FakeActionController;
using Testing::ThrownMessage;

constexpr ParamId kSource = 10;
constexpr ParamId kTarget = 11;
constexpr ParamId kOther = 12;
constexpr ParamId kFloatTarget = 13;

class ParamSplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Src has 16 items, so its indices 0..15 fill four pattern bits. T and U are discrete with
        // 4 and 8 items, and F is a float whose current 0.3 is the value INV inverts.
        controller.AddDiscrete(kSource, "Src", 16);
        controller.AddDiscrete(kTarget, "T", 4);
        controller.AddDiscrete(kOther, "U", 8);
        controller.AddFloat(kFloatTarget, "F", 0.3f);
    }
    // Create reads the case nodes, resolves names through the controller's map and registers its
    // listeners at once, which is why listener counts change right after Make.
    std::unique_ptr<ParamSplitter> Make(const std::string& xml)
    {
        ActionElement element(xml);
        return ParamSplitter::Create(element.Node(), controller.NameToId(), &controller, constants);
    }
    // Sets the source to an item index as the user would.
    void SelectSourceItem(std::uint32_t index, std::size_t items = 16)
    {
        // Discrete values are normalized as index / (items - 1), so item 6 of 16 is 6 / 15 = 0.4.
        controller.Edit(0, kSource, static_cast<float>(index) / static_cast<float>(items - 1));
    }

    FakeActionController controller;
    ActionConstants constants;
};

TEST_F(ParamSplitterTest, ParsesBitPatterns)
{
    using Range = std::pair<std::uint32_t, std::uint32_t>;
    // Patterns read from the highest bit down: 0 and 1 set mask and fixed bits, letters become
    // variables stored as a half-open bit range [low, high), and ? matches anything. In 01ab, a
    // sits at bit 1, giving {1, 2}.
    auto p = ParamSplitter::ParseBitPattern("01ab");
    EXPECT_EQ(p.mFixedValue, 0b0100u);
    EXPECT_EQ(p.mMask, 0b1100u);
    EXPECT_EQ(p.mVariables.at('a'), (Range{1, 2}));
    EXPECT_EQ(p.mVariables.at('b'), (Range{0, 1}));

    p = ParamSplitter::ParseBitPattern("1xx");
    EXPECT_EQ(p.mFixedValue, 4u);
    EXPECT_EQ(p.mMask, 4u);
    EXPECT_EQ(p.mVariables.at('x'), (Range{0, 2}));

    p = ParamSplitter::ParseBitPattern("?cc?");
    EXPECT_EQ(p.mMask, 0u);
    EXPECT_EQ(p.mVariables.at('c'), (Range{1, 3}));

    // Thirty-two fixed characters fill the whole word, and a 33rd throws, as does a variable whose
    // letters are split by another character.
    p = ParamSplitter::ParseBitPattern(std::string(32, '1'));
    EXPECT_EQ(p.mFixedValue, 0xFFFFFFFFu);

    EXPECT_EQ(ThrownMessage([] { ParamSplitter::ParseBitPattern("a?a"); }),
              "[param_splitter] pattern for variable a is not continguous: a?a");
    EXPECT_EQ(ThrownMessage([] { ParamSplitter::ParseBitPattern(std::string(33, '0')); }),
              "[param_splitter] bit_pattern is too long: " + std::string(33, '0'));
}

TEST_F(ParamSplitterTest, FirstMatchingCaseSetsItsTarget)
{
    auto splitter = Make(R"(<param_splitter param="Src">
        <case bit_pattern="01ab" param="T" value="_a_ * 2 + _b_"/>
        <case bit_pattern="01??" param="U" value="7"/>
        <case bit_pattern="11" param="F" value="0.25"/>
    </param_splitter>)");
    // Only the source gets a listener, because targets without merge are only written to.
    EXPECT_EQ(controller.ListenerCount(kSource), 1u);
    EXPECT_EQ(controller.ListenerCount(kTarget), 0u);   // no merge case

    SelectSourceItem(6);   // 0110: a = 1, b = 0
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].id, kTarget);
    // Writes carry the splitter's edit source, and the splitter uses it to ignore its own changes
    // when merging.
    EXPECT_EQ(controller.writes[0].source, splitter->GetEditSource());
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 2.0f / 3.0f);   // item 2 of 4

    SelectSourceItem(5);   // 0101: a = 0, b = 1; the overlapping second case never acts
    ASSERT_EQ(controller.writes.size(), 2u);
    EXPECT_EQ(controller.writes[1].id, kTarget);
    EXPECT_FLOAT_EQ(controller.writes[1].value.GetFloat(), 1.0f / 3.0f);

    SelectSourceItem(0);   // 0000: no case
    EXPECT_EQ(controller.writes.size(), 2u);

    // A pattern shorter than the index leaves the higher bits free: 1011 and 0011 both end in 11.
    SelectSourceItem(11);
    ASSERT_EQ(controller.writes.size(), 3u);
    // 1011 fails the first two cases on bit 3 and so reaches the two-bit pattern 11.
    EXPECT_EQ(controller.writes[2].id, kFloatTarget);
    EXPECT_FLOAT_EQ(controller.writes[2].value.GetFloat(), 0.25f);
}

TEST_F(ParamSplitterTest, ResultsAreLimitedToTheTargetRange)
{
    auto splitter = Make(R"(<param_splitter param="Src">
        <case bit_pattern="00ab" param="F" value="_a_ * 2 + _b_"/>
        <case bit_pattern="01ab" param="T" value="_a_ * 10"/>
        <case bit_pattern="10??" param="F" value="INV"/>
        <case bit_pattern="11??" param="F" value="0 - 5"/>
    </param_splitter>)");
    struct Case {
        float sourceValue;
        ParamId target;
        float expected;
    };
    // Discrete results become index / (items - 1) and float results are taken as they are, both
    // clamped to [0, 1]. For example, 12/15 is 1100, giving 0 - 5 = -5 and so 0.
    const Case cases[] = {
        {1.0f / 15.0f, kFloatTarget, 1.0f},   // 0001 -> 1, a float target takes it as is
        {3.0f / 15.0f, kFloatTarget, 1.0f},   // 0011 -> 3, clamped to 1
        {6.0f / 15.0f, kTarget, 1.0f},        // 0110 -> 10 / 3 items, clamped
        {0.0f, kFloatTarget, 0.0f},
        {12.0f / 15.0f, kFloatTarget, 0.0f},  // negative result
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceValue);
        // ComputeCase returns the target and its normalized value without writing, so the mapping
        // can be checked directly.
        auto result = splitter->ComputeCase(c.sourceValue);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->first, c.target);
        EXPECT_FLOAT_EQ(result->second, c.expected);
    }
    // INV: 1 minus the target's current value.
    auto inverted = splitter->ComputeCase(8.0f / 15.0f);
    ASSERT_TRUE(inverted.has_value());
    EXPECT_FLOAT_EQ(inverted->second, 0.7f);
    // A source value beyond the last item is the last item (1111).
    EXPECT_EQ(splitter->ComputeCase(1.0f), splitter->ComputeCase(2.5f));
    // 1111 falls through to 0 - 5, which is clamped to 0.
    EXPECT_FLOAT_EQ(splitter->ComputeCase(2.5f)->second, 0.0f);
}

TEST_F(ParamSplitterTest, MergeCaseFoldsTheTargetBackIntoTheSource)
{
    controller.AddDiscrete(20, "Src8", 8);
    auto splitter = Make(R"(<param_splitter param="Src8">
        <case bit_pattern="1xx" param="T" value="_x_" merge="true"/>
    </param_splitter>)");
    // With merge, the target gets a listener too.
    EXPECT_EQ(controller.ListenerCount(kTarget), 1u);

    controller.Edit(0, kTarget, 1.0f);   // item 3 of 4
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].id, 20u);
    EXPECT_EQ(controller.writes[0].source, splitter->GetEditSource());
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 1.0f);   // index 4 + 3 = 7 of 0..7

    controller.writes.clear();
    controller.Edit(0, 20, 5.0f / 7.0f);   // index 5 = 101: x = 1
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].id, kTarget);
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 1.0f / 3.0f);

    // Changes by the preset lock (4), by source 5, by source 6 and by the splitter itself are not folded.
    controller.writes.clear();
    for (std::int32_t source : {4, 5, 6, splitter->GetEditSource()})
        controller.Edit(source, kTarget, 0.0f);
    EXPECT_TRUE(controller.writes.empty());
}

TEST_F(ParamSplitterTest, MergedWordPastTheLastSourceItemIsClamped)
{
    controller.AddDiscrete(21, "Src6", 6);   // indices 0..5; 1xx with x = 3 would be 7
    auto splitter = Make(R"(<param_splitter param="Src6">
        <case bit_pattern="1xx" param="T" value="_x_" merge="1"/>
    </param_splitter>)");
    // Target item 3 gives x = 3 and index 111 = 7, which lies past the last index 5, so the write
    // is clamped to 5 / 5 = 1.
    controller.Edit(0, kTarget, 1.0f);
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 1.0f);
    controller.writes.clear();
    controller.Edit(0, kTarget, 1.0f / 3.0f);   // item 1: index 5, the last one
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_FLOAT_EQ(controller.writes[0].value.GetFloat(), 1.0f);
}

TEST_F(ParamSplitterTest, ExpressionErrorsAreLoggedNotThrown)
{
    Testing::LogCapture log;
    auto splitter = Make(R"(<param_splitter param="Src">
        <case bit_pattern="a" param="F" value="_a_ 2"/>
    </param_splitter>)");
    // ComputeCase lets the expression error through, but the source listener catches it, logs it
    // with the [param_splitter] prefix and writes nothing.
    EXPECT_THROW(splitter->ComputeCase(0.0f), CException);
    EXPECT_NO_THROW(SelectSourceItem(2));
    EXPECT_TRUE(controller.writes.empty());
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || (line.find("[param_splitter]") != std::string::npos &&
                            line.find("Unknown character or missing operator") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST_F(ParamSplitterTest, CreationErrors)
{
    controller.AddFloat(30, "Plain", 0.0f);
    struct Case {
        const char* xml;
        const char* message;
    };
    // Merge needs exactly one variable (01ab has two, 01 has none) and a discrete target whose
    // items fit that variable's bits: T's four items need two bits, and x in 0x has only one.
    const Case cases[] = {
        {R"(<param_splitter param="Nope"/>)", "[param_splitter] source param not found"},
        {R"(<param_splitter param="Plain"/>)", "[param_splitter] source param must be discrete: Plain"},
        {R"(<param_splitter param="Src"><other/></param_splitter>)", "[param_splitter] unknown node 'other'"},
        {R"(<param_splitter param="Src"><case bit_pattern="01ab" param="T" value="1" merge="true"/></param_splitter>)",
         "Only 1 variable is allowed when using the `merge` attribute "},
        {R"(<param_splitter param="Src"><case bit_pattern="01" param="T" value="1" merge="true"/></param_splitter>)",
         "Only 1 variable is allowed when using the `merge` attribute "},
        {R"(<param_splitter param="Src"><case bit_pattern="0x" param="F" value="_x_" merge="true"/></param_splitter>)",
         "Parameter declared with attribute `merge` are required to be discrete: `F`"},
        {R"(<param_splitter param="Src"><case bit_pattern="0x" param="T" value="_x_" merge="true"/></param_splitter>)",
         "The value does not fit in the bit pattern"},
        {R"(<param_splitter param="Src"><case bit_pattern="a1a" param="T" value="1"/></param_splitter>)",
         "[param_splitter] pattern for variable a is not continguous: a1a"},
        {R"(<param_splitter param="Src"><case param="T" value="1"/></param_splitter>)",
         "Attribute (bit_pattern) required not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(ThrownMessage([&] { Make(c.xml); }), c.message);
    }
    // An unknown target name is not refused; the case writes to the invalid id.
    auto splitter = Make(R"(<param_splitter param="Src"><case bit_pattern="?" param="Missing" value="1"/></param_splitter>)");
    // Item 1 matches the one-bit ? pattern, so the write reaches the controller with
    // kInvalidParamId.
    SelectSourceItem(1);
    ASSERT_EQ(controller.writes.size(), 1u);
    EXPECT_EQ(controller.writes[0].id, kInvalidParamId);
}

TEST_F(ParamSplitterTest, ConstantsReachTheElementAndTheExpression)
{
    // ${TARGET} is replaced in the attribute text, while HALF is read as a number inside the
    // expression.
    constants.mTexts["TARGET"] = "T";
    constants.mNumeric["HALF"] = 1.5;
    auto splitter = Make(R"(<param_splitter param="Src">
        <case bit_pattern="a" param="${TARGET}" value="_a_ + HALF"/>
    </param_splitter>)");
    auto result = splitter->ComputeCase(0.0f);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->first, kTarget);
    EXPECT_FLOAT_EQ(result->second, 1.0f / 3.0f);   // trunc(1.5) = 1 of 4 items
}

TEST_F(ParamSplitterTest, LeavesItsParametersWhenDestroyed)
{
    auto splitter = Make(R"(<param_splitter param="Src">
        <case bit_pattern="1xx" param="T" value="_x_" merge="true"/>
    </param_splitter>)");
    EXPECT_EQ(controller.ListenerCount(kSource), 1u);
    EXPECT_EQ(controller.ListenerCount(kTarget), 1u);
    // Destroying the splitter removes both listeners, the source's and the merge target's.
    splitter.reset();
    EXPECT_EQ(controller.ListenerCount(kSource), 0u);
    EXPECT_EQ(controller.ListenerCount(kTarget), 0u);
}

} // namespace
} // namespace Zentara::WrapperLib
