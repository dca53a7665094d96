#pragma once
// Reading the `constants` element of an actions file: numeric constants ("double",
// arithmetic expressions over the constants before them), string constants ("string",
// expanded with the string constants before them) and included constant files
// ("xmlfile", found beside the actions file).

#include "actions/ActionXml.h"

#include <string>

namespace Zentara::WrapperLib::ActionFileParsingHelper {

// Adds the constants of `root`'s `constants` element (none: nothing) to `constants`.
// `folder` is where included files are looked for. Raises CException for a missing
// attribute, a bad expression, a duplicate name or an unreadable included file.
void ParseActionConstants(const XmlNode* root, ActionConstants& constants, const std::string& folder);

} // namespace Zentara::WrapperLib::ActionFileParsingHelper
