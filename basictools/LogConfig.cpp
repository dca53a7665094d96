/*
 * Parses a log.conf line by line into a LogConfig. Comment lines, blank lines and PERF_ lines are
 * skipped. Every other line must hold exactly two tokens, a key and a value. The named keys set
 * flags through LeadingDecimalValue, and any other key becomes a category threshold. DebugAllFlag
 * uses the stricter WholeDecimalValue and forces kLogDebug for categories read after it.
 */
#include "basictools/LogConfig.h"

#include "basictools/CLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace Zentara {

namespace {

// Lines longer than this many characters are not well formed: the reader keeps
// going with the next line.
constexpr std::size_t kMaxLineLength = 255;

void Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Splits on spaces and tabs and never yields an empty token. For example, "Audio\t debug" gives
// "Audio" and "debug".
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.emplace_back(line, start, i - start);
    }
    return out;
}

bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Decimal integer of the whole text, 0 when it is not one.
int WholeDecimalValue(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Anything but the whole text being an in-range integer gives 0. For example, "1x" and "" give
    // 0, while "-3" gives -3.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return 0;
    return static_cast<int>(v);
}

}  // namespace

// For example, " -42abc" gives -42 and "abc" gives 0, while "3000000000" saturates to INT_MAX (and
// to INT_MIN with a minus sign).
std::int32_t LeadingDecimalValue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // The check runs after every digit, so v never grows past INT_MAX times ten plus nine,
        // well within long long.
        if (v > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

LogConfig LogConfig::Read(const std::string& path)
{
    LogConfig config;
    int debugAll = 0;
    std::ifstream in(path);
    if (!in)
        return config;

    std::string line;
    while (std::getline(in, line)) {
        // Removes the carriage returns left by CRLF files before any test looks at the line.
        std::erase_if(line, [](char c) { return c == '\n' || c == '\r'; });
        // Only lines whose first character starts the comment marker are skipped; an indented "#"
        // line is tokenised like any other.
        if (IsBlank(line) || line.starts_with("//") || line.starts_with("#"))
            continue;
        if (line.size() > kMaxLineLength) {
            Print("## WARNING : this line is ignored as not well-formed " + line);
            continue;
        }
        std::vector<std::string> tokens = Tokens(line);
        // For example, "OutputFile my log.txt" has three tokens and is reported and ignored,
        // unless its first token starts with PERF_.
        if (tokens.size() != 2) {
            if (!tokens.empty() && tokens[0].starts_with("PERF_"))
                continue;
            Print("## WARNING : this line is ignored as not well-formed " + line);
            continue;
        }
        const std::string& key = tokens[0];
        const std::string& value = tokens[1];
        if (key.starts_with("PERF_"))
            continue;
        if (key == "OutputFile") {
            Print("## OutputFile : " + value);
            config.outputFile = value;
        } else if (key == "ExtendedFilename") {
            Print("## ExtendedFilename : " + value);
            // Together with the reset under LogRotate, this makes a positive LogRotate switch off
            // the time stamp whichever of the two lines comes first.
            if (config.logRotation == 0)
                config.extendedFileName = LeadingDecimalValue(value) > 0;
        } else if (key == "LogRotate") {
            Print("## LogRotate : " + value);
            config.logRotation = LeadingDecimalValue(value);
            if (config.logRotation > 0)
                config.extendedFileName = false;
        } else if (key == "LogInRelease") {
            Print("## LogInRelease : " + value);
            config.logInRelease = LeadingDecimalValue(value) > 0;
        } else if (key == "LogOutputColors") {
            Print("## LogOutputColors : " + value);
            config.outputColors = LeadingDecimalValue(value) > 0;
        } else if (key == "DebugAllFlag") {
            Print("## DebugAllFlag : " + value);
            // Affects only categories read after this line; categories earlier in the file keep
            // the level they were given.
            debugAll = WholeDecimalValue(value);
        } else if (key == "CsvFormat") {
            Print("## CsvFormat : " + value);
            config.csvFormat = LeadingDecimalValue(value) > 0;
        } else if (!config.categoryLevels.contains(key)) {
            // The first line naming a category wins.
            int level = debugAll > 0 ? kLogDebug : CLog::LevelFromString(value);
            config.categoryLevels.emplace(key, level);
        }
    }
    return config;
}

}  // namespace Zentara
