#pragma once
// The settings one log.conf gives, and the live settings of the logger.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Zentara {

struct LogConfig {
    std::map<std::string, int, std::less<>> categoryLevels;   // category -> threshold level
    std::string outputFile;
    std::int32_t logRotation = 0;         // number of rotated files; 0 = no rotation
    bool extendedFileName = true;         // append the start time to the file name
    bool logInRelease = false;            // console output
    bool outputColors = true;
    bool outputFileOpen = false;          // set once the output file was opened
    bool csvFormat = false;

    // Reads one log.conf. A missing file gives the defaults. Recognised keys and
    // malformed lines are reported on standard output. PERF_ lines belong to the
    // performance logger and are skipped.
    static LogConfig Read(const std::string& path);
};

// The decimal value of the text's leading digits (optional sign), 0 when there are none.
// Saturates instead of overflowing.
std::int32_t LeadingDecimalValue(const std::string& text);

}  // namespace Zentara
