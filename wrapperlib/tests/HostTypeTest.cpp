/*
 * Checks how an executable path maps to a host code, how a code maps to a display name, and what
 * the running test program itself is reported as. GetHostTypeFromPath is fed each row of
 * kHostCases, which mixes both path styles. The rows include codes picked by the version in the
 * path, paths that mention a host yet must give kHostUnknown, and the empty path. GetHostTypeName
 * is checked for a few codes and for a value with no name of its own. GetHostType, called from the
 * test program, is expected to give kHostUnknown.
 */
#include "ZentaraProcessor/HostType.h"

#include <gtest/gtest.h>

namespace Zentara::WrapperLib {
namespace {

// One row: an executable path and the code GetHostTypeFromPath must return for it.
struct HostCase {
    const char* path;
    HostType expected;
};

// Windows-style and Linux-style executable paths; the first matching test wins.
constexpr HostCase kHostCases[] = {
    {"C:\\Program Files\\Steinberg\\Nuendo 10\\Nuendo10.exe", kHostNuendo},          // full-path test
    {"C:\\Program Files\\Steinberg\\WaveLab 9\\WaveLab9.exe", kHostWavelab},         // case ignored
    {"C:\\Programs\\Steinberg\\WaveLab 8\\WaveLab8.exe", kHostWavelab8},
    {"C:\\Programs\\Flow.exe", kHostFruityLoops},                                    // "FL" anywhere in the name
    {"C:\\Program Files\\PreSonus\\Studio One 5\\Studio.exe", kHostStudioOne},
    {"C:\\Ableton\\Live 10.exe", kHostAbletonLive},
    {"C:\\Ableton\\Ableton Live 8.1.exe", kHostAbletonLive8},
    {"C:\\Ableton\\Ableton Live 6.0.exe", kHostAbletonLive6},
    {"C:\\Ableton\\Ableton Live 7.0.exe", kHostAbletonLive7},
    {"/opt/REAPER/reaper", kHostReaper},
    {"/usr/bin/Bitwig Studio", kHostBitwigStudio},
    {"C:\\Cakewalk\\SONAR 8\\Sonar.exe", kHostCakewalkSonar8},
    {"C:\\Cakewalk\\Sonar X3\\SONAR.exe", kHostCakewalkSonar},
    {"C:\\Program Files\\Steinberg\\Cubase 7\\Cubase7.exe", kHostCubase7},
    {"C:\\Program Files\\Steinberg\\Cubase 12\\Cubase12.exe", kHostCubase},
    {"C:\\Steinberg\\VSTBridgeApp.exe", kHostCubase5Bridged},
    {"/usr/bin/Tracktion 3/Waveform", kHostTracktion3},
    {"/usr/bin/waveform11", kHostWaveform},
    {"/usr/lib/vst3sdk/editorhost", kHostUnknown},
    {"/work/build/validator/TestHost", kHostSteinbergTestHost},
    {"/opt/Orvanel V", kHostStandaloneZentara},
    {"/usr/bin/Mixbus", kHostMixbus},
    {"/usr/lib/ardour7/ardour-vst3-scanner", kHostUnknown},
    {"C:\\Program Files\\MOTU\\Digital Performer\\DP.exe", kHostDigitalPerformer},
    {"C:\\Merging Technologies\\Pyramix\\Pyramix.exe", kHostPyramix},
    {"C:\\Magix\\Samplitude.exe", kHostMagixSamplitude},
    {"C:\\Reason\\Reason.exe", kHostReason},
    {"C:\\NI\\Komplete Kontrol.exe", kHostKompleteKontrol},
    {"C:\\NI\\Maschine 2.exe", kHostMaschine},
    {"C:\\Scan\\VST_Scanner.exe", kHostVBVSTScanner},
    {"C:\\Muse\\rm-host", kHostMuseReceptor},
    {"C:\\Avid\\ProTools.exe", kHostProTools},
    {"C:\\Apple\\Logic Pro", kHostAppleLogic},
    {"C:\\Adobe\\Adobe Audition CC.exe", kHostAdobeAudition},
    {"C:\\Adobe\\Adobe Premiere Pro.exe", kHostAdobePremiere},
    {"", kHostUnknown},
};

TEST(HostTypeTest, CodesForExecutablePaths)
{
    // Each row is checked with EXPECT, so one wrong code still lets the remaining rows run, and
    // SCOPED_TRACE names the failing path.
    for (const HostCase& c : kHostCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetHostTypeFromPath(c.path), c.expected);
    }
}

TEST(HostTypeTest, DisplayNames)
{
    EXPECT_STREQ(GetHostTypeName(kHostUnknown), "Unknown Host");
    EXPECT_STREQ(GetHostTypeName(kHostArdour), "Ardour");
    EXPECT_STREQ(GetHostTypeName(kHostStandaloneZentara), "Standalone Zentara");
    EXPECT_STREQ(GetHostTypeName(kHostSteinbergTestHost), "Steinberg TestHost");
    EXPECT_STREQ(GetHostTypeName(kHostWaveform), "Waveform");
    // For the value 200 the test expects the same text as for kHostUnknown rather than a failure.
    EXPECT_STREQ(GetHostTypeName(200), "Unknown Host");
}

// The test program itself matches none of the tests.
TEST(HostTypeTest, RunningProcessIsInspected)
{
    // The result depends on the path the test program runs from, so moving or renaming it to a
    // path that matches a row above would change the expected code.
    EXPECT_EQ(GetHostType(), kHostUnknown);
}

}  // namespace
}  // namespace Zentara::WrapperLib
