/*
 * Runs one read of an instrument's parameter description. ReadContent prepares the instrument's
 * descriptor table and calls ReadDescription, which loads the root file and then reads root
 * attributes, processors, constants, item lists, mapping tables, the custom-mapping hook and the
 * parameter sections, in that order. Afterwards ReadContent clears the per-read context. A
 * process-wide ReadHistory, guarded by its mutex, records which instruments a successful read
 * filled and which processor records a failed read added. This lets a later read replace a
 * half-filled table and lets callers recognise those records. Included files go through
 * IncludeXmlFile, and CurrentFileScope keeps the include chain so that include cycles are
 * detected.
 */
#include "ContentLoader.h"

#include "CTiming.h"
#include "ContentLoaderPrivate.h"
#include "HostType.h"
#include "ParametersParsingHelper.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/math/mapping/PotardMappingFactory.h"
#include "basictools/stlutils/TextUtilities.h"
#include "basictools/xml/XMLNodes.h"
#include "basictools/xml/XMLUtils.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// What reads of this process left behind, so that a read after a failed one (the
// file was fixed) starts clean: instruments filled by a successful read, and the
// processor records registered by failed reads.
struct ReadHistory {
    // Guards both sets; ReadContent and IsProcessorOfFailedRead take it before touching them.
    std::mutex mutex;
    // Ids inserted by successful reads; nothing shown removes them, so a table found non-empty for
    // one of these ids is kept by later reads.
    std::set<std::uint32_t> filledInstruments;
    // One entry per registry record a failed read added, keyed the same way
    // IsProcessorOfFailedRead looks it up.
    std::set<std::pair<std::string, std::string>> processorsOfFailedReads;   // (instance, library path)
};

ReadHistory& GetReadHistory()
{
    // A function-local static, built on first use; the language makes that first initialisation
    // thread-safe.
    static ReadHistory history;
    return history;
}

// Source label given to the CException thrown by ReadRootAttributes.
constexpr const char* kReadContentSource = "Zentara::WrapperLib::ContentLoader::ReadContent";

// -1: ask the platform; anything else: the pinned code.
std::atomic<int> gPinnedHostType{-1};

// Makes the path absolute and resolves its existing prefix. If weakly_canonical reports an error,
// it falls back to lexical normalisation, so include-chain entries and document-map keys still get
// one spelling per file (for example "a/../b.xml" becomes "<cwd>/b.xml").
std::filesystem::path CanonicalPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    if (error)
        return std::filesystem::absolute(path).lexically_normal();
    return canonical;
}

} // namespace

namespace content {

CurrentFileScope::CurrentFileScope(ContentLoader::ParsingContext& context, const std::string& canonicalPath)
    : mContext(context), mSaved(context.mCurrentFile)
{
    // The check runs before the push, so A including B including A fails when the second A
    // arrives. The chain then stays as it was.
    for (const std::string& open : context.mIncludeChain)
        if (open == canonicalPath)
            Fail("xml file '" + canonicalPath + "' includes itself (include cycle).", __LINE__);
    context.mIncludeChain.push_back(canonicalPath);
    context.mCurrentFile = canonicalPath;
}

// Undoes exactly what the constructor did: it pops its own chain entry and restores the file that
// was current before. Nested scopes therefore unwind in reverse order of construction.
CurrentFileScope::~CurrentFileScope()
{
    mContext.mIncludeChain.pop_back();
    mContext.mCurrentFile = mSaved;
}

int CurrentHostType()
{
    // A value of 0 or more means tests pinned a code; -1 defers to the platform.
    const int pinned = gPinnedHostType.load(std::memory_order_relaxed);
    return pinned >= 0 ? pinned : GetHostType();
}

} // namespace content

void ContentLoader::SetHostTypeForTesting(std::optional<int> hostType)
{
    // An empty optional stores -1, which unpins. Relaxed ordering is used because no other data is
    // published with this value.
    gPinnedHostType.store(hostType ? *hostType : -1, std::memory_order_relaxed);
}

ContentLoader::ContentLoader(std::uint32_t instrumentId, bool readProcessors, std::vector<std::string> controllerNames)
    : mInstrumentId(instrumentId), mReadProcessors(readProcessors), mControllerNames(std::move(controllerNames))
{
    // The context points back at this loader. It only gets a table here if the instrument already
    // has one; otherwise the table stays null until ReadContent adds it.
    mContext.mLoader = this;
    InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
    if (array->Contains(instrumentId))
        mContext.mDescriptorTable = &array->Get(instrumentId);
}

ContentLoader::~ContentLoader() = default;

// ---- Hooks ---------------------------------------------------------------------

MappingTools::ValueMapping ContentLoader::MakeValueMappingFromName(const std::string& name, ParsingContext&)
{
    // Default hook: the named potard mapping over 0..1, not reversed, with both precisions set to
    // -1, bound before it is returned.
    MappingTools::ValueMapping mapping(MappingTools::MakePotardMappingFromString(name), 0.0f, 1.0f);
    mapping.SetPrecisions(-1, -1);
    mapping.SetReversed(false);
    mapping.BindMapping();
    return mapping;
}

// Empty by default; derived loaders override it, and ReadDescription calls it between the mapping
// tables and the parameter sections.
void ContentLoader::RegisterCustomMappings(ParsingContext&) {}

void ContentLoader::OnConstantsRead(NumericConstants&) {}

std::unique_ptr<ParametersParsingHelper> ContentLoader::CreateParametersParsingHelper(
    InstrumentParamDesc* table, bool vstSection, bool addMidiHelpers, bool allowAssignableInternal,
    bool midiAssignableByDefault)
{
    // Default hook: the flags go straight to the helper's constructor, in the same order.
    return std::make_unique<ParametersParsingHelper>(table, vstSection, addMidiHelpers, allowAssignableInternal,
                                                     midiAssignableByDefault);
}

// ---- The read ------------------------------------------------------------------

int ContentLoader::ReadContent(const std::string&)
{
    // The path comes from the base loader; the string argument is never read.
    const std::string path = GetCurrentFile();
    mContext.mCurrentFile = path;
    // The timing is logged when this object leaves scope, so every return is measured, including
    // the early empty-path return.
    CTiming timing("Read Parameter XML " + GetFileName(path), kLogInfo, "timing");
    // Makes sure a table exists for the id before the leftover check looks at it.
    mContext.mDescriptorTable = &InstrumentParamDescArray::GetInstance()->AddInstrument(mInstrumentId);
    ReadHistory& history = GetReadHistory();
    {
        std::lock_guard<std::mutex> lock(history.mutex);
        const InstrumentParamDesc& table = *mContext.mDescriptorTable;
        // A table that holds params or mapping tables but was never filled by a successful read is
        // treated as a failed read's leftovers and replaced by a fresh one. A table that a
        // successful read filled is kept as it is.
        const bool leftOver = table.GetVstParamCount() + table.GetInternalParamCount() > 0 ||
                              !table.mMappingTables.empty();
        if (leftOver && !history.filledInstruments.contains(mInstrumentId))
            mContext.mDescriptorTable = &InstrumentParamDescArray::GetInstance()->ReplaceInstrument(mInstrumentId);
    }
    ProcessorDescriptors& registry = *ProcessorDescriptors::GetInstance();
    // Records with ids from this count upward are the ones this read adds. For example, 3 before
    // and 5 after means ids 3 and 4.
    const std::size_t processorsBefore = registry.GetCount();

    // This fails after the table was already added or replaced, but before any parsing.
    if (path.empty()) {
        ZLOG("description", kLogNotice, "[XML] File not initialized, unlock and exit.");
        return kContentReadFailed;
    }
    ZLOG("description", kLogNotice, "Parsing processor contents file ", path);

    int result = kContentReadFailed;
    // Any exception from the read, including those raised by Fail or CException, lands in these
    // handlers and becomes a failed result.
    try {
        result = ReadDescription();
    } catch (const std::exception& e) {
        ZLOG("description", kLogError, "[XML] Error on parse file ", path, " : ", e.what());
        result = kContentReadFailed;
    } catch (...) {
        ZLOG("description", kLogError, "[XML] Error on parse file ", path);
        result = kContentReadFailed;
    }
    // Per-read state is dropped whatever the result. The parsed include documents are freed, and
    // mRoot is nulled because its document no longer exists. The lists themselves stay, since the
    // table owns them.
    mContext.mIncludedDocuments.clear();
    mContext.mIncludeChain.clear();
    mContext.mItemLists.clear();
    mRoot = nullptr;
    {
        std::lock_guard<std::mutex> lock(history.mutex);
        // On failure, every record registered since processorsBefore is remembered by instance
        // name and library path. This treats registry ids as consecutive indices.
        if (result == kContentReadOk) {
            history.filledInstruments.insert(mInstrumentId);
        } else {
            for (std::size_t id = processorsBefore; id < registry.GetCount(); ++id) {
                const ProcessorDescriptor& d = registry.GetDescriptorById(static_cast<std::int32_t>(id));
                history.processorsOfFailedReads.emplace(d.mProcessorInstanceName, d.mLibraryPath);
            }
        }
    }
    return result;
}

bool ContentLoader::IsProcessorOfFailedRead(const std::string& instance, const std::string& libraryPath)
{
    ReadHistory& history = GetReadHistory();
    std::lock_guard<std::mutex> lock(history.mutex);
    // Reads under the same mutex ReadContent writes under.
    return history.processorsOfFailedReads.contains({instance, libraryPath});
}

int ContentLoader::ReadDescription()
{
    const std::string path = GetCurrentFile();
    std::unique_ptr<XMLDocument> document;
    // A file that cannot be loaded and a file without "rootnode" report the same message.
    if (!LoadXMLDocumentFromFile(path, document))
        Fail(MissingElementMessage("rootnode"), __LINE__);
    mRoot = document->GetDocument().first_node("rootnode");
    if (mRoot == nullptr)
        Fail(MissingElementMessage("rootnode"), __LINE__);
    // The chain restarts with the root file, so an include that leads back to it is reported as a
    // cycle.
    mContext.mIncludeChain.assign(1, CanonicalPath(path).string());

    ReadRootAttributes(mRoot);
    ReadProcessors(mRoot);

    // Numeric constants restart for each read. OnConstantsRead then sees them once, after every
    // included constants file has been read.
    mContext.mArithmeticConstants.clear();
    if (!ParseConstants(mRoot, mContext))
        Fail("[Param XML] Couldn't parse constants node.", __LINE__);
    OnConstantsRead(mContext.mArithmeticConstants);

    // Takes the table again from the registry by id before the item lists and parameter sections
    // fill it.
    mContext.mDescriptorTable = &InstrumentParamDescArray::GetInstance()->Get(mInstrumentId);
    ReadItemLists(mRoot, mContext, true);
    ReadMappingTables(mRoot, mContext);
    RegisterCustomMappings(mContext);
    ReadParameterSections(mContext);

    // The document is freed before the mandatory check, which only looks at the finished table.
    mRoot = nullptr;
    document.reset();

    ZLOG("description", kLogInfo, "[XML] Check Internal Params Mandatory.");
    // A broken contract is returned as a failure rather than thrown.
    if (!CheckZentaraMandatoryParameterDescriptors(*this)) {
        ZLOG("description", kLogNotice, "[XML] CheckZentaraMandatoryParameterDescriptors failed, exit.", path);
        return kContentReadFailed;
    }
    return kContentReadOk;
}

void ContentLoader::ReadRootAttributes(const XmlNode* root)
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t bugfix = 0;
    // Any part the reader leaves untouched stays 0.
    xml_tools::ReadVersionAttribute(root, major, minor, bugfix);
    // Stored as bytes; negative parts are refused along with the too large ones.
    if (major > 127 || major < 0)
        throw CException("Version major should be inferior to 127", kReadContentSource, __LINE__);
    if (minor > 127 || minor < 0)
        throw CException("Version minor should be inferior to 127", kReadContentSource, __LINE__);
    if (bugfix > 127 || bugfix < 0)
        throw CException("Version bugfix should be inferior to 127", kReadContentSource, __LINE__);
    InstrumentParamDesc& table = *mContext.mDescriptorTable;
    // Each part is within 0..127 at this point, so the byte cast keeps its value.
    table.mInstrumentVersion = {static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor),
                                static_cast<std::uint8_t>(bugfix)};

    const XmlAttribute* generated = FindAttr(root, "instrument_version_generated");
    // Empty when the attribute is absent.
    table.mInstrumentVersionGenerated = generated != nullptr ? ValueOf(generated) : std::string();

    // Each flag keeps its default (true, false, true) when its attribute is absent.
    if (const XmlAttribute* a = FindAttr(root, "timbrel_params"))
        mTimbrelParams = xml_tools::ReadBoolAttribute(a, "rootnode");
    if (const XmlAttribute* a = FindAttr(root, "allow-assignable-internal-param"))
        mAllowAssignableInternalParam = xml_tools::ReadBoolAttribute(a, "rootnode");
    if (const XmlAttribute* a = FindAttr(root, "midi-assignable-by-default"))
        mMidiAssignableByDefault = xml_tools::ReadBoolAttribute(a, "rootnode");
}

void ContentLoader::ReadProcessors(const XmlNode* root)
{
    const XmlNode* first = root->first_node("processor");
    const XmlNode* last = root->last_node("processor");
    // True only when exactly one processor element exists, because the first and last lookups then
    // return the same node.
    const bool single = first != nullptr && first == last;
    if (mReadProcessors)
        for (const XmlNode* p = first; p != nullptr; p = p->next_sibling("processor"))
            ReadProcessor(p, single);

    // With one processor, its "instance" attribute is the main name even when the records
    // themselves were not read.
    if (single) {
        mMainProcessorInstanceName = RequiredValue(first, "instance", __LINE__);
        return;
    }
    // With several processors or none, the first registry record marked as main gives the name. If
    // there is none, the name is cleared, an error is logged and the read goes on.
    const ProcessorDescriptor* main = ProcessorDescriptors::GetInstance()->FindFirstMain();
    if (main != nullptr) {
        mMainProcessorInstanceName = main->mProcessorInstanceName;
    } else {
        ZLOG("description", kLogError, "ProcessorDescriptors: main processor not found.");
        mMainProcessorInstanceName.clear();
    }
}

// ---- Includes and conditions -------------------------------------------------------

ContentLoader::IncludedFile ContentLoader::IncludeXmlFile(const XmlNode* element, ParsingContext& context)
{
    // Backslashes become forward slashes and the name is resolved against the current file's
    // folder. For example, "sub\y.xml" read from "/d/a/x.xml" gives "/d/a/sub/y.xml".
    const std::string name = ToForwardSlashes(RequiredValue(element, "filename", __LINE__));
    const std::filesystem::path folder = std::filesystem::path(context.mCurrentFile).parent_path();
    const std::filesystem::path path = folder / std::filesystem::u8path(name);
    std::error_code error;
    // An error while checking existence counts as not found.
    if (!std::filesystem::exists(path, error))
        Fail("xml file '" + path.string() + "' not found.", __LINE__);

    const std::string canonical = CanonicalPath(path).string();
    // The slot is created by the lookup. A file is parsed only while its slot is empty, and a
    // failed parse erases the slot so the map never keeps an empty entry.
    std::unique_ptr<XMLDocument>& slot = context.mIncludedDocuments[canonical];
    if (!slot && !LoadXMLDocumentFromFile(canonical, slot)) {
        context.mIncludedDocuments.erase(canonical);
        Fail("Failed to parse xml file '" + canonical + "'", __LINE__);
    }
    // The root is the document's first element, whatever its name.
    XmlNode* root = FirstElement(slot->GetDocument());
    if (root == nullptr)
        Fail("xml file '" + canonical + "' has no root node.", __LINE__);
    return {canonical, root};
}

bool ContentLoader::ReadIfElement(const XmlNode* element, const ParsingContext& context)
{
    const XmlAttribute* constant = FindAttr(element, "constant");
    if (constant == nullptr)
        Fail(MissingAttributeMessage("constant", "if"), __LINE__);
    // String aliases are replaced before the integer evaluation. Only exactly 1 or 0 is accepted,
    // so a value of 2 fails.
    const std::string text = stlutils::ReplaceAliases(ValueOf(constant), context.mStringConstants);
    const std::int32_t value = EvaluateInt(text, context);
    if (value == 1)
        return true;
    if (value == 0)
        return false;
    Fail("<if>: constant must evaluate to 0 or 1.", __LINE__);
}

// ---- Constants ---------------------------------------------------------------------

namespace {

bool IgnoreIfExists(const XmlNode* element)
{
    // Only the literal value "1" enables skipping; "true" does not.
    const XmlAttribute* a = FindAttr(element, "ignore-if-exists");
    return a != nullptr && ValueOf(a) == "1";
}

} // namespace

bool ContentLoader::ParseConstants(const XmlNode* root, ParsingContext& context)
{
    const XmlNode* constants = root->first_node("constants");
    // A file without a constants element succeeds with nothing added.
    if (constants == nullptr)
        return true;
    for (const XmlNode* child = constants->first_node(); child != nullptr; child = child->next_sibling()) {
        // Comments and text nodes are skipped.
        if (child->type() != rapidxml::node_element)
            continue;
        // The included file's constants are read with that file as current. Its result is ignored,
        // so an unknown element there only ends that file's constants.
        if (IsNamed(child, "xmlfile")) {
            const IncludedFile included = IncludeXmlFile(child, context);
            CurrentFileScope scope(context, included.mPath);
            ParseConstants(included.mRoot, context); // an unknown element only ends that file's constants
            continue;
        }
        const std::string name = RequiredValue(child, "name", __LINE__);
        // Names starting with '-' or a digit, and empty names, are refused before the element's
        // kind is even checked.
        if (name.empty() || name[0] == '-' || (name[0] >= '0' && name[0] <= '9'))
            Fail("Constants can't begin with a '-' or a number: " + name, __LINE__);

        if (IsNamed(child, "double")) {
            // With ignore-if-exists="1", an already defined name is skipped before its value is
            // evaluated. Without it, the emplace below fails on the duplicate.
            if (context.mArithmeticConstants.contains(name) && IgnoreIfExists(child))
                continue;
            const std::string valueText = RequiredValue(child, "value", __LINE__);
            const double value = Evaluate(valueText, context);
            // ReadConstantName must consume the whole name; a reserved character stops it early
            // and fails here.
            if (ArithmeticExpression::ReadConstantName(name).second != name.size())
                Fail("Invalid arithmetic constant name \"" + name +
                         "\": contains reserved characters ( ()*/\\%+-<>=!&|)",
                     __LINE__);
            if (!context.mArithmeticConstants.emplace(name, value).second)
                Fail("Arithmetic constant \"" + name + "\" already exists !", __LINE__);
        } else if (IsNamed(child, "string")) {
            if (context.mStringConstants.contains(name) && IgnoreIfExists(child))
                continue;
            const std::string valueText = RequiredValue(child, "value", __LINE__);
            // Aliases are replaced when the constant is defined, so a string constant can build on
            // earlier ones but not on later ones.
            std::string value = stlutils::ReplaceAliases(valueText, context.mStringConstants);
            // A new name and any existing name must not contain one another; for example, "VOL"
            // and "VOL2" conflict whichever comes first.
            for (const auto& [existing, ignored] : context.mStringConstants)
                if (existing.find(name) != std::string::npos || name.find(existing) != std::string::npos)
                    Fail("Conflict in constant names (one is a substring of the other): " + name + " vs " +
                             existing + " ",
                         __LINE__);
            context.mStringConstants.emplace(name, std::move(value));
        } else {
            // Any other element kind is logged and ends the whole loop with false, which
            // ReadDescription turns into a failure.
            ZLOG_HERE("gui", kLogError, "[XML] Constants Node not supported in param xml: ", NameOf(child),
                      " title = ", name);
            return false;
        }
    }
    return true;
}

} // namespace Zentara::WrapperLib
