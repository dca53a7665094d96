// One instrument's descriptor tables: lookups, names, collections, MIDI
// controller tables, processor binding and the parameter list file.

#include "Params/InstrumentParamDesc.h"

#include "LogCapture.h"

#include "basictools/CException.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Zentara::WrapperLib;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Sets name and display name to the same text, so parameter-list dumps show both alike unless a
// test overrides one.
ParamDescriptor Named(const std::string& name)
{
    ParamDescriptor d;
    d.mName = name;
    d.mDisplayName = name;
    return d;
}

// Adds at the current VST count, the id AddDescriptor accepts next for the VST table, and returns
// that id.
ParamId AddVst(InstrumentParamDesc& table, ParamDescriptor d)
{
    const auto id = static_cast<ParamId>(table.GetVstParamCount());
    table.AddDescriptor(std::move(d), id);
    return id;
}

// Same for the internal table, with the id built by MakeInternalParamId from the internal count.
ParamId AddInternal(InstrumentParamDesc& table, ParamDescriptor d)
{
    const ParamId id = MakeInternalParamId(static_cast<std::uint32_t>(table.GetInternalParamCount()));
    table.AddDescriptor(std::move(d), id);
    return id;
}

// Reads the whole file as text so a dump can be compared in one piece.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files go in the temporary folder with the process id in the name, so concurrent runs do not
// collide.
std::filesystem::path TempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("orvanel_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace

// A default descriptor carries exactly three flags, a default value of 0.5, automation allowed and
// processor transmission. It has no processor index (-1), no pre-processor index and one mapping.
// It uses the shared empty item list and a mapping that passes values through unchanged, 0.3 to
// 0.3.
TEST(ParamDescriptor, NewDescriptorDefaults)
{
    const ParamDescriptor d;
    EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInState));
    EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInPreset));
    EXPECT_TRUE(d.HasFlag(ParamFlag::kMidiAssignable));
    EXPECT_EQ(d.mFlags.count(), 3u);
    EXPECT_EQ(d.mDefaultValue, ParamValue(0.5f));
    EXPECT_EQ(d.mVstFlags, VstFlag::kCanAutomate);
    EXPECT_EQ(d.mTransmission, Transmission::kProcessor);
    EXPECT_EQ(d.mProcessorParamIndex, -1);
    EXPECT_FALSE(d.mPreProcessorParamIndex.has_value());
    EXPECT_EQ(d.mNbMapping, 1u);
    EXPECT_EQ(d.GetItemCount(), 0u);
    EXPECT_EQ(&d.GetItemList(), &ItemList::Empty());
    EXPECT_FLOAT_EQ(d.mValueMapping.ToPlain(0.3f), 0.3f);
    // A flag index past the defined set throws std::out_of_range instead of being ignored.
    EXPECT_THROW(ParamDescriptor().SetFlag(19), std::out_of_range);
}

TEST(InstrumentParamDesc, LookupByIdAndOutOfRangeMessages)
{
    Testing::LogCapture log;
    InstrumentParamDesc table;
    AddVst(table, Named("A"));
    AddVst(table, Named("B"));
    AddInternal(table, Named("I"));

    EXPECT_EQ(table.GetDescriptor(1).mName, "B");
    EXPECT_EQ(table.GetDescriptor(MakeInternalParamId(0)).mName, "I");
    EXPECT_TRUE(log.Lines().empty());

    // Id 2 equals the VST count, the first id past the end, so the shared empty descriptor comes
    // back and one error is logged.
    const ParamDescriptor& empty = table.GetDescriptor(2); // the VST count
    EXPECT_EQ(&empty, &table.GetEmptyDescriptor());
    EXPECT_EQ(empty.mName, "");
    EXPECT_EQ(empty.mDefaultValue, ParamValue(0.5f));
    EXPECT_EQ(empty.mTransmission, 0);
    // Internal index 1 is likewise one past the single internal descriptor.
    EXPECT_EQ(&table.GetDescriptor(MakeInternalParamId(1)), &table.GetEmptyDescriptor());

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Each error line carries the source file name after the category and level columns.
    EXPECT_THAT(lines[0], HasSubstr("| internal    | error   | InstrumentParamDesc.cpp:"));
    EXPECT_THAT(lines[0], HasSubstr("[GetDescriptor] out of range vst param id \n    inId = 2\n"
                                    "    mVstParamDescriptors.size() = 2\n"));
    EXPECT_THAT(lines[1], HasSubstr("[GetDescriptor] out of range internal param idx \n    param_idx = 1\n"
                                    "    mInternalParamDescriptors.size() = 1\n"));

    // The mandatory-parameter lookup finds the same descriptors, but for an id out of range it
    // throws Zentara::CException instead of returning the empty descriptor.
    EXPECT_EQ(table.GetDescriptorForZentaraMandatoryParameter(0).mName, "A");
    try {
        table.GetDescriptorForZentaraMandatoryParameter(MakeInternalParamId(3));
        ADD_FAILURE() << "no exception";
    } catch (const Zentara::CException& e) {
        EXPECT_THAT(e.what(), StartsWith("GetDescriptorForZentaraMandatoryParameter("));
    }
}

TEST(InstrumentParamDesc, NamesAreUniqueAndIdsFollowTheirTable)
{
    InstrumentParamDesc table;
    AddVst(table, Named("Cutoff"));
    try {
        // Names must be unique across the VST and internal tables together, so reusing a VST name
        // for an internal descriptor throws.
        AddInternal(table, Named("Cutoff"));
        ADD_FAILURE() << "no exception";
    } catch (const Zentara::CException& e) {
        EXPECT_THAT(e.what(), StartsWith("Cutoff: duplicate parameter name.("));
    }
    // The rejected descriptor leaves no trace in the internal count.
    EXPECT_EQ(table.GetInternalParamCount(), 0u);
    // Id 5 is not the next VST index, 1, so the add throws and Late cannot be found afterwards.
    EXPECT_THROW(table.AddDescriptor(Named("Late"), 5), Zentara::CException);
    EXPECT_EQ(table.FindParameterId("Cutoff"), 0u);
    EXPECT_FALSE(table.FindParameterId("Late").has_value());
    // Name lookup is case-sensitive.
    EXPECT_FALSE(table.FindParameterId("cutoff").has_value());
}

TEST(InstrumentParamDesc, TenThousandEntries)
{
    Testing::LogCapture log;
    InstrumentParamDesc table;
    constexpr std::uint32_t kCount = 10000;
    // Ten thousand descriptors per table make the storage grow many times, which the lookups below
    // must survive.
    for (std::uint32_t i = 0; i < kCount; ++i) {
        AddVst(table, Named("vst" + std::to_string(i)));
        AddInternal(table, Named("int" + std::to_string(i)));
    }
    // Every 997th index is sampled: 0, 997, and so on up to 9970, eleven ids of each kind.
    for (std::uint32_t i = 0; i < kCount; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.FindParameterId("vst" + std::to_string(i)), i);
        EXPECT_EQ(table.FindParameterId("int" + std::to_string(i)), MakeInternalParamId(i));
        EXPECT_EQ(table.GetDescriptor(i).mName, "vst" + std::to_string(i));
        EXPECT_EQ(table.GetDescriptor(MakeInternalParamId(i)).mName, "int" + std::to_string(i));
        EXPECT_EQ(&table.GetDescriptorForZentaraMandatoryParameter(i), &table.GetDescriptor(i));
    }
    // Collections filed while the tables were small still lead to the right descriptors.
    EXPECT_EQ(table.GetDescriptor(table.GetVstSendLists().mState.front()).mName, "vst0");
    // The send lists hold ids, so later growth of the tables cannot leave them pointing at the
    // wrong descriptor; entry 1 of the internal preset list is int1.
    EXPECT_EQ(table.GetDescriptor(table.GetInternalValueSendLists().mPreset.at(1)).mName, "int1");
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(table.FindParameterId("vst10000").has_value());
    EXPECT_EQ(&table.GetDescriptor(kCount), &table.GetEmptyDescriptor());
    EXPECT_EQ(&table.GetDescriptor(MakeInternalParamId(kCount)), &table.GetEmptyDescriptor());
    // 0x7FFFFFFF, the largest id without the top bit, adds the third error line.
    EXPECT_EQ(&table.GetDescriptor(0x7FFFFFFFu), &table.GetEmptyDescriptor());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr("out of range vst param id \n    inId = 10000\n"));
    EXPECT_THAT(lines[1], HasSubstr("out of range internal param idx \n    param_idx = 10000\n"));
    EXPECT_THROW(table.GetDescriptorForZentaraMandatoryParameter(kCount), Zentara::CException);
    EXPECT_THROW(table.GetDescriptorForZentaraMandatoryParameter(MakeInternalParamId(kCount)), Zentara::CException);
}

// Each descriptor below sets the one property meant to file it in a collection. The expectations
// after the adds show which collections and send lists each one reaches.
TEST(InstrumentParamDesc, CollectionsFiledOnAdd)
{
    InstrumentParamDesc table;
    ParamDescriptor mapping = Named("Mapping1");
    mapping.mMappingRoles = MappingRole::kMappingParam;
    ParamDescriptor prefs = Named("Prefs");
    prefs.SetFlag(ParamFlag::kSavedInPreferences);
    ParamDescriptor versioned = Named("Versioned");
    versioned.mVersionedValues.emplace_back();
    ParamDescriptor stateOnly = Named("StateOnly");
    // Saved in state but not in presets makes it state-only.
    stateOnly.SetFlag(ParamFlag::kSavedInPreset, false);
    ParamDescriptor nonReset = Named("NonReset");
    nonReset.SetFlag(ParamFlag::kSavedInState, false);
    nonReset.SetFlag(ParamFlag::kSavedInPreset, false);
    ParamDescriptor optimized = Named("Optimized");
    optimized.SetFlag(ParamFlag::kOptimizedLoad);
    ParamDescriptor listener = Named("Listener");
    listener.mEngineListener = true;
    ParamDescriptor quietListener = Named("QuietListener"); // not transmitted
    quietListener.mEngineListener = true;
    quietListener.mTransmission = Transmission::kNone;
    ParamDescriptor ignored = Named("Ignored");
    ignored.SetFlag(ParamFlag::kIgnoredOnPresetLoad);
    ParamDescriptor samplePath = Named("SamplePath");
    samplePath.SetFlag(ParamFlag::kAudioSamplePath);
    samplePath.SetFlag(ParamFlag::kIgnoredOnPresetLoad);
    // The sample path is saved in neither state nor preset, so it lands among the non-reset
    // parameters, yet the internal send lists below still carry it.
    samplePath.SetFlag(ParamFlag::kSavedInState, false);
    samplePath.SetFlag(ParamFlag::kSavedInPreset, false);
    ParamDescriptor stream = Named("Stream");
    stream.mIsStream = true;

    const ParamId idMapping = AddVst(table, mapping);
    const ParamId idPrefs = AddVst(table, prefs);
    const ParamId idVersioned = AddVst(table, versioned);
    const ParamId idStateOnly = AddVst(table, stateOnly);
    const ParamId idNonReset = AddInternal(table, nonReset);
    const ParamId idOptimized = AddInternal(table, optimized);
    const ParamId idListener = AddInternal(table, listener);
    AddInternal(table, quietListener);
    const ParamId idIgnored = AddVst(table, ignored);
    ParamDescriptor data = Named("Data");
    const std::uint8_t bytes[20] = {};
    // A data default value sends this descriptor to the data send lists instead of the value send
    // lists.
    data.mDefaultValue.SetData(bytes, sizeof bytes);
    const ParamId idData = AddInternal(table, data);
    const ParamId idSample = AddInternal(table, samplePath);
    const ParamId idStream = AddInternal(table, stream);

    using V = std::vector<ParamId>;
    // Ids come back in the order the descriptors were added.
    EXPECT_EQ(table.GetMappingParams(), V{idMapping});
    EXPECT_EQ(table.GetPreferenceParams(), V{idPrefs});
    EXPECT_EQ(table.GetVersionedParams(), V{idVersioned});
    EXPECT_EQ(table.GetStateOnlyParams(), V{idStateOnly});
    EXPECT_EQ(table.GetNonResetParams(), (V{idNonReset, idSample}));
    EXPECT_EQ(table.GetOptimizedLoadParams(), V{idOptimized});
    EXPECT_EQ(table.GetEngineListenerParams(), V{idListener});
    // Stream parameters are kept in a set, not a vector.
    EXPECT_EQ(table.GetStreamParams(), std::set<ParamId>{idStream});
    (void)idIgnored;

    // Ignored keeps the default saved flags but is expected in neither VST send list, while
    // StateOnly appears only in the state list.
    EXPECT_EQ(table.GetVstSendLists().mState, (V{idMapping, idPrefs, idVersioned, idStateOnly}));
    EXPECT_EQ(table.GetVstSendLists().mPreset, (V{idMapping, idPrefs, idVersioned}));
    // NonReset and QuietListener are in no internal send list, while the optimized, listener,
    // sample-path and stream descriptors are in both.
    EXPECT_EQ(table.GetInternalValueSendLists().mState, (V{idOptimized, idListener, idSample, idStream}));
    EXPECT_EQ(table.GetInternalValueSendLists().mPreset, (V{idOptimized, idListener, idSample, idStream}));
    EXPECT_EQ(table.GetInternalDataSendLists().mState, V{idData});
    EXPECT_EQ(table.GetInternalDataSendLists().mPreset, V{idData});
}

TEST(InstrumentParamDesc, ItemListsAndMappingTablesLiveWithTheTable)
{
    InstrumentParamDesc table;
    ParamDescriptor wave = Named("Wave");
    // The table creates the item list, which is attached to the descriptor before the descriptor
    // itself is added.
    ItemList* items = table.AttachNewItemList(wave);
    items->mTexts = {"Sine", "Saw"};
    items->mProcessorValues = {0, 1};
    AddVst(table, std::move(wave));
    EXPECT_EQ(table.GetDescriptor(0).GetItemCount(), 2u);
    // The table counts the attached list as one of its own.
    EXPECT_EQ(table.GetItemListCount(), 1u);
    for (int i = 0; i < 100; ++i) // later lists never move earlier ones
        table.NewItemList();
    EXPECT_EQ(table.GetDescriptor(0).GetItemList().mTexts[1], "Saw");

    // The table keeps the mapping table under the name Curve, and the descriptor's custom mapping
    // is set from it before the descriptor is added.
    table.mMappingTables.emplace("Curve", std::make_unique<Zentara::MappingTools::TablePotardMapping>(
                                              std::vector<float>{0.0f, 10.0f, 100.0f}));
    ParamDescriptor mapped = Named("Mapped");
    mapped.mValueMapping.SetCustomMapping(*table.mMappingTables.at("Curve"));
    AddVst(table, std::move(mapped));
    // The expected 55 is what evenly spaced points with linear interpolation give. The points sit
    // at 0, 0.5 and 1, and 0.75 lies halfway between 0.5 and 1: 10 + 0.5 × (100 − 10) = 55.
    EXPECT_FLOAT_EQ(table.GetDescriptor(1).mValueMapping.ToPlain(0.75f), 55.0f);
}

namespace {

// "VST3_PitchBend" (129) with copies for channels 1..copies.
InstrumentParamDesc& PitchBendTable(InstrumentParamDesc& table, std::uint32_t copies)
{
    // The base parameter gets id 0 and the copy for channel k gets id k.
    AddVst(table, Named("VST3_PitchBend"));
    for (std::uint32_t k = 1; k <= copies; ++k)
        AddVst(table, Named("Channel" + std::to_string(k) + "_VST3_PitchBend"));
    return table;
}

} // namespace

TEST(InstrumentParamDesc, ReservedControllerWithoutCopies)
{
    Testing::LogCapture log;
    InstrumentParamDesc table;
    PitchBendTable(table, 0);
    // Registering by name removes the parameter from host automation and MIDI assignment and marks
    // it reserved.
    table.RegisterReservedMidiController("VST3_PitchBend", 129);
    table.RegisterReservedMidiController("VST3_AfterTouch", 128); // unknown: nothing
    // Only the known name produces an entry, which maps the controller to the base id alone.
    EXPECT_EQ(table.GetReservedControllers().size(), 1u);
    EXPECT_EQ(table.GetReservedControllers().at(129), std::vector<ParamId>{0});
    const ParamDescriptor& base = table.GetDescriptor(0);
    EXPECT_EQ(base.mVstFlags, 0u);
    EXPECT_FALSE(base.HasFlag(ParamFlag::kMidiAssignable));
    EXPECT_TRUE(base.mIsReservedMidiController);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(InstrumentParamDesc, ReservedControllerWithMissingChannelCopy)
{
    Testing::LogCapture log;
    InstrumentParamDesc table;
    PitchBendTable(table, 3);
    table.RegisterReservedMidiController("VST3_PitchBend", 129);
    // The base and its three copies are all listed, in id order.
    EXPECT_EQ(table.GetReservedControllers().at(129), (std::vector<ParamId>{0, 1, 2, 3}));
    for (ParamId id = 0; id < 4; ++id) {
        EXPECT_EQ(table.GetDescriptor(id).mVstFlags, 0u);
        EXPECT_TRUE(table.GetDescriptor(id).mIsReservedMidiController);
    }
    const auto lines = log.Lines();
    // Only one error is logged, naming Channel4, the copy after the last one present; the existing
    // copies still register.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("| parameters  | error   |"));
    EXPECT_THAT(lines[0], HasSubstr("A MIDI channel VST3 param is missing: Channel4_VST3_PitchBend\n"));

    const struct {
        std::int32_t controller, channel;
        std::optional<ParamId> expected;
    } cases[] = {
        {129, 0, 1},  // MIDI channel 1's copy
        {129, 2, 3},
        {129, 15, 0}, // no copy: the base parameter
        {129, 17, 0},
        {129, -1, 0},
        {64, 0, std::nullopt},
    };
    // Channel c selects the copy for MIDI channel c + 1, so channel 2 gives Channel3 at id 3. A
    // channel with no copy, including out-of-range values, falls back to the base. An unregistered
    // controller gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.controller) + "/" + std::to_string(c.channel));
        EXPECT_EQ(table.FindMidiControllerParam(c.controller, c.channel), c.expected);
    }
}

TEST(InstrumentParamDesc, ControllerAssignments)
{
    InstrumentParamDesc table;
    AddVst(table, Named("Cutoff"));
    AddVst(table, Named("Resonance"));
    // Channel -1 registers the controller for any channel, while a channel number restricts it to
    // that channel.
    table.RegisterMidiControllerParam("Cutoff", -1, 74);
    table.RegisterMidiControllerParam("Resonance", 2, 74);
    table.RegisterMidiControllerParam("Unknown", 0, 1);
    ParamId id = 99;
    // The channel-specific registration for channel 2 wins over the any-channel one for Cutoff.
    EXPECT_EQ(table.GetMidiControllerAssignment(2, 74, id), kMidiAssignmentFound);
    EXPECT_EQ(id, 1u);
    // Channel 5 has no specific entry, so the any-channel Cutoff is returned.
    EXPECT_EQ(table.GetMidiControllerAssignment(5, 74, id), kMidiAssignmentFound);
    EXPECT_EQ(id, 0u);
    // The unknown name registered nothing.
    EXPECT_EQ(table.GetMidiControllerAssignment(0, 1, id), kMidiAssignmentNotFound);
    table.RegisterMidiControllerParam("Resonance", -1, 74); // overwrites
    // The any-channel entry now points at Resonance.
    EXPECT_EQ(table.GetMidiControllerAssignment(-1, 74, id), kMidiAssignmentFound);
    EXPECT_EQ(id, 1u);
}

TEST(InstrumentParamDesc, ProcessorBinding)
{
    Testing::LogCapture log;
    InstrumentParamDesc table;
    AddVst(table, Named("A"));
    AddVst(table, Named("B"));
    const ParamId internal = AddInternal(table, Named("I"));

    // The call sets the descriptor's processor index and maps that index back to the parameter.
    EXPECT_TRUE(table.SetDescriptorPlugInsBinding(0, std::nullopt, 7));
    EXPECT_EQ(table.GetDescriptor(0).mProcessorParamIndex, 7);
    EXPECT_EQ(table.FindParamForProcessorParam(7), 0u);
    // Another parameter taking index 7 moves the map entry.
    EXPECT_TRUE(table.SetDescriptorPlugInsBinding(1, 12u, 7));
    EXPECT_EQ(table.FindParamForProcessorParam(7), 1u);
    // The pre-processor index, 12, is also mapped to the same parameter.
    EXPECT_EQ(table.FindParamForProcessorParam(12), 1u);
    EXPECT_EQ(table.GetDescriptor(1).mPreProcessorParamIndex, 12u);
    EXPECT_TRUE(table.SetDescriptorPlugInsBinding(internal, std::nullopt, 3));
    EXPECT_EQ(table.FindParamForProcessorParam(3), internal);
    EXPECT_FALSE(table.FindParamForProcessorParam(4).has_value());

    // The test expects SetShouldBeSentToEngine to succeed for id 0 and leave its transmission at
    // kNone.
    EXPECT_TRUE(table.SetShouldBeSentToEngine(0));
    EXPECT_EQ(table.GetDescriptor(0).mTransmission, Transmission::kNone);
    EXPECT_TRUE(log.Lines().empty());

    // Id 2 is one past the two VST descriptors, so the binding fails, logs, and adds no mapping
    // for index 1.
    EXPECT_FALSE(table.SetDescriptorPlugInsBinding(2, std::nullopt, 1));
    // Internal index 4 is past the single internal descriptor.
    EXPECT_FALSE(table.SetShouldBeSentToEngine(MakeInternalParamId(4)));
    EXPECT_FALSE(table.FindParamForProcessorParam(1).has_value());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("| parameters  | error   |"));
    EXPECT_THAT(lines[0], HasSubstr("[SetDescriptorPlugInsBinding] out of range vst param index \n    inParamId = 2\n"));
    EXPECT_THAT(lines[1], HasSubstr("[SetShouldBeSentToEngine] out of range internal param index \n"
                                    "    param_index = 4\n"));
}

TEST(InstrumentParamDesc, DumpParameterList)
{
    InstrumentParamDesc table;
    ParamDescriptor a = Named("Gain");
    // Quotes, ampersand and angle brackets in the display name must come out as XML entities.
    a.mDisplayName = "Main \"Gain\" & <Level>";
    AddVst(table, a);
    ParamDescriptor helper = Named("MIDI CC helper 0 [1]");
    // A descriptor whose VST flags equal exactly the MIDI-helper mark is left out of the dump.
    helper.mVstFlags = VstFlag::kMidiHelper;
    AddVst(table, helper);
    ParamDescriptor meter = Named("Meter");
    meter.mVstFlags = VstFlag::kMidiHelper | VstFlag::kReadOnly; // not exactly the helper mark
    AddVst(table, meter);
    AddInternal(table, Named("Hidden"));

    const auto path = TempPath("params.xml");
    ASSERT_TRUE(table.DumpParameterList(path));
    // The file lists the VST descriptors, then the internal ones, each in id order, inside a root
    // node.
    EXPECT_EQ(ReadAll(path), "<rootnode>\n<vst>\n"
                             "<param name=\"Gain\" display_name=\"Main &quot;Gain&quot; &amp; &lt;Level&gt;\"/>\n"
                             "<param name=\"Meter\" display_name=\"Meter\"/>\n"
                             "</vst>\n<internal>\n"
                             "<param name=\"Hidden\" display_name=\"Hidden\"/>\n"
                             "</internal>\n</rootnode>\n");
    std::filesystem::remove(path);
    // A finished dump leaves no .tmp file beside its target.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // A path in a missing folder makes the dump fail.
    EXPECT_FALSE(table.DumpParameterList(TempPath("no_such_folder") / "params.xml"));

    // Non-ASCII names become character references; a name that is not UTF-8 fails
    // the write and leaves no file behind.
    InstrumentParamDesc accented;
    ParamDescriptor e = Named("Gain\xC3\xA9");
    AddVst(accented, e);
    // A well-formed multi-byte UTF-8 sequence is written as one hexadecimal character reference.
    ASSERT_TRUE(accented.DumpParameterList(path));
    EXPECT_THAT(ReadAll(path), HasSubstr("<param name=\"Gain&#xe9;\" display_name=\"Gain&#xe9;\"/>\n"));
    std::filesystem::remove(path);
    AddVst(accented, Named("Bad\xFF"));
    // The same table dumped without error before, so the failure comes from the added name alone.
    EXPECT_FALSE(accented.DumpParameterList(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}
