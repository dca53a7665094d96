/*
 * Holds the key tables of the timbre text and the name tables for modulation sources and
 * destinations. Each key entry pairs a key with the decimals the writer uses for it, and the
 * position of an entry is the parameter index of its list. BuildTimbreTextKeyIndexes puts each key
 * list into a ParameterNameIndex. FindTimbreTextKey looks a key up in that index, or scans the
 * list when no index is installed. FreeTimbreTextKeyIndexes takes the indexes away and frees them
 * once no lookup is running, so lookups also work before building, after freeing and when an index
 * could not be allocated.
 */
#include "timbre/TimbreTextKeys.h"

#include <atomic>
#include <cstring>
#include <new>

#include "catalogue/ParameterNameIndex.h"
#include "platform/Platform.h"

namespace Orvanel {

// Timbre-wide values in TimbreIndex order. Both the writer and the reader use the position k as
// the index into Timbre::values, and decimals of 0 give integer text.
const TimbreTextKey kTimbreTextTimbreKeys[TimbreIndex::Count] = {
    {"OrvanelTBPIVolume", 3},
    {"OrvanelTBPINormalize", 0},
    {"OrvanelTBPIPan", 3},
    {"OrvanelTBPIMod", 4},
    {"OrvanelTBPITune", 2},
    {"OrvanelTBPITran", 3},
    {"OrvanelTBPIChorusC", 3},
    {"OrvanelTBPIChorusF", 5},
    {"OrvanelTBPIOctRatioC", 4},
    {"OrvanelTBPIOctRatioF", 5},
    {"OrvanelTBPIFrameSpeed", 4},
    {"OrvanelTBPIScaleCTune", 2},
    {"OrvanelTBPIScaleC_Tune", 2},
    {"OrvanelTBPIScaleDTune", 2},
    {"OrvanelTBPIScaleD_Tune", 2},
    {"OrvanelTBPIScaleETune", 2},
    {"OrvanelTBPIScaleFTune", 2},
    {"OrvanelTBPIScaleF_Tune", 2},
    {"OrvanelTBPIScaleGTune", 2},
    {"OrvanelTBPIScaleG_Tune", 2},
    {"OrvanelTBPIScaleATune", 2},
    {"OrvanelTBPIScaleA_Tune", 2},
    {"OrvanelTBPIScaleBTune", 2},
    {"OrvanelTBPIScaleCTran", 3},
    {"OrvanelTBPIScaleC_Tran", 3},
    {"OrvanelTBPIScaleDTran", 3},
    {"OrvanelTBPIScaleD_Tran", 3},
    {"OrvanelTBPIScaleETran", 3},
    {"OrvanelTBPIScaleFTran", 3},
    {"OrvanelTBPIScaleF_Tran", 3},
    {"OrvanelTBPIScaleGTran", 3},
    {"OrvanelTBPIScaleG_Tran", 3},
    {"OrvanelTBPIScaleATran", 3},
    {"OrvanelTBPIScaleA_Tran", 3},
    {"OrvanelTBPIScaleBTran", 3},
    {"OrvanelTBPIPolyphony", 0},
    {"OrvanelTBPIPortOnOff", 0},
    {"OrvanelTBPIPortLinExp", 0},
    {"OrvanelTBPIPortRate", 4},
    {"OrvanelTBPIBendDepth", 3},
    {"OrvanelTBPIRepOnOff", 0},
    {"OrvanelTBPIArpOnOff", 0},
    {"OrvanelTBPIRepSync", 0},
    {"OrvanelTBPIRepRate", 3},
    {"OrvanelTBPIRepBPM", 4},
    {"OrvanelTBPIArpPattern", 0},
    {"OrvanelTBPIBitDepth", 0},
    {"OrvanelTBPIOversample", 0},
    {"OrvanelTBPIIntonation", 0},
    {"OrvanelTBPINoise", 0},
    {"OrvanelTBPIVolEnvAt", 5},
    {"OrvanelTBPIVolEnvId", 5},
    {"OrvanelTBPIVolEnvFd", 5},
    {"OrvanelTBPIInxEnvAt", 5},
    {"OrvanelTBPIInxEnvId", 5},
    {"OrvanelTBPIInxEnvFd", 5},
    {"OrvanelTBPIDynEnvSrc", 0},
};

// Partial values in PartialIndex order; the position k indexes Partial::values on both sides.
const TimbreTextKey kTimbreTextPartialKeys[PartialIndex::Count] = {
    {"OrvanelPTPIVolume", 3},
    {"OrvanelPTPISolo", 0},
    {"OrvanelPTPIMute", 0},
    {"OrvanelPTPIPan", 3},
    {"OrvanelPTPIMod", 4},
    {"OrvanelPTPITrack", 0},
    {"OrvanelPTPITune", 2},
    {"OrvanelPTPITran", 3},
    {"OrvanelPTPIOctave", 3},
    {"OrvanelPTPIFileTune", 2},
    {"OrvanelPTPIFileKey", 2},
    {"OrvanelPTPIFileVolume", 2},
    {"OrvanelPTPIChorusC", 3},
    {"OrvanelPTPIChorusF", 5},
    {"OrvanelPTPIFMRatioC", 3},
    {"OrvanelPTPIFMRatioF", 5},
    {"OrvanelPTPIFrameSpeed", 4},
    {"OrvanelPTPIVEnvDelay", 4},
    {"OrvanelPTPIVEnvAttack", 4},
    {"OrvanelPTPIVEnvIDecay", 4},
    {"OrvanelPTPIVEnvFDecay", 4},
    {"OrvanelPTPIVEnvPeak", 3},
    {"OrvanelPTPIVEnvSust", 3},
    {"OrvanelPTPIVEnvAdj", 4},
    {"OrvanelPTPIIEnvDelay", 4},
    {"OrvanelPTPIIEnvAttack", 4},
    {"OrvanelPTPIIEnvIDecay", 4},
    {"OrvanelPTPIIEnvFDecay", 4},
    {"OrvanelPTPIIEnvPeak", 2},
    {"OrvanelPTPIIEnvSust", 2},
    {"OrvanelPTPIIEnvAdj", 4},
    {"OrvanelPTPIDecayShape", 0},
    {"OrvanelPTPIVibWave", 0},
    {"OrvanelPTPIVibAttack", 4},
    {"OrvanelPTPIVibRate", 3},
    {"OrvanelPTPIVibBPM", 4},
    {"OrvanelPTPIVibCDepth", 3},
    {"OrvanelPTPIVibMDepth", 3},
    {"OrvanelPTPIVibInvert", 0},
    {"OrvanelPTPIVibQuant", 0},
    {"OrvanelPTPIVibBias", 0},
    {"OrvanelPTPIVibCurve", 0},
    {"OrvanelPTPIVibLink", 0},
    {"OrvanelPTPIVibBPMSync", 0},
    {"OrvanelPTPITremWave", 0},
    {"OrvanelPTPITremAttack", 4},
    {"OrvanelPTPITremRate", 3},
    {"OrvanelPTPITremBPM", 4},
    {"OrvanelPTPITremDepth", 3},
    {"OrvanelPTPITremPhase", 2},
    {"OrvanelPTPITremInvert", 0},
    {"OrvanelPTPITremSync", 0},
    {"OrvanelPTPITremBPMSync", 0},
    {"OrvanelPTPITremAlt", 0},
    {"OrvanelPTPITremCurve", 0},
    {"OrvanelPTPIKBDStart", 2},
    {"OrvanelPTPIKBDIn", 2},
    {"OrvanelPTPIKBDOut", 2},
    {"OrvanelPTPIKBDEnd", 2},
    {"OrvanelPTPIXFStart", 2},
    {"OrvanelPTPIXFIn", 2},
    {"OrvanelPTPIXFOut", 2},
    {"OrvanelPTPIXFEnd", 2},
    {"OrvanelPTPIFrameSolo", 0},
    {"OrvanelPTPIAliasFilt", 0},
    {"OrvanelPTPIFrameSync", 0},
    {"OrvanelPTPIFileMode", 0},
    {"OrvanelPTPIFileStartTime", 6},
    {"OrvanelPTPIFileEndTime", 6},
    {"OrvanelPTPIFileLoopStart", 6},
    {"OrvanelPTPIFileLoopEnd", 6},
    {"OrvanelPTPIFileIntrinLoop", 6},
    {"OrvanelPTPIFileLoopMode", 0},
    {"OrvanelPTPIFileLoopDecay", 0},
    {"OrvanelPTPIFrameLoopMode", 0},
    {"OrvanelPTPIFrameLoopStart", 0},
    {"OrvanelPTPIFrameLoopEnd", 0},
    {"OrvanelPTPIFrameLoopRelease", 0},
};

// Frame values in FrameIndex order; the position k indexes the values of one frame.
const TimbreTextKey kTimbreTextFrameKeys[FrameIndex::ValueCount] = {
    {"OrvanelTFPIEnable", 0},
    {"OrvanelTFPIDelay", 4},
    {"OrvanelTFPISpliceTime", 4},
    {"OrvanelTFPISpliceShape", 0},
    {"OrvanelTFPIPitchC", 3},
    {"OrvanelTFPIPitchF", 2},
    {"OrvanelTFPIVolume", 4},
    {"OrvanelTFPIModulation", 4},
    {"OrvanelTFPILoop", 0},
    {"OrvanelTFPIDirection", 0},
    {"OrvanelTFPILoopFrame", 0},
    {"OrvanelTFPIStop", 0},
};

// Modulator routing fields in RoutingIndex order. The Source and Dest lines may also carry a name
// from the tables below.
const TimbreTextKey kTimbreTextModulatorKeys[RoutingIndex::Count] = {
    {"OrvanelEMPISource", 0}, {"OrvanelEMPIDest", 0}, {"OrvanelEMPICurve", 0}, {"OrvanelEMPIStyle", 0},
    {"OrvanelEMPILFO", 0}};

// Harmonic vector keys in HarmonicArray order. They are matched by the parser's own scan and are
// not part of the indexes.
const char* const kHarmonicVectorKeys[4] = {"OrvanelPTCarrierCoeffs", "OrvanelPTCarrierPhases",
                                            "OrvanelPTModulatorCoeffs", "OrvanelPTModulatorPhases"};

// From code 14 on, the two hexadecimal digits after "OrvanelES" are the MIDI controller number.
const char* const kTimbreTextSourceNames[kModulationCodeSlots] = {
    "OrvanelESNone",
    "OrvanelESKBDEnvelope",
    "OrvanelESCrossfade",
    "OrvanelESVibratoLFO",
    "OrvanelESTremoloLFO",
    "OrvanelESVolEnvLFO",
    "OrvanelESInxEnvLFO",
    "OrvanelESNoteNum",
    "OrvanelESVelocity",
    "OrvanelESRelease",
    "OrvanelESPolyPressure",
    "OrvanelESTotalPressure",
    "OrvanelESPitchBend",
    "OrvanelESChannelPressure",
    "OrvanelES00BankSelect",
    "OrvanelES01ModWheel",
    "OrvanelES02Breath",
    "OrvanelES03Pedal",
    "OrvanelES04Foot",
    "OrvanelES05Portamento",
    "OrvanelES06DataMSB",
    "OrvanelES07Volume",
    "OrvanelES08Balance",
    "OrvanelES09Undefined",
    "OrvanelES0APan",
    "OrvanelES0BExpression",
    "OrvanelES0CEffect1",
    "OrvanelES0DEffect2",
    "OrvanelES0EUndefined",
    "OrvanelES0FUndefined",
    "OrvanelES10GP1",
    "OrvanelES11GP2",
    "OrvanelES12GP3",
    "OrvanelES13GP4",
    "OrvanelES40Sustain",
    "OrvanelES41Portamento",
    "OrvanelES42Sostenuto",
    "OrvanelES43Soft",
    "OrvanelES44Legato",
    "OrvanelES45Hold2",
    "OrvanelES46Sound1",
    "OrvanelES47Sound2",
    "OrvanelES48Sound3",
    "OrvanelES49Sound4",
    "OrvanelES4ASound5",
    "OrvanelES4BSound6",
    "OrvanelES4CSound7",
    "OrvanelES4DSound8",
    "OrvanelES4ESound9",
    "OrvanelES4FSound10",
    "OrvanelES54Portamento",
    "OrvanelES5BEffects1",
    "OrvanelES5CEffects2",
    "OrvanelES5DEffects3",
    "OrvanelES5EEffects4",
    "OrvanelES5FEffects5",
    "", "", "", "", "", "", "", "", ""};

// Names by destination code. The empty strings fill unused slots; the writer never writes them,
// and the reader keeps the number when such a slot meets a line with no name.
const char* const kTimbreTextDestinationNames[kModulationCodeSlots] = {
    "OrvanelEDNone",
    "OrvanelEDVolume",
    "OrvanelEDPan",
    "OrvanelEDMod",
    "OrvanelEDTune",
    "OrvanelEDChorus",
    "OrvanelEDFMRatio",
    "OrvanelEDCrossfade",
    "OrvanelEDFrameSpeed",
    "OrvanelEDFrameTune",
    "OrvanelEDVEnvDelay",
    "OrvanelEDVEnvAttack",
    "OrvanelEDVEnvIDecay",
    "OrvanelEDVEnvFDecay",
    "OrvanelEDVEnvPeak",
    "OrvanelEDVEnvSust",
    "OrvanelEDIEnvDelay",
    "OrvanelEDIEnvAttack",
    "OrvanelEDIEnvIDecay",
    "OrvanelEDIEnvFDecay",
    "OrvanelEDIEnvPeak",
    "OrvanelEDIEnvSust",
    "OrvanelEDVibAttack",
    "OrvanelEDVibRate",
    "OrvanelEDVibDepth",
    "OrvanelEDTremAttack",
    "OrvanelEDTremRate",
    "OrvanelEDTremDepth",
    "OrvanelEDTremPhase",
    "OrvanelEDPortRate",
    "OrvanelEDRepeatRate",
    "OrvanelEDSustain",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

namespace {

// A key table together with its length.
struct KeyListView {
    const TimbreTextKey* keys;
    int count;
};

// Maps a list to its table. Any value other than the first three gives the frame list, though
// FindTimbreTextKey rejects values outside the four lists first.
KeyListView ListOf(TimbreTextKeyList list)
{
    switch (list) {
    case TimbreTextKeyList::Timbre: return {kTimbreTextTimbreKeys, TimbreIndex::Count};
    case TimbreTextKeyList::Modulator: return {kTimbreTextModulatorKeys, RoutingIndex::Count};
    case TimbreTextKeyList::Partial: return {kTimbreTextPartialKeys, PartialIndex::Count};
    default: return {kTimbreTextFrameKeys, FrameIndex::ValueCount};
    }
}

// One slot per TimbreTextKeyList value, used directly as the array index.
constexpr int kListCount = 4;

// The installed indexes and the lookups using them: a lookup registers before
// it reads a pointer, so the freeing side waits only for the count to drop.
std::atomic<ParameterNameIndex*> installedIndexes[kListCount] = {};
// Raised before and lowered after every lookup, whether it uses an index or a scan.
std::atomic<std::int32_t> activeLookups{0};

}  // namespace

void BuildTimbreTextKeyIndexes()
{
    for (int l = 0; l < kListCount; ++l) {
        // An installed list is kept, so a second call only retries lists whose index could not be
        // allocated.
        if (installedIndexes[l].load() != nullptr) continue;
        const KeyListView view = ListOf(static_cast<TimbreTextKeyList>(l));
        try {
            // The index is sized to twice the key count, and each key is inserted with its table
            // position.
            auto* index = new ParameterNameIndex(static_cast<std::size_t>(view.count) * 2);
            for (int k = 0; k < view.count; ++k) index->Insert(view.keys[k].key, k);
            // Stored only after every key is inserted, so a lookup never sees a half-filled index.
            installedIndexes[l].store(index);
        } catch (const std::bad_alloc&) {
            // Lookups of this list scan it instead.
        }
    }
}

void FreeTimbreTextKeyIndexes()
{
    ParameterNameIndex* taken[kListCount];
    // The exchange detaches every index at once; lookups that start after it see null and scan
    // instead.
    for (int l = 0; l < kListCount; ++l) taken[l] = installedIndexes[l].exchange(nullptr);
    while (activeLookups.load() != 0) Zentara::Platform::SleepMs(1);
    // Lists that were never built hold null, and deleting null does nothing.
    for (ParameterNameIndex* index : taken) delete index;
}

int FindTimbreTextKey(TimbreTextKeyList list, std::string_view key)
{
    const int l = static_cast<int>(list);
    // Gives -1 for a list outside the four.
    if (l < 0 || l >= kListCount) return -1;
    activeLookups.fetch_add(1);
    const ParameterNameIndex* index = installedIndexes[l].load();
    int found = -1;
    if (index != nullptr) {
        found = index->Find(key);
    } else {
        // Without an index the table is scanned in order, and the first equal key wins.
        const KeyListView view = ListOf(list);
        for (int k = 0; k < view.count && found < 0; ++k)
            if (key == view.keys[k].key) found = k;
    }
    // Lowered only after Find has finished with the index.
    activeLookups.fetch_sub(1);
    return found;
}

}  // namespace Orvanel
