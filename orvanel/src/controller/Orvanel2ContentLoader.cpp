/*
 * Resolves the value mapping named in a parameter description, preferring the custom table
 * mappings held in the descriptor table over the base loader's parser. RegisterCustomMappings
 * fills that table with one OrvanelPotardMapping per entry of GetOrvanelTableMappings, so a table
 * name resolves only after registration has run.
 */
#include "Orvanel2ContentLoader.h"

#include "OrvanelPotardMapping.h"

#include "basictools/CException.h"

#include <memory>

namespace Zentara::Orvanel {

MappingTools::ValueMapping OrvanelContentLoader::MakeValueMappingFromName(const std::string& name,
                                                                         ParsingContext& context)
{
    // Without descriptors no custom name can match, so the name goes straight to the base loader.
    if (context.mDescriptorTable != nullptr) {
        const auto& customs = context.mDescriptorTable->mMappingTables;
        if (const auto it = customs.find(name); it != customs.end()) {
            MappingTools::ValueMapping mapping;
            // The range comes from the custom mapping's own lowest and highest values, and
            // BindMapping runs only after every setting is in place.
            mapping.SetCustomMapping(*it->second);
            mapping.SetRange(it->second->GetLowestValue(), it->second->GetHighestValue());
            mapping.SetReversed(false);
            mapping.BindMapping();
            return mapping;
        }
    }
    return ContentLoader::MakeValueMappingFromName(name, context);
}

void OrvanelContentLoader::RegisterCustomMappings(ParsingContext& context)
{
    if (context.mDescriptorTable == nullptr)
        throw CException("Can't initialize custom mappings", "orvanel/src/controller/Orvanel2ContentLoader", __LINE__);
    auto& customs = context.mDescriptorTable->mMappingTables;
    for (const OrvanelTableMapping& m : GetOrvanelTableMappings()) {
        // For example the entry Orv50Herz is stored as OrvanelTable(Orv50Herz).
        const std::string name = std::string("OrvanelTable") + "(" + m.name + ")";
        if (customs.contains(name))
            throw CException("Custom mapping '" + name + "' already defined",
                             "wrapperlib/src/Params/ParameterDescriptors", __LINE__);
        customs.emplace(name, std::make_unique<OrvanelPotardMapping>(m.table, static_cast<float>(m.intervals),
                                                                     m.minimum, m.maximum));
    }
}

} // namespace Zentara::Orvanel
