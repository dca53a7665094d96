// Parameter declarations: what each attribute of a `param` element becomes in
// its descriptor, and the message of every rule between attributes.

#include "ContentLoaderFixture.h"

#include "Params/ParamDescriptor.h"
#include "ZentaraProcessor/HostType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;

namespace {

// Which half of the description the params go into: the VST parameter section or the internal one.
enum class Section { Vst, Internal };

// Copies the default value's raw bytes into a std::string, so whole data defaults, embedded zeros
// included, compare in one EXPECT_EQ.
std::string Bytes(const ParamDescriptor& d)
{
    const auto bytes = d.mDefaultValue.GetBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The sample reference's archive form: header, class preamble, the 256 path bytes,
// then the three integers (`tail`, each a size byte and its magnitude bytes).
std::string SampleArchive(const std::string& path, const std::string& tail)
{
    // Explicit lengths keep the embedded zero bytes; the prefix is 2 + 22 + 5 = 29 bytes long.
    std::string out = std::string("\x01\x16", 2) + "serialization::archive" + std::string("\x01\x0A\0\0\0", 5) + path;
    // Pads the path with zeros, or cuts it, so the tail always starts at byte 29 + 256 = 285.
    out.resize(29 + 256, '\0');
    return out + tail;
}

class ParamDeclarationTest : public ContentLoaderTest {
protected:
    // Loads one description with the params in the chosen section, plus a constants block defining
    // On = 1 for expressions such as On/4. Returns Load's status.
    int LoadIn(Section section, const std::string& params, const std::string& rootAttributes = {})
    {
        const std::string top = R"(<constants><double name="On" value="1"/></constants>)";
        return section == Section::Vst ? Load(Description(params, "", top, rootAttributes))
                                       : Load(Description("", params, top, rootAttributes));
    }
};

} // namespace

TEST_F(ParamDeclarationTest, EachRuleHasItsMessage)
{
    using S = Section;
    // Each case must make the load fail with exactly this message. The rules cover transmission
    // combinations, data parameters (allowed only in the internal section), mapping roles, default
    // values, exclusive VST flags, save and load options and audio samples. An attribute written
    // with its default value, such as bypass 0 or midicc 0, fails as Useless parameters.
    const struct {
        Section section;
        // datasize is evaluated before its range check, so 1000*1000*1000 is reported as
        // 1000000000. Automatable 0 on one param makes the next param, automatable by default,
        // fail. PolyLimiter is already taken even when it is the only internal param written.
        const char* params;
        // A non-numeric and an out-of-range singleid fail with messages naming stoi.
        const char* message;
    } cases[] = {
        {S::Vst, R"(<param/>)", "Attribute (name) required not defined"},
        {S::Vst, R"(<param name="A" processor_instance="nope"/>)", "Processor name not defined nope"},
        {S::Vst, R"(<param name="A" transmittedtoprocessor="0" preprocessor="0"/>)",
         "A: `preprocessor` param MUST have transmittedtoprocessor=\"1\""},
        {S::Vst, R"(<param name="A" transmittedtoprocessor="0" shared_by_pre_and_processor="1"/>)",
         "A: `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=\"1\""},
        {S::Vst, R"(<param name="A" preprocessor="1" shared_by_pre_and_processor="1"/>)",
         "A: `shared_by_pre_and_processor=\"1\"` and `processor=\"1\"` are exclusive"},
        {S::Vst, R"(<param name="A" send_to_prepro_during_transition="1"/>)",
         "A: `send_to_prepro_during_transition=\"1\"` requires to have `preprocessor=\"1\"` or "
         "`shared_by_pre_and_processor=\"1\"`"},
        {S::Vst, R"(<param name="A" transmittedtoprocessor="0" trigger_transition="1"/>)",
         "A: `trigger_transition=\"1\"` requires to be sent to processor or preprocessor"},
        {S::Vst, R"(<param name="A" datainittype="string" datainitval="x"/>)", "Param Data not allowed in vst params A"},
        {S::Vst, R"(<param name="A" datasize="4"/>)", "Param Data not allowed in vst params A"},
        {S::Internal, R"(<param name="A" datasize="3" datainitval="1"/>)",
         "A: When using datainitval, the datasize should be a multiple of 4"},
        {S::Internal, R"(<param name="A" datasize="2" datainittype="byte" datainitval="256"/>)",
         "A: byte datainitval must be between 0 and 255."},
        {S::Internal, R"(<param name="A" datasize="3" datainittype="bytes" datainitval="1,,2"/>)",
         "A: you need to provide as many values as there are bytes in the data. Expected `3` but found `2`"},
        {S::Internal, R"(<param name="A" datasize="3" datainittype="bytes" datainitval="1,2,256"/>)",
         "A: bytes datainitval must be between 0 and 255."},
        {S::Internal, R"(<param name="A" datasize="4" datainittype="Float" datainitval="1"/>)",
         "A: unknown value `Float` for attribute `datainittype`"},
        {S::Internal, R"(<param name="A" datasize="4" variablesize="1"/>)",
         "A: variablesize param MUST have transmittedtoprocessor=\"0\""},
        {S::Internal, R"(<param name="A" datasize="-1"/>)", "A: datasize -1 is out of range (0 to 16777216 bytes)"},
        {S::Internal, R"(<param name="A" datasize="1000*1000*1000"/>)",
         "A: datasize 1000000000 is out of range (0 to 16777216 bytes)"},
        {S::Internal, R"(<param name="A" midiassignable="1"/>)", "An internal parameter cannot be midiassignable : A"},
        {S::Vst, R"(<param name="A" mappable="1"/>)", "Attribute (mapping_param) required not defined"},
        {S::Vst, R"(<param name="A" is_mapping_param="0"/>)", "Attribute (mappable_param) required not defined"},
        {S::Vst, R"(<param name="A" is_mapping_param="1" mappable_param="X" is_mapping_amount_param="1"/>)",
         "Param A can't have is_mapping_param and is_mapping_amount_param at the same time."},
        {S::Vst, R"(<param name="A" is_mapping_minvalue_param="0" mappable_param="X"/>)",
         "Attribute (mapping_index) required not defined"},
        {S::Internal,
         R"(<param name="A" datasize="4" is_macro_name_param="1" is_mapping_amount_param="1" mappable_param="X"
                   mapping_index="0"/>)",
         "Param A can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same time."},
        {S::Vst, R"(<param name="A" is_macro_name_param="1"/>)",
         "Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)"},
        {S::Vst, R"(<param name="A" defaultvalnorm="0.1" defaultvalnormeval="0.2"/>)",
         "Param A: can't have both defaultvalnorm and defaultvalnormeval."},
        {S::Vst, R"(<param name="A" defaultvalnormeval="0.2" defaultvalmapped="3"/>)",
         "Param A: can't have both defaultvalnorm and defaultvalmapped."},
        {S::Vst, R"(<param name="A" bypass="1" isprogramchange="1"/>)",
         "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
        {S::Vst, R"(<param name="A" ismetervalue="1" automatable="1"/>)",
         "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
        {S::Internal, R"(<param name="A" midicc="1"/>)", "Internal parameter A can't have vst flags."},
        {S::Vst, R"(<param name="A" vstnoflag="0"/>)", "Useless parameters vstnoflag"},
        {S::Vst, R"(<param name="A" bypass="0"/>)", "Useless parameters bypass"},
        {S::Vst, R"(<param name="A" midicc="0"/>)", "Useless parameters IsMidiCCHelper"},
        {S::Vst, R"(<param name="A" ismetervalue="0"/>)", "Useless parameters metervalue"},
        {S::Vst, R"(<param name="A" optimizesaveload="1" ignoreonload="1"/>)",
         "A: Can't have optimizeload and ignoreonload on a parameter."},
        {S::Vst, R"(<param name="A" optimizesaveload="1" optimizesave="1" optimizeload="1"/>)",
         "A: Can't have optimizesave if optimizesaveload is present."},
        {S::Vst, R"(<param name="A" optimizesaveload="1" optimizeload="1"/>)",
         "A: Can't have optimizeload if optimizesaveload is present."},
        {S::Vst, R"(<param name="A" ignoreonload="1" optimizeload="1"/>)",
         "A: Can't have optimizeload and ignoreonload on a parameter."},
        {S::Internal, R"(<param name="A" is_audio_sample_object="1"/>)",
         "A: audio sample object param MUST have processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\""},
        {S::Internal, R"(<param name="A" is_audio_sample_path="1" default_sample_path="x.wav"/>)",
         "A: default_sample_path must be on the audio_sample_object, not on the audio_sample_path."},
        {S::Vst, R"(<param name="A" singleid="abc"/>)", "invalid stoi argument"},
        {S::Vst, R"(<param name="A" singleid="99999999999"/>)", "stoi argument out of range"},
        {S::Vst, R"(<param name="A" savedinstate="maybe"/>)",
         "Invalid argument for attribute savedinstate in node A: required one of 0, false, 1, true instead of : "
         "maybe"},
        {S::Vst, R"(<param name="A" display_name="Env IDX_Lfo"/>)", "Couldn't find idx in block Lfo for parameter A"},
        {S::Vst, R"(<param name="A" automatable="0"/><param name="B"/>)",
         "Parameter B can't be automatable because the previous parameter  is non automatable."},
        {S::Vst, R"(<param name="A"/><param name="A"/>)", "A: duplicate parameter name."},
        {S::Internal, R"(<param name="PolyLimiter"/>)", "PolyLimiter: duplicate parameter name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // Both the status and the message are checked, so a case that loads fine fails on both.
        EXPECT_EQ(LoadIn(c.section, c.params), kContentReadFailed);
        EXPECT_EQ(Error(), c.message);
    }
}

TEST_F(ParamDeclarationTest, AttributesFillTheDescriptor)
{
    using S = Section;
    using Check = std::function<void(const ParamDescriptor&)>;
    // Builds a check asserting that one ParamFlag bit is set, for cases where that is all there is
    // to verify.
    const auto flag = [](std::size_t bit) { return [bit](const ParamDescriptor& d) { EXPECT_TRUE(d.HasFlag(bit)); }; };
    // Each case loads one description, then runs its check on the param given by name; a null
    // check marks a case whose load must fail instead.
    const struct {
        Section section;
        const char* params;
        // Block params take the block name, the 1-based instance and an underscore: Level in the
        // second Osc block is Osc2_Level, or Osc2Level when underscore is 0. A param with an empty
        // name in a one-block P shows as P.
        const char* name; // the parameter checked
        // Processor names follow the block too: G in Osc2 becomes Osc2_G, O2_G with block_procname
        // O, and plain G with block_procname_no_prefix.
        Check check;
    } cases[] = {
        {S::Vst, R"(<param name="Gain"/>)", "Gain",
         [](const ParamDescriptor& d) {
             // A bare VST param uses its name for both display and processor names. It is sent to
             // processor id 0, can be automated, is saved in state and preset, is MIDI assignable
             // and defaults to 0.5.
             EXPECT_EQ(d.mDisplayName, "Gain");
             EXPECT_EQ(d.mProcessorParamName, "Gain");
             EXPECT_EQ(d.mTransmission, Transmission::kProcessor);
             EXPECT_EQ(d.mProcessorId, 0);
             EXPECT_EQ(d.mVstFlags, VstFlag::kCanAutomate);
             EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInState));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInPreset));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kMidiAssignable));
             EXPECT_FLOAT_EQ(d.mDefaultValue.GetFloat(), 0.5f);
         }},
        {S::Vst, R"(<block name="P" nbblock="1"><param name=""/></block>)", "P",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mDisplayName, "P"); }},
        {S::Vst, R"(<block name="Osc" nbblock="2"><param name="Level" short_display_name="L IDX_Osc"/></block>)",
         "Osc2_Level",
         [](const ParamDescriptor& d) {
             EXPECT_EQ(d.mDisplayName, "Osc2 Level"); // the raw name after the display prefix
             // IDX_Osc is replaced by the instance number, 2 here.
             EXPECT_EQ(d.mShortDisplayName, "L 2");
         }},
        {S::Vst, R"(<block name="Osc" nbblock="2" display_name="Osc "><param name="Level"/></block>)", "Osc1_Level",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mDisplayName, "Osc 1 Level"); }},
        {S::Vst, R"(<block name="Osc" nbblock="2" underscore="0"><param name="Level"/></block>)", "Osc2Level",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mProcessorParamName, "Osc2Level"); }},
        {S::Vst, R"(<param name="A" transmittedtoprocessor="0" processor_paramname="X"/>)", "A",
         [](const ParamDescriptor& d) {
             EXPECT_EQ(d.mTransmission, Transmission::kNone);
             // Not transmitted, so the processor name is dropped even though processor_paramname
             // gives X.
             EXPECT_EQ(d.mProcessorParamName, "");
         }},
        {S::Vst, R"(<block name="Osc" nbblock="2" block_procname="O"><param name="Gain" processor_paramname="G"/></block>)",
         "Osc2_Gain", [](const ParamDescriptor& d) { EXPECT_EQ(d.mProcessorParamName, "O2_G"); }},
        {S::Vst, R"(<block name="Osc" nbblock="2"><param name="Gain" processor_paramname="G"/></block>)", "Osc2_Gain",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mProcessorParamName, "Osc2_G"); }},
        {S::Vst,
         R"(<block name="Osc" nbblock="2" block_procname_no_prefix="1"><param name="Gain" processor_paramname="G"/></block>)",
         "Osc2_Gain", [](const ParamDescriptor& d) { EXPECT_EQ(d.mProcessorParamName, "G"); }},
        {S::Vst, R"(<param name="A" trigger_transition="0" preprocessor="1" send_to_prepro_during_transition="0"/>)",
         "A",
         [](const ParamDescriptor& d) {
             // With preprocessor 1 both flags read true although the attributes say 0, and the
             // param goes to the preprocessor.
             EXPECT_TRUE(d.mTriggerTransition);
             EXPECT_TRUE(d.mSendToPreproDuringTransition);
             EXPECT_EQ(d.mTransmission, Transmission::kPreProcessor);
         }},
        {S::Vst, R"(<param name="A" shared_by_pre_and_processor="1" updatepresetchangefromengine="1"/>)", "A",
         [](const ParamDescriptor& d) {
             // shared_by_pre_and_processor sends the param to both.
             EXPECT_EQ(d.mTransmission, Transmission::kBoth);
             EXPECT_TRUE(d.mUpdatePresetChangeFromEngine);
         }},
        {S::Internal, R"(<param name="A" datainittype="string" datainitval="abc"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), "abc"); }},
        {S::Internal, R"(<param name="A" datasize="3"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), std::string(3, '\0')); }},
        {S::Internal, R"(<param name="A" datasize="8" datainitval="0.5"/>)", "A",
         [](const ParamDescriptor& d) {
             // Without datainittype, datainitval 0.5 is written as a float and repeated over
             // datasize: 8 bytes hold two copies in host byte order.
             float half = 0.5f;
             std::string four(4, '\0');
             std::memcpy(four.data(), &half, 4);
             // Elsewhere a string initial value becomes its own bytes, and datasize alone gives
             // zeros. Byte 7 fills every byte, while bytes gives one value per byte. An unknown
             // datainittype without datainitval still loads as zeros.
             EXPECT_EQ(Bytes(d), four + four);
         }},
        {S::Internal, R"(<param name="A" datasize="3" datainittype="byte" datainitval="7"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), std::string(3, '\7')); }},
        {S::Internal, R"(<param name="A" datasize="3" datainittype="bytes" datainitval="1,2,255"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), std::string("\1\2\xFF", 3)); }},
        {S::Internal, R"(<param name="A" datasize="4" datainittype="Float"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), std::string(4, '\0')); }},
        {S::Internal, R"(<param name="A" datasize="4" transmittedtoprocessor="0" variablesize="1"/>)", "A",
         flag(ParamFlag::kVariableSize)},
        {S::Vst, R"(<block name="Osc" nbblock="3"><param name="G" singleid="IDX_Osc"/></block>)", "Osc3_G",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mSingleId, 2); }},
        {S::Vst, R"(<param name="A" midiassignable="0"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_FALSE(d.HasFlag(ParamFlag::kMidiAssignable)); }},
        {S::Internal, R"(<param name="A"/>)", "A",
         [](const ParamDescriptor& d) {
             // Internal params get no MIDI assignment and no VST flags unless asked for.
             EXPECT_FALSE(d.HasFlag(ParamFlag::kMidiAssignable));
             EXPECT_EQ(d.mVstFlags, 0u);
         }},
        {S::Vst, R"(<param name="A" mappable="1" mapping_param="M IDX_Osc"/>)", "A", nullptr}, // (fails: no block)
        {S::Vst,
         R"(<block name="Osc" nbblock="2"><param name="A" mappable="1" mapping_param="M IDX_Osc" nb_mapping="4"
                  mapped_slot="IDX_Osc" map_assignable="0"/></block>)",
         "Osc2_A",
         [](const ParamDescriptor& d) {
             // map_assignable 0 leaves kMappable alone, and IDX_Osc resolves to 2 in both
             // mapping_param and mapped_slot.
             EXPECT_EQ(d.mMappingRoles, MappingRole::kMappable);
             EXPECT_EQ(d.mMappingParam, "M 2");
             EXPECT_EQ(d.mNbMapping, 4u);
             EXPECT_EQ(d.mMappedSlot, 2);
         }},
        {S::Vst, R"(<param name="A" mappable="1" mapping_param="M"/>)", "A",
         [](const ParamDescriptor& d) {
             // Defaults for a mappable param outside a block: also map-assignable, one mapping,
             // and no mapped slot (-1).
             EXPECT_EQ(d.mMappingRoles, MappingRole::kMappable | MappingRole::kMapAssignable);
             EXPECT_EQ(d.mNbMapping, 1u);
             EXPECT_EQ(d.mMappedSlot, -1);
         }},
        {S::Internal, R"(<param name="A" is_mapping_param="1" mappable_param="X" savedinstate="0"/>)", "A",
         [](const ParamDescriptor& d) {
             EXPECT_EQ(d.mMappingRoles, MappingRole::kMappingParam);
             // A mapping param's data default is four 0xFF bytes.
             EXPECT_EQ(Bytes(d), std::string(4, '\xFF'));
             EXPECT_FALSE(d.HasFlag(ParamFlag::kSavedInState)); // the later storage step wins
             EXPECT_EQ(d.mMappableParam, "X");
         }},
        {S::Vst, R"(<param name="A" is_mapping_amount_param="1" mappable_param="X" mapping_index="1+2"/>)", "A",
         [](const ParamDescriptor& d) {
             EXPECT_EQ(d.mMappingRoles, MappingRole::kAmount);
             // mapping_index is an expression, so 1+2 gives 3.
             EXPECT_EQ(d.mMappingIndex, 3);
         }},
        {S::Internal, R"(<param name="A" datasize="8" is_macro_name_param="1"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mMappingRoles, MappingRole::kMacroName); }},
        {S::Vst, R"(<param name="A" mapping-min="0" mapping-max="10" defaultvalmapped="2.5"/>)", "A",
         [](const ParamDescriptor& d) {
             // defaultvalmapped is normalised over the mapping range, (2.5 - 0) / (10 - 0) = 0.25,
             // and is used for both default and reset.
             EXPECT_FLOAT_EQ(d.mDefaultValue.GetFloat(), 0.25f);
             EXPECT_FLOAT_EQ(d.mResetValue, 0.25f);
         }},
        {S::Vst, R"(<param name="A" defaultvalnormeval="On/4" resetvalnorm="0.75"/>)", "A",
         [](const ParamDescriptor& d) {
             // On/4 with On = 1 gives 0.25; resetvalnorm sets only the reset value.
             EXPECT_FLOAT_EQ(d.mDefaultValue.GetFloat(), 0.25f);
             EXPECT_FLOAT_EQ(d.mResetValue, 0.75f);
         }},
        {S::Vst, R"(<param name="A" resetable="1"><item text="a"/><item text="b"/></param>)", "A",
         [](const ParamDescriptor& d) {
             // With two items and resetable 1 the default is the first item, 0, and the reset
             // value is 0.5.
             EXPECT_TRUE(d.mResetable);
             EXPECT_FLOAT_EQ(d.mDefaultValue.GetFloat(), 0.0f);
             EXPECT_FLOAT_EQ(d.mResetValue, 0.5f);
         }},
        {S::Vst, R"(<param name="Z" automatable="0"/>)", "Z",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, VstFlag::kReadOnly); }},
        {S::Internal, R"(<param name="Z" automatable="0"/>)", "Z",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, VstFlag::kReadOnly); }},
        {S::Vst, R"(<param name="A" automatable="1"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, VstFlag::kCanAutomate); }},
        {S::Vst, R"(<param name="Z" midicc="1"/>)", "Z",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, 0x400u); }},
        {S::Vst, R"(<param name="Z" ismetervalue="1"/>)", "Z",
         [](const ParamDescriptor& d) {
             // A meter value also stops modifying the preset and is saved in neither state nor
             // preset.
             EXPECT_EQ(d.mVstFlags, 0x802u);
             EXPECT_TRUE(d.HasFlag(ParamFlag::kDoesNotModifyPreset));
             EXPECT_FALSE(d.HasFlag(ParamFlag::kSavedInState));
             EXPECT_FALSE(d.HasFlag(ParamFlag::kSavedInPreset));
         }},
        {S::Vst, R"(<param name="A" bypass="1"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, 0x10001u); }},
        {S::Vst, R"(<param name="Z" isprogramchange="1"/>)", "Z",
         [](const ParamDescriptor& d) { EXPECT_EQ(d.mVstFlags, 0x8000u); }},
        {S::Vst, R"(<param name="Z" vstnoflag="1" unit="noUnit"/>)", "Z",
         [](const ParamDescriptor& d) {
             // vstnoflag clears every VST flag, and the unit noUnit is stored as empty.
             EXPECT_EQ(d.mVstFlags, 0u);
             EXPECT_EQ(d.mUnit, "");
         }},
        {S::Vst, R"(<param name="A" savedinpreffile="1" savedinstate="1"/>)", "A",
         [](const ParamDescriptor& d) {
             // A param saved in the preferences file is kept in state but left out of the preset,
             // and does not mark it modified.
             EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInPreferences));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kSavedInState));
             EXPECT_FALSE(d.HasFlag(ParamFlag::kSavedInPreset));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kDoesNotModifyPreset));
         }},
        {S::Vst, R"(<param name="A" notsetmodified="On" realtimemidi="On" param-transfer-target="true"/>)", "A",
         [](const ParamDescriptor& d) {
             // notsetmodified is evaluated, so the constant On counts as true, and it also removes
             // saved-in-state; true is accepted as well as 1.
             EXPECT_TRUE(d.HasFlag(ParamFlag::kDoesNotModifyPreset));
             EXPECT_FALSE(d.HasFlag(ParamFlag::kSavedInState));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kRealtimeMidi));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kTransferTarget));
         }},
        {S::Vst,
         R"(<param name="A" ignoreonload="1" resetonload="1" historyignorefromUI="1" historyignorefromprocessor="1"
                   savedinpresetifuserchangemacro="1" enginelistener="1" can-lose-message-from-processor="1"
                   hide-on-mono="1" optimizesave="1"/>)",
         "A",
         [](const ParamDescriptor& d) {
             // Each attribute sets its own flag; enginelistener and
             // can-lose-message-from-processor are stored as fields instead.
             for (std::size_t bit : {ParamFlag::kIgnoredOnPresetLoad, ParamFlag::kResetOnPresetLoad,
                                     ParamFlag::kNoUndoFromUI, ParamFlag::kNoUndoFromProcessor,
                                     ParamFlag::kSavedOnMacroChange, ParamFlag::kHiddenInMono,
                                     ParamFlag::kOptimizedSave})
                 EXPECT_TRUE(d.HasFlag(bit)) << bit;
             // optimizesave alone leaves the load side off.
             EXPECT_FALSE(d.HasFlag(ParamFlag::kOptimizedLoad));
             EXPECT_TRUE(d.mEngineListener);
             EXPECT_TRUE(d.mCanLoseMessageFromProcessor);
         }},
        {S::Vst, R"(<param name="A" optimizesaveload="1"/>)", "A",
         [](const ParamDescriptor& d) {
             // optimizesaveload sets both halves at once.
             EXPECT_TRUE(d.HasFlag(ParamFlag::kOptimizedSave));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kOptimizedLoad));
         }},
        {S::Vst, R"(<param name="A" stream="5" rpnscalefactor="0"/>)", "A",
         [](const ParamDescriptor& d) {
             EXPECT_TRUE(d.mIsStream);
             EXPECT_EQ(d.mStreamId, 5);
             // An rpnscalefactor of 0 is stored as 1.
             EXPECT_EQ(d.mRpnScaleFactor, 1.0f);
         }},
        {S::Vst, R"(<param name="A" rpnscalefactor="2.5" text_desc="t" midiprefixname="m" sendatendloading="1"
                          misspelled="1" unit="Hz" unit="dB"/>)",
         "A",
         [](const ParamDescriptor& d) {
             // An unknown attribute such as misspelled does not fail the load.
             EXPECT_EQ(d.mRpnScaleFactor, 2.5f);
             EXPECT_EQ(d.mTextDesc, "t");
             EXPECT_EQ(d.mMidiPrefixName, "m");
             EXPECT_EQ(d.mUnit, "dB"); // the later occurrence counts
         }},
        {S::Internal,
         R"(<param name="A" is_audio_sample_object="1" transmittedtoprocessor="0" default_sample_path="a/b.wav"/>)",
         "A",
         [](const ParamDescriptor& d) {
             // The default is the archive form holding the given path, and the param becomes
             // variable size without a variablesize attribute.
             EXPECT_EQ(Bytes(d), SampleArchive("a/b.wav", std::string("\x01\x07\0\xFF\x01", 5)));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kAudioSampleObject));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kVariableSize));
         }},
        {S::Internal, R"(<param name="A" is_audio_sample_object="1" transmittedtoprocessor="0"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_EQ(Bytes(d), SampleArchive("", std::string("\0\xFF\x01\xFF\x01", 5))); }},
        {S::Internal, R"(<param name="A" is_audio_sample_path="1"/>)", "A",
         [](const ParamDescriptor& d) {
             // A sample path param defaults to 260 zero bytes.
             EXPECT_EQ(Bytes(d), std::string(260, '\0'));
             EXPECT_TRUE(d.HasFlag(ParamFlag::kAudioSamplePath));
         }},
        {S::Vst, R"(<param name="A" default_sample_path="x.wav"/>)", "A",
         [](const ParamDescriptor& d) { EXPECT_FALSE(d.IsData()); }},
        {S::Vst, R"(<block name="G" group_name="Grp" parent_group_name="Top"><param name="A"/></block>)", "G_A",
         [](const ParamDescriptor& d) {
             // Group names set on the block are taken by its params.
             EXPECT_EQ(d.mParentGroupName, "Top");
             EXPECT_EQ(d.mGroupName, "Grp");
         }},
        {S::Vst, R"(<block name="G"><param name="A" group_name="Own" parent_group_name=""/></block>)", "G_A",
         [](const ParamDescriptor& d) {
             EXPECT_EQ(d.mParentGroupName, "G"); // the block's default
             // The param's own group_name is kept.
             EXPECT_EQ(d.mGroupName, "Own");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const int result = LoadIn(c.section, c.params);
        if (!c.check) {
            EXPECT_EQ(result, kContentReadFailed);
            continue;
        }
        // ASSERT stops here on failure, since Param below needs the loaded param, and Error()
        // shows why the load failed.
        ASSERT_EQ(result, kContentReadOk) << Error();
        c.check(Param(c.name));
    }
}

TEST_F(ParamDeclarationTest, DocumentFlagsAndHostRules)
{
    // The root attribute midi-assignable-by-default 0 turns off the flag a VST param otherwise
    // gets.
    ASSERT_EQ(LoadIn(Section::Vst, R"(<param name="A"/>)", R"(midi-assignable-by-default="0")"), kContentReadOk);
    EXPECT_FALSE(Param("A").HasFlag(ParamFlag::kMidiAssignable));
    // allow-assignable-internal-param lets midiassignable 1 pass in the internal section, where it
    // is otherwise an error, and makes B assignable without the attribute.
    ASSERT_EQ(LoadIn(Section::Internal, R"(<param name="A" midiassignable="1"/><param name="B"/>)",
                     R"(allow-assignable-internal-param="1")"),
              kContentReadOk);
    EXPECT_TRUE(Param("A").HasFlag(ParamFlag::kMidiAssignable));
    EXPECT_TRUE(Param("B").HasFlag(ParamFlag::kMidiAssignable));

    // Under Studio One `automatable` 0 only clears the can-automate bit.
    ContentLoader::SetHostTypeForTesting(kHostStudioOne);
    ASSERT_EQ(LoadIn(Section::Vst, R"(<param name="Z" automatable="0" bypass="1"/>)"), kContentReadOk) << Error();
    EXPECT_EQ(Param("Z").mVstFlags, 0x10000u);
    ASSERT_EQ(LoadIn(Section::Internal, R"(<param name="Z" automatable="0"/>)"), kContentReadOk);
    // For an internal param the same attribute gives 0 flags instead of kReadOnly.
    EXPECT_EQ(Param("Z").mVstFlags, 0u);

    // The description category is set to kLogNotice before the load whose notice is checked.
    // Automatable 1 restates the default and is only logged, while other attributes written with
    // their default value fail the load.
    CLog::GetInstance()->SetCategoryLevel("description", kLogNotice);
    ASSERT_EQ(LoadIn(Section::Vst, R"(<param name="A" automatable="1"/>)"), kContentReadOk);
    EXPECT_TRUE(Logged("Useless parameters CanAutomate for param A"));
}
