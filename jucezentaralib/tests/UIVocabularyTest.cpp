/*
 * Checks the UI name tables against their enum values. It covers the eleven tutorial text fields,
 * the easing names and EasingKindFromName, switch command names, the slider type table with
 * FindSliderType, and the slider attribute strings. All lookups shown are case-sensitive, and
 * names that do not match fall back to 0 or to no result.
 */
#include "Utils/UIVocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace Zentara::JuceZentaraLib {
namespace {

TEST(UIVocabularyTest, TutorialTextFields)
{
    // Field values 0 to 10, in the same order as the index table.
    const std::pair<std::int32_t, const char*> fields[] = {
        {0, "title"}, {1, "header"}, {2, "body"},  {3, "header2"}, {4, "body2"},  {5, "header3"},
        {6, "body3"}, {7, "tips"},   {8, "image"}, {9, "maintitle"}, {10, "above-header"}};
    EXPECT_EQ(kTutoTextFieldNames.size(), 11u);
    EXPECT_EQ(kTutoTextFieldsByName.size(), 11u);
    EXPECT_EQ(kTutoTextFieldIndices.size(), 11u);
    for (const auto& [value, name] : fields) {
        SCOPED_TRACE(name);
        const auto field = static_cast<TutoTextField>(value);
        // Each field must map to its name, back from its name, and from its index.
        EXPECT_EQ(kTutoTextFieldNames.at(field), name);
        EXPECT_EQ(kTutoTextFieldsByName.at(name), field);
        EXPECT_EQ(kTutoTextFieldIndices.at(value), field);
    }
    // Case matters: "Title" is absent even though "title" is present.
    EXPECT_EQ(kTutoTextFieldsByName.count("Title"), 0u);
    EXPECT_THROW(kTutoTextFieldsByName.at("Title"), std::out_of_range);
}

TEST(UIVocabularyTest, EasingNames)
{
    struct Case {
        const char* name;
        std::int32_t kind;
    };
    // Names that are unknown, empty or cased differently give 0, the same kind as "Linear".
    const Case cases[] = {{"Linear", 0},          {"InQuad", 1},        {"InOutQuad", 3},
                          {"SineEaseIn", 13},     {"ExponentialEaseOut", 20}, {"BackEaseInOut", 27},
                          {"BounceEaseInOut", 30}, {"", 0},              {"linear", 0},
                          {"Bounce", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EasingKindFromName(c.name), c.kind);
    }
    // 31 distinct names, matching kinds 0 to 30 with "BounceEaseInOut" last at 30.
    EXPECT_EQ(std::set<std::string_view>(kEasingNames.begin(), kEasingNames.end()).size(), 31u);
}

TEST(UIVocabularyTest, SwitchCommands)
{
    EXPECT_EQ(kSwitchCommandNames.at(SwitchCommand::SwitchOn), "SwitchOn");
    EXPECT_EQ(kSwitchCommandNames.at(SwitchCommand::SwitchOff), "SwitchOff");
    EXPECT_EQ(kSwitchCommandsByName.at("SwitchOff"), SwitchCommand::SwitchOff);
    // 0 has no name, and "switchon" has no command, since lookup is by exact case.
    EXPECT_EQ(kSwitchCommandNames.count(static_cast<SwitchCommand>(0)), 0u);
    EXPECT_EQ(kSwitchCommandsByName.count("switchon"), 0u);
}

TEST(UIVocabularyTest, SliderTypeNames)
{
    std::set<std::string_view> types, featureSets;
    for (const SliderTypeName& t : kSliderTypeNames) {
        types.insert(t.xmlType);
        featureSets.insert(t.featureSet);
    }
    // Every xml type and every feature set is distinct, so a type names one entry.
    EXPECT_EQ(types.size(), 46u);
    EXPECT_EQ(featureSets.size(), 46u);

    struct Case {
        const char* type;
        const char* featureSet;   // null: no match
    };
    // The empty type gives "NoFeature". Only the exact spelling in the table matches, so
    // "randomfaderandtooltip" and "Fader" find nothing.
    const Case cases[] = {{"", "NoFeature"},
                          {"radomfaderandtooltip", "RandomFaderAndTooltip"},
                          {"randomfaderandtooltip", nullptr},
                          {"mapped_sensitivity", "MappedSensitivity"},
                          {"magneticmodulationhighlightdiscretized", "MagneticModulationHighlightDiscretized"},
                          {"autofold", "AutoFold"},
                          {"Fader", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto index = FindSliderType(c.type);
        if (c.featureSet == nullptr) {
            EXPECT_FALSE(index.has_value());
        } else {
            ASSERT_TRUE(index.has_value());
            EXPECT_EQ(kSliderTypeNames[*index].featureSet, c.featureSet);
        }
    }
    // "fader" is entry 1, and "autofold" is entry 45, the last of the 46.
    EXPECT_EQ(FindSliderType("fader"), 1u);
    EXPECT_EQ(FindSliderType("autofold"), 45u);
}

TEST(UIVocabularyTest, SliderAttributeNames)
{
    // The attribute names must match these strings exactly.
    EXPECT_EQ(kCenterNoiseAttribute, "center-noise");
    EXPECT_EQ(kCenterNoiseTextureAttribute, "center-noise-texture");
    EXPECT_EQ(kCenterNoiseAlphaAttribute, "center-noise-alpha");
    EXPECT_EQ(kAutomaticResetMsAttribute, "automatic-reset-ms");
    EXPECT_EQ(kHoverAnimationAttribute, "hover-animation");
}

}  // namespace
}  // namespace Zentara::JuceZentaraLib
