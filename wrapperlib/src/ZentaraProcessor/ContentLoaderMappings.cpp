// Value mappings of parameters and the named mapping tables.

#include "ContentLoader.h"
#include "ContentLoaderPrivate.h"

#include "basictools/math/mapping/PotardMappingFactory.h"
#include "basictools/math/mapping/TablePotardMapping.h"
#include "basictools/stlutils/TextUtilities.h"
#include "basictools/xml/XMLUtils.h"

#include <cerrno>
#include <cstdlib>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// Separators between the numbers of a table: commas, blanks, tabs, the float
// suffix f, and line breaks (files wrap long tables and end in a line break).
bool IsTableSeparator(char c)
{
    // Because f counts as a separator, a list such as "0.5f, 1.0f" parses: strtof reads 0.5 and
    // stops at the f, which the loop then steps over along with the comma and blank.
    return c == ',' || c == ' ' || c == '\t' || c == 'f' || c == '\n' || c == '\r';
}

// Skips separators one character at a time and converts each run between them with strtof, so "0,
// 0.25f,\n1" gives {0, 0.25, 1}; empty or separator-only text gives an empty vector without error.
std::vector<float> ParseTableValues(const std::string& name, const std::string& values)
{
    std::vector<float> points;
    const char* p = values.c_str();
    const char* end = p + values.size();
    while (p < end) {
        if (IsTableSeparator(*p)) {
            ++p;
            continue;
        }
        char* next = nullptr;
        const float value = std::strtof(p, &next);
        // strtof consumed nothing, so the text at p is not a number (for example a letter other
        // than f); the message quotes everything from there to the end.
        if (next == p)
            Fail("mapping-table '" + name + "': Can't convert value to float: " + std::string(p, end), __LINE__);
        points.push_back(value);
        // Resume right after the characters strtof used.
        p = next;
    }
    return points;
}

} // namespace

// Registers each mapping-table element found directly under root in the descriptor table's map,
// keyed by name; the same map is filled from the main document and from included parameter files,
// so a name defined twice anywhere fails. Values are parsed before the duplicate check, so a bad
// value list is reported first.
void ContentLoader::ReadMappingTables(const XmlNode* root, ParsingContext& context)
{
    for (const XmlNode* element = root->first_node("mapping-table"); element != nullptr;
         element = element->next_sibling("mapping-table")) {
        const std::string name = RequiredValue(element, "name", __LINE__);
        const std::string values = RequiredValue(element, "values", __LINE__);
        auto table = std::make_unique<MappingTools::TablePotardMapping>(ParseTableValues(name, values));
        auto& tables = context.mDescriptorTable->mMappingTables;
        if (tables.contains(name))
            Fail("Custom mapping '" + name + "' already defined", __LINE__);
        tables.emplace(name, std::move(table));
    }
}

// Returns nullopt when none of mapping, mapping-min, mapping-max or mapping-table is present,
// which callers take as no mapping; a named mapping and a table exclude each other. Precision and
// flipped are applied afterwards to whichever mapping was built, and on their own they create
// none.
std::optional<MappingTools::ValueMapping> ContentLoader::ReadMappingAttributes(const MappingAttributes& attributes,
                                                                              std::string_view ownerName,
                                                                              const std::string& fullName,
                                                                              ParsingContext& context)
{
    std::optional<MappingTools::ValueMapping> result;
    if (attributes.mMapping != nullptr || attributes.mMin != nullptr || attributes.mMax != nullptr) {
        if (attributes.mTable != nullptr)
            Fail("mapping-table is not compatible with mapping, mapping-min, and mapping-max.", __LINE__);
        // Giving only mapping-min and mapping-max selects the linear mapping.
        const std::string name = attributes.mMapping != nullptr ? ValueOf(attributes.mMapping) : "linear";
        if (context.mLoader != nullptr) {
            result = context.mLoader->MakeValueMappingFromName(name, context);
        } else {
            // Without a loader the mapping is built directly from the name with a 0 to 1 range.
            result.emplace(MappingTools::MakePotardMappingFromString(name), 0.0f, 1.0f);
        }
        // Mappings that don't cover their range by themselves need both bounds, each an arithmetic
        // expression evaluated with the context's constants.
        if (!result->CoversRange()) {
            if (attributes.mMin == nullptr)
                Fail(MissingAttributeMessage("mapping-min", fullName), __LINE__);
            if (attributes.mMax == nullptr)
                Fail(MissingAttributeMessage("mapping-max", fullName), __LINE__);
            const auto low = static_cast<float>(Evaluate(ValueOf(attributes.mMin), context));
            const auto high = static_cast<float>(Evaluate(ValueOf(attributes.mMax), context));
            result->SetRange(low, high);
        }
    } else if (attributes.mTable != nullptr) {
        const std::string name = ValueOf(attributes.mTable);
        const auto& tables = context.mDescriptorTable->mMappingTables;
        const auto it = tables.find(name);
        if (it == tables.end())
            Fail("mapping-table '" + name + "' not found.", __LINE__);
        // A table mapping takes its range from the table's lowest and highest values and starts
        // with precisions -1, -1 and not reversed; the precision and flipped attributes below can
        // still override these.
        result.emplace();
        result->SetCustomMapping(*it->second);
        result->SetRange(it->second->GetLowestValue(), it->second->GetHighestValue());
        result->SetPrecisions(-1, -1);
        result->SetReversed(false);
    } else {
        return std::nullopt;
    }

    // atoi gives 0 for non-numeric text. Fine follows coarse unless finetune is given and is not
    // -1: precision 2 with finetune absent or -1 gives (2, 2), with finetune 4 gives (2, 4);
    // finetune without precision is ignored.
    if (attributes.mPrecision != nullptr) {
        const int coarse = std::atoi(ValueOf(attributes.mPrecision).c_str());
        int fine = coarse;
        if (attributes.mPrecisionFinetune != nullptr) {
            const int given = std::atoi(ValueOf(attributes.mPrecisionFinetune).c_str());
            if (given != -1)
                fine = given;
        }
        result->SetPrecisions(coarse, fine);
    }
    if (attributes.mFlipped != nullptr)
        result->SetReversed(xml_tools::ReadBoolAttribute(attributes.mFlipped, ownerName));
    return result;
}

// Reads the same attribute set from a <mapping> child element, passing the element's own name on
// as the owner for flipped.
std::optional<MappingTools::ValueMapping> ContentLoader::ReadMappingChild(const XmlNode* mapping,
                                                                         const std::string& fullName,
                                                                         ParsingContext& context)
{
    MappingAttributes attributes;
    attributes.mMapping = FindAttr(mapping, "mapping");
    attributes.mMin = FindAttr(mapping, "mapping-min");
    attributes.mMax = FindAttr(mapping, "mapping-max");
    attributes.mPrecision = FindAttr(mapping, "mapping-precision");
    attributes.mPrecisionFinetune = FindAttr(mapping, "mapping-precision-finetune");
    attributes.mFlipped = FindAttr(mapping, "mapping-flipped");
    attributes.mTable = FindAttr(mapping, "mapping-table");
    return ReadMappingAttributes(attributes, NameOf(mapping), fullName, context);
}

// Mapping attributes on the param itself win and forbid <mapping> children. Otherwise each
// <mapping version=...> child adds a versioned record and the last one becomes the current
// mapping; with neither, descriptor.mValueMapping is left as it was.
void ContentLoader::ReadParamMapping(const XmlNode* param, const MappingAttributes& attributes,
                                     ParamDescriptor& descriptor, ParsingContext& context)
{
    const std::string& fullName = descriptor.mName;
    if (std::optional<MappingTools::ValueMapping> mapping =
            ReadMappingAttributes(attributes, NameOf(param), fullName, context)) {
        descriptor.mValueMapping = *mapping;
        if (param->first_node("mapping") != nullptr)
            Fail(fullName + ": can't have <mapping> child node if the param already has mapping attributes",
                 __LINE__);
        return;
    }

    std::vector<VersionedParamValues>& records = descriptor.mVersionedValues;
    bool any = false;
    for (const XmlNode* child = param->first_node("mapping"); child != nullptr;
         child = child->next_sibling("mapping")) {
        // Aliases from the string constants are replaced in the version text before it is parsed.
        const std::string versionText = stlutils::ReplaceAliases(RequiredValue(child, "version", __LINE__, fullName),
                                                                 context.mStringConstants);
        const VersionNumbers version = ParseVersion(versionText);
        std::optional<MappingTools::ValueMapping> mapping = ReadMappingChild(child, fullName, context);
        // A child with only precision or flipped attributes yields nullopt and fails here.
        if (!mapping)
            Fail(fullName + ": missing mapping info in <mapping> child node.", __LINE__);
        if (!records.empty()) {
            const VersionedParamValues& last = records.back();
            // Only a version strictly lower than the previous record fails, so children with equal
            // versions are all kept in document order.
            if (version < VersionNumbers{last.mMajor, last.mMinor, last.mBugfix})
                Fail("Versionned mappings must be ordered by version number", __LINE__);
        }
        VersionedParamValues record;
        record.mMajor = version[0];
        record.mMinor = version[1];
        record.mBugfix = version[2];
        record.mValueMapping = std::move(*mapping);
        records.push_back(std::move(record));
        any = true;
    }
    // The last record, the highest version given the ordering check, becomes the default mapping.
    if (any)
        descriptor.mValueMapping = records.back().mValueMapping;
}

} // namespace Zentara::WrapperLib
