/*
 * Create reads the `case` elements, checks merge cases, takes an edit source and registers the
 * splitter on the source and on every merge target. A source change goes through ComputeCase: the
 * value becomes an item index, the first case whose fixed bits match binds its bit fields as `_c_`
 * variables, and its expression sets the target clamped to 0..1. A merge target change runs the
 * other way, in MergeIntoSource. The splitter's own edit source and mBusy keep the two directions
 * from feeding each other.
 */
#include "actions/ParamSplitter.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/math/ArithmeticExpression.h"

#include <algorithm>
#include <cmath>

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kTag = "[param_splitter] ";

// A non-discrete parameter counts as 0 items.
std::size_t ItemCount(const ParamDescriptor& descriptor)
{
    return descriptor.mHasItemList ? descriptor.GetItemCount() : 0;
}

// A data value counts as 0.
float FloatOf(const ParamValue& value)
{
    return value.IsFloat() ? value.GetFloat() : 0.0f;
}

// Item index of a normalized value: value x items truncated, clamped to 0 .. items - 1.
std::uint32_t ItemIndex(float value, std::size_t items)
{
    // `!(value > 0)` sends zero, negatives and NaN to index 0. Example: 0.5 with 6 items gives
    // floor(3.0) = 3; 1.0 gives 6, which clamps to 5.
    if (items == 0 || !(value > 0.0f))
        return 0;
    const double scaled = std::floor(static_cast<double>(value) * static_cast<double>(items));
    return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(items - 1)));
}

std::uint32_t FieldMask(std::uint32_t width)
{
    // Width 32 is special-cased because 1u << 32 is undefined. Width 3 gives 7.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

std::string VariableName(char c)
{
    // The character 'a' gives "_a_", the name an expression uses for that field.
    return std::string("_") + c + "_";
}

} // namespace

ParamSplitterPattern ParamSplitter::ParseBitPattern(const std::string& text)
{
    if (text.size() > 32)
        ZENTARA_THROW(std::string(kTag) + "bit_pattern is too long: " + text);
    ParamSplitterPattern pattern;
    const auto length = static_cast<std::uint32_t>(text.size());
    char previous = '\0';
    // Character k maps to bit length-1-k. Example "10aa?": mask 0b11000 = 24, fixed value 16,
    // variable a spans [1,3), and bit 0 is free.
    for (std::uint32_t k = 0; k < length; ++k) {
        const char c = text[k];
        const std::uint32_t bit = length - 1 - k;
        if (c == '0' || c == '1') {
            pattern.mMask |= 1u << bit;
            if (c == '1')
                pattern.mFixedValue |= 1u << bit;
        } else if (c != '?') {
            auto it = pattern.mVariables.find(c);
            if (it == pattern.mVariables.end()) {
                pattern.mVariables.emplace(c, std::make_pair(bit, bit + 1));
            } else {
                // A repeated variable must directly follow its previous character, so "a?a"
                // throws.
                if (previous != c)
                    ZENTARA_THROW(std::string(kTag) + "pattern for variable " + c + " is not continguous: " + text);
                // Scanning runs from the high bit downward, so each repeat lowers `low`; `high`
                // stays one past the first bit seen.
                it->second.first = bit;
            }
        }
        previous = c;
    }
    return pattern;
}

std::unique_ptr<ParamSplitter> ParamSplitter::Create(const XmlNode& node, const ParamNameToId& nameToId,
                                                     IActionController* controller,
                                                     const ActionConstants& constants)
{
    const std::int32_t sourceId = nameToId(ReadActionString(node, "param", constants));
    if (sourceId == -1)
        ZENTARA_THROW(std::string(kTag) + "source param not found");
    const ParamDescriptor& source = controller->GetParamDescriptor(ToParamId(sourceId));
    if (!source.mHasItemList)
        ZENTARA_THROW(std::string(kTag) + "source param must be discrete: " + source.mName);

    // The file's constants are copied once into an ordered map, which every case then copies.
    OrderedNumericConstants fileConstants(constants.mNumeric.begin(), constants.mNumeric.end());
    std::vector<ParamSplitterCase> cases;
    ForEachActionChild(&node, [&](const XmlNode& child) {
        // Any child other than `case` throws.
        if (NodeName(child) != "case")
            ZENTARA_THROW(std::string(kTag) + "unknown node '" + std::string(NodeName(child)) + "'");
        ParamSplitterCase splitCase;
        const std::string pattern = ReadActionString(child, "bit_pattern", constants);
        splitCase.mTargetId = ToParamId(nameToId(ReadActionString(child, "param", constants)));
        splitCase.mExpression = ReadActionString(child, "value", constants);
        splitCase.mMerge = ReadActionBool(child, "merge", constants, false);
        splitCase.mPattern = ParseBitPattern(pattern);
        // A merge case needs exactly one variable and a discrete target whose item count fits the
        // field. A field [1,3) is 2 bits wide, so the target may have at most 4 items; 5 throws.
        if (splitCase.mMerge) {
            if (splitCase.mPattern.mVariables.size() != 1)
                ZENTARA_THROW("Only 1 variable is allowed when using the `merge` attribute ");
            const ParamDescriptor& target = controller->GetParamDescriptor(splitCase.mTargetId);
            if (!target.mHasItemList)
                ZENTARA_THROW("Parameter declared with attribute `merge` are required to be discrete: `" +
                              target.mName + "`");
            const auto [low, high] = splitCase.mPattern.mVariables.begin()->second;
            if (static_cast<std::uint64_t>(target.GetItemCount()) > (std::uint64_t{1} << (high - low)))
                ZENTARA_THROW("The value does not fit in the bit pattern");
        }
        // Every pattern variable is bound to 0 up front, so each name exists before the first
        // evaluation.
        splitCase.mVariables = fileConstants;
        for (const auto& [c, range] : splitCase.mPattern.mVariables)
            splitCase.mVariables[VariableName(c)] = 0.0;
        cases.push_back(std::move(splitCase));
    });

    std::unique_ptr<ParamSplitter> splitter(new ParamSplitter(ToParamId(sourceId), std::move(cases), controller));
    // Setting values under its own edit source lets the splitter recognise and ignore the echoes
    // of its own edits.
    splitter->mEditSource = controller->TakeEditSource();
    controller->AddParamListener(splitter->mSourceId, splitter.get());
    for (const ParamSplitterCase& splitCase : splitter->mCases)
        if (splitCase.mMerge)
            controller->AddParamListener(splitCase.mTargetId, splitter.get());
    return splitter;
}

ParamSplitter::ParamSplitter(ParamId sourceId, std::vector<ParamSplitterCase> cases, IActionController* controller)
    : mSourceId(sourceId), mCases(std::move(cases)), mController(controller)
{
}

ParamSplitter::~ParamSplitter() = default;

std::optional<std::pair<ParamId, float>> ParamSplitter::ComputeCase(float sourceValue)
{
    // The index uses the source's current item count. A non-discrete source gives index 0.
    const std::size_t sourceItems = ItemCount(mController->GetParamDescriptor(mSourceId));
    const std::uint32_t index = ItemIndex(sourceValue, sourceItems);
    // Cases are tried in document order and the first match wins. With mask 24 and fixed value 16,
    // index 21 (0b10101) matches, because 21 & 24 = 16.
    auto it = std::find_if(mCases.begin(), mCases.end(), [index](const ParamSplitterCase& c) {
        return (index & c.mPattern.mMask) == c.mPattern.mFixedValue;
    });
    if (it == mCases.end())
        return std::nullopt;
    ParamSplitterCase& splitCase = *it;

    double result = 0.0;
    if (splitCase.mExpression == "INV") {
        // "INV" ignores the pattern and sets the target to 1 minus its current value. A target
        // without a parameter reads -1, giving 2, which the clamp reduces to 1.
        result = 1.0 - mController->GetParamValueFloat(splitCase.mTargetId);
    } else {
        for (const auto& [c, range] : splitCase.mPattern.mVariables) {
            const auto [low, high] = range;
            // For index 21 and a = [1,3), the variable `_a_` becomes (21 >> 1) & 3 = 2.
            splitCase.mVariables[VariableName(c)] = static_cast<double>((index >> low) & FieldMask(high - low));
        }
        result = ArithmeticExpression::Evaluate(splitCase.mExpression, splitCase.mVariables);
        const ParamDescriptor& target = mController->GetParamDescriptor(splitCase.mTargetId);
        // For a discrete target, the result is read as an item index, truncated and normalised.
        // With 5 items, 2.7 becomes 2 / 4 = 0.5.
        if (target.mHasItemList) {
            const std::size_t items = target.GetItemCount();
            result = items > 1 ? std::trunc(result) / static_cast<double>(items - 1) : 0.0;
        }
    }
    // NaN is replaced first because std::clamp would return NaN unchanged.
    if (std::isnan(result))
        result = 0.0;
    return std::make_pair(splitCase.mTargetId, static_cast<float>(std::clamp(result, 0.0, 1.0)));
}

void ParamSplitter::ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t editSource)
{
    // A notification is dropped while a merge is in progress, when it is the splitter's own echo,
    // when it comes from edit source 6, or when there is no controller.
    if (mBusy || editSource == mEditSource || editSource == kIgnoredEditSource || mController == nullptr)
        return;
    if (id == mSourceId) {
        // An error of an expression is the actions file's fault: it must not escape into
        // whoever changed the source.
        try {
            if (auto result = ComputeCase(FloatOf(value)))
                mController->SetParamValue(mEditSource, result->first, ParamValue(result->second));
        } catch (const std::exception& e) {
            CLog::GetInstance()->Log("parameters", kLogError, kTag, "expression error: ", e.what());
        }
        return;
    }
    // Target edits from edit sources 4 and 5 are not merged back into the source.
    if (editSource == EditSource::kPresetLock || editSource == 5)
        return;
    // Only merge cases are searched, and the first one with this target is used.
    auto it = std::find_if(mCases.begin(), mCases.end(),
                           [id](const ParamSplitterCase& c) { return c.mMerge && c.mTargetId == id; });
    if (it != mCases.end())
        MergeIntoSource(*it, value);
}

void ParamSplitter::MergeIntoSource(const ParamSplitterCase& splitCase, const ParamValue& value)
{
    const std::size_t targetItems = ItemCount(mController->GetParamDescriptor(splitCase.mTargetId));
    const std::uint32_t field = ItemIndex(FloatOf(value), targetItems);
    // The word starts from the fixed bits, with free bits at 0, and the target's item index goes
    // into the single variable's field. Example: fixed value 16, field [1,3), target index 3 gives
    // word 16 | 6 = 22; with 32 source items that is 22/31.
    std::uint32_t word = splitCase.mPattern.mFixedValue;
    for (const auto& [c, range] : splitCase.mPattern.mVariables) {
        const auto [low, high] = range;
        const std::uint32_t mask = FieldMask(high - low);
        word = (word & ~(mask << low)) | ((field & mask) << low);
    }
    const std::size_t sourceItems = ItemCount(mController->GetParamDescriptor(mSourceId));
    // A word past the last item (a pattern wider than the item count) means the last item.
    const float sourceValue =
        sourceItems > 1 ? std::min(1.0f, static_cast<float>(word) / static_cast<float>(sourceItems - 1)) : 0.0f;
    struct BusyScope {
        bool& busy;
        explicit BusyScope(bool& b) : busy(b) { busy = true; }
        ~BusyScope() { busy = false; }
    } scope(mBusy);
    mController->SetParamValue(mEditSource, mSourceId, ParamValue(sourceValue));
}

} // namespace Zentara::WrapperLib
