#pragma once
// Small vocabularies of the user-interface library that several widgets and behaviour
// objects read: tutorial text fields, easing names, switch commands, slider type
// names and slider attribute names. Built before any caller runs; never written
// afterwards.

#include "basictools/stlutils/StringHelpers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tsl/robin_map.h>

namespace Zentara::JuceZentaraLib {

// ---- Tutorial text fields: the values index the tutorial view's font array.
enum class TutoTextField : std::int32_t {
    Title = 0,
    Header = 1,
    Body = 2,
    Header2 = 3,
    Body2 = 4,
    Header3 = 5,
    Body3 = 6,
    Tips = 7,
    Image = 8,
    MainTitle = 9,
    AboveHeader = 10,
};
inline constexpr std::int32_t kTutoTextFieldCount = 11;

inline constexpr std::string_view kTutoTitle = "title";
inline constexpr std::string_view kTutoHeader = "header";
inline constexpr std::string_view kTutoBody = "body";
inline constexpr std::string_view kTutoHeader2 = "header2";
inline constexpr std::string_view kTutoBody2 = "body2";
inline constexpr std::string_view kTutoHeader3 = "header3";
inline constexpr std::string_view kTutoBody3 = "body3";
inline constexpr std::string_view kTutoTips = "tips";
inline constexpr std::string_view kTutoImage = "image";
inline constexpr std::string_view kTutoMainTitle = "maintitle";
inline constexpr std::string_view kTutoAboveHeader = "above-header";

using NameToTutoField = tsl::robin_map<std::string, TutoTextField, TransparentStringHash, std::equal_to<>>;
extern const std::unordered_map<TutoTextField, std::string_view> kTutoTextFieldNames;
// Exact, case-sensitive names; a missing key is an out-of-range error of `at`.
extern const NameToTutoField kTutoTextFieldsByName;
// Index chosen in the tutorial editor -> field (each value to itself).
extern const std::unordered_map<std::int32_t, TutoTextField> kTutoTextFieldIndices;

// ---- Easing curves, in the order of the easing kinds 0 to 30.
extern const std::array<std::string_view, 31> kEasingNames;
// The kind of an easing attribute; an unknown or empty name is kind 0, linear.
std::int32_t EasingKindFromName(std::string_view name);

// ---- Switch commands (no value 0); the names are also the button slots' names.
enum class SwitchCommand : std::int32_t { SwitchOn = 1, SwitchOff = 2 };
using NameToSwitchCommand = tsl::robin_map<std::string, SwitchCommand, TransparentStringHash, std::equal_to<>>;
extern const std::unordered_map<SwitchCommand, std::string_view> kSwitchCommandNames;
extern const NameToSwitchCommand kSwitchCommandsByName;

// ---- Slider feature sets: the XML type name of a slider element and the feature-set
// record it selects. Matching is exact and case-sensitive; the empty type selects
// NoFeature. "radomfaderandtooltip" is spelled this way in descriptions.
struct SliderTypeName {
    std::string_view xmlType;
    std::string_view featureSet;
};
extern const std::array<SliderTypeName, 46> kSliderTypeNames;
// Index into kSliderTypeNames; none for a name that is not there.
std::optional<std::size_t> FindSliderType(std::string_view xmlType);

// ---- Slider attribute names.
inline constexpr std::string_view kAutomaticResetMsAttribute = "automatic-reset-ms";
inline constexpr std::string_view kHoverAnimationAttribute = "hover-animation";
inline constexpr std::string_view kNoiseAttribute = "noise";
inline constexpr std::string_view kNoiseTextureAttribute = "noise-texture";
inline constexpr std::string_view kNoiseAlphaAttribute = "noise-alpha";
// "center-" joined with the three noise names, formed after them (soft-knob view).
extern const std::string kCenterNoiseAttribute;
extern const std::string kCenterNoiseTextureAttribute;
extern const std::string kCenterNoiseAlphaAttribute;

}  // namespace Zentara::JuceZentaraLib
