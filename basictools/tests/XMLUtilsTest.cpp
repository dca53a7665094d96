/*
 * Tests the XMLUtils and xml_tools readers that evaluate attribute text into bounded integers,
 * unsigned values, floats, booleans and strings. They use numeric and text constants and an
 * optional style node to fall back on. A fixture parses one document per test and points node and
 * style into it. ErrorOf trims the trailing part of each message so whole messages can be
 * compared.
 */
#include "basictools/xml/XMLUtils.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zentara {
namespace {

// Exceptions other than CException propagate out of ErrorOf and fail the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CException& e) {
        std::string text = e.what();
        return text.substr(0, text.rfind('('));   // without the source and line
    }
    return "no error";
}

class XMLUtilsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test parses its own document. node and
    // style point into doc and are valid only while it lives.
    XMLUtilsTest()
        : doc(xml_tools::ParseXMLString(
              "<r><style title=\"s\" fromstyle=\"styled\"/>"
              "<n i=\"3.9\" neg=\"-3.9\" ten=\"10\" m1=\"-1\" f=\"2.5\" c=\"K*2\" huge=\"100000*100000*100000*100000\" nan=\"0/0\""
              " t=\"True\" on=\"${ON}\" bare=\"ON\" half=\"HALF\" two=\"TWO\" s=\"${name}\" alias=\"NAME!\""
              " unknown=\"${nosuch}\" yes=\"1\"/></r>",
              false))
    {
        node = doc->GetRoot()->first_node("n");
        style = doc->GetRoot()->first_node("style");
    }

    std::unique_ptr<XMLDocument> doc;
    XmlNode* node = nullptr;
    XmlNode* style = nullptr;
    // 1e300 * 1e300 overflows double to infinity, which supplies the infinity case below.
    const NumericConstants numeric = {{"K", 4}, {"ON", 1}, {"HALF", 0.5}, {"TWO", 2}, {"INF", 1e300 * 1e300}};
    const TextConstants texts = {{"name", "knob"}, {"NAME", "Big"}};
};

TEST_F(XMLUtilsTest, Integers)
{
    using XMLUtils::GetIntAttribute;
    // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3. The last argument is the
    // largest value accepted.
    EXPECT_EQ(GetIntAttribute("i", node, nullptr, 0, numeric, 100), 3);
    EXPECT_EQ(GetIntAttribute("neg", node, nullptr, 0, numeric, 100), -3);
    EXPECT_EQ(GetIntAttribute("ten", node, nullptr, 0, numeric, 10), 10);
    // Attribute text is evaluated as an expression, so K*2 with K = 4 gives 8.
    EXPECT_EQ(GetIntAttribute("c", node, nullptr, 0, numeric, 10), 8);
    EXPECT_EQ(GetIntAttribute("absent", node, nullptr, 42, numeric, 10), 42);
    EXPECT_EQ(XMLUtils::GetIntAttributeMax("ten", node, nullptr, 0, 10), 10);
    EXPECT_EQ(XMLUtils::GetIntAttributeMax("absent", node, nullptr, 7, 10), 7);
    // The bound is inclusive: 10 passes with max 10 and fails with max 9.
    EXPECT_EQ(ErrorOf([&] { GetIntAttribute("ten", node, nullptr, 0, numeric, 9); }), "attribute ten too big: 10 (max 9)");
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetIntAttributeMax("ten", node, nullptr, 0, 9); }),
              "attribute ten too big: 10 (max 9)");
    // Values without an integer are refused with the bound error.
    EXPECT_EQ(ErrorOf([&] { GetIntAttribute("huge", node, nullptr, 0, numeric, 9); }),
              "attribute huge too big: 1e+20 (max 9)");
    EXPECT_EQ(ErrorOf([&] { GetIntAttribute("nan", node, nullptr, 0, numeric, 9); }),
              "attribute nan too big: -nan (max 9)");
    // Evaluation errors pass through.
    EXPECT_TRUE(ErrorOf([&] { GetIntAttribute("t", node, nullptr, 0, numeric, 9); }).starts_with("Unknown constant: True"));
    // A null node raises before any lookup, and the message names the attribute.
    EXPECT_EQ(ErrorOf([&] { GetIntAttribute("x", nullptr, nullptr, 0, numeric, 9); }),
              "Node null when accessing to attribute x");
}

TEST_F(XMLUtilsTest, UnsignedAndFloats)
{
    EXPECT_EQ(XMLUtils::GetUIntAttribute("m1", node, nullptr, 0, numeric, 4294967295u), 4294967295u);
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetUIntAttribute("m1", node, nullptr, 0, numeric, 100); }),
              "attribute m1 too big: 4294967295 (max 100)");
    EXPECT_EQ(XMLUtils::GetUIntAttribute("i", node, nullptr, 0, numeric, 100), 3u);
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetUIntAttribute("nan", node, nullptr, 0, numeric, 100); }),
              "attribute nan too big: -nan (max 100)");

    // Float bounds are reported with six decimals, as in 2.500000 (max 2.000000).
    EXPECT_EQ(XMLUtils::GetFloatAttribute("f", node, nullptr, 0, numeric, 3), 2.5f);
    EXPECT_EQ(XMLUtils::GetFloatAttribute("absent", node, nullptr, 1.5f, numeric, 3), 1.5f);
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetFloatAttribute("f", node, nullptr, 0, numeric, 2); }),
              "attribute f too big: 2.500000 (max 2.000000)");
    // The required reader prefixes the context and ": ", so an empty context leaves a leading ":
    // ". A missing attribute gets the same prefix.
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetRequiredFloatAttribute("f", node, nullptr, numeric, "", 2); }),
              ": attribute f too big: 2.500000 (max 2.000000)");
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetRequiredFloatAttribute("absent", node, nullptr, numeric, "knob", 2); }),
              "knob: Attribute (absent) required not defined");
    EXPECT_EQ(XMLUtils::GetRequiredFloatAttribute("c", node, nullptr, numeric, "knob", 10), 8.0f);
}

TEST_F(XMLUtilsTest, Booleans)
{
    auto attr = [&](const char* name) { return node->first_attribute(name); };
    // Only 0, false, 1 and true are accepted, case-sensitively, so True is refused. A null
    // attribute has its own message.
    EXPECT_TRUE(xml_tools::ReadBoolAttribute(attr("yes"), "n"));
    EXPECT_EQ(ErrorOf([&] { xml_tools::ReadBoolAttribute(attr("t"), "n"); }),
              "Invalid argument for attribute t in node n: required one of 0, false, 1, true instead of : True");
    EXPECT_EQ(ErrorOf([&] { xml_tools::ReadBoolAttribute(nullptr, "n"); }), "Attribute empty for node n");
    // In these readers, a ${} reference or a bare name is looked up in the numeric constants. The
    // cases show -0.4 read as false and 0.5 as true. 2, infinity and unknown names are refused,
    // and the message shows the value or raw text.
    EXPECT_TRUE(xml_tools::ReadBoolAttributeOrConstant(attr("on"), "n", numeric));
    EXPECT_TRUE(xml_tools::ReadBoolAttributeOrConstant(attr("bare"), "n", numeric));
    EXPECT_TRUE(xml_tools::ReadBoolAttributeOrConstant(attr("half"), "n", numeric));
    EXPECT_EQ(ErrorOf([&] { xml_tools::ReadBoolAttributeOrConstant(attr("two"), "n", numeric); }),
              "Invalid argument for attribute two in node n: required one of 0, false, 1, true instead of : 2");
    EXPECT_EQ(ErrorOf([&] { xml_tools::ReadBoolAttributeOrConstant(attr("unknown"), "n", numeric); }),
              "Invalid argument for attribute unknown in node n: required one of 0, false, 1, true instead of : "
              "${nosuch}");
    EXPECT_FALSE(xml_tools::ParseBoolOrConstant("${ZERO}", "n", "a", NumericConstants{{"ZERO", -0.4}}));
    EXPECT_EQ(ErrorOf([&] { xml_tools::ParseBoolOrConstant("INF", "n", "a", numeric); }),
              "Invalid argument for attribute a in node n: required one of 0, false, 1, true instead of : inf");

    const TextConstants flags = {{"FLAG", "ON"}, {"OFF", "0"}};
    // GetBoolAttribute also takes text constants; here yes, ${ON} and bare ON all read as true.
    EXPECT_TRUE(xml_tools::GetBoolAttribute(attr("yes"), "n", numeric, flags, true));
    EXPECT_TRUE(xml_tools::GetBoolAttribute(attr("on"), "n", numeric, flags, true));
    EXPECT_TRUE(xml_tools::GetBoolAttribute(attr("bare"), "n", numeric, flags, false));
    EXPECT_EQ(ErrorOf([&] { xml_tools::GetBoolAttribute(nullptr, "n", numeric, flags, false); }),
              "Attribute empty for node n");
}

TEST_F(XMLUtilsTest, Texts)
{
    // The bool picks the expansion: true expands ${} references, while false replaces aliases, so
    // NAME! becomes Big!.
    const XMLUtils::TextExpansion strict{texts, true};
    const XMLUtils::TextExpansion aliases{texts, false};
    EXPECT_EQ(XMLUtils::GetStringAttribute(strict, "s", node, style, "ctx"), "knob");
    EXPECT_EQ(XMLUtils::GetStringAttribute(aliases, "alias", node, style, "ctx"), "Big!");
    EXPECT_TRUE(ErrorOf([&] { XMLUtils::GetStringAttribute(strict, "unknown", node, style, "ctx"); })
                    .starts_with("In string \"${nosuch}\", constant not found: nosuch"));
    // The lenient reader leaves an unknown reference as written.
    EXPECT_EQ(XMLUtils::GetStringAttributeLenient(strict, "unknown", node, "ctx"), "${nosuch}");
    // The style element supplies what the node lacks, for the strict reader only.
    EXPECT_EQ(XMLUtils::GetStringAttribute(strict, "fromstyle", node, style, "ctx"), "styled");
    // The lenient reader has no style parameter, so fromstyle is missing there, and the error
    // carries the ctx prefix.
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetStringAttributeLenient(strict, "fromstyle", node, "ctx"); }),
              "ctx: Attribute (fromstyle) required not defined");
    // With an empty context the message has no prefix.
    EXPECT_EQ(ErrorOf([&] { XMLUtils::GetStringAttribute(strict, "absent", node, nullptr, ""); }),
              "Attribute (absent) required not defined");
}

TEST_F(XMLUtilsTest, AttributeLookup)
{
    EXPECT_STREQ(XMLUtils::GetAttribute("", node)->name(), "i");
    EXPECT_EQ(XMLUtils::GetAttribute("I", node), nullptr);   // case-sensitive
    // The third argument is the style node consulted when the node lacks the attribute.
    EXPECT_STREQ(XMLUtils::GetAttribute("fromstyle", node, style)->value(), "styled");
    // EvaluateAttribute returns an optional number, empty when the attribute is absent.
    EXPECT_EQ(*XMLUtils::EvaluateAttribute("ten", node), 10.0);
    EXPECT_FALSE(XMLUtils::EvaluateAttribute("absent", node));
    // FindChildNode returns a pair. For f, the first member's value is the text 2.5 and the second
    // member is the name.
    auto [found, name] = XMLUtils::FindChildNode(node, "f");
    EXPECT_STREQ(found->value(), "2.5");
    EXPECT_EQ(name, "f");
}

}  // namespace
}  // namespace Zentara
