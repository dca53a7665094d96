// Item lists: named lists, the items of a parameter, generated ranges,
// versioned lists, and appending one list to another.

#include "ContentLoaderFixture.h"

#include "Params/ItemList.h"

#include "basictools/CException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;

namespace {

// Named lists read before every param. Waves has two items without processor values. Valued gives
// each item an explicit processorvalue, which is what makes combining it with other nodes fail.
const char* const kNamedLists = R"(
    <item_list name="Waves"><item text="Sine"/><item text="Saw"/></item_list>
    <item_list name="Valued"><item text="A" processorvalue="10"/><item text="B" processorvalue="20"/></item_list>)";

// Result of ReadParam: the descriptor as far as it was filled, and the CException message, left
// empty when the read succeeded.
struct ParamItems {
    ParamDescriptor descriptor;
    std::string error;
};

// Reads the named lists, then the items of the snippet's param as a parameter
// named P. The snippet stays alive for pointer comparisons.
ParamItems ReadParam(Snippet& s, const std::string& param, bool transmitted)
{
    ParamItems result;
    result.descriptor.mName = "P";
    // transmitted decides whether a param whose items mix given and missing processorvalue
    // attributes throws (kProcessor) or only logs (kNone).
    result.descriptor.mTransmission = transmitted ? Transmission::kProcessor : Transmission::kNone;
    try {
        // Named lists go into s.context first, so item_list references inside a param can be
        // resolved by name.
        ContentLoader::ReadItemLists(s.Root(), s.context, true);
        for (const XmlNode* p = s.Root()->first_node("param"); p != nullptr; p = p->next_sibling("param")) {
            // Every param node is read into the same descriptor, so the versioned values of an
            // earlier node are cleared before the next one is read.
            result.descriptor.mVersionedValues.clear();
            ContentLoader::ReadParamItems(p, s.context, result.descriptor);
        }
    } catch (const CException& e) {
        // A failing read becomes a string to compare against the expected message; the descriptor
        // keeps whatever was filled before the throw.
        result.error = MessageOf(e);
    }
    (void)param;
    return result;
}

// Builds an item text of n characters: 256 is accepted and 257 fails with Item too long.
std::string Long(std::size_t n)
{
    return std::string(n, 'x');
}

} // namespace

TEST(ItemList, ParamItemsTextsValuesAndDefaults)
{
    using Texts = std::vector<std::string>;
    using Values = std::vector<std::int32_t>;
    // Success cases give texts and processor values, with default 0 and reset 0.5. From 1 to 4
    // with text Voice gives Voice 1 to Voice 4. From 0 nb 5 step 0.25 goes from 0 to 1 in
    // quarters, and from 10 to 8 counts down. First-processor-value 10 turns values 0, 1, 2 into
    // 10, 11, 12. An untransmitted list with B at 5 keeps index values for the others (0, 5, 2). A
    // processorvalue of 3.0 counts as the integer 3, while 2.5 fails.
    const struct {
        // A named list followed by an item appends to it (Sine, Saw, Tri), and an if block with
        // constant 0 drops its items, so A and C get values 0 and 1. Equal versions in a row pass
        // the order check, while 1.2.0 before 1.1.9 fails.
        std::string param;
        bool transmitted;
        Texts texts;
        Values values;
        float defaultValue;
        float resetValue;
        // From 0 to 200000 counts 200001 items, over the 100000 limit; nb -1 goes through the same
        // check and is reported as a range of -1 items.
        std::string message; // non-empty: the read fails with it
    } cases[] = {
        {R"(<item from="1" to="4" text="Voice "/>)", true, {"Voice 1", "Voice 2", "Voice 3", "Voice 4"},
         {0, 1, 2, 3}, 0.0f, 0.5f, ""},
        {R"(<item from="0" nb="5" step="0.25"/>)", true, {"0", "0.25", "0.5", "0.75", "1"}, {0, 1, 2, 3, 4}, 0.0f,
         0.5f, ""},
        {R"(<item from="10" to="8"/>)", true, {"10", "9", "8"}, {0, 1, 2}, 0.0f, 0.5f, ""},
        {R"(<item from="0" nb="3"/>)", true, {"0", "1", "2"}, {0, 1, 2}, 0.0f, 0.5f, ""},
        {R"(<item from="0" nb="3" first-processor-value="10"/>)", true, {"0", "1", "2"}, {10, 11, 12}, 0.0f, 0.5f,
         ""},
        {R"(<item from="2" nb="2" step="3" text="x"/>)", true, {"x2", "x5"}, {0, 1}, 0.0f, 0.5f, ""},
        {R"(<item text="A"/><item text="B" processorvalue="5"/><item text="C"/>)", false, {"A", "B", "C"},
         {0, 5, 2}, 0.0f, 0.5f, ""},
        {R"(<item text="A"/><item text="B" processorvalue="5"/><item text="C"/>)", true, {}, {}, 0, 0,
         "Attribute (processorvalue) required not defined"},
        {R"(<item text="A" processorvalue="3.0"/>)", true, {"A"}, {3}, 0.0f, 0.5f, ""},
        {R"(<item text="A" processorvalue="2.5"/>)", true, {}, {}, 0, 0,
         "P uses a non int discrete value, the items should be mapped to int values for the processor"},
        {R"(<item_list name="Waves"/><item text="Tri"/>)", true, {"Sine", "Saw", "Tri"}, {0, 1, 2}, 0.0f, 0.5f, ""},
        {R"(<item_list name="Valued"/><item text="C"/>)", true, {}, {}, 0, 0,
         "Can't use item_list with processor_value attributes when it's not the only node."},
        {R"(<item_list name="Nope"/>)", true, {}, {}, 0, 0, "Item List Nope not existing"},
        {R"(<item text=")" + Long(256) + R"("/>)", true, {Long(256)}, {0}, 0.0f, 0.5f, ""},
        {R"(<item text=")" + Long(257) + R"("/>)", true, {}, {}, 0, 0, "Item too long " + Long(257)},
        {R"(<item from="1" to="3" step="1"/>)", true, {}, {}, 0, 0,
         "P: 'to' and 'step' can't be used together. Use 'step' and 'nb' instead."},
        {R"(<item from="1" to="3" nb="1"/>)", true, {}, {}, 0, 0, "P: 'to' and 'nb' are mutually exclusive."},
        {R"(<item from="1"/>)", true, {}, {}, 0, 0, "P: 'from' requires 'to' or 'nb'."},
        {R"(<item from="0" to="200000"/>)", true, {}, {}, 0, 0,
         "P: a range of 200001 items is over the limit of 100000 items."},
        {R"(<item from="0" nb="-1"/>)", true, {}, {}, 0, 0, "P: a range of -1 items is over the limit of 100000 items."},
        {R"(<item text="A"/><if constant="0"><item text="B"/></if><if constant="1"><item text="C"/></if>)", true,
         {"A", "C"}, {0, 1}, 0.0f, 0.5f, ""},
        {R"(<item text="A"/><item_list name="Waves" version="1.0.0"/>)", true, {}, {}, 0, 0,
         "P: can't have versionned item_list and normal items in the same param."},
        {R"(<item_list name="Waves" version="1.0.0"/><item_list name="Waves" version="1.2.0"/>)"
         R"(<item_list name="Waves" version="1.2.0"/>)",
         true, {"Sine", "Saw"}, {0, 1}, 0.0f, 0.5f, ""},
        {R"(<item_list name="Waves" version="1.2.0"/><item_list name="Waves" version="1.1.9"/>)", true, {}, {}, 0, 0,
         "Versionned item lists must be ordered by version number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        // Each case runs twice, without default_item and with default_item 0, and the texts and
        // values must not change between the two.
        for (const char* defaultItem : {"", " default_item=\"0\""}) {
            // The named lists sit before the param inside one root, as ReadParam reads both from
            // the same root.
            Snippet s(std::string("<root>") + kNamedLists + "<param" + defaultItem + ">" + c.param + "</param></root>");
            const ParamItems r = ReadParam(s, c.param, c.transmitted);
            EXPECT_EQ(r.error, c.message);
            // A failing case is checked only once; the pass with default_item is skipped.
            if (!c.message.empty())
                break;
            const ParamDescriptor& d = r.descriptor;
            EXPECT_TRUE(d.mHasItemList);
            EXPECT_EQ(d.GetItemList().mTexts, c.texts);
            EXPECT_EQ(d.GetItemList().mProcessorValues, c.values);
            EXPECT_EQ(d.mDefaultValue.GetFloat(), c.defaultValue);
            // default_item 0 sets the reset value too.
            EXPECT_EQ(d.mResetValue, *defaultItem ? 0.0f : c.resetValue);
        }
    }
}

TEST(ItemList, DefaultItem)
{
    // With three items, default_item matches index / (count - 1): 2 gives 1.0 and 1 gives 0.5, and
    // Two-1 is evaluated with Two = 2 to 1 as well. Indexes 3 and -1 lie outside 0 to count - 1
    // and fail, and with a single item index 0 gives 0.
    const struct {
        const char* param;
        float value; // default and reset
        const char* message;
    } cases[] = {
        {R"(<param default_item="2"><item text="a"/><item text="b"/><item text="c"/></param>)", 1.0f, ""},
        {R"(<param default_item="1"><item text="a"/><item text="b"/><item text="c"/></param>)", 0.5f, ""},
        {R"(<param default_item="Two-1"><item text="a"/><item text="b"/><item text="c"/></param>)", 0.5f, ""},
        {R"(<param default_item="3"><item text="a"/><item text="b"/><item text="c"/></param>)", 0.0f,
         "P: default_item 3 invalid. Parameter has 3 discrete values."},
        {R"(<param default_item="-1"><item text="a"/></param>)", 0.0f,
         "P: default_item -1 invalid. Parameter has 1 discrete values."},
        {R"(<param default_item="0"><item text="a"/></param>)", 0.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        Snippet s(std::string("<root>") + c.param + "</root>");
        // The constant has to be in the context before ReadParam, since default_item is evaluated
        // during the read.
        s.context.mArithmeticConstants.emplace("Two", 2.0);
        const ParamItems r = ReadParam(s, c.param, true);
        EXPECT_EQ(r.error, c.message);
        if (*c.message == 0) {
            EXPECT_EQ(r.descriptor.mDefaultValue.GetFloat(), c.value);
            EXPECT_EQ(r.descriptor.mResetValue, c.value);
        }
    }
}

TEST(ItemList, SharingNamedAndGeneratedLists)
{
    Snippet s(std::string("<root>") + kNamedLists + R"(
        <param name="A"><item_list name="Waves"/></param>
        <param name="B"><item from="0" nb="3" first-processor-value="10"/></param>
        <param name="C"><item from="0" nb="3" first-processor-value="20"/></param>
        <param name="D"><item text="pre"/><item from="0" nb="3"/></param></root>)");
    ContentLoader::ReadItemLists(s.Root(), s.context, true);
    std::vector<ParamDescriptor> d(4);
    int i = 0;
    for (const XmlNode* p = s.Root()->first_node("param"); p != nullptr; p = p->next_sibling("param"), ++i) {
        d[i].mName = p->first_attribute("name")->value();
        ContentLoader::ReadParamItems(p, s.context, d[i]);
    }
    // A named-list reference shares the context's list object, so the pointers compare equal.
    EXPECT_EQ(d[0].mItemList, s.context.mItemLists.at("Waves"));
    EXPECT_EQ(d[1].mItemList, d[2].mItemList); // same range and prefix: one list
    // C asked for first-processor-value 20, yet the shared list keeps the 10, 11, 12 of B, which
    // created it; the context key carries no processor value.
    EXPECT_EQ(d[2].GetItemList().mProcessorValues, (std::vector<std::int32_t>{10, 11, 12}));
    // A known range inside a longer list is appended: its values shifted by the
    // one item before it (10, 11, 12 -> 11, 12, 13).
    EXPECT_EQ(d[3].GetItemList().mTexts, (std::vector<std::string>{"pre", "0", "1", "2"}));
    EXPECT_EQ(d[3].GetItemList().mProcessorValues, (std::vector<std::int32_t>{0, 11, 12, 13}));
    // Generated ranges are stored in the context under a key built from from, step and nb, with
    // step 1 filled in when it is not given.
    EXPECT_TRUE(s.context.mItemLists.contains("__From0_Step1_Nb3"));
}

TEST(ItemList, GeneratedKeys)
{
    Snippet s(R"(<root><item_list name="A"><item from="1" to="4" text="Voice "/></item_list>
        <item_list name="B"><item from="0" nb="5" step="0.25"/></item_list>
        <item_list name="C"><item from="2" nb="2" step="3"/></item_list></root>)");
    ContentLoader::ReadItemLists(s.Root(), s.context, true);
    // A to-range key keeps its text prefix, trailing space included, and an nb-range key writes
    // From, Step and Nb. Integers print bare, while a fractional step prints both from and step
    // with six decimals, so 0 and 0.25 become 0.000000 and 0.250000.
    for (const char* key : {"__From1_To4_Voice ", "__From0.000000_Step0.250000_Nb5", "__From2_Step3_Nb2"})
        EXPECT_TRUE(s.context.mItemLists.contains(key)) << key;
}

TEST(ItemList, NamedListErrors)
{
    // Lists are read in document order, so a reference to a list declared later fails as not
    // existing, even from inside an earlier list; a repeated name, a missing name and a versioned
    // reference inside another list each have their own message.
    const struct {
        const char* root;
        const char* message;
    } cases[] = {
        {R"(<item_list name="W"><item text="a"/></item_list><item_list name="W"><item text="b"/></item_list>)",
         "Duplicated Item List name W"},
        {R"(<item_list name="First"><item_list name="Later"/></item_list><item_list name="Later"/>)",
         "Item List Later not existing"},
        {R"(<item_list><item text="a"/></item_list>)", "Attribute (name) required not defined"},
        {R"(<item_list name="W"><item text="a"/></item_list>
            <item_list name="X"><item_list name="W" version="1.0.0"/><item text="b"/></item_list>)",
         "X: can't have versionned item_list inside another item_list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        Snippet s(std::string("<root>") + c.root + "</root>");
        try {
            ContentLoader::ReadItemLists(s.Root(), s.context, true);
            ADD_FAILURE() << "should fail";
        } catch (const CException& e) {
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
}

TEST(ItemList, MissingValueIsLoggedForUntransmittedLists)
{
    // The capture must exist before the read, so the logger is already routed to it.
    LogCapture log;
    Snippet s(R"(<root><param><item text="A"/><item text="B" processorvalue="5"/><item text="C"/></param></root>)");
    // Untransmitted, the mixed list reads without throwing, and the missing value is only logged.
    ReadParam(s, "", false);
    const auto lines = log.Lines();
    // Two items lack a value, yet exactly one line is written for the node.
    ASSERT_EQ(lines.size(), 1u);
    // find tests containment, so text the logger adds around the message does not matter.
    EXPECT_NE(lines[0].find("Node item in P uses item without specifying the value for the processor\n"
                            "If you prefer to have automatic values use just never set the processor value for any "
                            "of the items and values will be starting at zero like an enumeration "),
              std::string::npos);
}

TEST(ItemList, Append)
{
    ItemList list;
    list.mTexts = {"a", "b"};
    list.mProcessorValues = {0, 1};
    ItemList other;
    other.mTexts = {"c"};
    other.mProcessorValues = {5};
    // Appended values are shifted by the number of items already in the list: other's 5 becomes 5
    // + 2 = 7.
    list.Append(other);
    EXPECT_EQ(list.mTexts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.mProcessorValues, (std::vector<std::int32_t>{0, 1, 7}));
    list.Append(list); // itself: the values before the call are shifted once
    // Three items before the call, so 0, 1, 7 are appended as 3, 4, 10.
    EXPECT_EQ(list.mProcessorValues, (std::vector<std::int32_t>{0, 1, 7, 3, 4, 10}));
    // mAutomatic is not set on either list before this point, and it stays true after both
    // appends.
    EXPECT_TRUE(list.mAutomatic);

    other.mAutomatic = false;
    // A list with mAutomatic false cannot be combined with one whose flag is true, in either
    // direction.
    EXPECT_THROW(list.Append(other), CException);
    EXPECT_THROW(other.Append(list), CException);
}
