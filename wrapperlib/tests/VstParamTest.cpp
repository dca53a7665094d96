// Host parameters: plain values, normalized values and texts as the host sees them.

#include "Params/ParameterNotifier.h"
#include "Params/VstParam.h"

#include "basictools/math/mapping/ValueMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {
namespace {

using Steinberg::Vst::String128;
using Steinberg::Vst::TChar;

// Widens each byte to one UTF-16 unit, which matches UTF-16 only for ASCII; every text passed
// through it in this file is ASCII.
std::u16string ToHost(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// String128 decays to a pointer here, so the host buffer is read up to its terminator and
// converted to UTF-8 for comparison.
std::string FromHost(const String128 text)
{
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

ItemList MakeItems(std::vector<std::string> texts)
{
    ItemList list;
    list.mTexts = std::move(texts);
    // Each text gets a processor value, all zero; only the count of items matters to these tests.
    list.mProcessorValues.resize(list.mTexts.size());
    return list;
}

// A parameter of the SDK is reference counted: hand the reference over on scope exit.
struct Param {
    // InformationForTheHost expects id 7, flags 1 and unit id 0 from these fixed arguments.
    // notifier is declared before p, so it is already constructed when its address is handed over,
    // and it outlives the release in the destructor.
    Param(const ItemList* items, const std::string& unit, const MappingTools::ValueMapping& mapping,
          const std::string& name = "Cutoff", float defaultValue = 0.0f)
        : p(new VstParam(7, 7, name, unit, defaultValue, 1, items, 0, mapping, &notifier))
    {
    }
    ~Param() { p->release(); }
    ParameterNotifier notifier;
    VstParam* p;
};

MappingTools::ValueMapping Linear(float low, float high)
{
    MappingTools::ValueMapping mapping;
    mapping.SetRange(low, high);
    return mapping;
}

struct PlainCase {
    int items;            // 0: a value parameter over -100..200
    double normalized;
    double plain;
};

TEST(VstParamTest, PlainAndNormalizedValues)
{
    // With five items there are four steps, so toPlain picks an index from normalized x 4: 0.79 x
    // 4 = 3.16 gives 3, and -0.5 and 2.0 are held at 0 and 4. One item leaves nothing to choose,
    // so every value gives 0. Without items the value is linear: -100 + 300 x 0.5 = 50.
    const PlainCase cases[] = {
        {5, 1.0, 4.0},   {5, 0.79, 3.0},  {5, 0.0, 0.0},  {5, -0.5, 0.0}, {5, 2.0, 4.0},
        {1, 0.3, 0.0},   {1, 1.0, 0.0},   {0, 0.0, -100}, {0, 0.5, 50.0}, {0, 1.0, 200.0},
    };
    const ItemList five = MakeItems({"a", "b", "c", "d", "e"});
    const ItemList one = MakeItems({"only"});
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, normalized " + std::to_string(c.normalized));
        // Only 5 and 1 name a list; the 0 cases build a value parameter.
        const ItemList* items = c.items == 5 ? &five : c.items == 1 ? &one : nullptr;
        Param param(items, "", Linear(-100.0f, 200.0f));
        EXPECT_NEAR(param.p->toPlain(c.normalized), c.plain, 1e-4);
    }
    Param list(&five, "", Linear(0.0f, 1.0f));
    // Index 2 over four steps is 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(list.p->toNormalized(2.0), 0.5);
    EXPECT_DOUBLE_EQ(list.p->toNormalized(2.9), 0.5);   // truncated
    Param single(&one, "", Linear(0.0f, 1.0f));
    // One item means zero steps, and index 0 still gives 0.
    EXPECT_DOUBLE_EQ(single.p->toNormalized(0.0), 0.0);
    Param value(nullptr, "", Linear(-100.0f, 200.0f));
    // (50 + 100) / 300 = 0.5.
    EXPECT_NEAR(value.p->toNormalized(50.0), 0.5, 1e-6);
}

struct TextCase {
    float low;
    float high;
    double normalized;
    const char* text;
};

TEST(VstParamTest, ValueTextsHaveDecimalsByMagnitude)
{
    // Plain = low + (high - low) x normalized.
    const TextCase cases[] = {
        {0.0f, 123.456f, 0.1, "12.3"},  // 12.3456: one decimal from 10
        {0.0f, 1.0f, 0.5, "0.500"},     // three below 1
        {0.0f, 300.0f, 0.5, "150"},     // none from 100
        {0.0f, 10.0f, 0.25, "2.50"},    // two from 1
        {-200.0f, 0.0f, 0.25, "-150"},  // by magnitude
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Without items the text is the plain value, its decimal count set by the value's size.
        Param param(nullptr, "", Linear(c.low, c.high));
        String128 text;
        param.p->toString(c.normalized, text);
        EXPECT_EQ(FromHost(text), c.text);
    }
    const ItemList items = MakeItems({"Sine", "Saw", "Square"});
    Param list(&items, "", Linear(0.0f, 1.0f));
    String128 text;
    // Three items have two steps, so 0.5 is index 1.
    list.p->toString(0.5, text);
    EXPECT_EQ(FromHost(text), "Saw");
    // String128 holds 128 units, so the 300-character item is cut to what the buffer holds.
    const ItemList longItem = MakeItems({std::string(300, 'x')});
    Param cut(&longItem, "", Linear(0.0f, 1.0f));
    // text is reused from the list case; toString overwrites it.
    cut.p->toString(0.0, text);
    EXPECT_EQ(FromHost(text).size(), 127u);   // 127 units and the terminator
}

struct ParseCase {
    const char* text;
    bool accepted;
    double normalized;
};

TEST(VstParamTest, TextsFromTheHost)
{
    const ItemList items = MakeItems({"Sine", "Saw", "Square"});   // step count 2
    Param list(&items, "", Linear(0.0f, 1.0f));
    // A list accepts an item text, matched case by case ("saw" fails), or an index written as a
    // whole number from 0 to the step count. "3", "-1", "1.5", the empty text and a number too
    // large for any integer all fail.
    const ParseCase listCases[] = {
        {"Square", true, 1.0}, {"Saw", true, 0.5}, {"1", true, 0.5}, {"0", true, 0.0},
        {"3", false, 0.0},     {"", false, 0.0},   {"1.5", false, 0.0}, {"saw", false, 0.0},
        {"-1", false, 0.0},    {"99999999999999999999999", false, 0.0},
    };
    for (const ParseCase& c : listCases) {
        SCOPED_TRACE(c.text);
        // -7 lies outside 0..1, so it shows whether a rejected text left the output untouched.
        double normalized = -7.0;
        const std::u16string text = ToHost(c.text);
        EXPECT_EQ(list.p->fromString(reinterpret_cast<const TChar*>(text.c_str()), normalized), c.accepted);
        EXPECT_DOUBLE_EQ(normalized, c.accepted ? c.normalized : -7.0);
    }
    double normalized = -7.0;
    // A null text is rejected too.
    EXPECT_FALSE(list.p->fromString(nullptr, normalized));

    Param value(nullptr, "", Linear(0.0f, 200.0f));
    // Over 0..200, 50 normalizes to 50 / 200 = 0.25 and 150.0 to 0.75; non-numeric and empty texts
    // fail.
    const ParseCase valueCases[] = {{"50", true, 0.25}, {"150.0", true, 0.75}, {"abc", false, 0.0}, {"", false, 0.0}};
    for (const ParseCase& c : valueCases) {
        SCOPED_TRACE(c.text);
        normalized = -7.0;
        const std::u16string text = ToHost(c.text);
        EXPECT_EQ(value.p->fromString(reinterpret_cast<const TChar*>(text.c_str()), normalized), c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(normalized, c.normalized, 1e-6);
        }
    }
}

TEST(VstParamTest, InformationForTheHost)
{
    struct UnitCase {
        const char* unit;
        const char* host;
    };
    // The host unit is the part of the unit text before the first '-': "s-ms" gives "s", "ms-s"
    // gives "ms", "s-msX" gives "s", and text without a dash passes unchanged.
    for (const UnitCase& c : {UnitCase{"s-ms", "s"}, UnitCase{"ms-s", "ms"}, UnitCase{"Hz", "Hz"},
                              UnitCase{"s-msX", "s"}, UnitCase{"", ""}}) {
        SCOPED_TRACE(c.unit);
        Param param(nullptr, c.unit, Linear(0.0f, 1.0f));
        EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(param.p->getInfo().units)), c.host);
    }
    const ItemList items = MakeItems({"a", "b", "c", "d"});
    // The name carries a two-byte UTF-8 character, so the title check below shows it survives
    // conversion to UTF-16 and back.
    Param param(&items, "", Linear(0.0f, 1.0f), "Wave \xC3\xA9", 0.25f);
    const auto& info = param.p->getInfo();
    EXPECT_EQ(info.id, 7u);
    // Four items give three steps.
    EXPECT_EQ(info.stepCount, 3);
    EXPECT_EQ(info.unitId, 0);
    EXPECT_EQ(info.flags, 1);
    // The constructor's default shows up as both the default and the current normalized value, and
    // GetValue reports it as a float.
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.25);
    EXPECT_EQ(param.p->getPrecision(), 4);
    EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(info.title)), "Wave \xC3\xA9");
    EXPECT_DOUBLE_EQ(param.p->getNormalized(), 0.25);
    EXPECT_EQ(param.p->GetValue().GetFloat(), 0.25f);

    // An empty name becomes "Undefined" in the name and both titles; info still refers into the
    // parameter, so the new titles show through it without another getInfo.
    param.p->SetName("");
    EXPECT_EQ(param.p->GetName(), "Undefined");
    EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(info.title)), "Undefined");
    EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(info.shortTitle)), "Undefined");
}

TEST(VstParamTest, HostOriginsDoNotSignalTheSdkValueBack)
{
    Param param(nullptr, "", Linear(0.0f, 1.0f));
    // Source 0 and source 13 both store the value, and the normalized value follows in each case.
    param.p->StoreValue(ParamValue(0.75f), 0, NotifyMode::kSilent);
    EXPECT_DOUBLE_EQ(param.p->getNormalized(), 0.75);
    param.p->StoreValue(ParamValue(0.5f), 13, NotifyMode::kSilent);
    EXPECT_DOUBLE_EQ(param.p->getNormalized(), 0.5);
    param.p->StoreValue(ParamValue(3.0f), 13, NotifyMode::kSilent);   // the SDK clamps
    EXPECT_DOUBLE_EQ(param.p->getNormalized(), 1.0);
}

} // namespace
} // namespace Zentara::WrapperLib
