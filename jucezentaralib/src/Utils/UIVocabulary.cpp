/*
 * Defines the vocabulary tables that the header declares. One private list of tutorial field and
 * name pairs is the only source for three lookups: field to name, name to field, and editor index
 * to field. Easing kinds and slider types are numbered by their position in their arrays. Lookups
 * search those arrays in order and return the position they find. The three "center-" attribute
 * names are joined from the header's noise names when the program's static objects are set up.
 */
#include "Utils/UIVocabulary.h"

#include <algorithm>

namespace Zentara::JuceZentaraLib {

namespace {

// The array's size is kTutoTextFieldCount, 11, and it must equal the number of pairs listed,
// because all three maps below are built from every element. A missing pair would be
// value-initialised as the field Title with an empty name.
constexpr std::array<std::pair<TutoTextField, std::string_view>, kTutoTextFieldCount> kTutoFields = {{
    {TutoTextField::Title, kTutoTitle},
    {TutoTextField::Header, kTutoHeader},
    {TutoTextField::Body, kTutoBody},
    {TutoTextField::Header2, kTutoHeader2},
    {TutoTextField::Body2, kTutoBody2},
    {TutoTextField::Header3, kTutoHeader3},
    {TutoTextField::Body3, kTutoBody3},
    {TutoTextField::Tips, kTutoTips},
    {TutoTextField::Image, kTutoImage},
    {TutoTextField::MainTitle, kTutoMainTitle},
    {TutoTextField::AboveHeader, kTutoAboveHeader},
}};

// Used only to build the three centre noise attribute names at the end of this file.
constexpr std::string_view kCenterPrefix = "center-";

}  // namespace

// Built from the pair range, so each field maps to the name listed beside it, for example Header2
// to "header2".
const std::unordered_map<TutoTextField, std::string_view> kTutoTextFieldNames(kTutoFields.begin(),
                                                                              kTutoFields.end());

// The lambda runs once at initialisation. emplace keeps the first field if a name were listed
// twice.
const NameToTutoField kTutoTextFieldsByName = [] {
    NameToTutoField map;
    for (const auto& [field, name] : kTutoFields)
        map.emplace(std::string(name), field);
    return map;
}();

// Each field maps from its own underlying value, so an editor index from 0 to 10 gives a field and
// any other index gives no entry.
const std::unordered_map<std::int32_t, TutoTextField> kTutoTextFieldIndices = [] {
    std::unordered_map<std::int32_t, TutoTextField> map;
    for (const auto& [field, name] : kTutoFields)
        map.emplace(static_cast<std::int32_t>(field), field);
    return map;
}();

// The position is the easing kind, so inserting a name shifts the kind of every name after it.
const std::array<std::string_view, 31> kEasingNames = {
    "Linear",          "InQuad",           "OutQuad",          "InOutQuad",          "InCubic",
    "OutCubic",        "InOutCubic",       "InQuart",          "OutQuart",           "InOutQuart",
    "InQuint",         "OutQuint",         "InOutQuint",       "SineEaseIn",         "SineEaseOut",
    "SineEaseInOut",   "CircularEaseIn",   "CircularEaseOut",  "CircularEaseInOut",  "ExponentialEaseIn",
    "ExponentialEaseOut", "ExponentialEaseInOut", "ElasticEaseIn", "ElasticEaseOut", "ElasticEaseInOut",
    "BackEaseIn",      "BackEaseOut",      "BackEaseInOut",    "BounceEaseIn",       "BounceEaseOut",
    "BounceEaseInOut"};

// Exact, case-sensitive linear search. For example, "InCubic" sits at position 4 and gives 4,
// while "incubic" and "" find nothing and give 0, the same as "Linear".
std::int32_t EasingKindFromName(std::string_view name)
{
    auto it = std::find(kEasingNames.begin(), kEasingNames.end(), name);
    return it == kEasingNames.end() ? 0 : static_cast<std::int32_t>(it - kEasingNames.begin());
}

// Each command has a name here and the reverse entry in the next map. The two are kept in step by
// hand.
const std::unordered_map<SwitchCommand, std::string_view> kSwitchCommandNames = {
    {SwitchCommand::SwitchOn, "SwitchOn"}, {SwitchCommand::SwitchOff, "SwitchOff"}};

const NameToSwitchCommand kSwitchCommandsByName = {{"SwitchOn", SwitchCommand::SwitchOn},
                                                   {"SwitchOff", SwitchCommand::SwitchOff}};

// Order matters because FindSliderType returns the position. The empty type is entry 0, NoFeature.
const std::array<SliderTypeName, 46> kSliderTypeNames = {{
    {"", "NoFeature"},
    {"fader", "Fader"},
    {"double", "Double"},
    {"modulation", "Modulation"},
    {"feedback", "Feedback"},
    {"faderfeedback", "FaderFeedback"},
    {"ghost", "Ghost"},
    {"ghostfader", "GhostFader"},
    {"magnetic", "Magnetic"},
    {"doublemagnetic", "DoubleMagnetic"},
    {"magneticfader", "MagneticFader"},
    {"magneticmodulation", "MagneticModulation"},
    {"magneticmodfader", "MagneticModFader"},
    {"hiddenandvarying", "HiddenAndVarying"},
    {"magnetichiddenandvarying", "MagneticHiddenAndVarying"},
    {"mapped_sensitivity", "MappedSensitivity"},
    {"doubleandmod", "DoubleAndModulation"},
    {"modfader", "ModulationFader"},
    {"doublemodfader", "DoubleModulationFader"},
    {"constrained", "Constrained"},
    {"customreset", "CustomReset"},
    {"customresetfader", "CustomResetFader"},
    {"switch", "Switch"},
    {"discretized", "Discretized"},
    {"discretizedmappedsensitivity", "DiscretizedMappedSensitivity"},
    {"modulationdiscretized", "ModulationDiscretized"},
    {"highlight", "Highlight"},
    {"modulationhighlight", "ModulationHighlight"},
    {"modulationhighlightdiscretized", "ModulationHighlightDiscretized"},
    {"magneticmodulationhighlightdiscretized", "MagneticModulationHighlightDiscretized"},
    {"magneticmodulationhighlight", "MagneticModulationHighlight"},
    {"mouseupnotifier", "MouseUpNotifier"},
    {"magneticswitch", "MagneticSwitch"},
    {"magneticfaderswitch", "MagneticFaderSwitch"},
    {"mousedownparam", "MouseDownParam"},
    {"randomfader", "RandomFader"},
    {"magneticrandomfader", "MagneticRandomFader"},
    {"parametersum", "ParameterSum"},
    {"magneticdiscretized", "MagneticDiscretized"},
    {"magneticfeedback", "MagneticFeedback"},
    {"radomfaderandtooltip", "RandomFaderAndTooltip"},
    {"magnetichiddenandvaryingfeedback", "MagneticHiddenAndVaryingFeedback"},
    {"magneticconstrainedfader", "MagneticConstrainedFader"},
    {"constrainedfader", "ConstrainedFader"},
    {"autofade", "AutoFade"},
    {"autofold", "AutoFold"},
}};

// Returns the first matching entry's position. For example, "fader" gives 1, "" gives 0, and
// "Fader" gives none because matching is case-sensitive.
std::optional<std::size_t> FindSliderType(std::string_view xmlType)
{
    auto it = std::find_if(kSliderTypeNames.begin(), kSliderTypeNames.end(),
                           [xmlType](const SliderTypeName& t) { return t.xmlType == xmlType; });
    if (it == kSliderTypeNames.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - kSliderTypeNames.begin());
}

// Gives "center-noise", "center-noise-texture" and "center-noise-alpha".
const std::string kCenterNoiseAttribute = std::string(kCenterPrefix) + std::string(kNoiseAttribute);
const std::string kCenterNoiseTextureAttribute = std::string(kCenterPrefix) + std::string(kNoiseTextureAttribute);
const std::string kCenterNoiseAlphaAttribute = std::string(kCenterPrefix) + std::string(kNoiseAlphaAttribute);

}  // namespace Zentara::JuceZentaraLib
