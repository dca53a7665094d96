#!/usr/bin/env python3
"""Writes ParameterTable.cpp, the engine's constant parameter catalogue.

The catalogue is the template rows below (the engine-wide records, the
selected partial and the selected modulator) followed by the copies that the
copy rules at the end make of them. Run from this folder:
    python3 make_parameter_table.py > ParameterTable.cpp
"""

NOTES = ["C", "C_", "D", "D_", "E", "F", "F_", "G", "G_", "A", "A_", "B"]
GROUPS = ["None", "Request", "Preference", "Overall", "FileAudition", "Timbre", "TimbreText",
          "Partial", "PartialWavePath", "CarrierCoefficient", "CarrierPhase",
          "ModulatorCoefficient", "ModulatorPhase", "Frame", "ModulationRouting",
          "ModulationPartial", "Selection", "PartialEdit", "Library", "Performance",
          "AudioCapture", "EnvelopeData", "FrameData", "PartialWaveData"]


class Up:
    """A column that counts up by one from record to record of a run."""
    def __init__(self, first):
        self.first = first


# (first index, last index, name prefix, name suffix, run kind, first number,
#  min, max, steps, bytes, kind, group, partial, index in group, frame)
# Run kinds: single (one record), num (prefix + number + suffix), note (prefix + note name + suffix).
ROWS = [
    (0, 0, 'No_Parameter', '', 'single', 0, '0', '0', '0', '0', '2', '0', '0', '0', '0'),
    (1, 1, 'Unused_Button', '', 'single', 0, '0', '0', '1', '0', '2', '0', '0', '0', '0'),
    (2, 2, 'OverallVolume', '', 'single', 0, '-50', '0', '501', '0', '2', '3', '0', '0', '0'),
    (3, 3, 'OverallPan', '', 'single', 0, '-63', '63', '127', '0', '2', '3', '0', '1', '0'),
    (4, 4, 'OverallMod', '', 'single', 0, '0', '2.5', '251', '0', '2', '3', '0', '2', '0'),
    (5, 5, 'OverallTune', '', 'single', 0, '-125', '125', '251', '0', '2', '3', '0', '3', '0'),
    (6, 6, 'OverallTran', '', 'single', 0, '-24', '24', '49', '0', '2', '3', '0', '4', '0'),
    (7, 7, 'OverallNoise', '', 'single', 0, '-101', '-20', '82', '0', '2', '3', '0', '5', '0'),
    (8, 8, 'OverallProtocol', '', 'single', 0, '0', '1', '3', '0', '2', '3', '0', '6', '0'),
    (9, 20, 'OverallScale', 'Tune', 'note', 0, '-125', '125', '251', '0', '2', '3', '0', Up(7), '0'),
    (21, 32, 'OverallScale', 'Tran', 'note', 0, '0', '11', '12', '0', '2', '3', '0', Up(19), '0'),
    (33, 33, 'DefaultPolyphony', '', 'single', 0, '0', '3', '4', '0', '2', '3', '0', '31', '0'),
    (34, 34, 'DefaultBitDepth', '', 'single', 0, '0', '10', '11', '0', '2', '3', '0', '32', '0'),
    (35, 35, 'DefaultOversample', '', 'single', 0, '0', '6', '7', '0', '2', '3', '0', '33', '0'),
    (36, 36, 'DefaultIntonation', '', 'single', 0, '0', '1', '2', '0', '2', '3', '0', '34', '0'),
    (37, 37, 'AudioCaptureMode', '', 'single', 0, '0', '2', '3', '0', '2', '3', '0', '35', '0'),
    (38, 38, 'AudioCaptureAll', '', 'single', 0, '0', '1', '2', '0', '2', '3', '0', '36', '0'),
    (39, 39, 'EnvelopeCapture', '', 'single', 0, '0', '1', '2', '0', '2', '3', '0', '37', '0'),
    (40, 40, 'EnvelopeSend', '', 'single', 0, '0', '1', '2', '0', '2', '3', '0', '38', '0'),
    (41, 41, 'ArpegMIDISend', '', 'single', 0, '0', '1', '2', '0', '2', '3', '0', '39', '0'),
    (42, 42, 'FileTunePosition', '', 'single', 0, '0', '1', '0', '0', '2', '3', '0', '40', '0'),
    (43, 43, 'FileTuneLowKey', '', 'single', 0, '0', '127', '128', '0', '2', '3', '0', '41', '0'),
    (44, 44, 'FileTuneHiKey', '', 'single', 0, '0', '127', '128', '0', '2', '3', '0', '42', '0'),
    (45, 45, 'AnalyzeHowManyFrames', '', 'single', 0, '0', '99', '100', '0', '2', '3', '0', '43', '0'),
    (46, 46, 'FileAuditionVolume', '', 'single', 0, '-12', '24', '361', '0', '2', '3', '0', '44', '0'),
    (47, 47, 'FileAuditionPath', '', 'single', 0, '0', '0', '0', '1024', '1', '4', '0', '0', '0'),
    (48, 48, 'TimbreVolume', '', 'single', 0, '-50', '0', '501', '0', '2', '5', '0', '0', '0'),
    (49, 49, 'TimbreNormalize', '', 'single', 0, '0', '1', '0', '0', '2', '5', '0', '1', '0'),
    (50, 50, 'TimbrePan', '', 'single', 0, '-63', '63', '127', '0', '2', '5', '0', '2', '0'),
    (51, 51, 'TimbreMod', '', 'single', 0, '0', '2.5', '251', '0', '2', '5', '0', '3', '0'),
    (52, 52, 'TimbreTune', '', 'single', 0, '-125', '125', '251', '0', '2', '5', '0', '4', '0'),
    (53, 53, 'TimbreTran', '', 'single', 0, '-24', '24', '49', '0', '2', '5', '0', '5', '0'),
    (54, 54, 'TimbreChorusC', '', 'single', 0, '0', '16', '161', '0', '2', '5', '0', '6', '0'),
    (55, 55, 'TimbreChorusF', '', 'single', 0, '-0.1', '0.1', '201', '0', '2', '5', '0', '7', '0'),
    (56, 56, 'TimbreOctRatioC', '', 'single', 0, '0', '4', '41', '0', '2', '5', '0', '8', '0'),
    (57, 57, 'TimbreOctRatioF', '', 'single', 0, '-0.1', '0.1', '201', '0', '2', '5', '0', '9', '0'),
    (58, 58, 'TimbreFrameSpeed', '', 'single', 0, '0', '2.5', '251', '0', '2', '5', '0', '10', '0'),
    (59, 70, 'TimbreScale', 'Tune', 'note', 0, '-125', '125', '251', '0', '2', '5', '0', Up(11), '0'),
    (71, 82, 'TimbreScale', 'Tran', 'note', 0, '-24', '24', '49', '0', '2', '5', '0', Up(23), '0'),
    (83, 83, 'TimbrePolyphony', '', 'single', 0, '0', '4', '5', '0', '2', '5', '0', '35', '0'),
    (84, 84, 'TimbrePortOnOff', '', 'single', 0, '0', '1', '2', '0', '2', '5', '0', '36', '0'),
    (85, 85, 'TimbrePortLinExp', '', 'single', 0, '0', '1', '2', '0', '2', '5', '0', '37', '0'),
    (86, 86, 'TimbrePortRate', '', 'single', 0, '0', '30', '1251', '0', '2', '5', '0', '38', '0'),
    (87, 87, 'TimbreBendDepth', '', 'single', 0, '0', '25', '1251', '0', '2', '5', '0', '39', '0'),
    (88, 88, 'TimbreRepeat', '', 'single', 0, '0', '1', '2', '0', '2', '5', '0', '40', '0'),
    (89, 89, 'TimbreArpeggiate', '', 'single', 0, '0', '1', '2', '0', '2', '5', '0', '41', '0'),
    (90, 90, 'TimbreRepArpSync', '', 'single', 0, '0', '1', '2', '0', '2', '5', '0', '42', '0'),
    (91, 91, 'TimbreRepeatRate', '', 'single', 0, '0', '50', '1251', '0', '2', '5', '0', '43', '0'),
    (92, 92, 'TimbreRepeatBPM', '', 'single', 0, '0.125', '8', '13', '0', '2', '5', '0', '44', '0'),
    (93, 93, 'TimbrePattern', '', 'single', 0, '0', '5', '6', '0', '2', '5', '0', '45', '0'),
    (94, 94, 'TimbreBitDepth', '', 'single', 0, '0', '11', '12', '0', '2', '5', '0', '46', '0'),
    (95, 95, 'TimbreOversample', '', 'single', 0, '0', '7', '8', '0', '2', '5', '0', '47', '0'),
    (96, 96, 'TimbreIntonation', '', 'single', 0, '0', '2', '3', '0', '2', '5', '0', '48', '0'),
    (97, 97, 'TimbreNoise', '', 'single', 0, '-101', '-20', '82', '0', '2', '5', '0', '49', '0'),
    (98, 98, 'TimbreVolEnvAttack', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '50', '0'),
    (99, 99, 'TimbreVolEnvIDecay', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '51', '0'),
    (100, 100, 'TimbreVolEnvFDecay', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '52', '0'),
    (101, 101, 'TimbreIndexEnvAttack', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '53', '0'),
    (102, 102, 'TimbreIndexEnvIDecay', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '54', '0'),
    (103, 103, 'TimbreIndexEnvFDecay', '', 'single', 0, '-1', '1', '0', '0', '2', '5', '0', '55', '0'),
    (104, 104, 'TimbreDynEnvSource', '', 'single', 0, '0', '2', '3', '0', '2', '5', '0', '56', '0'),
    (105, 105, 'TimbreName', '', 'single', 0, '0', '0', '0', '128', '1', '6', '0', '0', '0'),
    (106, 106, 'TimbreDescription', '', 'single', 0, '0', '0', '0', '1024', '1', '6', '0', '1', '0'),
    (107, 107, 'TimbreNullString', '', 'single', 0, '0', '0', '0', '128', '1', '6', '0', '2', '0'),
    (673, 673, 'PartialSelected', '', 'single', 0, '0', '1', '13', '0', '2', '16', '0', '0', '0'),
    (674, 674, 'FrameSelected', '', 'single', 0, '0', '1', '100', '0', '2', '16', '0', '1', '0'),
    (675, 675, 'HarmonicSelected', '', 'single', 0, '0', '1', '24', '0', '2', '16', '0', '2', '0'),
    (676, 676, 'ModulatorSelected', '', 'single', 0, '0', '1', '21', '0', '2', '16', '0', '3', '0'),
    (677, 688, 'Partial_', '_Select', 'num', 1, '0', '1', '2', '0', '2', '17', '0', Up(0), '0'),
    (689, 689, 'Partial_Shift', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '12', '0'),
    (690, 690, 'Partial_Solo', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '13', '0'),
    (691, 691, 'Partial_Mute', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '14', '0'),
    (692, 692, 'Partial_Copy', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '15', '0'),
    (693, 693, 'Partial_Recall', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '16', '0'),
    (694, 694, 'Partial_Sine', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '17', '0'),
    (695, 695, 'Partial_Triangle', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '18', '0'),
    (696, 696, 'Partial_Ramp', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '19', '0'),
    (697, 697, 'Partial_Square', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '20', '0'),
    (698, 698, 'Partial_CCoeff', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '21', '0'),
    (699, 699, 'Partial_CPhase', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '22', '0'),
    (700, 700, 'Partial_MCoeff', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '23', '0'),
    (701, 701, 'Partial_MPhase', '', 'single', 0, '0', '1', '2', '0', '2', '17', '0', '24', '0'),
    (702, 709, 'Entry_', '_Select', 'num', 1, '0', '1', '2', '0', '2', '18', '0', Up(0), '0'),
    (710, 710, 'Universe_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '8', '0'),
    (711, 711, 'Domain_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '9', '0'),
    (712, 712, 'Library_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '10', '0'),
    (713, 713, 'Bank_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '11', '0'),
    (714, 714, 'Entry_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '12', '0'),
    (715, 715, 'Write_Select', '', 'single', 0, '0', '1', '2', '0', '2', '18', '0', '13', '0'),
    (716, 716, 'TuneRequest', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '0', '0'),
    (717, 717, 'AnalyzeCarrier', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '1', '0'),
    (718, 718, 'AnalyzeModulator', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '2', '0'),
    (719, 719, 'AnalyzePartialCarriers', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '3', '0'),
    (720, 720, 'AnalyzePartialModulators', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '4', '0'),
    (721, 721, 'ReplacePartialCarriers', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '5', '0'),
    (722, 722, 'ReplacePartialModulators', '', 'single', 0, '0', '1', '2', '0', '2', '1', '0', '6', '0'),
    (723, 723, 'WaveDataRevision', '', 'single', 0, '0', '1', '0', '0', '2', '1', '0', '7', '0'),
    (724, 724, 'Prefs_LinkPS', '', 'single', 0, '0', '1', '2', '0', '2', '2', '0', '0', '0'),
    (725, 725, 'OrvanelPitchBend', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '0', '0'),
    (726, 726, 'OrvanelModWheel', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '1', '0'),
    (727, 727, 'OrvanelModPedal', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '2', '0'),
    (728, 728, 'OrvanelChanPressure', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '3', '0'),
    (729, 729, 'OrvanelSustainOnOff', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '4', '0'),
    (730, 730, 'OrvanelAllNotesOff', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '5', '0'),
    (731, 731, 'OrvanelAllSoundsOff', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '6', '0'),
    (732, 732, 'OrvanelCenterWheel', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '9', '0'),
    (733, 733, 'OrvanelTestTone', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '10', '0'),
    (734, 734, 'OrvanelPanic', '', 'single', 0, '0', '1', '0', '0', '2', '19', '0', '7', '0'),
    (735, 746, 'Audio_LC_', '', 'num', 1, '0', '0', '0', '16384', '1', '20', Up(0), '0', '0'),
    (747, 758, 'Audio_RM_', '', 'num', 1, '0', '0', '0', '16384', '1', '20', Up(0), '1', '0'),
    (759, 759, 'EnvelopeData', '', 'single', 0, '0', '0', '0', '336', '1', '21', '0', '0', '0'),
    (108, 108, 'PartialVolume', '', 'single', 0, '-50', '0', '501', '0', '2', '7', '0', '0', '0'),
    (109, 109, 'PartialSolo', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '1', '0'),
    (110, 110, 'PartialMute', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '2', '0'),
    (111, 111, 'PartialPan', '', 'single', 0, '-63', '63', '127', '0', '2', '7', '0', '3', '0'),
    (112, 112, 'PartialMod', '', 'single', 0, '0', '2.5', '251', '0', '2', '7', '0', '4', '0'),
    (113, 113, 'PartialTrack', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '5', '0'),
    (114, 114, 'PartialTune', '', 'single', 0, '-125', '125', '2501', '0', '2', '7', '0', '6', '0'),
    (115, 115, 'PartialTran', '', 'single', 0, '-24', '24', '49', '0', '2', '7', '0', '7', '0'),
    (116, 116, 'PartialOctave', '', 'single', 0, '6.875', '1760', '9', '0', '2', '7', '0', '8', '0'),
    (117, 117, 'PartialFileTune', '', 'single', 0, '-125', '125', '2501', '0', '2', '7', '0', '9', '0'),
    (118, 118, 'PartialFileKey', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '10', '0'),
    (119, 119, 'PartialFileVolume', '', 'single', 0, '-12', '24', '361', '0', '2', '7', '0', '11', '0'),
    (120, 120, 'PartialChorusC', '', 'single', 0, '0', '16', '161', '0', '2', '7', '0', '12', '0'),
    (121, 121, 'PartialChorusF', '', 'single', 0, '-0.1', '0.1', '201', '0', '2', '7', '0', '13', '0'),
    (122, 122, 'PartialFMRatioC', '', 'single', 0, '0', '16', '161', '0', '2', '7', '0', '14', '0'),
    (123, 123, 'PartialFMRatioF', '', 'single', 0, '-0.1', '0.1', '201', '0', '2', '7', '0', '15', '0'),
    (124, 124, 'PartialFrameSpeed', '', 'single', 0, '0', '2.5', '251', '0', '2', '7', '0', '16', '0'),
    (125, 125, 'PartialVEnvDelay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '17', '0'),
    (126, 126, 'PartialVEnvAttack', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '18', '0'),
    (127, 127, 'PartialVEnvIDecay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '19', '0'),
    (128, 128, 'PartialVEnvFDecay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '20', '0'),
    (129, 129, 'PartialVEnvPeak', '', 'single', 0, '0', '100', '1001', '0', '2', '7', '0', '21', '0'),
    (130, 130, 'PartialVEnvSust', '', 'single', 0, '0', '100', '1001', '0', '2', '7', '0', '22', '0'),
    (131, 131, 'PartialVEnvAdjust', '', 'single', 0, '1', '2.25', '1251', '0', '2', '7', '0', '23', '0'),
    (132, 132, 'PartialIEnvDelay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '24', '0'),
    (133, 133, 'PartialIEnvAttack', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '25', '0'),
    (134, 134, 'PartialIEnvIDecay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '26', '0'),
    (135, 135, 'PartialIEnvFDecay', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '27', '0'),
    (136, 136, 'PartialIEnvPeak', '', 'single', 0, '0', '1000', '1001', '0', '2', '7', '0', '28', '0'),
    (137, 137, 'PartialIEnvSust', '', 'single', 0, '0', '1000', '1001', '0', '2', '7', '0', '29', '0'),
    (138, 138, 'PartialIEnvAdjust', '', 'single', 0, '0.375', '2.25', '1251', '0', '2', '7', '0', '30', '0'),
    (139, 139, 'PartialDecayShape', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '31', '0'),
    (140, 140, 'PartialVibratoWave', '', 'single', 0, '0', '5', '6', '0', '2', '7', '0', '32', '0'),
    (141, 141, 'PartialVibratoAttack', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '33', '0'),
    (142, 142, 'PartialVibratoRate', '', 'single', 0, '0', '50', '1251', '0', '2', '7', '0', '34', '0'),
    (143, 143, 'PartialVibratoBPM', '', 'single', 0, '0.125', '8', '13', '0', '2', '7', '0', '35', '0'),
    (144, 144, 'PartialVibratoCDepth', '', 'single', 0, '0', '25', '1251', '0', '2', '7', '0', '36', '0'),
    (145, 145, 'PartialVibratoMDepth', '', 'single', 0, '0', '25', '1251', '0', '2', '7', '0', '37', '0'),
    (146, 146, 'PartialVibratoInvert', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '38', '0'),
    (147, 147, 'PartialVibratoQuant', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '39', '0'),
    (148, 148, 'PartialVibratoBias', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '40', '0'),
    (149, 149, 'PartialVibratoCurve', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '41', '0'),
    (150, 150, 'PartialVibratoLink', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '42', '0'),
    (151, 151, 'PartialVibratoBPMSync', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '43', '0'),
    (152, 152, 'PartialTremoloWave', '', 'single', 0, '0', '2', '3', '0', '2', '7', '0', '44', '0'),
    (153, 153, 'PartialTremoloAttack', '', 'single', 0, '0', '30', '1251', '0', '2', '7', '0', '45', '0'),
    (154, 154, 'PartialTremoloRate', '', 'single', 0, '0', '50', '1251', '0', '2', '7', '0', '46', '0'),
    (155, 155, 'PartialTremoloBPM', '', 'single', 0, '0.125', '8', '13', '0', '2', '7', '0', '47', '0'),
    (156, 156, 'PartialTremoloDepth', '', 'single', 0, '0', '100', '251', '0', '2', '7', '0', '48', '0'),
    (157, 157, 'PartialTremoloPhase', '', 'single', 0, '0', '360', '251', '0', '2', '7', '0', '49', '0'),
    (158, 158, 'PartialTremoloInvert', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '50', '0'),
    (159, 159, 'PartialTremoloSync', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '51', '0'),
    (160, 160, 'PartialTremoloBPMSync', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '52', '0'),
    (161, 161, 'PartialTremoloAlt', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '53', '0'),
    (162, 162, 'PartialTremoloCurve', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '54', '0'),
    (163, 163, 'PartialKBDEnvStart', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '55', '0'),
    (164, 164, 'PartialKBDEnvIn', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '56', '0'),
    (165, 165, 'PartialKBDEnvOut', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '57', '0'),
    (166, 166, 'PartialKBDEnvEnd', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '58', '0'),
    (167, 167, 'PartialXFadeStart', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '59', '0'),
    (168, 168, 'PartialXFadeIn', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '60', '0'),
    (169, 169, 'PartialXFadeOut', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '61', '0'),
    (170, 170, 'PartialXFadeEnd', '', 'single', 0, '0', '127', '128', '0', '2', '7', '0', '62', '0'),
    (171, 171, 'PartialFrameSolo', '', 'single', 0, '0', '100', '101', '0', '2', '7', '0', '63', '0'),
    (172, 172, 'PartialAliasFilter', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '64', '0'),
    (173, 173, 'PartialFrameSync', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '65', '0'),
    (174, 174, 'Partial Carrier Mode', '', 'single', 0, '0', '2', '3', '0', '2', '7', '0', '66', '0'),
    (175, 175, 'Partial File Start', '', 'single', 0, '0', '1', '0', '0', '2', '7', '0', '67', '0'),
    (176, 176, 'Partial File End', '', 'single', 0, '0', '1', '0', '0', '2', '7', '0', '68', '0'),
    (177, 177, 'Partial File Loop Start', '', 'single', 0, '0', '1', '0', '0', '2', '7', '0', '69', '0'),
    (178, 178, 'Partial File Loop End', '', 'single', 0, '0', '1', '0', '0', '2', '7', '0', '70', '0'),
    (179, 179, 'Partial Intrinsic File Loop', '', 'single', 0, '0', '1', '0', '0', '2', '7', '0', '71', '0'),
    (180, 180, 'Partial File Loop Mode', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '72', '0'),
    (181, 181, 'Partial File Loop Decay', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '73', '0'),
    (182, 182, 'Partial Frame Loop Mode', '', 'single', 0, '0', '2', '3', '0', '2', '7', '0', '74', '0'),
    (183, 183, 'Partial Frame Loop Start', '', 'single', 0, '0', '99', '100', '0', '2', '7', '0', '75', '0'),
    (184, 184, 'Partial Frame Loop End', '', 'single', 0, '0', '99', '100', '0', '2', '7', '0', '76', '0'),
    (185, 185, 'Partial Frame Loop Release', '', 'single', 0, '0', '1', '2', '0', '2', '7', '0', '77', '0'),
    (186, 186, 'PartialWavePath', '', 'single', 0, '0', '0', '0', '1024', '1', '8', '0', '0', '0'),
    (187, 187, 'FrameEnable', '', 'single', 0, '0', '1', '2', '0', '2', '13', '0', '0', '0'),
    (188, 188, 'FrameDelay', '', 'single', 0, '0', '30', '1251', '0', '2', '13', '0', '1', '0'),
    (189, 189, 'FrameSpliceTime', '', 'single', 0, '0', '30', '1251', '0', '2', '13', '0', '2', '0'),
    (190, 190, 'FrameSpliceShape', '', 'single', 0, '0', '1', '2', '0', '2', '13', '0', '3', '0'),
    (191, 191, 'FrameTranspose', '', 'single', 0, '-48', '48', '97', '0', '2', '13', '0', '4', '0'),
    (192, 192, 'FrameTuning', '', 'single', 0, '-125', '125', '251', '0', '2', '13', '0', '5', '0'),
    (193, 193, 'FrameVolume', '', 'single', 0, '0', '100', '1001', '0', '2', '13', '0', '6', '0'),
    (194, 194, 'FrameModulation', '', 'single', 0, '0', '1000', '1001', '0', '2', '13', '0', '7', '0'),
    (195, 195, 'FrameLoop', '', 'single', 0, '0', '1', '2', '0', '2', '13', '0', '8', '0'),
    (196, 196, 'FrameLoopDirection', '', 'single', 0, '0', '1', '2', '0', '2', '13', '0', '9', '0'),
    (197, 197, 'FrameLoopFrame', '', 'single', 0, '0', '99', '100', '0', '2', '13', '0', '10', '0'),
    (198, 198, 'FrameStop', '', 'single', 0, '0', '1', '2', '0', '2', '13', '0', '11', '0'),
    (199, 199, 'FrameCCoefficient', '', 'single', 0, '0', '100', '1001', '0', '2', '13', '0', '12', '0'),
    (200, 200, 'FrameCPhase', '', 'single', 0, '0', '360', '251', '0', '2', '13', '0', '13', '0'),
    (201, 201, 'FrameMCoefficient', '', 'single', 0, '0', '100', '1001', '0', '2', '13', '0', '14', '0'),
    (202, 202, 'FrameMPhase', '', 'single', 0, '0', '360', '251', '0', '2', '13', '0', '15', '0'),
    (203, 226, 'PartialCCoeff_', '', 'num', 1, '0', '100', '1001', '0', '2', '9', '0', Up(0), '0'),
    (227, 250, 'PartialCPhase_', '', 'num', 1, '0', '360', '251', '0', '2', '10', '0', Up(0), '0'),
    (251, 274, 'PartialMCoeff_', '', 'num', 1, '0', '100', '1001', '0', '2', '11', '0', Up(0), '0'),
    (275, 298, 'PartialMPhase_', '', 'num', 1, '0', '360', '251', '0', '2', '12', '0', Up(0), '0'),
    (299, 299, 'ModulatorSource', '', 'single', 0, '0', '1', '61', '0', '2', '14', '0', '0', '0'),
    (300, 300, 'ModulatorDestination', '', 'single', 0, '0', '1', '32', '0', '2', '14', '0', '1', '0'),
    (301, 301, 'ModulatorCurve', '', 'single', 0, '0', '1', '3', '0', '2', '14', '0', '2', '0'),
    (302, 302, 'ModulatorStyle', '', 'single', 0, '0', '1', '3', '0', '2', '14', '0', '3', '0'),
    (303, 303, 'ModulatorLFO', '', 'single', 0, '0', '12', '13', '0', '2', '14', '0', '4', '0'),
    (304, 315, 'ModulatorPartial_', '', 'num', 1, '-1', '1', '0', '0', '2', '15', '0', Up(0), '0'),]


def expand_rows():
    records = {}
    for row in ROWS:
        first, last, prefix, suffix, run, number = row[:6]
        columns = row[6:]
        for k in range(last - first + 1):
            if run == "single":
                name = prefix
            elif run == "num":
                name = f"{prefix}{number + k}{suffix}"
            else:
                name = f"{prefix}{NOTES[k]}{suffix}"
            values = [c.first + k if isinstance(c, Up) else c for c in columns]
            records[first + k] = [name] + [str(v) for v in values]
    return records


def build_table():
    t = expand_rows()
    # Modulators 1..21: copies of the selected modulator's 17 records.
    for m in range(1, 22):
        for k in range(17):
            src = t[299 + k]
            t[316 + 17 * (m - 1) + k] = ["Modulator_%d_%s" % (m, src[0][len("Modulator"):])] + src[1:7] + [str(m)] + src[8:9] + ["0"]
    # Partials 1..12: the partial's settings and wave path, then its harmonics.
    templates = list(range(108, 187)) + list(range(203, 299))
    for p in range(1, 13):
        for k, s in enumerate(templates):
            src = t[s]
            name = src[0]
            if name.startswith("Partial "):
                name = "Partial %d %s" % (p, name[len("Partial "):])
            else:
                name = "%s %d" % (name, p)
            t[760 + 175 * (p - 1) + k] = [name] + src[1:7] + [str(p)] + src[8:9] + ["0"]
    # Frame data blocks.
    for p in range(1, 13):
        for f in range(100):
            t[2860 + 100 * (p - 1) + f] = ["Partial %d Frame %d" % (p, f), "0", "0", "0", "448", "1", "22", str(p), str(f), "0"]
    # Explicit-frame settings of the selected partial.
    for k in range(16):
        src = t[187 + k]
        for f in range(100):
            t[4060 + 100 * k + f] = ["%s %d" % (src[0], f)] + src[1:7] + ["1"] + src[8:9] + [str(f)]
    # Wave-data blocks.
    for p in range(1, 13):
        t[5659 + p] = ["PartialWaveData %d" % p, "0", "0", "0", "32", "1", "23", str(p), "0", "0"]
    assert sorted(t) == list(range(5672))
    return [t[i] for i in range(5672)]


def float_literal(text):
    value = text if ("." in text) else text + ".0"
    return value + "f"


def main():
    table = build_table()
    names = [r[0] for r in table]
    assert len(set(names)) == len(names)
    out = []
    out.append("// Generated by make_parameter_table.py: edit the generator, not this file.")
    out.append("// The position of a record is its parameter index; never reorder.")
    out.append("")
    out.append('#include "catalogue/ParameterTable.h"')
    out.append("")
    out.append("namespace Orvanel {")
    out.append("")
    out.append("namespace {")
    out.append("constexpr EngineParameterKind D = EngineParameterKind::Data;")
    out.append("constexpr EngineParameterKind N = EngineParameterKind::Numeric;")
    out.append("using G = EngineParameterGroup;")
    out.append("}  // namespace")
    out.append("")
    out.append("const EngineParameterDescriptor kEngineParameterTable[kEngineParameterCount + 1] = {")
    for i, r in enumerate(table):
        name, mn, mx, steps, nbytes, kind, group, partial, ingroup, frame = r
        out.append('    /* %4d */ {"%s", %s, %s, %s, %s, 0, %s, G::%s, %s, %s, %s},' % (
            i, name, float_literal(mn), float_literal(mx), steps, nbytes,
            "D" if kind == "1" else "N", GROUPS[int(group)], partial, ingroup, frame))
    out.append("    /* %4d */ {nullptr, 0.0f, 0.0f, 0, 0, 0, EngineParameterKind::None, G::None, 0, 0, 0}," % len(table))
    out.append("};")
    out.append("")
    out.append("}  // namespace Orvanel")
    print("\n".join(out))


if __name__ == "__main__":
    main()
