/*
 * Reads the `constants` element recursively, adding every entry in document order into one shared
 * ActionConstants, so a later entry can use the constants before it. Each child element is an
 * included file, a numeric constant or a string constant. An included file is loaded and its own
 * `constants` element is parsed with that file's folder as the base and the depth raised by one.
 * Includes past the depth limit throw, which stops a cycle.
 */
#include "actions/ActionFileParsingHelper.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/TextUtilities.h"
#include "basictools/xml/XMLUtils.h"

#include <filesystem>
#include <memory>

namespace Zentara::WrapperLib::ActionFileParsingHelper {

namespace {

// Included files may include others; a cycle stops here.
constexpr int kMaxIncludeDepth = 16;

// The value is copied into a std::string from its pointer and explicit size. A missing attribute
// throws with the attribute's name.
std::string RequiredText(const XmlNode& node, std::string_view name)
{
    const XmlAttribute* attribute = XMLUtils::GetAttribute(name, &node);
    if (attribute == nullptr)
        ZENTARA_THROW(std::string("Attribute (") + std::string(name) + ") required not defined");
    return {attribute->value(), attribute->value_size()};
}

// Substitutes only the string constants added so far. The header's syntax flag picks between
// "${name}" references and alias replacement.
std::string Expand(const std::string& text, const ActionConstants& constants)
{
    return constants.mSyntaxFlag ? stlutils::ReplaceConstants(text, constants.mTexts)
                                 : stlutils::ReplaceAliases(text, constants.mTexts);
}

// A null root or a root without a `constants` element adds nothing. `depth` counts how deeply the
// current file is nested in includes; the top file is 0.
void Parse(const XmlNode* root, ActionConstants& constants, const std::filesystem::path& folder, int depth)
{
    if (root == nullptr)
        return;
    const XmlNode* element = root->first_node("constants");
    if (element == nullptr)
        return;
    ForEachActionChild(element, [&](const XmlNode& child) {
        const std::string_view kind = NodeName(child);
        if (kind == "xmlfile") {
            // The check runs before loading, so files at depths 0 to 15 may include others. An
            // include met at depth 16 throws.
            if (depth >= kMaxIncludeDepth)
                ZENTARA_THROW("Constant files included too deeply");
            // The included path is relative to the folder of the file that names it. u8path reads
            // the name as UTF-8.
            const std::filesystem::path path = folder / std::filesystem::u8path(RequiredText(child, "filename"));
            std::unique_ptr<XMLDocument> document;
            if (!LoadXMLDocumentFromFile(path, document))
                ZENTARA_THROW("xml file '" + path.string() + "' not found.");
            // The included file's parent folder becomes the base, so its own includes resolve
            // beside it rather than beside the top file.
            Parse(document->GetRoot(), constants, path.parent_path(), depth + 1);
            return;
        }
        // Both attributes are required before the kind is checked. An unsupported node that also
        // lacks `name` therefore raises the missing-attribute error, not the unsupported-node one.
        const std::string name = RequiredText(child, "name");
        const std::string value = RequiredText(child, "value");
        if (kind == "double") {
            const double number = ArithmeticExpression::Evaluate(Expand(value, constants), constants.mNumeric);
            // All files share one map, so a name defined twice throws, even when the two
            // definitions are in different included files.
            if (!constants.mNumeric.emplace(name, number).second)
                ZENTARA_THROW("Arithmetic constant \"" + name + "\" already exists !");
        } else if (kind == "string") {
            if (!constants.mTexts.emplace(name, Expand(value, constants)).second)
                ZENTARA_THROW("String constant \"" + name + "\" already exists !");
        } else {
            ZENTARA_THROW("Constants Node not supported in actions xml: " + std::string(kind));
        }
    });
}

} // namespace

// This is the entry point: nesting depth starts at 0.
void ParseActionConstants(const XmlNode* root, ActionConstants& constants, const std::string& folder)
{
    Parse(root, constants, std::filesystem::u8path(folder), 0);
}

} // namespace Zentara::WrapperLib::ActionFileParsingHelper
