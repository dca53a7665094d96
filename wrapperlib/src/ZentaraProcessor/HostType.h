#pragma once
// Which host application runs the plug-in, told from the path of the process's executable.

#include <cstdint>
#include <string>
#include <string_view>

namespace Zentara::WrapperLib {

enum HostType : std::uint8_t {
    kHostUnknown = 0,
    kHostAbletonLive6 = 1,
    kHostAbletonLive7 = 2,
    kHostAbletonLive8 = 3,
    kHostAbletonLive = 4,
    kHostAdobeAudition = 5,
    kHostAdobePremiere = 6,
    kHostAppleLogic = 7,
    kHostArdour = 8,
    kHostStandaloneZentara = 9,
    kHostBitwigStudio = 10,
    kHostCakewalkSonar8 = 11,
    kHostCakewalkSonar = 12,
    kHostProTools = 13,
    kHostDigitalPerformer = 14,
    kHostFruityLoops = 15,
    kHostGarageBand = 16,
    kHostMagixSamplitude = 17,
    kHostMainStage = 18,
    kHostPyramix = 19,
    kHostMuseReceptor = 20,
    kHostReaper = 21,
    kHostCubase4 = 22,
    kHostCubase5 = 23,
    kHostCubase5Bridged = 24,
    kHostCubase6 = 25,
    kHostCubase7 = 26,
    kHostCubase = 27,
    kHostNuendo3 = 28,
    kHostNuendo4 = 29,
    kHostNuendo5 = 30,
    kHostNuendo = 31,
    kHostWavelab5 = 32,
    kHostWavelab6 = 33,
    kHostWavelab7 = 34,
    kHostWavelab8 = 35,
    kHostWavelab = 36,
    kHostSteinbergTestHost = 37,
    kHostStudioOne = 38,
    kHostTracktion3 = 39,
    kHostTracktion = 40,
    kHostWaveBurner = 41,
    kHostVBVSTScanner = 42,
    kHostMixbus = 43,
    kHostReason = 44,
    kHostKompleteKontrol = 45,
    kHostMaschine = 46,
    kHostWaveform = 47,
    kHostTypeCount = 48,
};

// The display name of a code ("Unknown Host" for 0 and for codes out of range).
const char* GetHostTypeName(std::uint8_t code);

// The code for an executable path. The file name is the part after the last "/"
// (or "\", for paths written on Windows); the tests ignore letter case.
HostType GetHostTypeFromPath(std::string_view fullPath);

// The code for the running process; inspects the executable on every call.
HostType GetHostType();

}  // namespace Zentara::WrapperLib
