/*
 * Maps a host executable's path to a numeric host code by case-insensitive substring tests, and
 * keeps a display name for each code. GetHostTypeFromPath uppercases the whole path and its file
 * name, then walks the ordered test table, checking each text against one of the two strings. The
 * first hit gives the code, and no hit gives kHostUnknown.
 */
#include "HostDetection.h"

#include "basictools/PathHelpers.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Zentara::WrapperLib {

// Indexed by host code, so entry n must stay the name of the code n that the tests return.
const std::array<const char*, 48> kHostDisplayNames = {
    "Unknown Host",        "Ableton Live 6",      "Ableton Live 7",
    "Ableton Live 8",      "Ableton Live",        "Adobe Audition",
    "Adobe Premiere",      "Apple Logic",         "Ardour",
    "Standalone Zentara",  "Bitwig Studio",       "Cakewalk Sonar 8",
    "Cakewalk Sonar",      "ProTools",            "DigitalPerformer",
    "FruityLoops",         "Garage Band",         "Magix Samplitude",
    "Main Stage",          "Pyramix",             "Muse Receptor",
    "Reaper",              "Steinberg Cubase 4",  "Steinberg Cubase 5",
    "Steinberg Cubase 5 Bridged", "Steinberg Cubase 6", "Steinberg Cubase 7",
    "Steinberg Cubase",    "Steinberg Nuendo 3",  "Steinberg Nuendo 4",
    "Steinberg Nuendo 5",  "Steinberg Nuendo",    "Steinberg Wavelab 5",
    "Steinberg Wavelab 6", "Steinberg Wavelab 7", "Steinberg Wavelab 8",
    "Steinberg Wavelab",   "Steinberg TestHost",  "Studio One",
    "Tracktion 3",         "Tracktion",           "WaveBurner",
    "VBVSTScanner",        "Mixbus",              "Reason",
    "Komplete Kontrol",    "Maschine",            "Waveform",
};

namespace {

struct HostTest {
    std::string_view text;
    // True checks the whole uppercased path, so the text may sit in a folder name; false checks
    // only the file name.
    bool fullPath;
    int code;
};

// Tried in order; the first match wins.
constexpr HostTest kHostTests[] = {
    {"Live 6.", false, 1},       {"Live 7.", false, 2},       {"Live 8.", false, 3},
    {"Live ", false, 4},         {"Audition", false, 5},      {"Adobe Premiere", false, 6},
    {"ProTools", false, 13},     {"SONAR 8", true, 11},       {"SONAR", false, 12},
    {"Cakewalk", false, 12},     {"Logic", false, 7},         {"Tracktion 3", true, 39},
    {"Tracktion", false, 40},    {"reaper", false, 21},       {"Cubase4", false, 22},
    {"Cubase5", false, 23},      {"Cubase6", false, 25},      {"Cubase7", false, 26},
    {"Cubase", false, 27},       {"VSTBridgeApp", false, 24}, {"Wavelab 5", true, 32},
    {"Wavelab 6", true, 33},     {"Wavelab 7", true, 34},     {"Wavelab 8", true, 35},
    {"Nuendo", true, 31},        {"Wavelab", false, 36},      {"TestHost", false, 37},
    {"rm-host", false, 20},      {"FL", false, 15},           {"Studio One", true, 38},
    {"Digital Performer", true, 14}, {"VST_Scanner", false, 42}, {"Merging Technologies", true, 19},
    {"Sam", false, 17},          {"Bitwig", false, 10},       {"Mixbus", false, 43},
    {"Reason", false, 44},       {"Komplete Kontrol", false, 45}, {"Maschine", false, 46},
    {"Waveform", false, 47},     {"Orvanel V", false, 9},
};

std::string Upper(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::toupper as negative
    // values, which it does not accept.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

int GetHostTypeFromPath(const std::string& fullPath)
{
    const std::size_t slash = fullPath.find_last_of("\\/");
    const std::string upperPath = Upper(fullPath);
    // Uppercasing keeps the length, so the slash position found in the original also indexes
    // upperPath. A path ending in a slash leaves an empty name, so only full-path tests can match
    // it.
    const std::string upperName = slash == std::string::npos ? upperPath : upperPath.substr(slash + 1);
    for (const HostTest& test : kHostTests)
        if ((test.fullPath ? upperPath : upperName).find(Upper(test.text)) != std::string::npos)
            return test.code;
    return kHostUnknown;
}

int GetHostType()
{
    return GetHostTypeFromPath(GetHostFullPath());
}

} // namespace Zentara::WrapperLib
