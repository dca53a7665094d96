/*
 * Identifies the host application from the running executable's path, and names each HostType
 * code. GetHostTypeFromPath uppercases the whole path and the part after the last slash or
 * backslash. It then tries kHostTests in order, looking for each test's text as a substring of the
 * string its Tested value selects. The first hit returns its code, and no hit returns
 * kHostUnknown.
 */
#include "HostType.h"

#include "basictools/PathHelpers.h"

#include <array>
#include <cctype>

namespace Zentara::WrapperLib {

namespace {

// Entry n is the name of HostType value n, so the order must follow the enum, with one entry per
// code below kHostTypeCount.
constexpr std::array<const char*, kHostTypeCount> kHostNames = {
    "Unknown Host", "Ableton Live 6", "Ableton Live 7", "Ableton Live 8", "Ableton Live", "Adobe Audition",
    "Adobe Premiere", "Apple Logic", "Ardour", "Standalone Zentara", "Bitwig Studio", "Cakewalk Sonar 8",
    "Cakewalk Sonar", "ProTools", "DigitalPerformer", "FruityLoops", "Garage Band", "Magix Samplitude",
    "Main Stage", "Pyramix", "Muse Receptor", "Reaper", "Steinberg Cubase 4", "Steinberg Cubase 5",
    "Steinberg Cubase 5 Bridged", "Steinberg Cubase 6", "Steinberg Cubase 7", "Steinberg Cubase",
    "Steinberg Nuendo 3", "Steinberg Nuendo 4", "Steinberg Nuendo 5", "Steinberg Nuendo", "Steinberg Wavelab 5",
    "Steinberg Wavelab 6", "Steinberg Wavelab 7", "Steinberg Wavelab 8", "Steinberg Wavelab",
    "Steinberg TestHost", "Studio One", "Tracktion 3", "Tracktion", "WaveBurner", "VBVSTScanner", "Mixbus",
    "Reason", "Komplete Kontrol", "Maschine", "Waveform",
};

// FullPath lets a text match anywhere in the path, such as a folder name; FileName limits it to
// the executable's own name.
enum class Tested { FileName, FullPath };

struct HostTest {
    const char* text;
    Tested tested;
    HostType code;
};

// Order matters: the first match wins, so the more specific texts come first.
constexpr HostTest kHostTests[] = {
    {"Live 6.", Tested::FileName, kHostAbletonLive6},
    {"Live 7.", Tested::FileName, kHostAbletonLive7},
    {"Live 8.", Tested::FileName, kHostAbletonLive8},
    {"Live ", Tested::FileName, kHostAbletonLive},
    {"Audition", Tested::FileName, kHostAdobeAudition},
    {"Adobe Premiere", Tested::FileName, kHostAdobePremiere},
    {"ProTools", Tested::FileName, kHostProTools},
    {"SONAR 8", Tested::FullPath, kHostCakewalkSonar8},
    {"SONAR", Tested::FileName, kHostCakewalkSonar},
    {"Cakewalk", Tested::FileName, kHostCakewalkSonar},
    {"Logic", Tested::FileName, kHostAppleLogic},
    {"Tracktion 3", Tested::FullPath, kHostTracktion3},
    {"Tracktion", Tested::FileName, kHostTracktion},
    {"reaper", Tested::FileName, kHostReaper},
    {"Cubase4", Tested::FileName, kHostCubase4},
    {"Cubase5", Tested::FileName, kHostCubase5},
    {"Cubase6", Tested::FileName, kHostCubase6},
    {"Cubase7", Tested::FileName, kHostCubase7},
    {"Cubase", Tested::FileName, kHostCubase},
    {"VSTBridgeApp", Tested::FileName, kHostCubase5Bridged},
    {"Wavelab 5", Tested::FullPath, kHostWavelab5},
    {"Wavelab 6", Tested::FullPath, kHostWavelab6},
    {"Wavelab 7", Tested::FullPath, kHostWavelab7},
    {"Wavelab 8", Tested::FullPath, kHostWavelab8},
    {"Nuendo", Tested::FullPath, kHostNuendo},
    {"Wavelab", Tested::FileName, kHostWavelab},
    {"TestHost", Tested::FileName, kHostSteinbergTestHost},
    {"rm-host", Tested::FileName, kHostMuseReceptor},
    {"FL", Tested::FileName, kHostFruityLoops},
    {"Studio One", Tested::FullPath, kHostStudioOne},
    {"Digital Performer", Tested::FullPath, kHostDigitalPerformer},
    {"VST_Scanner", Tested::FileName, kHostVBVSTScanner},
    {"Merging Technologies", Tested::FullPath, kHostPyramix},
    {"Sam", Tested::FileName, kHostMagixSamplitude},
    {"Bitwig", Tested::FileName, kHostBitwigStudio},
    {"Mixbus", Tested::FileName, kHostMixbus},
    {"Reason", Tested::FileName, kHostReason},
    {"Komplete Kontrol", Tested::FileName, kHostKompleteKontrol},
    {"Maschine", Tested::FileName, kHostMaschine},
    {"Waveform", Tested::FileName, kHostWaveform},
    {"Orvanel V", Tested::FileName, kHostStandaloneZentara},
};

std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

const char* GetHostTypeName(std::uint8_t code)
{
    // Any byte value can arrive, so the bound check keeps codes 48-255 from indexing past the
    // array.
    return code < kHostNames.size() ? kHostNames[code] : kHostNames[0];
}

HostType GetHostTypeFromPath(std::string_view fullPath)
{
    const std::size_t slash = fullPath.find_last_of("/\\");
    const std::string upperPath = ToUpper(fullPath);
    // The file name is cut from the original view before uppercasing. A path with no separator is
    // tested whole as the file name, and one ending in a separator gives an empty name that only
    // FullPath tests can match past.
    const std::string upperFile = ToUpper(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
    for (const HostTest& test : kHostTests) {
        const std::string& tested = test.tested == Tested::FileName ? upperFile : upperPath;
        // The test text is uppercased here too, so table entries may use any case: "reaper"
        // matches REAPER.EXE. A file named Cubase7.exe meets CUBASE7 before CUBASE and returns
        // kHostCubase7.
        if (tested.find(ToUpper(test.text)) != std::string::npos)
            return test.code;
    }
    // No test returns kHostArdour, kHostGarageBand, kHostMainStage, kHostNuendo3 to kHostNuendo5
    // or kHostWaveBurner, so a path alone never yields them.
    return kHostUnknown;
}

HostType GetHostType()
{
    return GetHostTypeFromPath(GetHostFullPath());
}

}  // namespace Zentara::WrapperLib
