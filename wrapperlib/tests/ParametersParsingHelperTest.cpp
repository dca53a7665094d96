// The parameter walk: processors, blocks and their names, IDX_ references, the
// order of descriptors, the parameters the loader adds itself, the final checks
// and a realistic description against its stored parameter list.

#include "ContentLoaderFixture.h"

#include "ZentaraProcessor/ContentLoader.h"
#include "ZentaraProcessor/ParametersParsingHelper.h"

#include "basictools/CException.h"

#include "platform/Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    // Reads the whole file in binary mode, so line endings are kept and the comparison is exact.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names of the declared host parameters: everything before the first reserved one.
std::vector<std::string> DeclaredVstNames(const InstrumentParamDesc& table)
{
    std::vector<std::string> names;
    for (const ParamDescriptor& d : table.GetVstParamDescriptors()) {
        // The test treats VST3_CtrlAllNotesOff as the first reserved host parameter. Everything
        // before it counts as declared by the description.
        if (d.mName == "VST3_CtrlAllNotesOff")
            break;
        names.push_back(d.mName);
    }
    return names;
}

using Names = std::vector<std::string>;

class WalkTest : public ContentLoaderTest {
protected:
    void SetUp() override
    {
        ContentLoaderTest::SetUp();
        // Lowers the description log category to debug, so debug-level messages of that category
        // reach the log that Logged() searches.
        CLog::GetInstance()->SetCategoryLevel("description", kLogDebug);
    }
};

} // namespace

// ---- Processors ----------------------------------------------------------------------

TEST_F(WalkTest, ProcessorsAreRegistered)
{
    // Two processors, with only synth marked as main. The library path is expected to be
    // libpath64, a backslash, libname and ".dll".
    ASSERT_EQ(Load(Description("", "", "", "",
                               R"(<processor instance="fx" libname="fx" libpath="x" libpath64="C:\x"/>
                                  <processor instance="synth" libname="proc" libpath="x" libpath64="C:\x"
                                             is_main="true"/>)")),
              kContentReadOk)
        << Error();
    // The descriptors are read from the process-wide registry that the load filled.
    const ProcessorDescriptors& registry = *ProcessorDescriptors::GetInstance();
    const ProcessorDescriptor& synth = registry.GetDescriptor("synth");
    EXPECT_EQ(synth.mLibraryPath, "C:\\x\\proc.dll");
    EXPECT_EQ(synth.mProcessorId, 1);
    EXPECT_EQ(synth.mIsMain, 1);
    EXPECT_EQ(registry.GetDescriptor("fx").mIsMain, 0);
    // The processor host loads it as this platform's module file.
    EXPECT_EQ(Platform::MapModulePath(synth.mLibraryPath), std::filesystem::path("C:/x/proc.so"));
    // Parameters without a processor of their own go to the main one.
    EXPECT_EQ(Param("VST3_CtrlAllNotesOff").mProcessorId, 1);
    // The registration is logged with the instance name and the resolved library path.
    EXPECT_TRUE(Logged("Processor : id=synth, name=C:\\x\\proc.dll"));
}

// ---- Blocks --------------------------------------------------------------------------

TEST_F(WalkTest, BlocksNameTheirInstances)
{
    // A three-entry list used by the name_list cases: it fits nbblock="3" and is rejected when
    // nbblock="2".
    const std::string lists = R"(<item_list name="Three"><item text="A"/><item text="B"/><item text="C"/></item_list>)";
    // Each case has a vst fragment and either the expected declared names or the expected error.
    // Blocks are numbered from 1 unless firstblock is given. A block without nbblock gives one
    // unnumbered instance, while nbblock="0" gives none. blockN_name and name_list replace
    // instance names. underscore="0" drops the "_" between the block and what follows it. Nesting
    // of 1001 by 1000 gives 1,001,000 parameters, which is over the 1,000,000 limit.
    const struct {
        std::string vst;
        Names names; // declared host parameters in order
        std::string message;
    } cases[] = {
        {R"(<block name="Osc" nbblock="3"><param name="Gain"/></block>)", {"Osc1_Gain", "Osc2_Gain", "Osc3_Gain"}, ""},
        {R"(<block name="Osc" nbblock="3" firstblock="0"><param name="Gain"/></block>)",
         {"Osc0_Gain", "Osc1_Gain", "Osc2_Gain"}, ""},
        {R"(<block name="Osc" nbblock="0"><param name="Gain"/></block><param name="After"/>)", {"After"}, ""},
        {R"(<block name="Osc"><param name="Gain"/></block>)", {"Osc_Gain"}, ""},
        {R"(<block name="Osc" nbblock="3" block2_name="Mid"><param name="Gain"/></block>)",
         {"Osc1_Gain", "Mid_Gain", "Osc3_Gain"}, ""},
        {R"(<block name="Osc" nbblock="3" name_list="Three"><param name="Gain"/></block>)",
         {"A_Gain", "B_Gain", "C_Gain"}, ""},
        {R"(<block name="Osc" nbblock="2"><block name="Env" nbblock="2" underscore="0"><param name="A"/></block></block>)",
         {"Osc1_Env1A", "Osc1_Env2A", "Osc2_Env1A", "Osc2_Env2A"}, ""},
        {R"(<block name="Osc" nbblock="2"><if constant="1"><param name="In"/></if><if constant="0"><param name="Out"/></if></block>)",
         {"Osc1_In", "Osc2_In"}, ""},
        {R"(<constants/><item_list name="X"/><mapping-table name="Y" values="0 1"/><param name="P"/>)", {"P"}, ""},
        {R"(<block name="Osc" nbblock="2" name_list="Three"><param name="Gain"/></block>)", {},
         "item_list Three has 3 values but block Osc expects 2"},
        {R"(<block name="Osc" nbblock="2" display_name_list="Nope"><param name="Gain"/></block>)", {},
         "can't find item_list Nope for block Osc"},
        {R"(<block name="Osc" nbblock="-1"><param name="Gain"/></block>)", {}, "Bad nbblock in block Osc: -1"},
        {R"(<block name="Osc" nbblock="20000"><param name="Gain"/></block>)", {},
         "Bad nbblock in block Osc: 20000 (at most 10000)"},
        {R"(<block name="A" nbblock="1001"><block name="B" nbblock="1000"><param name="G"/></block></block>)", {},
         "Too many parameters under vst: more than 1000000"},
        {R"(<block nbblock="2"><param name="Gain"/></block>)", {}, "Attribute (name) required not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vst);
        const int result = Load(Description(c.vst, "", lists));
        // Error cases expect kContentReadFailed and the exact message, then skip the name check.
        if (!c.message.empty()) {
            EXPECT_EQ(result, kContentReadFailed);
            EXPECT_EQ(Error(), c.message);
            continue;
        }
        ASSERT_EQ(result, kContentReadOk) << Error();
        EXPECT_EQ(DeclaredVstNames(Table()), c.names);
    }
}

TEST_F(WalkTest, BlockDisplayNamesAndGroups)
{
    const std::string lists =
        R"(<item_list name="Shown"><item text="First"/><item text="Second"/></item_list>)";
    // Osc instances are shown as "Oscillator " plus their index, except block 1, whose display
    // name is "Main". The inner Env blocks have no display name and keep their own name. IDX_
    // references are filled from the parameter's full name. For example, Osc1_Env2_Attack gives
    // "Main", then "Env2", then "Envelope 2 of osc 1".
    ASSERT_EQ(Load(Description(R"(
        <block name="Osc" nbblock="2" display_name="Oscillator " group_name="Group IDX_Osc" block1_displayname="Main">
          <block name="Env" nbblock="2"><param name="Attack" display_name="Envelope IDX_Env of osc IDX_Osc"/></block>
        </block>
        <block name="Fx" nbblock="2" display_name_list="Shown" parent_group_name="Effects"><param name="Mix"/></block>
        <block name="" group_name="Solo"><param name="Alone"/></block>)",
                               "", lists)),
              kContentReadOk)
        << Error();
    EXPECT_EQ(Param("Osc1_Env2_Attack").mDisplayName, "Main Env2 Envelope 2 of osc 1");
    EXPECT_EQ(Param("Osc2_Env1_Attack").mDisplayName, "Oscillator 2 Env1 Envelope 1 of osc 2");
    // group_name with IDX_Osc gives the outer parent group "Group 2". The group itself is the
    // inner block instance, Env1.
    EXPECT_EQ(Param("Osc2_Env1_Attack").mParentGroupName, "Group 2");
    EXPECT_EQ(Param("Osc2_Env1_Attack").mGroupName, "Env1");
    // display_name_list supplies "Second" for block 2, which is used both in the display name and
    // as the group name. parent_group_name is taken as written.
    EXPECT_EQ(Param("Fx2_Mix").mDisplayName, "Second Mix");
    EXPECT_EQ(Param("Fx2_Mix").mParentGroupName, "Effects");
    EXPECT_EQ(Param("Fx2_Mix").mGroupName, "Second");
    // An unnamed single block with a group joins its content without "_".
    EXPECT_EQ(Param("Alone").mParentGroupName, "Solo");
}

TEST(ContentLoaderBlockIndices, ReplaceBlockIndices)
{
    // Each IDX_<name> is replaced by the digits that follow <name> in the full name, plus the
    // offset. With offset -1, Osc2_Env1_Attack gives Env 0 and osc 1. A match with no digits after
    // it is skipped, which is why the Oscar case finds Osc12. Bad references throw.
    const struct {
        const char* text;
        const char* fullName;
        int offset;
        const char* result; // or the message
    } cases[] = {
        {"Envelope IDX_Env of osc IDX_Osc", "Osc2_Env1_Attack", 0, "Envelope 1 of osc 2"},
        {"Envelope IDX_Env of osc IDX_Osc", "Osc2_Env1_Attack", -1, "Envelope 0 of osc 1"},
        {"IDX_OscIDX_Env", "Osc2_Env1_Attack", 0, "21"},
        {"no reference", "Osc2", 0, "no reference"},
        {"IDX_Osc", "Oscar_Osc12_G", 0, "12"}, // the first "Osc" has no digits after it
        {"IDX__x", "Osc2_G", 0, "Empty block name in 'IDX__x' for parameter Osc2_G"},
        {"IDX_Lfo", "Osc2_G", 0, "Couldn't find idx in block Lfo for parameter Osc2_G"},
        {"IDX_Osc", "Osc99999999999_G", 0, "Bad block index for parameter Osc99999999999_G: 99999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The result column holds either the returned string or the thrown message, so both paths
        // compare against it.
        try {
            EXPECT_EQ(ContentLoader::ReplaceBlockIndices(c.text, c.fullName, c.offset), c.result);
        } catch (const CException& e) {
            EXPECT_EQ(MessageOf(e), c.result);
        }
    }
}

TEST_F(WalkTest, DeprecatedPluginEnabledIsKept)
{
    ASSERT_EQ(Load(Description(R"(<param name="PluginEnabled"/>)")), kContentReadOk) << Error();
    // The deprecated parameter is still added to the table, and only a log line reports it.
    EXPECT_TRUE(Table().FindParameterId("PluginEnabled").has_value());
    EXPECT_TRUE(Logged("Deprecated mandatory parameter PluginEnabled found in xml parameters file, consider "
                       "removing it."));
}

// ---- Reserved and automatic parameters -------------------------------------------------

TEST_F(WalkTest, ReservedHostParametersFollowTheDeclaredOnes)
{
    // Three block parameters and VST3_PitchBend, together with the entries that Description itself
    // adds, give six declared entries before the reserved ones.
    ASSERT_EQ(Load(Description(R"(<block name="Osc" nbblock="3"><param name="Gain"/></block>
        <param name="VST3_PitchBend" automatable="0"/>)")),
              kContentReadOk)
        << Error();
    const InstrumentParamDesc& table = Table();
    const std::size_t declared = 6;
    EXPECT_EQ(*table.FindParameterId("VST_ProgramChange_0"), declared);
    // After the declared entries come 94 reserved entries, then 2080 MIDI CC helpers: 130
    // controller numbers (0 to 129) for each of 16 channels. The helpers are ordered by channel,
    // so offset 130 within them starts channel 2 at helper 0.
    ASSERT_EQ(table.GetVstParamCount(), declared + 94 + 2080);
    EXPECT_EQ(table.GetFirstMIDICCHelperVstIndex(), declared + 94);
    EXPECT_EQ(table.GetVstParamDescriptors().back().mName, "MIDI CC helper 129 [16]");
    EXPECT_EQ(table.GetVstParamDescriptors()[declared + 94 + 130].mName, "MIDI CC helper 0 [2]");

    // Program change entries share one 128-entry list, "0" to "127". They are ignored on preset
    // load and not saved in state.
    const ParamDescriptor& program = Param("VST_ProgramChange_15");
    EXPECT_EQ(program.mVstFlags, VstFlag::kProgramChange);
    EXPECT_EQ(program.GetItemCount(), 128u);
    EXPECT_EQ(program.GetItemList().mTexts.back(), "127");
    EXPECT_EQ(program.mItemList, Param("VST_ProgramChange_0").mItemList);
    EXPECT_TRUE(program.HasFlag(ParamFlag::kIgnoredOnPresetLoad));
    EXPECT_FALSE(program.HasFlag(ParamFlag::kSavedInState));

    EXPECT_EQ(Param("Browse Preset").mDisplayName, "Navigate through presets");
    EXPECT_TRUE(Param("Browse Preset").HasFlag(ParamFlag::kMidiAssignable));
    EXPECT_FLOAT_EQ(Param("Browse Preset").mDefaultValue.GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(Param("Oct Plus").mDefaultValue.GetFloat(), 0.0f);
    EXPECT_EQ(Param("Oct Plus").mVstFlags, VstFlag::kReadOnly);
    EXPECT_TRUE(Param("Next Preset").HasFlag(ParamFlag::kMidiAssignable));

    const ParamDescriptor& bend = Param("MPE_PitchBend_3");
    EXPECT_EQ(bend.mVstFlags, VstFlag::kMidiHelper);
    EXPECT_EQ(bend.mTransmission, Transmission::kProcessor);
    EXPECT_EQ(bend.mProcessorParamName, "MPE_PitchBend_3");
    // The MPE pitch bend maps normalized 0 to plain -1.
    EXPECT_FLOAT_EQ(bend.mValueMapping.ToPlain(0.0f), -1.0f);
    ParamId id = 0;
    // Controller 129 on channel 3 resolves to that channel's MPE pitch bend. Channel 20 resolves
    // to the global entries MPE_GlobalBrightness and VST3_PitchBend.
    ASSERT_EQ(table.GetMidiControllerAssignment(3, 129, id), kMidiAssignmentFound);
    EXPECT_EQ(id, *table.FindParameterId("MPE_PitchBend_3"));
    ASSERT_EQ(table.GetMidiControllerAssignment(9, 74, id), kMidiAssignmentFound);
    EXPECT_EQ(id, *table.FindParameterId("MPE_Brightness_9"));
    ASSERT_EQ(table.GetMidiControllerAssignment(20, 74, id), kMidiAssignmentFound);
    EXPECT_EQ(id, *table.FindParameterId("MPE_GlobalBrightness"));
    ASSERT_EQ(table.GetMidiControllerAssignment(20, 129, id), kMidiAssignmentFound);
    EXPECT_EQ(id, *table.FindParameterId("VST3_PitchBend"));

    const ParamDescriptor& helper = table.GetVstParamDescriptors().back();
    EXPECT_EQ(helper.mVstFlags, VstFlag::kMidiHelper);
    // Helpers default to -1, reset to -1 and are not transmitted.
    EXPECT_FLOAT_EQ(helper.mDefaultValue.GetFloat(), -1.0f);
    EXPECT_FLOAT_EQ(helper.mResetValue, -1.0f);
    EXPECT_FALSE(helper.IsTransmitted());

    // The standard controllers are taken away from the host.
    EXPECT_EQ(Param("VST3_PitchBend").mVstFlags, 0u);
    EXPECT_TRUE(Param("VST3_PitchBend").mIsReservedMidiController);
}

TEST_F(WalkTest, WithoutReadingProcessorsThereAreNoHelpers)
{
    // The second argument false skips processor reading. The table then has the 3 declared entries
    // and the 94 reserved ones, with no CC helpers, and MPE_GlobalBrightness comes last.
    ASSERT_EQ(Load(Description("<param name=\"A\"/>"), false), kContentReadOk) << Error();
    EXPECT_EQ(Table().GetVstParamCount(), 3u + 94u);
    EXPECT_EQ(Table().GetVstParamDescriptors().back().mName, "MPE_GlobalBrightness");
}

TEST_F(WalkTest, CorvinaNamesItsNavigationParametersUnused)
{
    // With the "Corvina" name, the navigation parameters are expected as Unused and Unused2, with
    // no MIDI assignability and no Previous Preset.
    ASSERT_EQ(Load(Description(""), true, {}, "Corvina"), kContentReadOk) << Error();
    EXPECT_FALSE(Param("Unused").HasFlag(ParamFlag::kMidiAssignable));
    EXPECT_TRUE(Table().FindParameterId("Unused2").has_value());
    EXPECT_FALSE(Table().FindParameterId("Previous Preset").has_value());
}

TEST_F(WalkTest, AutomaticInternalParameters)
{
    // One declared internal parameter, "Mine", plus 62 automatic ones. The controller names passed
    // in become the MIDI Controller list.
    ASSERT_EQ(Load(Description("", R"(<param name="Mine"/>)"), true, {"Dravo", "Kestrel"}), kContentReadOk)
        << Error();
    const std::size_t withTimbrel = Table().GetInternalParamCount();
    EXPECT_EQ(withTimbrel, 1u + 62u);
    // The automatic CPU parameter takes internal index 1, right after the declared one at index 0.
    EXPECT_EQ(*Table().FindParameterId("CPU"), MakeInternalParamId(1));
    EXPECT_EQ(Param("__HW_Mapped__19").mMappingRoles, MappingRole::kMappingParam);
    EXPECT_EQ(Param("__Mapped__0").mDefaultValue.GetBytes().size(), 4u);
    EXPECT_EQ(Param("MIDI Controller").GetItemList().mTexts, (Names{"Dravo", "Kestrel"}));
    EXPECT_EQ(Param("MIDI Controller").mVstFlags, VstFlag::kReadOnly);
    EXPECT_EQ(Param("CPU").mVstFlags, VstFlag::kCanAutomate);
    EXPECT_EQ(Param("MIDI Channel").GetItemList().mTexts.size(), 17u);
    EXPECT_TRUE(Param("MIDI Channel").HasFlag(ParamFlag::kSavedInPreferences));
    EXPECT_EQ(Param("MIDITakeOverMode").mDisplayName, "Fader Pick-Up Mode");
    EXPECT_FLOAT_EQ(Param("MIDITakeOverMode").mDefaultValue.GetFloat(), 1.0f);
    const ItemList& hosts = Param("PluginHostType").GetItemList();
    ASSERT_EQ(hosts.GetCount(), 48u);
    EXPECT_EQ(hosts.mTexts.front(), "Unknown Host");
    EXPECT_EQ(hosts.mTexts[38], "Studio One");
    EXPECT_EQ(hosts.mTexts.back(), "Waveform");
    EXPECT_EQ(Param("PluginHostType").mProcessorParamName, "PluginHostType");
    EXPECT_FALSE(Param("PluginHostType").IsTransmitted());
    EXPECT_EQ(Param("PolyLimiter").GetItemList().mProcessorValues.back(), 512);
    EXPECT_EQ(Param("PolyBudget").GetItemList().mTexts.back(), "1000");
    EXPECT_EQ(Param("PolyBudget").mProcessorParamName, "PolyBudget");
    EXPECT_TRUE(Param("PolyBudget").IsTransmitted());
    EXPECT_EQ(Param("Hardware DravoMk2 Filter Display").GetItemList().mTexts.back(), "Btn9");
    EXPECT_EQ(Param("Hardware Display").mDefaultValue.GetBytes().size(), 1024u);
    EXPECT_EQ(Table().GetInternalParamDescriptors().back().mName, "GlobalInputMidiChannel");

    // timbrel_params="0" removes the 40 mapped and hardware-mapped entries. With no controller
    // names, the MIDI Controller list is just "None".
    ASSERT_EQ(Load(Description("", R"(<param name="Mine"/>)", "", R"(timbrel_params="0")")), kContentReadOk);
    EXPECT_EQ(Table().GetInternalParamCount(), withTimbrel - 40);
    EXPECT_FALSE(Table().FindParameterId("__Mapped__0").has_value());
    EXPECT_FALSE(Table().FindParameterId("__HW_Mapped__0").has_value());
    EXPECT_EQ(Param("MIDI Controller").GetItemList().mTexts, (Names{"None"}));
}

TEST_F(WalkTest, DeclaredAutomaticParameters)
{
    ASSERT_EQ(Load(Description("", R"(<param name="MIDI Channel" transmittedtoprocessor="0"/>)")), kContentReadOk)
        << Error();
    // A declared MIDI Channel takes the declared slot, index 0, and keeps only its declared
    // attributes, so it has no item list.
    EXPECT_EQ(*Table().FindParameterId("MIDI Channel"), MakeInternalParamId(0));
    EXPECT_FALSE(Param("MIDI Channel").mHasItemList);
    EXPECT_EQ(Table().GetInternalParamCount(), 62u); // the declared one replaces the automatic one
    EXPECT_TRUE(Logged("Internal parameter MIDI Channel is automatically added on the ContentLoader - please remove it "
                       "from the param xml file"));
}

// ---- Final checks --------------------------------------------------------------------

TEST_F(WalkTest, MandatoryParameterChecks)
{
    // 127 KeyboardNote parameters are expected to fail the check, and 128 to pass it. The colour
    // list replaces NoteColor64 with NoteColorX, so the NoteColor set is incomplete and is
    // rejected.
    std::string keyboard127;
    for (int i = 1; i <= 127; ++i)
        keyboard127 += "<param name=\"KeyboardNote" + std::to_string(i) + "\"/>";
    const std::string keyboard128 = keyboard127 + "<param name=\"KeyboardNote128\"/>";
    std::string colours;
    for (int i = 1; i <= 128; ++i)
        colours += "<param name=\"NoteColor" + (i == 64 ? std::string("X") : std::to_string(i)) + "\"/>";
    // This description declares only VST3_CtrlAllSoundsOff. It is expected to fail for the missing
    // VST3_CtrlAllNotesOff when processors are read, and to load when they are not.
    const std::string mandatoryFree = std::string("<rootnode version=\"1.0.0\">") + kMainProcessor +
                                      "<vst><param name=\"VST3_CtrlAllSoundsOff\"/></vst><internal/></rootnode>";
    const struct {
        std::string xml;
        bool readProcessors;
        int result;
        std::string logged;
    } cases[] = {
        {mandatoryFree, true, kContentReadFailed, "[XML] Cannot find mandatory parameter VST3_CtrlAllNotesOff"},
        {mandatoryFree, false, kContentReadOk, ""},
        {Description(keyboard127), true, kContentReadFailed,
         "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui "
         "automatically"},
        {Description(keyboard128), true, kContentReadOk, ""},
        {Description("", colours), true, kContentReadFailed, "[XML] One parameter NoteColor is defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // The log is cleared before each case, so Logged() sees only that case's messages.
        mLog.Clear();
        EXPECT_EQ(Load(c.xml, c.readProcessors), c.result) << Error();
        if (!c.logged.empty()) {
            EXPECT_TRUE(Logged(c.logged));
            // Every failing case also logs the final exit message, followed by the description
            // path.
            EXPECT_TRUE(Logged("[XML] CheckZentaraMandatoryParameterDescriptors failed, exit." + mPath));
        }
    }

    // PresetLoading asks for both saved flags. The test expects it, like the two reserved
    // controllers, to end up saved in neither state nor preset, and to be ignored on preset load.
    ASSERT_EQ(Load(Description("", R"(<param name="PresetLoading" savedinstate="1" savedinpreset="1"/>)")),
              kContentReadOk);
    for (const char* name : {"PresetLoading", "VST3_CtrlAllNotesOff", "VST3_CtrlAllSoundsOff"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Param(name).HasFlag(ParamFlag::kSavedInState));
        EXPECT_FALSE(Param(name).HasFlag(ParamFlag::kSavedInPreset));
        EXPECT_TRUE(Param(name).HasFlag(ParamFlag::kIgnoredOnPresetLoad));
    }
}

// ---- A realistic description -----------------------------------------------------------

TEST_F(WalkTest, RealisticDescriptionGivesItsStoredParameterList)
{
    const std::filesystem::path fixtures = std::filesystem::path(ORVANEL_WRAPPERLIB_FIXTURES_DIR) / "ContentLoader";
    // Resets the processor registry so that processors from earlier loads in the fixture do not
    // carry into this one.
    CSingleton<ProcessorDescriptors>::Destroy();
    // A new instrument ID keeps this load's table apart from those of earlier loads. Table() and
    // the dump both use mInstrumentId.
    ContentLoader loader(++mInstrumentId, true, {});
    ASSERT_EQ(loader.Load((fixtures / "Orvanel.xml").string(), ""), kContentReadOk);
    const InstrumentParamDesc& table = Table();

    const std::filesystem::path dump = mFolder / "parameters.xml";
    ASSERT_TRUE(InstrumentParamDescArray::GetInstance()->DumpParameterList(dump, mInstrumentId));
    // The dumped list must match the stored fixture byte for byte.
    EXPECT_EQ(ReadAll(dump), ReadAll(fixtures / "Orvanel_parameters.xml"));

    // The list leaves out the MIDI helper marks (MPE inputs and the 2,080 helpers).
    const std::size_t declared = 34;
    EXPECT_EQ(*table.FindParameterId("VST_ProgramChange_0"), declared);
    ASSERT_EQ(table.GetVstParamCount(), declared + 94 + 2080);
    EXPECT_EQ(table.GetVstParamDescriptors().back().mName, "MIDI CC helper 129 [16]");
    // 20 internal parameters declared in the description plus the 62 automatic ones.
    EXPECT_EQ(table.GetInternalParamCount(), 20u + 62u);

    EXPECT_EQ(table.mInstrumentVersion.mMinor, 2);
    EXPECT_EQ(table.mInstrumentVersionGenerated, "1.2.3-test");
    // The default is stored normalized: 60 divided by 66.
    EXPECT_FLOAT_EQ(Param("Master").mDefaultValue.GetFloat(), 60.0f / 66.0f);
    EXPECT_EQ(Param("Master").mValueMapping.GetFinePrecision(), 2);
    EXPECT_EQ(Param("Osc2_Level").mProcessorParamName, "O2_Lvl");
    EXPECT_EQ(Param("Osc2_Level").mMappingParam, "Macro 2");
    // Normalized 1 maps to plain 1000 for this parameter.
    EXPECT_FLOAT_EQ(Param("Osc2_Level").mValueMapping.ToPlain(1.0f), 1000.0f);
    EXPECT_EQ(Param("Osc3_Env2_Attack").mSingleId, 2);
    EXPECT_EQ(Param("Osc1_Env1_Attack").mParentGroupName, "Oscillator 1");
    EXPECT_EQ(Param("Osc1_Env1_Attack").mGroupName, "Env1");
    EXPECT_EQ(Param("Osc1_Pitch").mTransmission, Transmission::kPreProcessor);
    EXPECT_EQ(Param("Delay_Mix").mProcessorParamName, "Mix");
    EXPECT_EQ(Param("Mode").GetItemList().mProcessorValues, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Param("Deep").mDisplayName, "Deep Param");
    EXPECT_EQ(Param("Gain & Level").mDisplayName, "Gain \xC3\xA9");
    EXPECT_EQ(Param("Flags").mStreamId, 3);
    EXPECT_FLOAT_EQ(Param("Pref").mDefaultValue.GetFloat(), 1.0f);
    EXPECT_EQ(Param("Shared").mTransmission, Transmission::kBoth);
    EXPECT_FALSE(Param("PresetLoading").HasFlag(ParamFlag::kSavedInState));
}
