// One `param` element of the parameter description turned into a descriptor.

#include "ContentLoader.h"
#include "ContentLoaderPrivate.h"
#include "HostType.h"
#include "ParametersParsingHelper.h"

#include "Params/AudioSample.h"
#include "Params/ProcessorDescriptors.h"

#include "basictools/CLog.h"
#include "basictools/xml/XMLUtils.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace Zentara::WrapperLib {

using namespace content;

namespace {

// The attribute vocabulary of a param element, grouped by theme.
#define ORVANEL_PARAM_ATTRIBUTES(X)                                                                                  \
    X(Name, "name") X(DisplayName, "display_name") X(ShortDisplayName, "short_display_name")                       \
    X(GroupName, "group_name") X(ParentGroupName, "parent_group_name") X(TextDesc, "text_desc") X(Unit, "unit")    \
    X(MidiPrefixName, "midiprefixname")                                                                            \
    X(ProcessorInstance, "processor_instance") X(ProcessorParamName, "processor_paramname")                        \
    X(TransmittedToProcessor, "transmittedtoprocessor") X(PreProcessor, "preprocessor")                             \
    X(SharedByPreAndProcessor, "shared_by_pre_and_processor")                                                      \
    X(SendToPreproDuringTransition, "send_to_prepro_during_transition") X(TriggerTransition, "trigger_transition") \
    X(UpdatePresetChangeFromEngine, "updatepresetchangefromengine")                                                \
    X(DefaultValNorm, "defaultvalnorm") X(DefaultValNormEval, "defaultvalnormeval")                                \
    X(DefaultValMapped, "defaultvalmapped") X(DefaultItem, "default_item") X(Resetable, "resetable")              \
    X(ResetValNorm, "resetvalnorm") X(DataSize, "datasize") X(DataInitVal, "datainitval")                          \
    X(DataInitType, "datainittype") X(VariableSize, "variablesize") X(SingleId, "singleid") X(Stream, "stream")    \
    X(RpnScaleFactor, "rpnscalefactor")                                                                            \
    X(VstNoFlag, "vstnoflag") X(Bypass, "bypass") X(Automatable, "automatable") X(MidiCC, "midicc")                \
    X(IsMeterValue, "ismetervalue") X(IsProgramChange, "isprogramchange") X(MidiAssignable, "midiassignable")     \
    X(SavedInState, "savedinstate") X(SavedInPreset, "savedinpreset") X(SavedInPrefFile, "savedinpreffile")       \
    X(SavedInPresetIfUserChangeMacro, "savedinpresetifuserchangemacro") X(NotSetModified, "notsetmodified")        \
    X(IgnoreOnLoad, "ignoreonload") X(ResetOnLoad, "resetonload") X(HistoryIgnoreFromUI, "historyignorefromUI")   \
    X(HistoryIgnoreFromProcessor, "historyignorefromprocessor") X(OptimizeSave, "optimizesave")                    \
    X(OptimizeLoad, "optimizeload") X(OptimizeSaveLoad, "optimizesaveload") X(HideOnMono, "hide-on-mono")          \
    X(EngineListener, "enginelistener") X(CanLoseMessageFromProcessor, "can-lose-message-from-processor")          \
    X(RealtimeMidi, "realtimemidi") X(ParamTransferTarget, "param-transfer-target")                                \
    X(Mappable, "mappable") X(MappingParam, "mapping_param") X(NbMapping, "nb_mapping")                            \
    X(MappedSlot, "mapped_slot") X(MapAssignable, "map_assignable") X(IsMappingParam, "is_mapping_param")          \
    X(IsMappingAmountParam, "is_mapping_amount_param") X(IsMappingAmountEnvParam, "is_mapping_amount_env_param")   \
    X(IsMappingBaseValueParam, "is_mapping_basevalue_param")                                                       \
    X(IsMappingTotalValueParam, "is_mapping_totalvalue_param")                                                     \
    X(IsMappingMinValueParam, "is_mapping_minvalue_param") X(IsMappingMaxValueParam, "is_mapping_maxvalue_param")  \
    X(MappableParam, "mappable_param") X(MappingIndex, "mapping_index") X(IsMacroNameParam, "is_macro_name_param") \
    X(Mapping, "mapping") X(MappingMin, "mapping-min") X(MappingMax, "mapping-max")                                \
    X(MappingPrecision, "mapping-precision") X(MappingPrecisionFinetune, "mapping-precision-finetune")             \
    X(MappingFlipped, "mapping-flipped") X(MappingTable, "mapping-table")                                          \
    X(IsAudioSampleObject, "is_audio_sample_object") X(IsAudioSamplePath, "is_audio_sample_path")                  \
    X(DefaultSamplePath, "default_sample_path")                                                                    \
    X(SendAtEndLoading, "sendatendloading") X(IsFileIndexer, "is_file_indexer")                                    \
    X(IndexerMaxPathsCount, "indexer_max_paths_count")

// Each vocabulary entry becomes one enumerator in listing order, so an enumerator's value is also
// its index into kAttributeNames and into the slot array of Attributes; Count ends up equal to the
// number of entries.
enum class A : std::size_t {
#define ORVANEL_ENUM(id, text) id,
    ORVANEL_PARAM_ATTRIBUTES(ORVANEL_ENUM)
#undef ORVANEL_ENUM
        Count
};

// Expands the same list with its text column, so position i holds the XML spelling of enumerator
// i; the array is sized by A::Count, so both expansions always stay in step.
constexpr std::array<std::string_view, static_cast<std::size_t>(A::Count)> kAttributeNames = {
#define ORVANEL_NAME(id, text) text,
    ORVANEL_PARAM_ATTRIBUTES(ORVANEL_NAME)
#undef ORVANEL_NAME
};
// Adding or removing an entry in the attribute list makes this assertion fail until the count here
// is changed to match.
static_assert(kAttributeNames.size() == 81, "the param vocabulary has 81 attributes");

// Built on first use (thread-safe static initialisation), read-only afterwards.
const std::unordered_map<std::string_view, A>& AttributeMap()
{
    // The lambda runs once; its keys are views of the string literals held in kAttributeNames,
    // which live for the whole program, so the map's keys never dangle.
    static const std::unordered_map<std::string_view, A> map = [] {
        std::unordered_map<std::string_view, A> m;
        // Maps each spelling to the enumerator with the same index, e.g. "display_name" at index 1
        // maps to A::DisplayName.
        for (std::size_t i = 0; i < kAttributeNames.size(); ++i)
            m.emplace(kAttributeNames[i], static_cast<A>(i));
        return m;
    }();
    return map;
}

// The element's attributes by vocabulary slot; a repeated name keeps its later value.
class Attributes {
public:
    // Walks the element's attributes once, in document order; names outside the vocabulary are
    // skipped without any error, so a misspelled attribute simply reads as absent.
    explicit Attributes(const XmlNode* param)
    {
        // Every slot starts null so that Has() reports absence for each attribute the element does
        // not carry.
        mSlots.fill(nullptr);
        const auto& map = AttributeMap();
        for (const XmlAttribute* a = param->first_attribute(); a != nullptr; a = a->next_attribute()) {
            // The view is built from the raw name pointer and its explicit size, so the lookup
            // copies nothing and does not rely on a terminating null.
            const auto it = map.find(std::string_view(a->name(), a->name_size()));
            if (it != map.end())
                mSlots[static_cast<std::size_t>(it->second)] = a;
        }
    }
    // Returns the raw attribute pointer, null when absent; this is what the boolean readers and
    // the mapping reader receive.
    const XmlAttribute* operator[](A id) const { return mSlots[static_cast<std::size_t>(id)]; }
    bool Has(A id) const { return (*this)[id] != nullptr; }
    // An absent attribute reads as an empty string, so Text alone cannot tell absent from
    // present-but-empty; callers use Has when that difference matters.
    std::string Text(A id) const { return Has(id) ? ValueOf((*this)[id]) : std::string(); }
    // Gives the XML spelling of an id, used to build error messages.
    static std::string_view NameOf(A id) { return kAttributeNames[static_cast<std::size_t>(id)]; }

private:
    // These point into the parsed XML tree, so they stay valid only as long as the document that
    // owns param.
    std::array<const XmlAttribute*, static_cast<std::size_t>(A::Count)> mSlots;
};

// The standard decimal text-to-int conversion (leading blanks and a sign allowed,
// trailing text ignored), with its two error texts.
std::int32_t ToInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first; a leftover ERANGE from earlier
    // code would otherwise be reported as an overflow here.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // No characters consumed means nothing was converted, e.g. "" or "abc".
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    // The explicit int bounds matter where long is wider than int: "3000000000" fits a 64-bit long
    // without ERANGE but still exceeds INT_MAX.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw std::out_of_range("stoi argument out of range");
    // Trailing text is ignored, so "12px" yields 12.
    return static_cast<std::int32_t>(value);
}

// An empty side adds neither itself nor a separator: ("osc", true, "gain") gives "osc_gain",
// ("osc", false, "gain") gives "oscgain", ("", true, "gain") gives "gain".
std::string JoinName(const std::string& prefix, bool underscore, const std::string& value)
{
    if (prefix.empty())
        return value;
    if (value.empty())
        return prefix;
    return prefix + (underscore ? "_" : "") + value;
}

// Bundles references to the element's attributes, the load context, the descriptor being filled
// and its full name, so every Read helper takes one argument; it owns nothing and is only valid
// while ReadParamDeclaration's locals live.
struct ParsingState {
    const Attributes& attributes;
    ContentLoader::ParsingContext& context;
    ParamDescriptor& d;
    // Refers to the descriptor's prefixed name, which is what every error message reports.
    const std::string& fullName;

    // Accepts a null pointer from an absent slot; callers here check Has first where absence means
    // something different.
    bool Bool(A id) const { return xml_tools::ReadBoolAttribute(attributes[id], fullName); }
    bool BoolOrConstant(A id) const
    {
        // Unlike Bool, this variant also receives the load's arithmetic constants.
        return xml_tools::ReadBoolAttributeOrConstant(attributes[id], fullName, context.mArithmeticConstants);
    }
    // Runs the attribute text through block-index replacement with the given offset; an absent
    // attribute is passed on as empty text.
    std::string Substituted(A id, int offset = 0) const
    {
        return ContentLoader::ReplaceBlockIndices(attributes.Text(id), fullName, offset);
    }
    // Reports the missing attribute by its XML spelling, then returns its text; several callers
    // ignore the result and use it only as a presence check.
    std::string Required(A id, int line) const
    {
        if (!attributes.Has(id))
            Fail(MissingAttributeMessage(Attributes::NameOf(id)), line);
        return attributes.Text(id);
    }
};

// Decides where the value is sent: it starts at the processor, transmittedtoprocessor can drop it
// to none, and preprocessor and shared_by_pre_and_processor can then move it; each later check
// reads the target set by the earlier ones, so this order is needed.
void ReadTransmission(const ParsingState& s, const BlockContext& block)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    const std::string& full = s.fullName;
    d.mTransmission = Transmission::kProcessor;
    // An absent transmittedtoprocessor counts as transmitted.
    const bool transmitted = !a.Has(A::TransmittedToProcessor) || s.Bool(A::TransmittedToProcessor);
    if (!transmitted) {
        d.mTransmission = Transmission::kNone;
    } else {
        // Without processor_paramname the processor side uses the full prefixed name.
        if (!a.Has(A::ProcessorParamName)) {
            d.mProcessorParamName = full;
        } else {
            const std::string value = a.Text(A::ProcessorParamName);
            // An explicit processor prefix wins; otherwise the name prefix is used unless
            // mNoProcessorPrefix is set, e.g. name prefix "lfo1", underscore on, value "rate"
            // gives "lfo1_rate".
            if (!block.mProcessorPrefix.empty())
                d.mProcessorParamName = JoinName(block.mProcessorPrefix, block.mUnderscore, value);
            else if (!block.mNoProcessorPrefix && !block.mNamePrefix.empty())
                d.mProcessorParamName = JoinName(block.mNamePrefix, block.mUnderscore, value);
            else
                d.mProcessorParamName = value;
        }
        // Only read for a transmitted parameter; otherwise the attribute is ignored.
        if (a.Has(A::UpdatePresetChangeFromEngine))
            d.mUpdatePresetChangeFromEngine = s.Bool(A::UpdatePresetChangeFromEngine);
    }
    // Mere presence of preprocessor, even with "0", demands transmission; only a true value moves
    // the target to the preprocessor.
    if (a.Has(A::PreProcessor)) {
        if (d.mTransmission == Transmission::kNone)
            Fail(full + ": `preprocessor` param MUST have transmittedtoprocessor=\"1\"", __LINE__);
        if (s.Bool(A::PreProcessor))
            d.mTransmission = Transmission::kPreProcessor;
    }
    // The presence rule matches preprocessor above; a true value then makes the target both sides.
    if (a.Has(A::SharedByPreAndProcessor)) {
        if (d.mTransmission == Transmission::kNone)
            Fail(full + ": `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=\"1\"", __LINE__);
        if (s.Bool(A::SharedByPreAndProcessor)) {
            // kPreProcessor at this point can only come from the preprocessor block just above, so
            // both flags being true is refused here.
            if (d.mTransmission == Transmission::kPreProcessor)
                Fail(full + ": `shared_by_pre_and_processor=\"1\"` and `processor=\"1\"` are exclusive", __LINE__);
            d.mTransmission = Transmission::kBoth;
        }
    }
    // Presence alone sets the flag; the attribute's value is never read, so "0" also enables it.
    if (a.Has(A::SendToPreproDuringTransition)) {
        if (d.mTransmission != Transmission::kPreProcessor && d.mTransmission != Transmission::kBoth)
            Fail(full + ": `send_to_prepro_during_transition=\"1\"` requires to have `preprocessor=\"1\"` or "
                        "`shared_by_pre_and_processor=\"1\"`",
                 __LINE__);
        d.mSendToPreproDuringTransition = true;
    }
    // Like the previous attribute, only presence counts and the value is not read.
    if (a.Has(A::TriggerTransition)) {
        if (d.mTransmission == Transmission::kNone)
            Fail(full + ": `trigger_transition=\"1\"` requires to be sent to processor or preprocessor", __LINE__);
        d.mTriggerTransition = true;
    }
}

// Chooses the value representation from datainittype (default "float") and datasize: a string
// value, a plain value with optional item children, or a fixed-size data block. Relies on
// ReadTransmission having set mTransmission for the variablesize check.
void ReadValueKind(const ParsingState& s, const XmlNode* param, bool vstSection)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    const std::string& full = s.fullName;
    const std::string type = a.Has(A::DataInitType) ? a.Text(A::DataInitType) : "float";

    if (type == "string") {
        if (vstSection)
            Fail("Param Data not allowed in vst params " + full, __LINE__);
        // The string branch copies datainitval byte for byte, gives an empty value when it is
        // absent, and does not consult datasize.
        const std::string value = a.Text(A::DataInitVal);
        d.mDefaultValue = ParamValue(value.data(), value.size());
    } else if (!a.Has(A::DataSize)) {
        bool hasItems = false;
        // Every child is visited; any single "item" or "item_list" element is enough to read
        // items.
        ForEachChildElement(param, [&](const XmlNode* child) {
            hasItems |= IsNamed(child, "item") || IsNamed(child, "item_list");
        });
        if (hasItems)
            ContentLoader::ReadParamItems(param, s.context, d);
        return;
    } else {
        if (vstSection)
            Fail("Param Data not allowed in vst params " + full, __LINE__);
        // datasize is an evaluated expression, truncated to an integer before the range check.
        const std::int64_t size = TruncateToInt64(Evaluate(a.Text(A::DataSize), s.context), "datasize");
        if (size < 0 || size > kMaxDataSize)
            Fail(full + ": datasize " + std::to_string(size) + " is out of range (0 to " +
                     std::to_string(kMaxDataSize) + " bytes)",
                 __LINE__);
        const auto bytes = static_cast<std::size_t>(size);
        // Without datainitval only the byte count is handed to the value, with no initial content
        // passed.
        if (!a.Has(A::DataInitVal)) {
            d.mDefaultValue = ParamValue(nullptr, bytes);
        } else if (type == "float") {
            // The float is repeated in every 4-byte slot, e.g. datasize 8 with datainitval "0.5"
            // stores two copies of 0.5; unparsable text yields 0 from atof.
            if (bytes % 4 != 0)
                Fail(full + ": When using datainitval, the datasize should be a multiple of 4", __LINE__);
            const auto value = static_cast<float>(std::atof(a.Text(A::DataInitVal).c_str()));
            std::string block(bytes, '\0');
            for (std::size_t i = 0; i < bytes; i += 4)
                std::memcpy(block.data() + i, &value, 4);
            d.mDefaultValue = ParamValue(block.data(), block.size());
        } else if (type == "byte") {
            // One value fills every byte, e.g. datasize 3 with "7" gives three bytes of 7;
            // non-numeric text yields 0 from atoi.
            const int value = std::atoi(a.Text(A::DataInitVal).c_str());
            if (value < 0 || value > 255)
                Fail(full + ": byte datainitval must be between 0 and 255.", __LINE__);
            const std::string block(bytes, static_cast<char>(value));
            d.mDefaultValue = ParamValue(block.data(), block.size());
        } else if (type == "bytes") {
            std::vector<std::string> pieces;
            // Needs exactly one comma-separated value per byte, e.g. datasize 3 with "1,2,255";
            // each piece is range-checked separately.
            SplitAny(a.Text(A::DataInitVal), pieces, ",");
            if (pieces.size() != bytes)
                Fail(full + ": you need to provide as many values as there are bytes in the data. Expected `" +
                         std::to_string(bytes) + "` but found `" + std::to_string(pieces.size()) + "`",
                     __LINE__);
            std::string block(bytes, '\0');
            for (std::size_t i = 0; i < bytes; ++i) {
                const int value = std::atoi(pieces[i].c_str());
                if (value < 0 || value > 255)
                    Fail(full + ": bytes datainitval must be between 0 and 255.", __LINE__);
                block[i] = static_cast<char>(value);
            }
            d.mDefaultValue = ParamValue(block.data(), block.size());
        } else {
            Fail(full + ": unknown value `" + type + "` for attribute `datainittype`", __LINE__);
        }
    }
    // A variable-size parameter must not be transmitted; this depends on ReadTransmission having
    // already run.
    if (a.Has(A::VariableSize) && s.Bool(A::VariableSize)) {
        if (d.mTransmission != Transmission::kNone)
            Fail(full + ": variablesize param MUST have transmittedtoprocessor=\"0\"", __LINE__);
        d.SetFlag(ParamFlag::kVariableSize);
    }
}

// Handles one mapping-role attribute: presence sets or clears the role bit by its value, a true
// value conflicts with is_mapping_param, and presence even with a false value requires
// mappable_param and mapping_index.
void ReadMappingRoleAttribute(const ParsingState& s, A id, std::uint32_t role)
{
    const Attributes& a = s.attributes;
    if (!a.Has(id))
        return;
    ParamDescriptor& d = s.d;
    const bool value = s.Bool(id);
    // Changes only the given bit, leaving roles set by earlier attributes intact.
    d.mMappingRoles = value ? (d.mMappingRoles | role) : (d.mMappingRoles & ~role);
    // kMappingParam can only have been set by the is_mapping_param step, which ReadMacroRoles runs
    // before these calls.
    if (value && (d.mMappingRoles & MappingRole::kMappingParam) != 0)
        Fail("Param " + s.fullName + " can't have is_mapping_param and " + std::string(Attributes::NameOf(id)) +
                 " at the same time.",
             __LINE__);
    s.Required(A::MappableParam, __LINE__);
    d.mMappableParam = s.Substituted(A::MappableParam);
    s.Required(A::MappingIndex, __LINE__);
    // mapping_index is block-substituted, then evaluated as an integer expression in the load
    // context.
    d.mMappingIndex = EvaluateInt(s.Substituted(A::MappingIndex), s.context);
}

void SetRole(ParamDescriptor& d, std::uint32_t role, bool value)
{
    // Sets the bit when value is true and clears it otherwise, leaving the other role bits
    // untouched.
    d.mMappingRoles = value ? (d.mMappingRoles | role) : (d.mMappingRoles & ~role);
}

// Reads roles in a fixed order: mappable, is_mapping_param, the six role attributes, then
// is_macro_name_param; each conflict check depends on bits set by the earlier steps.
void ReadMacroRoles(const ParsingState& s)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    if (a.Has(A::Mappable)) {
        SetRole(d, MappingRole::kMappable, s.Bool(A::Mappable));
        s.Required(A::MappingParam, __LINE__);
        d.mMappingParam = s.Substituted(A::MappingParam);
        // One mapping unless nb_mapping says otherwise.
        d.mNbMapping = 1;
        if (a.Has(A::NbMapping)) {
            // The evaluated count is truncated toward zero, e.g. "2.7" gives 2; negatives and NaN
            // fail the check, and the upper bound keeps the value under the uint64 maximum of
            // about 1.8447e19, so the cast is defined.
            const double n = std::trunc(Evaluate(a.Text(A::NbMapping), s.context));
            if (!(n >= 0.0 && n < 1.8e19))
                Fail(s.fullName + ": nb_mapping out of range: " + a.Text(A::NbMapping), __LINE__);
            d.mNbMapping = static_cast<std::uint64_t>(n);
        }
        // ToInt rejects text with no digits; an absent mapped_slot gives -1.
        d.mMappedSlot = a.Has(A::MappedSlot) ? ToInt(s.Substituted(A::MappedSlot)) : -1;
        // An absent map_assignable makes the parameter assignable.
        SetRole(d, MappingRole::kMapAssignable, a.Has(A::MapAssignable) ? s.Bool(A::MapAssignable) : true);
    }

    if (a.Has(A::IsMappingParam)) {
        const bool isMapping = s.Bool(A::IsMappingParam);
        SetRole(d, MappingRole::kMappingParam, isMapping);
        // A mapping parameter is forced into state and preset, and its default becomes a 4-byte
        // int32 holding -1.
        if (isMapping) {
            d.SetFlag(ParamFlag::kSavedInState);
            d.SetFlag(ParamFlag::kSavedInPreset);
            const std::int32_t none = -1;
            d.mDefaultValue = ParamValue(&none, sizeof none);
        }
        // mappable_param is required even when is_mapping_param is false.
        s.Required(A::MappableParam, __LINE__);
        d.mMappableParam = s.Substituted(A::MappableParam);
    }

    ReadMappingRoleAttribute(s, A::IsMappingAmountParam, MappingRole::kAmount);
    ReadMappingRoleAttribute(s, A::IsMappingAmountEnvParam, MappingRole::kEnvelopeAmount);
    ReadMappingRoleAttribute(s, A::IsMappingBaseValueParam, MappingRole::kBaseValue);
    ReadMappingRoleAttribute(s, A::IsMappingTotalValueParam, MappingRole::kTotalValue);
    ReadMappingRoleAttribute(s, A::IsMappingMinValueParam, MappingRole::kMinValue);
    ReadMappingRoleAttribute(s, A::IsMappingMaxValueParam, MappingRole::kMaxValue);

    if (a.Has(A::IsMacroNameParam)) {
        SetRole(d, MappingRole::kMacroName, s.Bool(A::IsMacroNameParam));
        // The macro-name role cannot coexist with the mapping-param or amount roles, both of which
        // are set by earlier steps in this function.
        if ((d.mMappingRoles & MappingRole::kMacroName) != 0 &&
            (d.mMappingRoles & (MappingRole::kMappingParam | MappingRole::kAmount)) != 0)
            Fail("Param " + s.fullName +
                     " can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same "
                     "time.",
                 __LINE__);
        // IsData depends on ReadValueKind having run, which ReadParamDeclaration does before
        // calling this.
        if (!d.IsData())
            Fail("Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)",
                 __LINE__);
    }
}

// Allows at most one host flag attribute, and none on an internal parameter; each later block
// overwrites mVstFlags, and because automatable="0" is not counted it can be combined with one
// other flag and then edits that flag's result.
void ReadHostFlags(const ParsingState& s, bool vstSection)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    int count = 0;
    for (A id : {A::VstNoFlag, A::Bypass, A::MidiCC, A::IsMeterValue, A::IsProgramChange})
        count += a.Has(id) ? 1 : 0;
    // automatable counts only when atoi yields exactly 1, so "0" or an expression text such as "x"
    // is not counted.
    if (a.Has(A::Automatable) && std::atoi(a.Text(A::Automatable).c_str()) == 1)
        ++count;
    if (count > 1)
        Fail("Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive.", __LINE__);
    // Internal parameters must carry none of these flags, and their host flags are cleared.
    if (!vstSection) {
        if (count > 0)
            Fail("Internal parameter " + s.fullName + " can't have vst flags.", __LINE__);
        d.mVstFlags = 0;
    }
    if (a.Has(A::VstNoFlag)) {
        // The attribute is only accepted with the exact text "1".
        if (a.Text(A::VstNoFlag) != "1")
            Fail("Useless parameters vstnoflag", __LINE__);
        d.mVstFlags = 0;
    }
    if (a.Has(A::Bypass)) {
        if (a.Text(A::Bypass) != "1")
            Fail("Useless parameters bypass", __LINE__);
        d.mVstFlags = VstFlag::kBypass | VstFlag::kCanAutomate;
    }
    if (a.Has(A::Automatable)) {
        // A nonzero automatable is only logged; zero clears just the automate bit on one host type
        // and replaces all flags with read-only everywhere else.
        if (EvaluateInt(a.Text(A::Automatable), s.context) != 0)
            ZLOG("description", kLogNotice, "Useless parameters CanAutomate for param ", s.fullName);
        else if (CurrentHostType() == kHostStudioOne)
            d.mVstFlags &= ~VstFlag::kCanAutomate;
        else
            d.mVstFlags = VstFlag::kReadOnly;
    }
    if (a.Has(A::MidiCC)) {
        // Only the exact text "0" is refused; any other value, "2" included, makes a MIDI helper.
        if (a.Text(A::MidiCC) == "0")
            Fail("Useless parameters IsMidiCCHelper", __LINE__);
        d.mVstFlags = VstFlag::kMidiHelper;
    }
    if (a.Has(A::IsMeterValue)) {
        if (a.Text(A::IsMeterValue) == "0")
            Fail("Useless parameters metervalue", __LINE__);
        // Meter values are read-only, leave preset and state, and do not mark the preset modified;
        // ReadStorageFlags runs later and can set the storage bits again.
        d.mVstFlags = VstFlag::kMeterValue | VstFlag::kReadOnly;
        d.SetFlag(ParamFlag::kDoesNotModifyPreset);
        d.SetFlag(ParamFlag::kSavedInState, false);
        d.SetFlag(ParamFlag::kSavedInPreset, false);
    }
    // Unlike the other flags, program change is applied only when its value is true.
    if (a.Has(A::IsProgramChange) && s.Bool(A::IsProgramChange))
        d.mVstFlags = VstFlag::kProgramChange;
}

void ReadStorageFlags(const ParsingState& s)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    const std::string& full = s.fullName;
    // Saving to preferences takes the parameter out of state and preset; a false value clears only
    // the preferences bit and restores nothing else.
    if (a.Has(A::SavedInPrefFile)) {
        if (s.BoolOrConstant(A::SavedInPrefFile)) {
            d.SetFlag(ParamFlag::kSavedInPreferences);
            d.SetFlag(ParamFlag::kDoesNotModifyPreset);
            d.SetFlag(ParamFlag::kSavedInState, false);
            d.SetFlag(ParamFlag::kSavedInPreset, false);
        } else {
            d.SetFlag(ParamFlag::kSavedInPreferences, false);
        }
    }
    if (a.Has(A::NotSetModified)) {
        // A true value behaves like the preferences case without the preferences bit; false clears
        // only the no-modify bit.
        if (s.BoolOrConstant(A::NotSetModified)) {
            d.SetFlag(ParamFlag::kDoesNotModifyPreset);
            d.SetFlag(ParamFlag::kSavedInState, false);
            d.SetFlag(ParamFlag::kSavedInPreset, false);
        } else {
            d.SetFlag(ParamFlag::kDoesNotModifyPreset, false);
        }
    }
    // Applied after the two blocks above, so savedinpreffile="1" together with savedinstate="1"
    // ends with kSavedInState set.
    const std::pair<A, std::size_t> orConstant[] = {
        {A::SavedInState, ParamFlag::kSavedInState},
        {A::SavedInPreset, ParamFlag::kSavedInPreset},
        {A::SavedInPresetIfUserChangeMacro, ParamFlag::kSavedOnMacroChange},
        {A::HistoryIgnoreFromUI, ParamFlag::kNoUndoFromUI},
        {A::HistoryIgnoreFromProcessor, ParamFlag::kNoUndoFromProcessor},
    };
    for (const auto& [id, bit] : orConstant)
        if (a.Has(id))
            d.SetFlag(bit, s.BoolOrConstant(id));
    // These four use the plain boolean reader, without arithmetic constants.
    if (a.Has(A::IgnoreOnLoad))
        d.SetFlag(ParamFlag::kIgnoredOnPresetLoad, s.Bool(A::IgnoreOnLoad));
    if (a.Has(A::ResetOnLoad))
        d.SetFlag(ParamFlag::kResetOnPresetLoad, s.Bool(A::ResetOnLoad));
    if (a.Has(A::EngineListener))
        d.mEngineListener = s.Bool(A::EngineListener);
    if (a.Has(A::CanLoseMessageFromProcessor))
        d.mCanLoseMessageFromProcessor = s.Bool(A::CanLoseMessageFromProcessor);

    // Taken after ignoreonload has been applied above, so an ignoreonload attribute on this
    // element is already counted.
    const bool ignoreOnLoad = d.HasFlag(ParamFlag::kIgnoredOnPresetLoad);
    if (a.Has(A::OptimizeSaveLoad)) {
        // When both separate attributes are present the message names optimizesave.
        if (a.Has(A::OptimizeSave) || a.Has(A::OptimizeLoad))
            Fail(full + ": Can't have " + (a.Has(A::OptimizeSave) ? "optimizesave" : "optimizeload") +
                     " if optimizesaveload is present.",
                 __LINE__);
        if (ignoreOnLoad)
            Fail(full + ": Can't have optimizeload and ignoreonload on a parameter.", __LINE__);
        // The combined attribute sets both optimization bits to the same value.
        const bool value = s.Bool(A::OptimizeSaveLoad);
        d.SetFlag(ParamFlag::kOptimizedSave, value);
        d.SetFlag(ParamFlag::kOptimizedLoad, value);
    } else {
        if (a.Has(A::OptimizeSave))
            d.SetFlag(ParamFlag::kOptimizedSave, s.Bool(A::OptimizeSave));
        // Only the load half conflicts with ignoreonload; optimizesave alone is accepted.
        if (a.Has(A::OptimizeLoad)) {
            if (ignoreOnLoad)
                Fail(full + ": Can't have optimizeload and ignoreonload on a parameter.", __LINE__);
            d.SetFlag(ParamFlag::kOptimizedLoad, s.Bool(A::OptimizeLoad));
        }
    }
}

// Runs after all other value readers, so a true audio-sample attribute replaces whatever default
// was set before; when both kinds are true only the object branch applies.
void ReadAudioSample(const ParsingState& s)
{
    const Attributes& a = s.attributes;
    ParamDescriptor& d = s.d;
    if (a.Has(A::IsAudioSampleObject) && s.Bool(A::IsAudioSampleObject)) {
        // With default_sample_path the sample uses that path and 0; without it, an empty path and
        // -1.
        const AudioSample sample = a.Has(A::DefaultSamplePath) ? AudioSample(a.Text(A::DefaultSamplePath), 0)
                                                                : AudioSample(std::string(), -1);
        d.SetFlag(ParamFlag::kAudioSampleObject);
        d.SetFlag(ParamFlag::kVariableSize);
        // An audio sample object must not be transmitted; this reads the target set by
        // ReadTransmission.
        if (d.mTransmission != Transmission::kNone)
            Fail(s.fullName + ": audio sample object param MUST have processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\"",
                 __LINE__);
        // The default value is the serialised form of the sample.
        const std::string bytes = ISamplesManager::AudioSampleToString(sample);
        d.mDefaultValue = ParamValue(bytes.data(), bytes.size());
    } else if (a.Has(A::IsAudioSamplePath) && s.Bool(A::IsAudioSamplePath)) {
        // The default path belongs only on the object parameter.
        if (a.Has(A::DefaultSamplePath))
            Fail(s.fullName + ": default_sample_path must be on the audio_sample_object, not on the "
                              "audio_sample_path.",
                 __LINE__);
        d.SetFlag(ParamFlag::kAudioSamplePath);
        d.mDefaultValue = ParamValue(nullptr, 260); // a Windows MAX_PATH of zeros
    }
}

} // namespace

// Builds one descriptor in a fixed order: names and groups, processor binding, value kind, ids and
// MIDI, roles, value mapping, defaults, host flags, storage flags, then streams and audio samples.
// Later steps read or override what earlier ones set, so reordering changes results.
ParamDescriptor ContentLoader::ReadParamDeclaration(const XmlNode* param, ParsingContext& context,
                                                    const ParametersParsingHelper& helper, const BlockContext& block)
{
    ParamDescriptor d;
    // Holds pointers into param, so param's document must outlive this call.
    const Attributes a(param);
    const bool vstSection = helper.mVstSection;

    // Name, display name, groups.
    if (!a.Has(A::Name))
        Fail(MissingAttributeMessage("name"), __LINE__);
    const std::string rawName = a.Text(A::Name);
    // The block's name prefix is joined on, e.g. prefix "env2" with underscore and name "attack"
    // gives "env2_attack".
    d.mName = JoinName(block.mNamePrefix, block.mUnderscore, rawName);
    // ParsingState holds references to these locals, so s is valid only inside this function.
    const std::string& full = d.mName;
    const ParsingState s{a, context, d, full};

    // Without display_name the raw, unprefixed name is shown; a display prefix is joined with a
    // space, e.g. "Env 2" and "Attack" give "Env 2 Attack".
    std::string display = a.Has(A::DisplayName) ? s.Substituted(A::DisplayName) : rawName;
    if (!block.mDisplayPrefix.empty())
        display = display.empty() ? block.mDisplayPrefix : block.mDisplayPrefix + " " + display;
    d.mDisplayName = std::move(display);
    if (a.Has(A::ShortDisplayName))
        d.mShortDisplayName = s.Substituted(A::ShortDisplayName);
    d.mParentGroupName = a.Text(A::ParentGroupName);
    d.mGroupName = a.Text(A::GroupName);
    // An empty or absent group attribute falls back to the enclosing block's group.
    if (d.mParentGroupName.empty())
        d.mParentGroupName = block.mParentGroup;
    if (d.mGroupName.empty())
        d.mGroupName = block.mGroup;
    d.mTextDesc = a.Text(A::TextDesc);

    // Processor binding.
    std::string instance;
    if (a.Has(A::ProcessorInstance)) {
        instance = a.Text(A::ProcessorInstance);
    } else {
        // Without processor_instance the main instance is used, and having neither is an error.
        instance = helper.mMainProcessorInstanceName;
        if (instance.empty())
            Fail(MissingAttributeMessage("processor_instance"), __LINE__);
    }
    const ProcessorDescriptors& registry = *ProcessorDescriptors::GetInstance();
    // The instance must name a registered processor; only its id is stored.
    if (!registry.Contains(instance))
        Fail("Processor name not defined " + instance, __LINE__);
    d.mProcessorId = registry.GetDescriptor(instance).mProcessorId;
    // Must precede ReadValueKind and ReadAudioSample, which both check the transmission target.
    ReadTransmission(s, block);

    ReadValueKind(s, param, vstSection);

    if (a.Has(A::SingleId))
        d.mSingleId = ToInt(s.Substituted(A::SingleId, -1));

    // In the host section, or where internal assignment is allowed, the attribute decides; when it
    // is absent the bit is cleared only if assignable-by-default is off.
    if (vstSection || helper.mAllowAssignableInternal) {
        if (a.Has(A::MidiAssignable))
            d.SetFlag(ParamFlag::kMidiAssignable, s.Bool(A::MidiAssignable));
        else if (!helper.mMidiAssignableByDefault)
            d.SetFlag(ParamFlag::kMidiAssignable, false);
    } else {
        // Elsewhere midiassignable is refused outright and the bit is always cleared.
        if (a.Has(A::MidiAssignable))
            Fail("An internal parameter cannot be midiassignable : " + full, __LINE__);
        d.SetFlag(ParamFlag::kMidiAssignable, false);
    }
    d.mMidiPrefixName = a.Text(A::MidiPrefixName);

    // Runs after ReadValueKind because the macro-name check needs IsData.
    ReadMacroRoles(s);

    // Each field gets the raw attribute pointer, null when absent.
    MappingAttributes mapping;
    mapping.mMapping = a[A::Mapping];
    mapping.mMin = a[A::MappingMin];
    mapping.mMax = a[A::MappingMax];
    mapping.mPrecision = a[A::MappingPrecision];
    mapping.mPrecisionFinetune = a[A::MappingPrecisionFinetune];
    mapping.mFlipped = a[A::MappingFlipped];
    mapping.mTable = a[A::MappingTable];
    // Must run before the defaults below, since defaultvalmapped converts through d.mValueMapping.
    ReadParamMapping(param, mapping, d, context);

    // Default and reset values.
    const bool norm = a.Has(A::DefaultValNorm);
    const bool normEval = a.Has(A::DefaultValNormEval);
    const bool mapped = a.Has(A::DefaultValMapped);
    // At most one of the three default attributes may appear.
    if (norm && normEval)
        Fail("Param " + full + ": can't have both defaultvalnorm and defaultvalnormeval.", __LINE__);
    if ((norm || normEval) && mapped)
        Fail("Param " + full + ": can't have both defaultvalnorm and defaultvalmapped.", __LINE__);
    if (norm || normEval || mapped) {
        float value = 0.0f;
        if (norm)
            value = static_cast<float>(std::atof(a.Text(A::DefaultValNorm).c_str()));
        else if (normEval)
            value = static_cast<float>(Evaluate(a.Text(A::DefaultValNormEval), context));
        else
            value = d.mValueMapping.ToNormalized(static_cast<float>(std::atof(a.Text(A::DefaultValMapped).c_str())));
        d.mDefaultValue = ParamValue(value);
        // The reset value starts equal to the default; resetvalnorm below can replace it.
        d.mResetValue = value;
    }
    if (a.Has(A::Resetable))
        d.mResetable = s.Bool(A::Resetable);
    if (a.Has(A::ResetValNorm))
        d.mResetValue = static_cast<float>(std::atof(a.Text(A::ResetValNorm).c_str()));

    // Runs before ReadStorageFlags, so storage attributes can override the meter value's storage
    // settings.
    ReadHostFlags(s, vstSection);

    d.mUnit = a.Text(A::Unit);
    // "noUnit" means no unit and is stored as empty text.
    if (d.mUnit == "noUnit")
        d.mUnit.clear();

    ReadStorageFlags(s);

    if (a.Has(A::Stream)) {
        d.mIsStream = true;
        // The stream id is parsed with ToInt, so text with no digits is refused.
        d.mStreamId = ToInt(a.Text(A::Stream));
    }
    if (a.Has(A::HideOnMono))
        d.SetFlag(ParamFlag::kHiddenInMono, s.Bool(A::HideOnMono));

    // Its default and flags override those set by the earlier steps.
    ReadAudioSample(s);

    if (a.Has(A::RpnScaleFactor)) {
        const auto factor = static_cast<float>(std::atof(a.Text(A::RpnScaleFactor).c_str()));
        // A factor of zero, which atof also returns for unparsable text, leaves the existing scale
        // factor.
        if (factor != 0.0f)
            d.mRpnScaleFactor = factor;
    }
    if (a.Has(A::RealtimeMidi))
        d.SetFlag(ParamFlag::kRealtimeMidi, s.BoolOrConstant(A::RealtimeMidi));
    // Like realtimemidi, this accepts arithmetic constants as its value.
    if (a.Has(A::ParamTransferTarget))
        d.SetFlag(ParamFlag::kTransferTarget, s.BoolOrConstant(A::ParamTransferTarget));
    return d;
}

} // namespace Zentara::WrapperLib
