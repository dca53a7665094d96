// Item lists of the parameter description: named lists, the items of one
// parameter, generated ranges and versioned lists.

#include "ContentLoader.h"
#include "ContentLoaderPrivate.h"

#include "basictools/CLog.h"
#include "basictools/stlutils/TextUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// Item texts longer than 256 characters fail.
constexpr std::size_t kMaxItemTextLength = 256;

std::int32_t NextCounter(const ItemList& list)
{
    // The next automatic value follows the list's last processor value: values {0, 5} give 6, and
    // an empty list gives 0.
    return list.mProcessorValues.empty() ? 0 : list.mProcessorValues.back() + 1;
}

ItemList* FindNamedList(const ContentLoader::ParsingContext& context, const std::string& name, int line)
{
    // Named lists from ReadItemLists and cached generated ranges share this map, so either can be
    // found by name.
    const auto it = context.mItemLists.find(name);
    if (it == context.mItemLists.end())
        Fail("Item List " + name + " not existing", line);
    return it->second;
}

bool Less(const VersionNumbers& a, const VersionNumbers& b)
{
    // Lexicographic comparison: {1,2,9} < {1,3,0}.
    return a < b; // major, then minor, then bugfix
}

void CheckRangeSize(double count, const std::string& ownerName, int line)
{
    // Written as !(count >= 0.0) so that NaN fails too. For example, from 0 to 200000 is 200001
    // items and fails.
    if (!(count >= 0.0) || count > static_cast<double>(kMaxGeneratedItems)) {
        std::ostringstream message;
        message << ownerName << ": a range of " << count << " items is over the limit of " << kMaxGeneratedItems
                << " items.";
        Fail(message.str(), line);
    }
}

// One child of a list being built (the item step).
void ReadItemChild(const XmlNode* child, ItemList& list, ContentLoader::ParsingContext& context,
                   const std::string& ownerName, bool transmitted, std::int32_t& counter)
{
    // When the condition is 1, the children are read recursively into the same list with the same
    // counter; when it is 0, they are skipped.
    if (IsNamed(child, "if")) {
        if (ContentLoader::ReadIfElement(child, context))
            ForEachChildElement(child, [&](const XmlNode* inner) {
                ReadItemChild(inner, list, context, ownerName, transmitted, counter);
            });
        return;
    }
    // A nested named list is copied onto the end, and the counter continues after its last value.
    if (IsNamed(child, "item_list")) {
        if (FindAttr(child, "version") != nullptr)
            Fail(ownerName + ": can't have versionned item_list inside another item_list.", __LINE__);
        const std::string name = RequiredValue(child, "name", __LINE__);
        list.Append(*FindNamedList(context, name, __LINE__));
        counter = NextCounter(list);
        return;
    }
    // Elements other than if, item_list and item are silently ignored.
    if (!IsNamed(child, "item"))
        return;
    // An item with "from" expands into a range appended to this list.
    if (FindAttr(child, "from") != nullptr) {
        ContentLoader::GetPrecomputedFromToList(&list, child, ownerName, context, counter);
        return;
    }

    std::string text = RequiredValue(child, "text", __LINE__);
    if (text.size() > kMaxItemTextLength)
        Fail("Item too long " + text, __LINE__);
    list.mTexts.push_back(std::move(text));

    const XmlAttribute* processorValue = FindAttr(child, "processorvalue");
    std::int32_t value = counter;
    if (processorValue != nullptr) {
        // One explicit value makes the list non-automatic for every item that follows.
        list.mAutomatic = false;
        const std::string valueText = ValueOf(processorValue);
        const double read = std::atof(valueText.c_str());
        // The value is read with atof. Non-finite values and magnitudes of 2^31 or more fail
        // before the cast. The truncated value is then compared as a float, so "2.5" becomes 2,
        // differs and fails, while "3.0" passes.
        if (!std::isfinite(read) || std::fabs(read) >= 2147483648.0)
            Fail(ownerName + ": processorvalue " + valueText + " is out of the 32-bit integer range", __LINE__);
        value = static_cast<std::int32_t>(read); // toward zero
        if (static_cast<float>(value) != static_cast<float>(read)) {
            ZLOG("description", kLogError, "Node ", NameOf(child), " in ", ownerName,
                 " uses a non int discrete value, the items should be mapped to int values for the processor");
            Fail(ownerName + " uses a non int discrete value, the items should be mapped to int values for the "
                             "processor",
                 __LINE__);
        }
    } else if (!list.mAutomatic) {
        // An item without a value after a valued item is logged and gets the counter. For a
        // transmitted param, it then fails below, after having been pushed.
        ZLOG("description", kLogError, "Node ", NameOf(child), " in ", ownerName,
             " uses item without specifying the value for the processor\n"
             "If you prefer to have automatic values use just never set the processor value for any of the items "
             "and values will be starting at zero like an enumeration ");
    }
    list.mProcessorValues.push_back(value);
    if (transmitted && !list.mAutomatic && processorValue == nullptr)
        Fail(MissingAttributeMessage("processorvalue"), __LINE__);
    // The counter advances by one for each item, whether or not the item carried its own value.
    ++counter;
}

} // namespace

void ContentLoader::ReadItemLists(const XmlNode* root, ParsingContext& context, bool clear)
{
    // The root read passes clear=true. A list is stored only after it is built, so it can only
    // refer to lists defined before it, not to itself.
    if (clear)
        context.mItemLists.clear();
    for (const XmlNode* element = root->first_node("item_list"); element != nullptr;
         element = element->next_sibling("item_list")) {
        const std::string name = RequiredValue(element, "name", __LINE__);
        if (context.mItemLists.contains(name))
            Fail("Duplicated Item List name " + name, __LINE__);
        ItemList* list = ReadUnversionnedItemList(element, context, name, false);
        context.mItemLists.emplace(name, list);
    }
}

void ContentLoader::ReadParamItems(const XmlNode* param, ParsingContext& context, ParamDescriptor& descriptor)
{
    // Resets all item state first, so the descriptor ends with only what this param declares.
    descriptor.mHasItemList = true;
    descriptor.mItemList = nullptr;
    descriptor.mVersionedValues.clear();

    bool hasVersioned = false;
    bool hasNormal = false;
    // First pass classifies the children: any child element other than a versioned item_list
    // counts as normal.
    ForEachChildElement(param, [&](const XmlNode* child) {
        if (IsNamed(child, "item_list") && FindAttr(child, "version") != nullptr)
            hasVersioned = true;
        else
            hasNormal = true;
    });

    if (hasVersioned) {
        if (hasNormal)
            Fail(descriptor.mName + ": can't have versionned item_list and normal items in the same param.",
                 __LINE__);
        // Each versioned child is read in order, so mItemList ends as the last one listed.
        ForEachChildElement(param,
                            [&](const XmlNode* child) { ReadVersionedItemList(context, descriptor, child); });
    } else {
        descriptor.mItemList = ReadUnversionnedItemList(param, context, descriptor.mName, descriptor.IsTransmitted());
    }

    // default_item is mapped to index/(count-1). For example, 5 items with default_item 2 gives
    // 0.5, and a single item gives 0. When the attribute is absent or there are no items, the
    // default is 0 and mResetValue is left untouched.
    const std::size_t count = descriptor.GetItemCount();
    const XmlAttribute* defaultItem = FindAttr(param, "default_item");
    if (defaultItem != nullptr && count >= 1) {
        const std::int32_t index = EvaluateInt(ValueOf(defaultItem), context);
        if (index < 0 || static_cast<std::size_t>(index) >= count)
            Fail(descriptor.mName + ": default_item " + std::to_string(index) + " invalid. Parameter has " +
                     std::to_string(count) + " discrete values.",
                 __LINE__);
        const float value = count == 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
        descriptor.mDefaultValue = ParamValue(value);
        descriptor.mResetValue = value;
    } else {
        descriptor.mDefaultValue = ParamValue(0.0f);
    }
}

void ContentLoader::ReadVersionedItemList(ParsingContext& context, ParamDescriptor& descriptor,
                                          const XmlNode* itemList)
{
    const std::string name = RequiredValue(itemList, "name", __LINE__);
    ItemList* list = FindNamedList(context, name, __LINE__);
    // String aliases in the version are replaced before it is parsed.
    const std::string versionText =
        stlutils::ReplaceAliases(RequiredValue(itemList, "version", __LINE__), context.mStringConstants);
    const VersionNumbers version = ParseVersion(versionText);

    std::vector<VersionedParamValues>& records = descriptor.mVersionedValues;
    // Versions must not decrease; an equal version is accepted.
    if (!records.empty()) {
        const VersionedParamValues& last = records.back();
        if (Less(version, {last.mMajor, last.mMinor, last.mBugfix}))
            Fail("Versionned item lists must be ordered by version number", __LINE__);
    } else {
        records.reserve(3);
    }
    VersionedParamValues record;
    record.mMajor = version[0];
    record.mMinor = version[1];
    record.mBugfix = version[2];
    record.mItemList = list;
    records.push_back(std::move(record));
    // The plain item list follows the latest version added.
    descriptor.mItemList = list;
}

ItemList* ContentLoader::ReadUnversionnedItemList(const XmlNode* element, ParsingContext& context,
                                                  const std::string& ownerName, bool transmitted)
{
    std::size_t count = 0;
    const XmlNode* only = nullptr;
    // Only child elements are counted; the last one is kept for the single-child cases below.
    ForEachChildElement(element, [&](const XmlNode* child) {
        ++count;
        only = child;
    });

    // A lone item_list child shares the named list itself; nothing is copied.
    if (count == 1 && IsNamed(only, "item_list")) {
        const std::string name = RequiredValue(only, "name", __LINE__);
        return FindNamedList(context, name, __LINE__);
    }
    // A lone range may return a cached list that other params also share.
    if (count == 1 && FindAttr(only, "from") != nullptr) {
        std::int32_t counter = 0;
        return GetPrecomputedFromToList(nullptr, only, ownerName, context, counter);
    }

    // Otherwise a new list, owned by the table, is built item by item.
    ItemList* list = context.mDescriptorTable->NewItemList();
    list->mTexts.reserve(count);
    list->mProcessorValues.reserve(count);
    std::int32_t counter = 0;
    ForEachChildElement(element, [&](const XmlNode* child) {
        ReadItemChild(child, *list, context, ownerName, transmitted, counter);
    });
    return list;
}

ItemList* ContentLoader::GetPrecomputedFromToList(ItemList* list, const XmlNode* item, const std::string& ownerName,
                                                  ParsingContext& context, std::int32_t& counter)
{
    const XmlAttribute* from = FindAttr(item, "from");
    const XmlAttribute* to = FindAttr(item, "to");
    const XmlAttribute* nb = FindAttr(item, "nb");
    const XmlAttribute* step = FindAttr(item, "step");
    const XmlAttribute* text = FindAttr(item, "text");
    const XmlAttribute* firstValue = FindAttr(item, "first-processor-value");
    if (from == nullptr)
        Fail("Internal error in GetPrecomputedFromToList.", __LINE__);

    // The key describes the range so that identical ranges share one list. For example, from 1 to
    // 3 with text "Ch " gives "__From1_To3_Ch ".
    std::string key = "__From";
    std::int32_t fromInt = 0;
    std::int32_t toInt = 0;
    double fromValue = 0.0;
    double stepValue = 1.0;
    std::uint64_t nbCount = 0;
    bool whole = true;
    // The to form uses integer endpoints and is inclusive in either direction; "nb" or "step"
    // alongside "to" fails.
    if (to != nullptr) {
        if (nb != nullptr)
            Fail(ownerName + ": 'to' and 'nb' are mutually exclusive.", __LINE__);
        if (step != nullptr)
            Fail(ownerName + ": 'to' and 'step' can't be used together. Use 'step' and 'nb' instead.", __LINE__);
        fromInt = EvaluateInt(ValueOf(from), context);
        toInt = EvaluateInt(ValueOf(to), context);
        CheckRangeSize(std::fabs(static_cast<double>(toInt) - static_cast<double>(fromInt)) + 1.0, ownerName,
                       __LINE__);
        key += std::to_string(fromInt) + "_To" + std::to_string(toInt);
    } else if (nb != nullptr) {
        fromValue = Evaluate(ValueOf(from), context);
        if (step != nullptr)
            stepValue = Evaluate(ValueOf(step), context);
        // nb is truncated, so 2.7 gives 2 items; step defaults to 1.
        const double nbValue = std::trunc(Evaluate(ValueOf(nb), context));
        CheckRangeSize(nbValue, ownerName, __LINE__);
        nbCount = static_cast<std::uint64_t>(nbValue);
        const float fromFloat = static_cast<float>(fromValue);
        // Whole ranges are ones where the step is integral and "from" is integral as a float.
        // Their key and texts use integers.
        whole = std::trunc(stepValue) == stepValue && std::trunc(fromFloat) == fromFloat;
        // Whole ranges are written through 64-bit integers: keep them far from overflow.
        if (!(std::fabs(fromValue) < 1e15) || !(std::fabs(stepValue) < 1e9))
            whole = false;
        if (whole) {
            key += std::to_string(static_cast<long long>(fromValue)) + "_Step" +
                   std::to_string(static_cast<long long>(stepValue)) + "_Nb" + std::to_string(nbCount);
        } else {
            // Non-whole keys use %f, so values that print alike at six decimals share one key.
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "%f_Step%f_Nb", fromValue, stepValue);
            key += buffer + std::to_string(nbCount);
        }
    } else {
        Fail(ownerName + ": 'from' requires 'to' or 'nb'.", __LINE__);
    }
    const std::string prefix = text != nullptr ? ValueOf(text) : std::string();
    if (!prefix.empty())
        key += "_" + prefix;

    const auto found = context.mItemLists.find(key);
    // On a cache hit, with a target list, the cached items are copied onto its end; without one,
    // the cached list itself is returned. first-processor-value is not read on this path.
    if (found != context.mItemLists.end()) {
        ItemList* result = found->second;
        if (list != nullptr) {
            list->Append(*result);
            result = list;
        }
        counter = NextCounter(*result);
        return result;
    }

    // A standalone range gets a new cached list. Ranges built straight into a caller's list are
    // not cached.
    if (list == nullptr) {
        list = context.mDescriptorTable->NewItemList();
        context.mItemLists.emplace(key, list);
    }
    // Values start at first-processor-value (read with atoi) when given, otherwise at the counter.
    std::int32_t value = firstValue != nullptr ? std::atoi(ValueOf(firstValue).c_str()) : counter;
    auto append = [&](std::string itemText) {
        list->mTexts.push_back(std::move(itemText));
        list->mProcessorValues.push_back(value++);
    };
    if (to != nullptr) {
        // From 3 to 1 gives texts 3, 2, 1 with consecutive values from the starting value upward.
        const std::int32_t direction = fromInt <= toInt ? 1 : -1;
        const std::size_t count = static_cast<std::size_t>(std::llabs(static_cast<long long>(toInt) - fromInt)) + 1;
        list->mTexts.reserve(list->mTexts.size() + count);
        list->mProcessorValues.reserve(list->mProcessorValues.size() + count);
        for (long long i = fromInt;; i += direction) {
            append(prefix + std::to_string(i));
            if (i == toInt)
                break;
        }
    } else {
        list->mTexts.reserve(list->mTexts.size() + nbCount);
        list->mProcessorValues.reserve(list->mProcessorValues.size() + nbCount);
        // x accumulates the step. For example, from 0 with step 0.5 and nb 3 is not whole and
        // gives "0", "0.5", "1".
        double x = fromValue;
        for (std::uint64_t n = 0; n < nbCount; ++n, x += stepValue) {
            std::ostringstream itemText;
            itemText << prefix;
            if (whole)
                itemText << static_cast<long long>(x);
            else
                itemText << static_cast<float>(x);
            append(itemText.str());
        }
    }
    // The caller's counter continues right after the last value written.
    counter = value;
    return list;
}

ItemList* ContentLoader::GetBlockItemList(const ParsingContext& context, const std::string& name,
                                          const std::string& blockName, std::size_t instanceCount)
{
    const auto it = context.mItemLists.find(name);
    if (it == context.mItemLists.end())
        Fail("can't find item_list " + name + " for block " + blockName, __LINE__);
    // A block's list needs exactly one item per block instance; 4 items for 3 instances fails.
    const std::size_t count = it->second->GetCount();
    if (count != instanceCount)
        Fail("item_list " + name + " has " + std::to_string(count) + " values but block " + blockName + " expects " +
                 std::to_string(instanceCount),
             __LINE__);
    return it->second;
}

} // namespace Zentara::WrapperLib
