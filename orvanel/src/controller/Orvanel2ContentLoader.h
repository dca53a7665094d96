#pragma once
// The product's loader of the parameter description: the base loader plus the seven
// table mappings of the emulated instrument ("OrvanelTable(<name>)"), registered with
// the instrument's descriptors before the parameters are read.

#include "ZentaraProcessor/ContentLoader.h"

namespace Zentara::Orvanel {

class OrvanelContentLoader : public WrapperLib::ContentLoader {
public:
    using ContentLoader::ContentLoader;

    // A registered mapping by name first, else the base loader's text parser.
    MappingTools::ValueMapping MakeValueMappingFromName(const std::string& name, ParsingContext& context) override;
    // Throws CException without descriptors and for a name already defined.
    void RegisterCustomMappings(ParsingContext& context) override;
};

} // namespace Zentara::Orvanel
