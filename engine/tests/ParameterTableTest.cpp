// The catalogue checked record by record against rows built here from the
// written layout: the template rows and the copy rules, independently of the
// table's own source.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/ParameterNameIndex.h"
#include "catalogue/ParameterTable.h"

namespace {

using Orvanel::kEngineParameterTable;

// The values one catalogue record should hold, built by this test rather than read from the table;
// bytes is compared with the descriptor's maxDataBytes, and kind and group with those enums cast
// to int.
struct Expected {
    std::string name;
    float minValue, maxValue;
    int steps, bytes, kind, group, partial, indexInGroup, frame;
};

// How a layout row names its records: Single uses prefix and suffix alone, Number inserts
// firstNumber + k between them, and Note inserts the k-th name from kNotes.
enum class Run { Single, Number, Note };

// A row of the written layout: one record or a run. Columns flagged in
// `counting` (bit 0 = min ... bit 8 = frame) count up by one along the run.
struct LayoutRow {
    // Inclusive catalogue indices the row fills, so a run writes last − first + 1 records and a
    // single row has first equal to last.
    int first, last;
    // A record's name is the prefix, then any run label, then the suffix; for example, index 677
    // becomes Partial_1_Select.
    const char* prefix;
    const char* suffix;
    Run run;
    // Read only by Number runs; every such row here starts at 1, so names count from 1 while
    // indices count from first.
    int firstNumber;
    float minValue, maxValue;
    int steps, bytes, kind, group, partial, indexInGroup, frame;
    // Only bits 6, 7 and 8 are read. 0x80 makes indexInGroup count up, as OverallScale Tune does
    // at 9..20 with indices 7..18, and 0x40 makes partial count, as Audio_LC_ does at 735..746
    // with partials 0..11.
    unsigned counting;
};

// Rows are not in index order (the 673..759 block comes before 108), because
// BuildExpectedCatalogue files each record in a map keyed by index. Records with a byte size carry
// kind 1 and all others kind 2, which KindsAndSizesAreConsistent ties to Data and Numeric. Rows
// 108..186, 187..202 and 299..315 also serve as templates for the copy rules.
const LayoutRow kLayout[] = {
    {0, 0, "No_Parameter", "", Run::Single, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0x0},
    {1, 1, "Unused_Button", "", Run::Single, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0x0},
    {2, 2, "OverallVolume", "", Run::Single, 0, -50, 0, 501, 0, 2, 3, 0, 0, 0, 0x0},
    {3, 3, "OverallPan", "", Run::Single, 0, -63, 63, 127, 0, 2, 3, 0, 1, 0, 0x0},
    {4, 4, "OverallMod", "", Run::Single, 0, 0, 2.5, 251, 0, 2, 3, 0, 2, 0, 0x0},
    {5, 5, "OverallTune", "", Run::Single, 0, -125, 125, 251, 0, 2, 3, 0, 3, 0, 0x0},
    {6, 6, "OverallTran", "", Run::Single, 0, -24, 24, 49, 0, 2, 3, 0, 4, 0, 0x0},
    {7, 7, "OverallNoise", "", Run::Single, 0, -101, -20, 82, 0, 2, 3, 0, 5, 0, 0x0},
    {8, 8, "OverallProtocol", "", Run::Single, 0, 0, 1, 3, 0, 2, 3, 0, 6, 0, 0x0},
    {9, 20, "OverallScale", "Tune", Run::Note, 0, -125, 125, 251, 0, 2, 3, 0, 7, 0, 0x80},
    {21, 32, "OverallScale", "Tran", Run::Note, 0, 0, 11, 12, 0, 2, 3, 0, 19, 0, 0x80},
    {33, 33, "DefaultPolyphony", "", Run::Single, 0, 0, 3, 4, 0, 2, 3, 0, 31, 0, 0x0},
    {34, 34, "DefaultBitDepth", "", Run::Single, 0, 0, 10, 11, 0, 2, 3, 0, 32, 0, 0x0},
    {35, 35, "DefaultOversample", "", Run::Single, 0, 0, 6, 7, 0, 2, 3, 0, 33, 0, 0x0},
    {36, 36, "DefaultIntonation", "", Run::Single, 0, 0, 1, 2, 0, 2, 3, 0, 34, 0, 0x0},
    {37, 37, "AudioCaptureMode", "", Run::Single, 0, 0, 2, 3, 0, 2, 3, 0, 35, 0, 0x0},
    {38, 38, "AudioCaptureAll", "", Run::Single, 0, 0, 1, 2, 0, 2, 3, 0, 36, 0, 0x0},
    {39, 39, "EnvelopeCapture", "", Run::Single, 0, 0, 1, 2, 0, 2, 3, 0, 37, 0, 0x0},
    {40, 40, "EnvelopeSend", "", Run::Single, 0, 0, 1, 2, 0, 2, 3, 0, 38, 0, 0x0},
    {41, 41, "ArpegMIDISend", "", Run::Single, 0, 0, 1, 2, 0, 2, 3, 0, 39, 0, 0x0},
    {42, 42, "FileTunePosition", "", Run::Single, 0, 0, 1, 0, 0, 2, 3, 0, 40, 0, 0x0},
    {43, 43, "FileTuneLowKey", "", Run::Single, 0, 0, 127, 128, 0, 2, 3, 0, 41, 0, 0x0},
    {44, 44, "FileTuneHiKey", "", Run::Single, 0, 0, 127, 128, 0, 2, 3, 0, 42, 0, 0x0},
    {45, 45, "AnalyzeHowManyFrames", "", Run::Single, 0, 0, 99, 100, 0, 2, 3, 0, 43, 0, 0x0},
    {46, 46, "FileAuditionVolume", "", Run::Single, 0, -12, 24, 361, 0, 2, 3, 0, 44, 0, 0x0},
    {47, 47, "FileAuditionPath", "", Run::Single, 0, 0, 0, 0, 1024, 1, 4, 0, 0, 0, 0x0},
    {48, 48, "TimbreVolume", "", Run::Single, 0, -50, 0, 501, 0, 2, 5, 0, 0, 0, 0x0},
    {49, 49, "TimbreNormalize", "", Run::Single, 0, 0, 1, 0, 0, 2, 5, 0, 1, 0, 0x0},
    {50, 50, "TimbrePan", "", Run::Single, 0, -63, 63, 127, 0, 2, 5, 0, 2, 0, 0x0},
    {51, 51, "TimbreMod", "", Run::Single, 0, 0, 2.5, 251, 0, 2, 5, 0, 3, 0, 0x0},
    {52, 52, "TimbreTune", "", Run::Single, 0, -125, 125, 251, 0, 2, 5, 0, 4, 0, 0x0},
    {53, 53, "TimbreTran", "", Run::Single, 0, -24, 24, 49, 0, 2, 5, 0, 5, 0, 0x0},
    {54, 54, "TimbreChorusC", "", Run::Single, 0, 0, 16, 161, 0, 2, 5, 0, 6, 0, 0x0},
    {55, 55, "TimbreChorusF", "", Run::Single, 0, -0.1, 0.1, 201, 0, 2, 5, 0, 7, 0, 0x0},
    {56, 56, "TimbreOctRatioC", "", Run::Single, 0, 0, 4, 41, 0, 2, 5, 0, 8, 0, 0x0},
    {57, 57, "TimbreOctRatioF", "", Run::Single, 0, -0.1, 0.1, 201, 0, 2, 5, 0, 9, 0, 0x0},
    {58, 58, "TimbreFrameSpeed", "", Run::Single, 0, 0, 2.5, 251, 0, 2, 5, 0, 10, 0, 0x0},
    {59, 70, "TimbreScale", "Tune", Run::Note, 0, -125, 125, 251, 0, 2, 5, 0, 11, 0, 0x80},
    {71, 82, "TimbreScale", "Tran", Run::Note, 0, -24, 24, 49, 0, 2, 5, 0, 23, 0, 0x80},
    {83, 83, "TimbrePolyphony", "", Run::Single, 0, 0, 4, 5, 0, 2, 5, 0, 35, 0, 0x0},
    {84, 84, "TimbrePortOnOff", "", Run::Single, 0, 0, 1, 2, 0, 2, 5, 0, 36, 0, 0x0},
    {85, 85, "TimbrePortLinExp", "", Run::Single, 0, 0, 1, 2, 0, 2, 5, 0, 37, 0, 0x0},
    {86, 86, "TimbrePortRate", "", Run::Single, 0, 0, 30, 1251, 0, 2, 5, 0, 38, 0, 0x0},
    {87, 87, "TimbreBendDepth", "", Run::Single, 0, 0, 25, 1251, 0, 2, 5, 0, 39, 0, 0x0},
    {88, 88, "TimbreRepeat", "", Run::Single, 0, 0, 1, 2, 0, 2, 5, 0, 40, 0, 0x0},
    {89, 89, "TimbreArpeggiate", "", Run::Single, 0, 0, 1, 2, 0, 2, 5, 0, 41, 0, 0x0},
    {90, 90, "TimbreRepArpSync", "", Run::Single, 0, 0, 1, 2, 0, 2, 5, 0, 42, 0, 0x0},
    {91, 91, "TimbreRepeatRate", "", Run::Single, 0, 0, 50, 1251, 0, 2, 5, 0, 43, 0, 0x0},
    {92, 92, "TimbreRepeatBPM", "", Run::Single, 0, 0.125, 8, 13, 0, 2, 5, 0, 44, 0, 0x0},
    {93, 93, "TimbrePattern", "", Run::Single, 0, 0, 5, 6, 0, 2, 5, 0, 45, 0, 0x0},
    {94, 94, "TimbreBitDepth", "", Run::Single, 0, 0, 11, 12, 0, 2, 5, 0, 46, 0, 0x0},
    {95, 95, "TimbreOversample", "", Run::Single, 0, 0, 7, 8, 0, 2, 5, 0, 47, 0, 0x0},
    {96, 96, "TimbreIntonation", "", Run::Single, 0, 0, 2, 3, 0, 2, 5, 0, 48, 0, 0x0},
    {97, 97, "TimbreNoise", "", Run::Single, 0, -101, -20, 82, 0, 2, 5, 0, 49, 0, 0x0},
    {98, 98, "TimbreVolEnvAttack", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 50, 0, 0x0},
    {99, 99, "TimbreVolEnvIDecay", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 51, 0, 0x0},
    {100, 100, "TimbreVolEnvFDecay", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 52, 0, 0x0},
    {101, 101, "TimbreIndexEnvAttack", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 53, 0, 0x0},
    {102, 102, "TimbreIndexEnvIDecay", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 54, 0, 0x0},
    {103, 103, "TimbreIndexEnvFDecay", "", Run::Single, 0, -1, 1, 0, 0, 2, 5, 0, 55, 0, 0x0},
    {104, 104, "TimbreDynEnvSource", "", Run::Single, 0, 0, 2, 3, 0, 2, 5, 0, 56, 0, 0x0},
    {105, 105, "TimbreName", "", Run::Single, 0, 0, 0, 0, 128, 1, 6, 0, 0, 0, 0x0},
    {106, 106, "TimbreDescription", "", Run::Single, 0, 0, 0, 0, 1024, 1, 6, 0, 1, 0, 0x0},
    {107, 107, "TimbreNullString", "", Run::Single, 0, 0, 0, 0, 128, 1, 6, 0, 2, 0, 0x0},
    {673, 673, "PartialSelected", "", Run::Single, 0, 0, 1, 13, 0, 2, 16, 0, 0, 0, 0x0},
    {674, 674, "FrameSelected", "", Run::Single, 0, 0, 1, 100, 0, 2, 16, 0, 1, 0, 0x0},
    {675, 675, "HarmonicSelected", "", Run::Single, 0, 0, 1, 24, 0, 2, 16, 0, 2, 0, 0x0},
    {676, 676, "ModulatorSelected", "", Run::Single, 0, 0, 1, 21, 0, 2, 16, 0, 3, 0, 0x0},
    {677, 688, "Partial_", "_Select", Run::Number, 1, 0, 1, 2, 0, 2, 17, 0, 0, 0, 0x80},
    {689, 689, "Partial_Shift", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 12, 0, 0x0},
    {690, 690, "Partial_Solo", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 13, 0, 0x0},
    {691, 691, "Partial_Mute", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 14, 0, 0x0},
    {692, 692, "Partial_Copy", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 15, 0, 0x0},
    {693, 693, "Partial_Recall", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 16, 0, 0x0},
    {694, 694, "Partial_Sine", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 17, 0, 0x0},
    {695, 695, "Partial_Triangle", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 18, 0, 0x0},
    {696, 696, "Partial_Ramp", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 19, 0, 0x0},
    {697, 697, "Partial_Square", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 20, 0, 0x0},
    {698, 698, "Partial_CCoeff", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 21, 0, 0x0},
    {699, 699, "Partial_CPhase", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 22, 0, 0x0},
    {700, 700, "Partial_MCoeff", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 23, 0, 0x0},
    {701, 701, "Partial_MPhase", "", Run::Single, 0, 0, 1, 2, 0, 2, 17, 0, 24, 0, 0x0},
    {702, 709, "Entry_", "_Select", Run::Number, 1, 0, 1, 2, 0, 2, 18, 0, 0, 0, 0x80},
    {710, 710, "Universe_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 8, 0, 0x0},
    {711, 711, "Domain_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 9, 0, 0x0},
    {712, 712, "Library_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 10, 0, 0x0},
    {713, 713, "Bank_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 11, 0, 0x0},
    {714, 714, "Entry_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 12, 0, 0x0},
    {715, 715, "Write_Select", "", Run::Single, 0, 0, 1, 2, 0, 2, 18, 0, 13, 0, 0x0},
    {716, 716, "TuneRequest", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 0, 0, 0x0},
    {717, 717, "AnalyzeCarrier", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 1, 0, 0x0},
    {718, 718, "AnalyzeModulator", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 2, 0, 0x0},
    {719, 719, "AnalyzePartialCarriers", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 3, 0, 0x0},
    {720, 720, "AnalyzePartialModulators", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 4, 0, 0x0},
    {721, 721, "ReplacePartialCarriers", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 5, 0, 0x0},
    {722, 722, "ReplacePartialModulators", "", Run::Single, 0, 0, 1, 2, 0, 2, 1, 0, 6, 0, 0x0},
    {723, 723, "WaveDataRevision", "", Run::Single, 0, 0, 1, 0, 0, 2, 1, 0, 7, 0, 0x0},
    {724, 724, "Prefs_LinkPS", "", Run::Single, 0, 0, 1, 2, 0, 2, 2, 0, 0, 0, 0x0},
    {725, 725, "OrvanelPitchBend", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 0, 0, 0x0},
    {726, 726, "OrvanelModWheel", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 1, 0, 0x0},
    {727, 727, "OrvanelModPedal", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 2, 0, 0x0},
    {728, 728, "OrvanelChanPressure", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 3, 0, 0x0},
    {729, 729, "OrvanelSustainOnOff", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 4, 0, 0x0},
    {730, 730, "OrvanelAllNotesOff", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 5, 0, 0x0},
    {731, 731, "OrvanelAllSoundsOff", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 6, 0, 0x0},
    {732, 732, "OrvanelCenterWheel", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 9, 0, 0x0},
    {733, 733, "OrvanelTestTone", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 10, 0, 0x0},
    {734, 734, "OrvanelPanic", "", Run::Single, 0, 0, 1, 0, 0, 2, 19, 0, 7, 0, 0x0},
    {735, 746, "Audio_LC_", "", Run::Number, 1, 0, 0, 0, 16384, 1, 20, 0, 0, 0, 0x40},
    {747, 758, "Audio_RM_", "", Run::Number, 1, 0, 0, 0, 16384, 1, 20, 0, 1, 0, 0x40},
    {759, 759, "EnvelopeData", "", Run::Single, 0, 0, 0, 0, 336, 1, 21, 0, 0, 0, 0x0},
    {108, 108, "PartialVolume", "", Run::Single, 0, -50, 0, 501, 0, 2, 7, 0, 0, 0, 0x0},
    {109, 109, "PartialSolo", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 1, 0, 0x0},
    {110, 110, "PartialMute", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 2, 0, 0x0},
    {111, 111, "PartialPan", "", Run::Single, 0, -63, 63, 127, 0, 2, 7, 0, 3, 0, 0x0},
    {112, 112, "PartialMod", "", Run::Single, 0, 0, 2.5, 251, 0, 2, 7, 0, 4, 0, 0x0},
    {113, 113, "PartialTrack", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 5, 0, 0x0},
    {114, 114, "PartialTune", "", Run::Single, 0, -125, 125, 2501, 0, 2, 7, 0, 6, 0, 0x0},
    {115, 115, "PartialTran", "", Run::Single, 0, -24, 24, 49, 0, 2, 7, 0, 7, 0, 0x0},
    {116, 116, "PartialOctave", "", Run::Single, 0, 6.875, 1760, 9, 0, 2, 7, 0, 8, 0, 0x0},
    {117, 117, "PartialFileTune", "", Run::Single, 0, -125, 125, 2501, 0, 2, 7, 0, 9, 0, 0x0},
    {118, 118, "PartialFileKey", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 10, 0, 0x0},
    {119, 119, "PartialFileVolume", "", Run::Single, 0, -12, 24, 361, 0, 2, 7, 0, 11, 0, 0x0},
    {120, 120, "PartialChorusC", "", Run::Single, 0, 0, 16, 161, 0, 2, 7, 0, 12, 0, 0x0},
    {121, 121, "PartialChorusF", "", Run::Single, 0, -0.1, 0.1, 201, 0, 2, 7, 0, 13, 0, 0x0},
    {122, 122, "PartialFMRatioC", "", Run::Single, 0, 0, 16, 161, 0, 2, 7, 0, 14, 0, 0x0},
    {123, 123, "PartialFMRatioF", "", Run::Single, 0, -0.1, 0.1, 201, 0, 2, 7, 0, 15, 0, 0x0},
    {124, 124, "PartialFrameSpeed", "", Run::Single, 0, 0, 2.5, 251, 0, 2, 7, 0, 16, 0, 0x0},
    {125, 125, "PartialVEnvDelay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 17, 0, 0x0},
    {126, 126, "PartialVEnvAttack", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 18, 0, 0x0},
    {127, 127, "PartialVEnvIDecay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 19, 0, 0x0},
    {128, 128, "PartialVEnvFDecay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 20, 0, 0x0},
    {129, 129, "PartialVEnvPeak", "", Run::Single, 0, 0, 100, 1001, 0, 2, 7, 0, 21, 0, 0x0},
    {130, 130, "PartialVEnvSust", "", Run::Single, 0, 0, 100, 1001, 0, 2, 7, 0, 22, 0, 0x0},
    {131, 131, "PartialVEnvAdjust", "", Run::Single, 0, 1, 2.25, 1251, 0, 2, 7, 0, 23, 0, 0x0},
    {132, 132, "PartialIEnvDelay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 24, 0, 0x0},
    {133, 133, "PartialIEnvAttack", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 25, 0, 0x0},
    {134, 134, "PartialIEnvIDecay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 26, 0, 0x0},
    {135, 135, "PartialIEnvFDecay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 27, 0, 0x0},
    {136, 136, "PartialIEnvPeak", "", Run::Single, 0, 0, 1000, 1001, 0, 2, 7, 0, 28, 0, 0x0},
    {137, 137, "PartialIEnvSust", "", Run::Single, 0, 0, 1000, 1001, 0, 2, 7, 0, 29, 0, 0x0},
    {138, 138, "PartialIEnvAdjust", "", Run::Single, 0, 0.375, 2.25, 1251, 0, 2, 7, 0, 30, 0, 0x0},
    {139, 139, "PartialDecayShape", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 31, 0, 0x0},
    {140, 140, "PartialVibratoWave", "", Run::Single, 0, 0, 5, 6, 0, 2, 7, 0, 32, 0, 0x0},
    {141, 141, "PartialVibratoAttack", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 33, 0, 0x0},
    {142, 142, "PartialVibratoRate", "", Run::Single, 0, 0, 50, 1251, 0, 2, 7, 0, 34, 0, 0x0},
    {143, 143, "PartialVibratoBPM", "", Run::Single, 0, 0.125, 8, 13, 0, 2, 7, 0, 35, 0, 0x0},
    {144, 144, "PartialVibratoCDepth", "", Run::Single, 0, 0, 25, 1251, 0, 2, 7, 0, 36, 0, 0x0},
    {145, 145, "PartialVibratoMDepth", "", Run::Single, 0, 0, 25, 1251, 0, 2, 7, 0, 37, 0, 0x0},
    {146, 146, "PartialVibratoInvert", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 38, 0, 0x0},
    {147, 147, "PartialVibratoQuant", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 39, 0, 0x0},
    {148, 148, "PartialVibratoBias", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 40, 0, 0x0},
    {149, 149, "PartialVibratoCurve", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 41, 0, 0x0},
    {150, 150, "PartialVibratoLink", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 42, 0, 0x0},
    {151, 151, "PartialVibratoBPMSync", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 43, 0, 0x0},
    {152, 152, "PartialTremoloWave", "", Run::Single, 0, 0, 2, 3, 0, 2, 7, 0, 44, 0, 0x0},
    {153, 153, "PartialTremoloAttack", "", Run::Single, 0, 0, 30, 1251, 0, 2, 7, 0, 45, 0, 0x0},
    {154, 154, "PartialTremoloRate", "", Run::Single, 0, 0, 50, 1251, 0, 2, 7, 0, 46, 0, 0x0},
    {155, 155, "PartialTremoloBPM", "", Run::Single, 0, 0.125, 8, 13, 0, 2, 7, 0, 47, 0, 0x0},
    {156, 156, "PartialTremoloDepth", "", Run::Single, 0, 0, 100, 251, 0, 2, 7, 0, 48, 0, 0x0},
    {157, 157, "PartialTremoloPhase", "", Run::Single, 0, 0, 360, 251, 0, 2, 7, 0, 49, 0, 0x0},
    {158, 158, "PartialTremoloInvert", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 50, 0, 0x0},
    {159, 159, "PartialTremoloSync", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 51, 0, 0x0},
    {160, 160, "PartialTremoloBPMSync", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 52, 0, 0x0},
    {161, 161, "PartialTremoloAlt", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 53, 0, 0x0},
    {162, 162, "PartialTremoloCurve", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 54, 0, 0x0},
    {163, 163, "PartialKBDEnvStart", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 55, 0, 0x0},
    {164, 164, "PartialKBDEnvIn", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 56, 0, 0x0},
    {165, 165, "PartialKBDEnvOut", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 57, 0, 0x0},
    {166, 166, "PartialKBDEnvEnd", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 58, 0, 0x0},
    {167, 167, "PartialXFadeStart", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 59, 0, 0x0},
    {168, 168, "PartialXFadeIn", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 60, 0, 0x0},
    {169, 169, "PartialXFadeOut", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 61, 0, 0x0},
    {170, 170, "PartialXFadeEnd", "", Run::Single, 0, 0, 127, 128, 0, 2, 7, 0, 62, 0, 0x0},
    {171, 171, "PartialFrameSolo", "", Run::Single, 0, 0, 100, 101, 0, 2, 7, 0, 63, 0, 0x0},
    {172, 172, "PartialAliasFilter", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 64, 0, 0x0},
    {173, 173, "PartialFrameSync", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 65, 0, 0x0},
    {174, 174, "Partial Carrier Mode", "", Run::Single, 0, 0, 2, 3, 0, 2, 7, 0, 66, 0, 0x0},
    {175, 175, "Partial File Start", "", Run::Single, 0, 0, 1, 0, 0, 2, 7, 0, 67, 0, 0x0},
    {176, 176, "Partial File End", "", Run::Single, 0, 0, 1, 0, 0, 2, 7, 0, 68, 0, 0x0},
    {177, 177, "Partial File Loop Start", "", Run::Single, 0, 0, 1, 0, 0, 2, 7, 0, 69, 0, 0x0},
    {178, 178, "Partial File Loop End", "", Run::Single, 0, 0, 1, 0, 0, 2, 7, 0, 70, 0, 0x0},
    {179, 179, "Partial Intrinsic File Loop", "", Run::Single, 0, 0, 1, 0, 0, 2, 7, 0, 71, 0, 0x0},
    {180, 180, "Partial File Loop Mode", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 72, 0, 0x0},
    {181, 181, "Partial File Loop Decay", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 73, 0, 0x0},
    {182, 182, "Partial Frame Loop Mode", "", Run::Single, 0, 0, 2, 3, 0, 2, 7, 0, 74, 0, 0x0},
    {183, 183, "Partial Frame Loop Start", "", Run::Single, 0, 0, 99, 100, 0, 2, 7, 0, 75, 0, 0x0},
    {184, 184, "Partial Frame Loop End", "", Run::Single, 0, 0, 99, 100, 0, 2, 7, 0, 76, 0, 0x0},
    {185, 185, "Partial Frame Loop Release", "", Run::Single, 0, 0, 1, 2, 0, 2, 7, 0, 77, 0, 0x0},
    {186, 186, "PartialWavePath", "", Run::Single, 0, 0, 0, 0, 1024, 1, 8, 0, 0, 0, 0x0},
    {187, 187, "FrameEnable", "", Run::Single, 0, 0, 1, 2, 0, 2, 13, 0, 0, 0, 0x0},
    {188, 188, "FrameDelay", "", Run::Single, 0, 0, 30, 1251, 0, 2, 13, 0, 1, 0, 0x0},
    {189, 189, "FrameSpliceTime", "", Run::Single, 0, 0, 30, 1251, 0, 2, 13, 0, 2, 0, 0x0},
    {190, 190, "FrameSpliceShape", "", Run::Single, 0, 0, 1, 2, 0, 2, 13, 0, 3, 0, 0x0},
    {191, 191, "FrameTranspose", "", Run::Single, 0, -48, 48, 97, 0, 2, 13, 0, 4, 0, 0x0},
    {192, 192, "FrameTuning", "", Run::Single, 0, -125, 125, 251, 0, 2, 13, 0, 5, 0, 0x0},
    {193, 193, "FrameVolume", "", Run::Single, 0, 0, 100, 1001, 0, 2, 13, 0, 6, 0, 0x0},
    {194, 194, "FrameModulation", "", Run::Single, 0, 0, 1000, 1001, 0, 2, 13, 0, 7, 0, 0x0},
    {195, 195, "FrameLoop", "", Run::Single, 0, 0, 1, 2, 0, 2, 13, 0, 8, 0, 0x0},
    {196, 196, "FrameLoopDirection", "", Run::Single, 0, 0, 1, 2, 0, 2, 13, 0, 9, 0, 0x0},
    {197, 197, "FrameLoopFrame", "", Run::Single, 0, 0, 99, 100, 0, 2, 13, 0, 10, 0, 0x0},
    {198, 198, "FrameStop", "", Run::Single, 0, 0, 1, 2, 0, 2, 13, 0, 11, 0, 0x0},
    {199, 199, "FrameCCoefficient", "", Run::Single, 0, 0, 100, 1001, 0, 2, 13, 0, 12, 0, 0x0},
    {200, 200, "FrameCPhase", "", Run::Single, 0, 0, 360, 251, 0, 2, 13, 0, 13, 0, 0x0},
    {201, 201, "FrameMCoefficient", "", Run::Single, 0, 0, 100, 1001, 0, 2, 13, 0, 14, 0, 0x0},
    {202, 202, "FrameMPhase", "", Run::Single, 0, 0, 360, 251, 0, 2, 13, 0, 15, 0, 0x0},
    {203, 226, "PartialCCoeff_", "", Run::Number, 1, 0, 100, 1001, 0, 2, 9, 0, 0, 0, 0x80},
    {227, 250, "PartialCPhase_", "", Run::Number, 1, 0, 360, 251, 0, 2, 10, 0, 0, 0, 0x80},
    {251, 274, "PartialMCoeff_", "", Run::Number, 1, 0, 100, 1001, 0, 2, 11, 0, 0, 0, 0x80},
    {275, 298, "PartialMPhase_", "", Run::Number, 1, 0, 360, 251, 0, 2, 12, 0, 0, 0, 0x80},
    {299, 299, "ModulatorSource", "", Run::Single, 0, 0, 1, 61, 0, 2, 14, 0, 0, 0, 0x0},
    {300, 300, "ModulatorDestination", "", Run::Single, 0, 0, 1, 32, 0, 2, 14, 0, 1, 0, 0x0},
    {301, 301, "ModulatorCurve", "", Run::Single, 0, 0, 1, 3, 0, 2, 14, 0, 2, 0, 0x0},
    {302, 302, "ModulatorStyle", "", Run::Single, 0, 0, 1, 3, 0, 2, 14, 0, 3, 0, 0x0},
    {303, 303, "ModulatorLFO", "", Run::Single, 0, 0, 12, 13, 0, 2, 14, 0, 4, 0, 0x0},
    {304, 315, "ModulatorPartial_", "", Run::Number, 1, -1, 1, 0, 0, 2, 15, 0, 0, 0, 0x80},};

// Twelve labels indexed by a Note run's position k, so a Note run may span at most 12 records;
// index 10 is OverallScaleC_Tune because kNotes[1] is C_.
const char* const kNotes[12] = {"C", "C_", "D", "D_", "E", "F", "F_", "G", "G_", "A", "A_", "B"};

// Expands the layout rows, then applies the copy rules for modulators, partials, frame data,
// per-frame parameters and wave data, each writing into one map keyed by catalogue index. The
// map's ascending order then yields the vector, with a check that the indices run 0, 1, 2 …
// without a gap.
std::vector<Expected> BuildExpectedCatalogue()
{
    std::map<int, Expected> rows;
    for (const LayoutRow& r : kLayout) {
        for (int k = 0; k <= r.last - r.first; ++k) {
            std::string name = r.prefix;
            if (r.run == Run::Number)
                name += std::to_string(r.firstNumber + k);
            else if (r.run == Run::Note)
                name += kNotes[k];
            name += r.suffix;
            // >> binds tighter than &, so this tests bit `bit` of counting; a set bit adds the run
            // position k to that column, so Partial_5_Select at 681 gets indexInGroup 0 + 4 = 4.
            auto up = [&](int bit, int value) { return (r.counting >> bit & 1u) ? value + k : value; };
            // Range, steps, bytes, kind and group are copied unchanged along a run; only partial,
            // indexInGroup and frame can count.
            rows[r.first + k] = Expected{name, r.minValue, r.maxValue, r.steps, r.bytes, r.kind, r.group,
                                         up(6, r.partial), up(7, r.indexInGroup), up(8, r.frame)};
        }
    }
    // Modulators 1..21 copy the selected modulator (299..315).
    for (int m = 1; m <= 21; ++m) {
        // The 17 template records are the five singles 299..303 and ModulatorPartial_1..12 at
        // 304..315.
        for (int k = 0; k < 17; ++k) {
            Expected e = rows.at(299 + k);
            // substr drops the nine letters of Modulator, so ModulatorSource becomes
            // Modulator_1_Source and ModulatorPartial_3 becomes Modulator_1_Partial_3.
            e.name = "Modulator_" + std::to_string(m) + "_" + e.name.substr(std::string("Modulator").size());
            // The copy takes the modulator number as its partial; group and indexInGroup stay as
            // the template's, so the ModulatorPartial_ copies keep indices 0..11.
            e.partial = m;
            e.frame = 0;
            // Modulator m fills 17 records from 316 + 17 (m − 1): m = 1 gives 316..332 and m = 21
            // gives 656..672, ending just before PartialSelected at 673.
            rows[316 + 17 * (m - 1) + k] = e;
        }
    }
    // Partials 1..12 copy 108..186 and 203..298.
    std::vector<int> templates;
    // The 79 records 108..186 plus the 96 records 203..298 make 175 per partial, the stride used
    // below; the frame parameters 187..202 are left out here and copied per frame further down.
    for (int i = 108; i <= 186; ++i)
        templates.push_back(i);
    for (int i = 203; i <= 298; ++i)
        templates.push_back(i);
    for (int p = 1; p <= 12; ++p) {
        for (std::size_t k = 0; k < templates.size(); ++k) {
            Expected e = rows.at(templates[k]);
            const std::string ps = std::to_string(p);
            // rfind at position 0 matches only a leading "Partial " with its space, and substr(8)
            // skips those eight characters. So "Partial Carrier Mode" becomes "Partial 1 Carrier
            // Mode", while "PartialVolume" has no space there and becomes "PartialVolume 1".
            if (e.name.rfind("Partial ", 0) == 0)
                e.name = "Partial " + ps + " " + e.name.substr(8);
            else
                e.name += " " + ps;
            // The copy gets the partial number and frame 0; indexInGroup and group stay as the
            // template's.
            e.partial = p;
            e.frame = 0;
            // Partial p starts at 760 + 175 (p − 1): partial 1 fills 760..934 and partial 12 fills
            // 2685..2859, just before the frame data at 2860. PartialFrameSync, 65 records past
            // 108, lands at 825.
            rows[760 + 175 * (p - 1) + static_cast<int>(k)] = e;
        }
    }
    // Frame data takes 100 records of 448 bytes per partial, kind 1 in group 22, with the frame
    // number in indexInGroup while the frame column stays 0; partial 12, frame 99 lands at 2860 +
    // 1100 + 99 = 4059.
    for (int p = 1; p <= 12; ++p)
        for (int f = 0; f < 100; ++f)
            rows[2860 + 100 * (p - 1) + f] =
                Expected{"Partial " + std::to_string(p) + " Frame " + std::to_string(f), 0, 0, 0, 448, 1, 22, p, f, 0};
    // Each of the 16 frame parameters 187..202 is repeated for frames 0..99 in its own block of
    // 100 starting at 4060 + 100 k, with partial fixed at 1 and the frame number in the frame
    // column; FrameTuning (k = 5) starts at 4560.
    for (int k = 0; k < 16; ++k) {
        for (int f = 0; f < 100; ++f) {
            Expected e = rows.at(187 + k);
            // The frame number is appended after a space, so frame 0 of FrameEnable is FrameEnable
            // 0.
            e.name += " " + std::to_string(f);
            e.partial = 1;
            e.frame = f;
            rows[4060 + 100 * k + f] = e;
        }
    }
    // Wave data for partials 1..12 takes 5660..5671 at 32 bytes each, so the catalogue ends at
    // 5671 and holds 5672 records.
    for (int p = 1; p <= 12; ++p)
        rows[5659 + p] = Expected{"PartialWaveData " + std::to_string(p), 0, 0, 0, 32, 1, 23, p, 0, 0};

    std::vector<Expected> out;
    // The map visits indices in ascending order, so the index equals out.size() at every step only
    // when 0..N − 1 are all present; after a gap, every later index fails too.
    for (const auto& [index, e] : rows) {
        EXPECT_EQ(index, static_cast<int>(out.size())) << "gap in the expected layout";
        out.push_back(e);
    }
    return out;
}

// Checks each of the 5672 records against its derived row, stopping after 20 mismatches so that
// one misplaced block does not flood the output.
TEST(ParameterTableTest, EveryRecordMatchesTheLayoutRules)
{
    const std::vector<Expected> expected = BuildExpectedCatalogue();
    // ASSERT stops the test here, because indexing expected[i] below would run past a shorter
    // vector.
    ASSERT_EQ(expected.size(), 5672u);
    int mismatches = 0;
    for (int i = 0; i < 5672 && mismatches < 20; ++i) {
        const EngineParameterDescriptor& d = kEngineParameterTable[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("index " + std::to_string(i) + " " + e.name);
        // The comparison and the message below use d.name as a C string, which requires it to be
        // non-null.
        ASSERT_NE(d.name, nullptr);
        // Floats are compared with ==, so each bound must match exactly, not just closely;
        // reserved must be zero in every record.
        const bool same = e.name == d.name && e.minValue == d.minValue && e.maxValue == d.maxValue &&
                          e.steps == d.steps && e.bytes == d.maxDataBytes && d.reserved == 0 &&
                          e.kind == static_cast<int>(d.kind) && e.group == static_cast<int>(d.group) &&
                          e.partial == d.partial && e.indexInGroup == d.indexInGroup && e.frame == d.frame;
        // Prints the table's own columns so that a mismatch shows both sides; the expected name
        // comes from the SCOPED_TRACE.
        EXPECT_TRUE(same) << "table: " << d.name << " " << d.minValue << " " << d.maxValue << " " << d.steps << " "
                          << d.maxDataBytes << " " << static_cast<int>(d.kind) << " " << static_cast<int>(d.group)
                          << " " << d.partial << " " << d.indexInGroup << " " << d.frame;
        mismatches += same ? 0 : 1;
    }
}

TEST(ParameterTableTest, TerminatorIsAllZeroAndNamesAreUnique)
{
    // Index 5672 is one past the last record, where the table holds its terminator: a null name
    // and zero in every other column.
    const EngineParameterDescriptor& t = kEngineParameterTable[5672];
    EXPECT_EQ(t.name, nullptr);
    EXPECT_EQ(t.minValue, 0.0f);
    EXPECT_EQ(t.maxValue, 0.0f);
    // OR-ing the integer columns gives zero only if each one is zero.
    EXPECT_EQ(t.steps | t.maxDataBytes | t.reserved | static_cast<int>(t.kind) | static_cast<int>(t.group) | t.partial |
                  t.indexInGroup | t.frame,
              0);
    // CountCatalogueRecords must agree with the 5672 records before the terminator.
    EXPECT_EQ(Orvanel::CountCatalogueRecords(), 5672);
    // A set keeps one copy of each name, so its size is 5672 only if no two records share a name,
    // which the name lookups below rely on.
    std::set<std::string> names;
    for (int i = 0; i < 5672; ++i)
        names.insert(kEngineParameterTable[i].name);
    EXPECT_EQ(names.size(), 5672u);
}

TEST(ParameterTableTest, KindsAndSizesAreConsistent)
{
    // A Data record must have a byte size and no steps; every other record must be Numeric with no
    // byte size.
    int data = 0, numeric = 0;
    for (int i = 0; i < 5672; ++i) {
        const EngineParameterDescriptor& d = kEngineParameterTable[i];
        SCOPED_TRACE(d.name);
        if (d.kind == EngineParameterKind::Data) {
            ++data;
            EXPECT_GT(d.maxDataBytes, 0);
            EXPECT_EQ(d.steps, 0);
        } else {
            // ASSERT stops at any third kind, since the two counts below would then not add up to
            // 5672.
            ASSERT_EQ(d.kind, EngineParameterKind::Numeric);
            ++numeric;
            EXPECT_EQ(d.maxDataBytes, 0);
        }
        // Only the frame group may carry a nonzero frame.
        if (d.group != EngineParameterGroup::Frame) {
            EXPECT_EQ(d.frame, 0);
        }
    }
    // The data records are FileAuditionPath, three timbre strings, 24 audio buffers, EnvelopeData,
    // 13 wave paths, 1200 frame records and 12 wave-data records: 1 + 3 + 24 + 1 + 13 + 1200 + 12
    // = 1254, which leaves 5672 − 1254 = 4418 numeric.
    EXPECT_EQ(data, 1254);
    EXPECT_EQ(numeric, 4418);
}

TEST(ParameterTableTest, GroupSizesMatchTheGroupTable)
{
    // A copied group counts its template plus the copies: group 7 has 78 template records copied
    // for 12 partials, 78 × 13 = 1014; group 13 has 16 + 16 × 100 = 1616; group 14 has 5 + 21 × 5
    // = 110.
    const std::map<int, int> expected = {{0, 2},    {1, 8},    {2, 1},    {3, 45},   {4, 1},    {5, 57},
                                         {6, 3},    {7, 1014}, {8, 13},   {9, 312},  {10, 312}, {11, 312},
                                         {12, 312}, {13, 1616}, {14, 110}, {15, 264}, {16, 4},   {17, 25},
                                         {18, 14},  {19, 10},  {20, 24},  {21, 1},   {22, 1200}, {23, 12}};
    std::map<int, int> counts;
    std::map<int, int> first;
    for (int i = 0; i < 5672; ++i) {
        const int g = static_cast<int>(kEngineParameterTable[i].group);
        // Post-increment compares the old count, so the first index seen for each group is
        // recorded only once.
        if (counts[g]++ == 0)
            first[g] = i;
    }
    EXPECT_EQ(counts, expected);
    // A group's first index can sit far from most of its records: group 13 starts at template 187,
    // although its per-frame copies begin at 4060.
    const std::map<int, int> expectedFirst = {{0, 0},     {1, 716},  {2, 724},  {3, 2},    {4, 47},   {5, 48},
                                              {6, 105},   {7, 108},  {8, 186},  {9, 203},  {10, 227}, {11, 251},
                                              {12, 275},  {13, 187}, {14, 299}, {15, 304}, {16, 673}, {17, 677},
                                              {18, 702},  {19, 725}, {20, 735}, {21, 759}, {22, 2860}, {23, 5660}};
    EXPECT_EQ(first, expectedFirst);
}

// A name paired with the index it must resolve to.
struct NamedIndex {
    const char* name;
    int index;
};

// Spot checks at the edges of each block: the first and last copies of partials, modulators,
// frames and wave data, plus note and numbered runs.
const NamedIndex kKnownIndices[] = {
    {"No_Parameter", 0},           {"FileAuditionPath", 47},      {"TimbreName", 105},
    {"TimbreDescription", 106},    {"OrvanelAllNotesOff", 730},   {"OrvanelPanic", 734},
    {"EnvelopeData", 759},         {"PartialVolume 1", 760},      {"PartialFrameSync 1", 825},
    {"Partial 1 Carrier Mode", 826}, {"Partial 1 Frame Loop Release", 837}, {"PartialWavePath 1", 838},
    {"PartialCCoeff_1 1", 839},    {"PartialMPhase_24 1", 934},   {"PartialVolume 2", 935},
    {"PartialCPhase_24 12", 2811}, {"Partial 1 Frame 0", 2860},   {"Partial 12 Frame 99", 4059},
    {"FrameEnable 0", 4060},       {"FrameTuning 0", 4560},       {"FrameLoopFrame 99", 5159},
    {"FrameMPhase 99", 5659},      {"PartialWaveData 1", 5660},   {"PartialWaveData 12", 5671},
    {"Modulator_1_Source", 316},   {"Modulator_1_LFO", 320},      {"Modulator_1_Partial_1", 321},
    {"Modulator_21_LFO", 660},     {"Modulator_21_Partial_12", 672}, {"OverallScaleC_Tune", 10},
    {"TimbreScaleBTran", 82},      {"Audio_LC_1", 735},           {"Audio_RM_12", 758},
};

// Both paths of the lookup: the hash index (while an engine would exist) and
// the table scan (with no index installed).
class FindParameterIndexTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The true instance installs the hash index; the false one leaves none, so its lookups
        // take the scan path.
        if (GetParam())
            Orvanel::BuildParameterNameIndex();
    }
    // Frees the index after both instances, including the one that built none.
    void TearDown() override { Orvanel::FreeParameterNameIndex(); }
};

TEST_P(FindParameterIndexTest, KnownNamesGiveTheirIndices)
{
    // Confirms the instance is on the intended path before any lookup.
    EXPECT_EQ(Orvanel::ParameterNameIndexExists(), GetParam());
    for (const NamedIndex& n : kKnownIndices) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(Orvanel::FindParameterIndex(n.name), n.index);
    }
}

TEST_P(FindParameterIndexTest, UnknownNamesGiveTheNullParameter)
{
    // Lookups match exactly: a case change, a partial beyond 12 and a trailing space all miss, and
    // every miss returns 0, the index of No_Parameter.
    for (const char* name : {"", "NoSuchParameter", "partialvolume 1", "PartialVolume 13", "PartialVolume 1 "})
        EXPECT_EQ(Orvanel::FindParameterIndex(name), 0) << name;
    // A null name also returns 0.
    EXPECT_EQ(Orvanel::FindParameterIndex(nullptr), 0);
}

TEST_P(FindParameterIndexTest, NamesTheCallerLooksUpExist)
{
    // Each name must resolve to a real record, not to 0.
    for (const char* name : {"OrvanelPanic", "OrvanelModWheel", "OrvanelPitchBend", "OrvanelSustainOnOff",
                             "OrvanelChanPressure", "OrvanelModPedal", "TimbreBitDepth", "DefaultBitDepth",
                             "TimbreOversample", "DefaultOversample", "TimbrePolyphony", "DefaultPolyphony",
                             "OrvanelAllSoundsOff", "TuneRequest", "AnalyzeCarrier", "AnalyzeModulator",
                             "AnalyzePartialCarriers", "AnalyzePartialModulators", "ReplacePartialCarriers",
                             "ReplacePartialModulators", "WaveDataRevision", "TimbreVolume"})
        EXPECT_GT(Orvanel::FindParameterIndex(name), 0) << name;
}

TEST_P(FindParameterIndexTest, EveryRecordIsFoundAtItsOwnIndex)
{
    // Because every name is unique, each record's own name must lead back to its index; ASSERT
    // stops at the first failure, so 5672 lookups cannot flood the output.
    for (int i = 0; i < 5672; ++i)
        ASSERT_EQ(Orvanel::FindParameterIndex(kEngineParameterTable[i].name), i);
}

// Names the two instances NameIndex and Scan, after the path each one takes.
INSTANTIATE_TEST_SUITE_P(IndexAndScan, FindParameterIndexTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("NameIndex") : std::string("Scan"); });

TEST(ParameterNameIndexTest, InsertOverwritesAndFindReportsAbsence)
{
    // Inserting an existing key replaces its value without adding an entry, so two distinct keys
    // give Size 2; a missing key gives −1 here, not the 0 that the catalogue lookup returns.
    Orvanel::ParameterNameIndex index(4);
    index.Insert("A", 1);
    index.Insert("B", 2);
    index.Insert("A", 3);
    EXPECT_EQ(index.Find("A"), 3);
    EXPECT_EQ(index.Find("B"), 2);
    EXPECT_EQ(index.Find("C"), -1);
    EXPECT_EQ(index.Size(), 2u);
}

}  // namespace
