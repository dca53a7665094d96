/*
 * Builds an action that maps each item of a discrete source parameter to one XML file and, when
 * the source moves, writes that file's connection matrix into the destination parameter. Create
 * resolves both parameter names, finds every child file through Resources and requires exactly one
 * file per source item before it registers the loader as a listener on the source.
 * ParamChangedNotification turns the normalised value into a file index and calls LoadFile.
 * LoadFile parses the dest/src pairs into a 6-byte matrix and writes it with the kXmlDataLoader
 * edit source, or logs the failure and leaves the destination alone.
 */
#include "actions/XMLDataLoader.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kTag = "[XMLDataLoader] ";

// A decimal integer filling the whole text.
std::int32_t ReadId(const XmlNode& node, const XmlAttribute& attribute)
{
    const char* begin = attribute.value();
    const char* end = begin + attribute.value_size();
    std::int32_t value = 0;
    // from_chars skips no spaces and takes no leading '+', and the ptr != end test rejects
    // trailing text, so "7" passes while " 7", "7a" and "" throw; a value out of int32 range also
    // sets an error.
    auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end || begin == end)
        ZENTARA_THROW("invalid id \"" + std::string(begin, end) + "\" in " + std::string(NodeName(node)));
    return value;
}

} // namespace

void XMLDataLoader::SetMatrixBit(std::array<std::uint8_t, kMatrixBytes>& matrix, std::int32_t destination,
                                 std::int32_t source)
{
    // Computed in 64 bits so a large destination cannot overflow before the range test. Example:
    // dest 2, src 3 gives bit 2*6+2 = 14, so byte 1 gets mask 1<<6 = 0x40; dest 7, src 6 gives 47,
    // the last bit, and dest 8 gives 48, which throws.
    const std::int64_t bit = static_cast<std::int64_t>(destination) * 6 + (static_cast<std::int64_t>(source) - 1);
    if (destination < 0 || source < 1 || source > 6 || bit >= kMatrixBits)
        ZENTARA_THROW("connection outside the matrix: dest " + std::to_string(destination) + ", src " +
                      std::to_string(source));
    // An OR, so a pair listed twice in a file just sets the same bit again.
    matrix[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

std::unique_ptr<XMLDataLoader> XMLDataLoader::Create(const XmlNode& node, const std::string& elementName,
                                                     const ParamNameToId& nameToId, IActionController* controller,
                                                     const ActionConstants& constants)
{
    const ParamId sourceId = ToParamId(nameToId(ReadActionString(node, "src", constants, elementName)));
    const ParamId destinationId = ToParamId(nameToId(ReadActionString(node, "dest", constants, elementName)));
    const ParamDescriptor& source = controller->GetParamDescriptor(sourceId);
    // The item list is required because its count decides how many child files must be given.
    if (!source.mHasItemList)
        ZENTARA_THROW(std::string(kTag) + "SrcParam must be discrete: " + source.mName);

    Resources* resources = Resources::GetInstance();
    // Resources must be initialised before FindFile is used in the loop below.
    resources->EnsureInitialised();
    std::vector<std::string> files;
    ForEachActionChild(&node, [&](const XmlNode& child) {
        if (NodeName(child) != "child")
            ZENTARA_THROW(std::string(kTag) + "Unknown node " + std::string(NodeName(child)));
        const XmlAttribute* path = XMLUtils::GetAttribute("path", &child);
        if (path == nullptr)
            ZENTARA_THROW(std::string("Attribute (") + "path" + ") required not defined");
        const std::string written(path->value(), path->value_size());
        std::string folder;
        // A path FindFile cannot locate is dropped silently here and only shows up as the count
        // mismatch below; a found one is stored as its folder joined with the written relative
        // path.
        if (resources->FindFile(written, folder, false))
            files.push_back(folder + written);
    });

    const std::size_t items = source.GetItemCount();
    // Entry i belongs to item i, so the counts must match exactly; an element with no children
    // passes only for a source with no items.
    if (files.size() != items)
        ZENTARA_THROW(std::string(kTag) + "Number of child:  " + std::to_string(files.size()) +
                      " != Numbers of param values: " + std::to_string(items));

    std::unique_ptr<XMLDataLoader> loader(new XMLDataLoader(sourceId, destinationId, std::move(files), controller));
    // Only the source id is listened to, through the raw pointer of the loader handed back to the
    // caller.
    controller->AddParamListener(sourceId, loader.get());
    return loader;
}

XMLDataLoader::XMLDataLoader(ParamId sourceId, ParamId destinationId, std::vector<std::string> files,
                             IActionController* controller)
    : mSourceId(sourceId), mDestinationId(destinationId), mFiles(std::move(files)), mController(controller)
{
}

void XMLDataLoader::ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t /*editSource*/)
{
    if (id != mSourceId)
        return;
    // A repeat of the last float value is ignored; mLastValue starts at -1, so the first
    // notification always loads. Values that are not floats are never filtered and select the
    // first file.
    if (value.IsFloat() && value.GetFloat() == mLastValue)
        return;
    // Stored before loading, so when this file fails, the same value arriving again is skipped.
    mLastValue = value.IsFloat() ? value.GetFloat() : 0.0f;
    if (mFiles.empty())
        return;

    const std::size_t items = mFiles.size();
    // Example with 4 files: 0.6 gives floor(2.4) = 2; 1.0 gives 4, clamped to 3; zero or a
    // negative value gives index 0.
    const double scaled = std::floor(static_cast<double>(mLastValue) * static_cast<double>(items));
    const std::size_t index =
        scaled > 0.0 ? static_cast<std::size_t>(std::min(scaled, static_cast<double>(items - 1))) : 0;
    LoadFile(mFiles[index]);
}

void XMLDataLoader::LoadFile(const std::string& path)
{
    CLog* log = CLog::GetInstance();
    if (!PathExists(path)) {
        log->Log("description", kLogError, "[XML] Error on parse algorithm file ", path);
        return;
    }
    try {
        auto document = std::make_unique<XmlDocument>();   // the pool is large: kept off the stack
        std::string text;
        const XmlNode* root = nullptr;
        try {
            root = XMLDocument::GetRootNode(path, *document, text);
        } catch (const std::exception&) {
            // A throwing parse and a null root end in the same log line below.
            root = nullptr;   // a parse error
        }
        if (root == nullptr) {
            log->Log("midi", kLogError, " Error on opening XML file : algorithm = ", path);
            return;
        }

        // Built locally and zero-initialised, so mMatrix and the destination change only after
        // every pair has parsed; a bad id or pair throws to the catch below first.
        std::array<std::uint8_t, kMatrixBytes> matrix{};
        // A dest with no src children sets no bits, and a root without dest children writes a
        // matrix with no bits set.
        for (const XmlNode* dest = root->first_node("dest"); dest; dest = dest->next_sibling("dest")) {
            const XmlAttribute* destId = dest->first_attribute("id");
            if (destId == nullptr)
                return;   // an incomplete file writes nothing
            const std::int32_t destination = ReadId(*dest, *destId);
            for (const XmlNode* src = dest->first_node("src"); src; src = src->next_sibling("src")) {
                const XmlAttribute* srcId = src->first_attribute("id");
                if (srcId == nullptr)
                    return;
                SetMatrixBit(matrix, destination, ReadId(*src, *srcId));
            }
        }
        // The member keeps the bytes, and its data pointer and size are what the ParamValue is
        // built from.
        mMatrix.assign(matrix.begin(), matrix.end());
        mController->SetParamValue(EditSource::kXmlDataLoader, mDestinationId,
                                   ParamValue(mMatrix.data(), mMatrix.size()));
    } catch (const std::exception& e) {
        // Errors from ReadId, SetMatrixBit or the write are logged with their text when they
        // derive from std::exception, and without it otherwise.
        log->Log("description", kLogError, "[XML] Error on parse XML data file ", path, " : ", e.what());
    } catch (...) {
        log->Log("description", kLogError, "[XML] Error on parse XML data file ", path);
    }
}

} // namespace Zentara::WrapperLib
