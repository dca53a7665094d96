// Processor elements, the two parameter sections, blocks and the parameter walk.

#include "ContentLoader.h"
#include "ContentLoaderPrivate.h"
#include "ParametersParsingHelper.h"

#include "Params/ParamIds.h"
#include "Params/ProcessorDescriptors.h"

#include "basictools/CLog.h"
#include "basictools/xml/XMLUtils.h"

#include <sstream>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// The 14 standard MIDI controllers the vst section declares, with their numbers
// (128 channel pressure, 129 pitch bend).
struct ReservedController {
    const char* name;
    std::int32_t controller;
};
// Each pair is registered with the descriptor table in ReadParameterSections, before the reserved
// host parameters are added.
constexpr ReservedController kReservedControllers[] = {
    {"VST3_PitchBend", 129},         {"VST3_AfterTouch", 128},        {"VST3_CtrlSustainOnOff", 64},
    {"VST3_CtrlSustenutoOnOff", 66}, {"VST3_CtrlSoftPedalOnOff", 67}, {"VST3_CtrlExpression", 11},
    {"VST3_CtrlModWheel", 1},        {"VST3_CtrlBreath", 2},          {"VST3_CtrlAllNotesOff", 123},
    {"VST3_CtrlAllSoundsOff", 120},  {"VST3_CtrlOmniModeOff", 124},   {"VST3_CtrlOmniModeOn", 125},
    {"VST3_CtrlPolyModeOnOff", 126}, {"VST3_CtrlPolyModeOn", 127},
};

// Host ids must stay below the slot stride of global ids.
constexpr std::uint64_t kMaxSectionParams = kParamIdsPerSlot;

// Evaluates nbblock as an arithmetic expression truncated to an integer; a missing attribute means
// one instance, and 0 is accepted, so the block expands to nothing. Values below 0 or above
// kMaxBlockInstances fail at the caller's line, and only a too-large value gets the "at most"
// note.
std::int64_t ReadBlockCount(const XmlNode* block, const ContentLoader::ParsingContext& context, int line)
{
    const XmlAttribute* nbblock = FindAttr(block, "nbblock");
    if (nbblock == nullptr)
        return 1;
    const std::int64_t n = TruncateToInt64(Evaluate(ValueOf(nbblock), context), "nbblock");
    if (n < 0 || n > kMaxBlockInstances) {
        const XmlAttribute* name = FindAttr(block, "name");
        std::string message = "Bad nbblock in block " + (name != nullptr ? ValueOf(name) : std::string()) + ": " +
                              std::to_string(n);
        if (n > 0)
            message += " (at most " + std::to_string(kMaxBlockInstances) + ")";
        Fail(message, line);
    }
    return n;
}

bool ReadBlockBool(const XmlNode* block, std::string_view name, bool defaultValue)
{
    const XmlAttribute* a = FindAttr(block, name);
    return a != nullptr ? xml_tools::ReadBoolAttribute(a, "block") : defaultValue;
}

std::string TextOr(const XmlNode* node, std::string_view name, std::string fallback = {})
{
    const XmlAttribute* a = FindAttr(node, name);
    return a != nullptr ? ValueOf(a) : fallback;
}

void WalkChildren(const XmlNode* element, ContentLoader::ParsingContext& context, ParametersParsingHelper& helper,
                  const BlockContext& block);

// Expands one <block> into nbblock instances. For each, it derives the name prefix, display
// prefix, processor prefix and groups, then reads the block's children with that context, so
// nested blocks chain their prefixes. Per-instance attributes use k, which always runs 1..n, while
// the number appended to names, x, starts at firstblock.
void ExpandBlock(const XmlNode* b, ContentLoader::ParsingContext& context, ParametersParsingHelper& helper,
                 const BlockContext& c)
{
    const std::string name = RequiredValue(b, "name", __LINE__);
    const std::int64_t n = ReadBlockCount(b, context, __LINE__);
    const XmlAttribute* firstAttr = FindAttr(b, "firstblock");
    // firstblock shifts only the appended numbers: name Osc, nbblock 3, firstblock 0 gives Osc0,
    // Osc1, Osc2, whose overrides are still block1_name to block3_name.
    const std::int32_t first = firstAttr != nullptr ? EvaluateInt(ValueOf(firstAttr), context) : 1;

    bool underscore = ReadBlockBool(b, "underscore", true);
    const XmlAttribute* groupName = FindAttr(b, "group_name");
    const XmlAttribute* parentGroupName = FindAttr(b, "parent_group_name");
    // Such an unnamed single block adds no name of its own, so without its underscore a child
    // under an outer Outer block is named Outer_Gain rather than Outer__Gain.
    if (name.empty() && (groupName != nullptr || parentGroupName != nullptr) && n == 1)
        underscore = false;
    const bool noPrefix = ReadBlockBool(b, "block_procname_no_prefix", false);
    const std::string procName = TextOr(b, "block_procname");
    const XmlAttribute* displayName = FindAttr(b, "display_name");

    const ItemList* nameList = nullptr;
    const ItemList* displayList = nullptr;
    if (const XmlAttribute* a = FindAttr(b, "name_list"))
        nameList = ContentLoader::GetBlockItemList(context, ValueOf(a), name, static_cast<std::size_t>(n));
    if (const XmlAttribute* a = FindAttr(b, "display_name_list"))
        displayList = ContentLoader::GetBlockItemList(context, ValueOf(a), name, static_cast<std::size_t>(n));

    for (std::int64_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i + 1);
        // A single instance gets no number, so nbblock 1 named Filter yields Filter, not Filter1.
        const std::string x = n == 1 ? std::string() : std::to_string(i + first);

        std::string instance;
        // Instance name precedence: blockK_name, then the name_list entry, then name plus number.
        if (const XmlAttribute* a = FindAttr(b, "block" + k + "_name"))
            instance = ValueOf(a);
        else if (nameList != nullptr)
            instance = nameList->mTexts[static_cast<std::size_t>(i)];
        else
            instance = name + x;

        // The joining underscore follows the outer block's setting: prefix Osc1 with instance Env2
        // gives Osc1_Env2, or Osc1Env2 when the outer block set underscore false.
        const std::string full =
            c.mNamePrefix.empty() ? instance : c.mNamePrefix + (c.mUnderscore ? "_" : "") + instance;

        std::string display;
        // Display precedence: blockK_displayname, then display_name_list, then display_name, then
        // the instance name; the attribute forms have IDX_ markers replaced from the full name,
        // and display_name also gets the number appended unless it came out empty.
        if (const XmlAttribute* a = FindAttr(b, "block" + k + "_displayname")) {
            display = ContentLoader::ReplaceBlockIndices(ValueOf(a), full, 0);
        } else if (displayList != nullptr) {
            display = displayList->mTexts[static_cast<std::size_t>(i)];
        } else if (displayName != nullptr) {
            display = ContentLoader::ReplaceBlockIndices(ValueOf(displayName), full, 0);
            if (!display.empty())
                display += x;
        } else {
            display = instance;
        }

        // Display parts are joined with a blank, or with nothing when the outer block set
        // underscore false; an empty display leaves just the outer prefix.
        std::string fullDisplay;
        if (c.mDisplayPrefix.empty())
            fullDisplay = display;
        else if (display.empty())
            fullDisplay = c.mDisplayPrefix;
        else
            fullDisplay = c.mDisplayPrefix + (c.mUnderscore ? " " : "") + display;

        // A processor segment exists only when block_procname is given; it is numbered like the
        // instance name and joined to the outer segment under the same underscore rule.
        const std::string q = procName.empty() ? std::string() : procName + x;
        const std::string processorPrefix =
            c.mProcessorPrefix.empty() ? q : c.mProcessorPrefix + (c.mUnderscore ? "_" : "") + q;

        const std::string& label = display.empty() ? instance : display;
        const auto substitutedGroup = [&]() { return ContentLoader::ReplaceBlockIndices(ValueOf(groupName), full, 0); };
        std::string parentGroup;
        std::string group;
        // With parent_group_name, a non-empty value becomes the parent and the group is group_name
        // or the label, while an empty value folds the group into the outer parent (outer + " " +
        // group) and leaves no group. Inside an outer parent, that parent is kept and the group is
        // group_name, else the outer group, else the label. Otherwise the block becomes the parent
        // group and keeps the outer group: top-level Osc with nbblock 2 gives parents Osc1 and
        // Osc2.
        if (parentGroupName != nullptr) {
            parentGroup = ValueOf(parentGroupName);
            group = groupName != nullptr ? substitutedGroup() : label;
            if (parentGroup.empty()) {
                parentGroup = c.mParentGroup.empty() ? group : c.mParentGroup + " " + group;
                group.clear();
            }
        } else if (!c.mParentGroup.empty()) {
            parentGroup = c.mParentGroup;
            group = groupName != nullptr ? substitutedGroup() : (c.mGroup.empty() ? label : c.mGroup);
        } else {
            parentGroup = groupName != nullptr ? substitutedGroup() : label;
            group = c.mGroup;
        }

        // The outer underscore joined this level's names; the block's own underscore and
        // block_procname_no_prefix travel in the inner context to its children.
        const BlockContext inner{full, fullDisplay, processorPrefix, underscore, noPrefix, parentGroup, group};
        ContentLoader::ReadAndInsertParamsTags(b, context, helper, inner);
    }
}

// Walks children in document order: true ifs are walked inline in the same block context, params
// go to the helper, blocks are expanded, and included parameter files have their item lists and
// mapping tables read before their params. Constants, item lists and mapping tables are passed
// over here; any other node fails.
void WalkChildren(const XmlNode* element, ContentLoader::ParsingContext& context, ParametersParsingHelper& helper,
                  const BlockContext& block)
{
    for (const XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (IsNamed(child, "if")) {
            if (ContentLoader::ReadIfElement(child, context))
                WalkChildren(child, context, helper, block);
        } else if (IsNamed(child, "param")) {
            ParamDescriptor descriptor = ContentLoader::ReadParamDeclaration(child, context, helper, block);
            // The deprecated parameter is still added; it only triggers a warning.
            if (descriptor.mName == "PluginEnabled")
                ZLOG("description", kLogWarning,
                     "Deprecated mandatory parameter PluginEnabled found in xml parameters file, consider removing "
                     "it.");
            helper.AddDescriptor(std::move(descriptor));
        } else if (IsNamed(child, "block")) {
            ExpandBlock(child, context, helper, block);
        } else if (IsNamed(child, "xmlfile_parameters")) {
            const ContentLoader::IncludedFile included = ContentLoader::IncludeXmlFile(child, context);
            // The included file stays current until this branch ends.
            CurrentFileScope scope(context, included.mPath);
            ContentLoader::ReadItemLists(included.mRoot, context, false);
            // Lists and tables are registered before the file's params, whose attributes may name
            // them.
            ContentLoader::ReadMappingTables(included.mRoot, context);
            ContentLoader::ReadAndInsertParamsTags(included.mRoot, context, helper, block);
        } else if (IsNamed(child, "constants") || IsNamed(child, "item_list") || IsNamed(child, "mapping-table")) {
            continue;
        } else {
            Fail("Node not enabled " + NameOf(child) + " under parent " + NameOf(element), __LINE__);
        }
    }
}

} // namespace

// ---- ParametersParsingHelper ----------------------------------------------------------

ParametersParsingHelper::ParametersParsingHelper(InstrumentParamDesc* table, bool vstSection, bool addMidiHelpers,
                                                 bool allowAssignableInternal, bool midiAssignableByDefault)
    : mDescriptorTable(table), mVstSection(vstSection), mAddMidiHelpers(addMidiHelpers),
      mAllowAssignableInternal(allowAssignableInternal), mMidiAssignableByDefault(midiAssignableByDefault)
{
    // Only a capacity hint for the per-element count cache that CountParams fills.
    mParamCountCache.reserve(100);
}

ParametersParsingHelper::~ParametersParsingHelper() = default;

// Gives the descriptor an id from its section's current count and appends it. Host ids are
// consecutive positions 0, 1, 2..., and automatable params must all precede the first
// non-automatable one: automatable, automatable, non-automatable, automatable fails at the fourth.
// Internal ids come from MakeInternalParamId on the internal count. An empty display name falls
// back to the name.
void ParametersParsingHelper::AddDescriptor(ParamDescriptor&& descriptor)
{
    if (descriptor.mDisplayName.empty())
        descriptor.mDisplayName = descriptor.mName;
    ParamId id = 0;
    if (mVstSection) {
        const bool automatable = (descriptor.mVstFlags & VstFlag::kCanAutomate) != 0;
        if (!mOnlyAutomatableSoFar && automatable)
            Fail("Parameter " + descriptor.mName +
                     " can't be automatable because the previous parameter  is non automatable.",
                 __LINE__);
        if (!automatable)
            mOnlyAutomatableSoFar = false;
        id = static_cast<ParamId>(mDescriptorTable->GetVstParamCount());
    } else {
        id = MakeInternalParamId(static_cast<std::uint32_t>(mDescriptorTable->GetInternalParamCount()));
    }
    mDescriptorTable->AddDescriptor(std::move(descriptor), id);
}

// ---- Processors ----------------------------------------------------------------------

void ContentLoader::ReadProcessor(const XmlNode* processor, bool mainDefault)
{
    // Requires instance, libname, libpath and libpath64; libpath64 Mods with libname Synth gives
    // Mods\Synth.dll, and is_main overrides mainDefault when present.
    const std::string instance = RequiredValue(processor, "instance", __LINE__);
    const std::string libname = RequiredValue(processor, "libname", __LINE__);
    RequiredValue(processor, "libpath", __LINE__); // must be present; the 64-bit module does not use it
    const std::string libpath64 = RequiredValue(processor, "libpath64", __LINE__);
    // Written as on Windows; the processor host maps it to this platform's module file.
    const std::string libraryPath = libpath64 + "\\" + libname + ".dll";
    bool isMain = mainDefault;
    if (const XmlAttribute* a = FindAttr(processor, "is_main"))
        isMain = xml_tools::ReadBoolAttribute(a, "processor");

    ProcessorDescriptors& registry = *ProcessorDescriptors::GetInstance();
    if (registry.Contains(instance)) {
        // A record a failed read of this description left behind is used again.
        const ProcessorDescriptor& existing = registry.GetDescriptor(instance);
        // Reuse needs both the same library path and IsProcessorOfFailedRead; otherwise the
        // duplicate name fails.
        if (existing.mLibraryPath == libraryPath && IsProcessorOfFailedRead(instance, libraryPath))
            return;
        Fail("Duplicate processor name " + instance, __LINE__);
    }
    // A refused Add is only logged; reading continues and the info line below is still written.
    if (!registry.Add(libraryPath, instance, isMain))
        ZLOG("description", kLogError, "processor descriptor could not be added\n[LOG] ## instance_name = ",
             instance);
    ZLOG("description", kLogInfo, "Processor : id=", instance, ", name=", libraryPath);
}

// ---- Sections ------------------------------------------------------------------------

void ContentLoader::ReadParameterSections(ParsingContext& context)
{
    // Needs exactly one vst and one internal element under the root. Parameters are counted first
    // to check limits and reserve space, then the vst section is read, reserved MIDI controllers
    // and reserved host parameters are appended, and only then is the helper switched to the
    // internal section, whose automatic parameters come last. Because AddDescriptor derives ids
    // from current counts, this order fixes every id.
    const XmlNode* vst = mRoot->first_node("vst");
    if (vst == nullptr)
        Fail(MissingElementMessage("vst"), __LINE__);
    if (vst->next_sibling("vst") != nullptr)
        Fail("Only one vst node is allowed", __LINE__);
    const XmlNode* internal = mRoot->first_node("internal");
    if (internal == nullptr)
        Fail(MissingElementMessage("internal"), __LINE__);
    if (internal->next_sibling("internal") != nullptr)
        Fail("Only one internal node is allowed", __LINE__);

    InstrumentParamDesc* table = context.mDescriptorTable;
    std::unique_ptr<ParametersParsingHelper> helper = CreateParametersParsingHelper(
        table, true, mReadProcessors, mAllowAssignableInternalParam, mMidiAssignableByDefault);
    helper->mMainProcessorInstanceName = mMainProcessorInstanceName;

    const std::uint64_t vstCount = CountParams(vst, *helper, context);
    const std::uint64_t internalCount = CountParams(internal, *helper, context);
    // Totals include parameters appended after the XML ones: the reserved host parameters always,
    // the MIDI helpers only when processors are read.
    const std::uint64_t vstTotal = vstCount + (mReadProcessors ? kReservedVstParamCount + kMidiHelperCount
                                                               : kReservedVstParamCount);
    const std::uint64_t internalTotal = internalCount + kAutomaticInternalParamCount;
    if (vstTotal > kMaxSectionParams || internalTotal > kMaxSectionParams)
        Fail("Too many parameters: " + std::to_string(vstTotal) + " host and " + std::to_string(internalTotal) +
                 " internal, at most " + std::to_string(kMaxSectionParams) + " each",
             __LINE__);
    // Reserves on top of what the table already holds.
    table->Reserve(table->GetVstParamCount() + vstTotal, table->GetInternalParamCount() + internalTotal);

    ReadParamsSection(vst, context, *helper);

    CLog* log = CLog::GetInstance();
    if (mReadProcessors && log->IsEnabled("parameters", kLogInfo)) {
        std::ostringstream list;
        list << "VST Parameters:\n";
        const auto& descriptors = table->GetVstParamDescriptors();
        // The listing stops at the first non-automatable parameter, which AddDescriptor's ordering
        // rule makes the end of the automatable run.
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if ((descriptors[i].mVstFlags & VstFlag::kCanAutomate) == 0)
                break;
            list << i << ": " << descriptors[i].mName << '\n';
        }
        log->Write("parameters", kLogInfo, list);
    }

    for (const ReservedController& c : kReservedControllers)
        table->RegisterReservedMidiController(c.name, c.controller);

    ZLOG("description", kLogInfo, "[XML] Init Vst Reserved parameters.");
    AddReservedVstParameters(*helper, mReadProcessors);
    ZLOG("description", kLogInfo, "[XML] Init Vst Reserved parameters done.");

    // Switch the helper to internal ids before reading that section, and reset the
    // automatable-ordering flag.
    helper->mVstSection = false;
    helper->mOnlyAutomatableSoFar = true;
    ReadParamsSection(internal, context, *helper);
    AddAutomaticInternalParameters(*helper);
}

// Counts the parameters an element will produce without adding any: included files (opened, with
// constants parsed so their expressions resolve), blocks as nbblock times their body, one per
// param, and ifs whose condition holds. A block with nbblock 3 holding 2 params and a true if with
// 1 param adds 3 × 3 = 9. Results are cached per element in the helper and reused on later calls.
std::uint64_t ContentLoader::CountParams(const XmlNode* element, ParametersParsingHelper& helper,
                                         ParsingContext& context)
{
    if (const auto it = helper.mParamCountCache.find(element); it != helper.mParamCountCache.end())
        return it->second;

    std::uint64_t count = 0;
    // Fails as soon as the running total passes the limit, before further siblings are counted.
    const auto add = [&](std::uint64_t more) {
        count += more;
        if (count > kMaxSectionParams)
            Fail("Too many parameters under " + NameOf(element) + ": more than " +
                     std::to_string(kMaxSectionParams),
                 __LINE__);
    };
    for (const XmlNode* child = element->first_node("xmlfile_parameters"); child != nullptr;
         child = child->next_sibling("xmlfile_parameters")) {
        const IncludedFile included = IncludeXmlFile(child, context);
        CurrentFileScope scope(context, included.mPath);
        ParseConstants(included.mRoot, context);
        add(CountParams(included.mRoot, helper, context));
    }
    for (const XmlNode* child = element->first_node("block"); child != nullptr; child = child->next_sibling("block")) {
        const auto n = static_cast<std::uint64_t>(ReadBlockCount(child, context, __LINE__));
        add(n * CountParams(child, helper, context)); // both factors are capped, no overflow
    }
    for (const XmlNode* child = element->first_node("param"); child != nullptr; child = child->next_sibling("param"))
        add(1);
    for (const XmlNode* child = element->first_node("if"); child != nullptr; child = child->next_sibling("if"))
        if (ReadIfElement(child, context))
            add(CountParams(child, helper, context));

    helper.mParamCountCache[element] = count;
    return count;
}

void ContentLoader::ReadAndInsertParamsTags(const XmlNode* element, ParsingContext& context,
                                            ParametersParsingHelper& helper, const BlockContext& block)
{
    ZLOG("description", kLogInfo, "ReadAndInsertParamsTags ", NameOf(element), ", inBlockNodeName:",
         block.mNamePrefix);
    WalkChildren(element, context, helper, block);
}

void ContentLoader::ReadParamsSection(const XmlNode* section, ParsingContext& context,
                                      ParametersParsingHelper& helper)
{
    // Top-level params start with an empty context: no name, display or processor prefix and no
    // groups.
    ReadAndInsertParamsTags(section, context, helper, BlockContext{});
}

// ---- Block indices -------------------------------------------------------------------

std::string ContentLoader::ReplaceBlockIndices(const std::string& text, const std::string& fullName, int offset)
{
    // Replaces each IDX_<block> marker with the number following <block> in fullName, plus offset.
    // The block name ends at the next underscore or blank, or at the next IDX_ if sooner, or at
    // the end; that ending character stays. With fullName Osc2_Env1, "IDX_Osc_Level" gives
    // "2_Level", and offset -1 gives "1_Level".
    static constexpr std::string_view kMarker = "IDX_";
    std::string result = text;
    std::size_t pos = 0;
    while ((pos = result.find(kMarker, pos)) != std::string::npos) {
        const std::size_t nameStart = pos + kMarker.size();
        std::size_t nameEnd = result.find_first_of("_ ", nameStart);
        const std::size_t nextMarker = result.find(kMarker, nameStart);
        if (nameEnd == std::string::npos || (nextMarker != std::string::npos && nextMarker < nameEnd))
            nameEnd = nextMarker;
        if (nameEnd == std::string::npos)
            nameEnd = result.size();
        const std::string blockName = result.substr(nameStart, nameEnd - nameStart);
        if (blockName.empty())
            Fail("Empty block name in '" + text + "' for parameter " + fullName, __LINE__);

        std::size_t found = 0;
        std::size_t digitsStart = std::string::npos;
        // Occurrences not followed by a digit are skipped: in OscMix_Osc3, Osc at the start is
        // followed by M, so the index comes from Osc3 and is 3.
        while ((found = fullName.find(blockName, found)) != std::string::npos) {
            const std::size_t after = found + blockName.size();
            if (after < fullName.size() && fullName[after] >= '0' && fullName[after] <= '9') {
                digitsStart = after;
                break;
            }
            found = after;
        }
        if (digitsStart == std::string::npos)
            Fail("Couldn't find idx in block " + blockName + " for parameter " + fullName, __LINE__);
        std::size_t digitsEnd = digitsStart;
        while (digitsEnd < fullName.size() && fullName[digitsEnd] >= '0' && fullName[digitsEnd] <= '9')
            ++digitsEnd;
        const std::string digits = fullName.substr(digitsStart, digitsEnd - digitsStart);
        long long index = 0;
        // Checking after every digit keeps index within int32 range, so long long never overflows
        // however many digits there are.
        for (char d : digits) {
            index = index * 10 + (d - '0');
            if (index > 2147483647LL)
                Fail("Bad block index for parameter " + fullName + ": " + digits, __LINE__);
        }
        const std::string replacement = std::to_string(index + offset);
        result.replace(pos, nameEnd - pos, replacement);
        // Continue after the inserted digits so they are never scanned as part of a marker.
        pos += replacement.size();
    }
    return result;
}

} // namespace Zentara::WrapperLib
