/*
 * Implements the host side of a parameter. It converts between the SDK's normalized values and
 * plain values: item indices for lists, the bound value mapping otherwise. It also converts
 * between values and texts, and between UTF-8 strings and the SDK's 128-unit UTF-16 fields. The
 * constructor fills the SDK's parameter information and starts the SDK value and the framework
 * value from the same default. After that, OnValueStored carries each stored framework value into
 * the SDK value.
 */
#include "VstParam.h"

#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace Zentara::WrapperLib {

namespace {

constexpr std::size_t kHostTextUnits = 128;   // String128

// Cuts by bytes, so the result can end inside a multi-byte UTF-8 sequence; CopyUtf8ToUtf16
// replaces such a tail.
std::string CutToCharacters(const std::string& text, std::size_t count)
{
    return text.size() <= count ? text : text.substr(0, count);
}

} // namespace

std::string MakeHostUnitText(const std::string& unitText)
{
    if (unitText.starts_with("s-ms"))
        return "s";
    if (unitText.starts_with("ms-s"))
        return "ms";
    return CutToCharacters(unitText, 127);
}

void CopyUtf8ToUtf16(const std::string& text, char16_t* field, std::size_t capacity)
{
    if (capacity == 0)
        return;
    std::u16string wide;
    try {
        std::string valid;
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    } catch (const std::exception&) {
        wide.clear();
    }
    // One unit is kept for the terminator. Example: a text of 130 units into 128 keeps 127. If
    // unit 126 is a high surrogate, its low half would not fit, so only 126 are written.
    std::size_t count = std::min(wide.size(), capacity - 1);
    // Never leave the first half of a surrogate pair at the end.
    if (count > 0 && count < wide.size() && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF)
        --count;
    std::copy_n(wide.begin(), count, field);
    field[count] = 0;
}

std::string Utf16ToUtf8(const char16_t* text)
{
    if (text == nullptr)
        return {};
    std::u16string wide(text);
    std::string result;
    try {
        utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(result));
    } catch (const std::exception&) {
        // An unpaired surrogate: keep what converted.
    }
    return result;
}

VstParam::VstParam(ParamId id, std::int32_t index, const std::string& name, const std::string& unitText,
                   float defaultValue, std::int32_t hostFlags, const ItemList* items, Steinberg::Vst::UnitID unitId,
                   const MappingTools::ValueMapping& mapping, ParameterNotifier* notifier)
    : BaseParameter(id, name, items != nullptr && items->GetCount() > 0, items, unitText, defaultValue, notifier),
      mMapping(mapping),
      mIndex(index)
{
    info.id = id;
    CopyUtf8ToUtf16(name, reinterpret_cast<char16_t*>(info.title), kHostTextUnits);
    // The title gets the full name, which CopyUtf8ToUtf16 limits to 127 units; the short title is
    // first cut to 127 bytes.
    CopyUtf8ToUtf16(CutToCharacters(name, 127), reinterpret_cast<char16_t*>(info.shortTitle), kHostTextUnits);
    CopyUtf8ToUtf16(MakeHostUnitText(unitText), reinterpret_cast<char16_t*>(info.units), kHostTextUnits);
    // n items give n - 1 steps, so the host sees a stepped parameter; without items the count is
    // 0.
    info.stepCount = StepCount();
    info.defaultNormalizedValue = defaultValue;
    info.unitId = unitId;
    info.flags = hostFlags;
    precision = 4;
    mMapping.BindMapping();
    // mValue is set from what the SDK stored, so both values start equal.
    setNormalized(defaultValue);
    mValue.SetFloat(static_cast<float>(getNormalized()));
    PublishFloat();
}

std::int32_t VstParam::StepCount() const
{
    const std::size_t count = GetItemCount();
    return count == 0 ? 0 : static_cast<std::int32_t>(count - 1);
}

Steinberg::Vst::ParamValue VstParam::toPlain(Steinberg::Vst::ParamValue normalized) const
{
    if (mIsList) {
        const auto count = static_cast<std::int32_t>(GetItemCount());
        if (count == 0)
            return 0.0;
        // With four items, normalized 0.6 gives 2.4, index 2. A value of 1.0 gives 4, which is
        // limited to 3. NaN fails the > 0 test and gives 0.
        const float scaled = static_cast<float>(count) * static_cast<float>(normalized);
        // Compared before the conversion so that a huge or NaN product cannot overflow it.
        if (!(scaled > 0.0f))
            return 0.0;
        if (scaled >= static_cast<float>(count - 1))
            return count - 1;
        return static_cast<std::int32_t>(scaled);
    }
    return mMapping.ToPlain(static_cast<float>(normalized));
}

Steinberg::Vst::ParamValue VstParam::toNormalized(Steinberg::Vst::ParamValue plain) const
{
    if (mIsList) {
        const std::int32_t last = StepCount();
        if (last <= 0)
            return 0.0;
        // With four items, plain 2 gives 2 / 3; plain 2.9 is truncated to 2 first.
        return std::trunc(static_cast<float>(plain)) / static_cast<float>(last);
    }
    return mMapping.ToNormalized(static_cast<float>(plain));
}

void VstParam::toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 text) const
{
    std::memset(text, 0, sizeof(Steinberg::Vst::String128));
    const double plain = toPlain(normalized);
    std::string result;
    if (mIsList) {
        const auto index = static_cast<std::size_t>(plain);
        if (index < GetItemCount())
            result = mItems->mTexts[index];
    } else {
        const double magnitude = std::fabs(plain);
        // 12.345 gets 1 decimal, "12.3". A value of 0.0001 gets 3 decimals, "0.000", where
        // AutomaticPrecision would give 2.
        const int decimals = magnitude >= 100.0 ? 0 : magnitude >= 10.0 ? 1 : magnitude >= 1.0 ? 2 : 3;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*lf", decimals, plain);
        result = buffer;
    }
    CopyUtf8ToUtf16(result, reinterpret_cast<char16_t*>(text), kHostTextUnits);
}

bool VstParam::fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalized) const
{
    if (text == nullptr)
        return false;
    const std::string utf8 = Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
    if (!mIsList) {
        const char* begin = utf8.c_str();
        char* end = nullptr;
        // strtod stops at the first character that is not part of a number, so "2.5 dB" reads as
        // 2.5. Only text with no leading number, or a non-finite value such as "inf", is refused.
        const double value = std::strtod(begin, &end);
        if (end == begin || !std::isfinite(value))
            return false;
        normalized = toNormalized(value);
        return true;
    }
    if (utf8.empty())
        return false;
    const std::int32_t steps = StepCount();
    // An exact item text is tried before the text is read as an index, so an item whose text is
    // "2" is found before index 2 is tried.
    for (std::int32_t i = 0; i <= steps && static_cast<std::size_t>(i) < GetItemCount(); ++i) {
        if (mItems->mTexts[static_cast<std::size_t>(i)] == utf8) {
            normalized = toNormalized(i);
            return true;
        }
    }
    const std::string cut = CutToCharacters(utf8, 127);
    errno = 0;
    char* end = nullptr;
    // With four items, "2" gives 2 / 3, while "2x", "-1" and "4" are refused.
    const long long index = std::strtoll(cut.c_str(), &end, 10);
    // The whole text must be the number; an index outside the list is refused.
    if (end == cut.c_str() || *end != '\0' || errno == ERANGE || index < 0 || index > steps)
        return false;
    normalized = toNormalized(static_cast<double>(index));
    return true;
}

void VstParam::SetName(const std::string& name)
{
    // The substitute name also goes to BaseParameter, so both sides hold the same name.
    const std::string stored = name.empty() ? std::string("Undefined") : name;
    BaseParameter::SetName(stored);
    const std::string cut = CutToCharacters(stored, 127);
    CopyUtf8ToUtf16(cut, reinterpret_cast<char16_t*>(info.title), kHostTextUnits);
    CopyUtf8ToUtf16(cut, reinterpret_cast<char16_t*>(info.shortTitle), kHostTextUnits);
}

void VstParam::OnValueStored(const ParamValue& value, std::int32_t origin)
{
    if (!value.IsFloat())
        return;
    const float v = value.GetFloat();
    // Clamped to [0, 1] because this path writes the SDK field directly.
    if (origin == 0 || origin == 1)
        valueNormalized = std::clamp(static_cast<double>(v), 0.0, 1.0);
    else
        setNormalized(v);
}

} // namespace Zentara::WrapperLib
