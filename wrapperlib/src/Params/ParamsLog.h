/*
 * Formats error entries for the parameter model. The macro captures the file, line and function at
 * the call site and passes brace-initialized name/value pairs as the detail lines.
 */
#pragma once
// Error entries of the parameter model: "File.cpp:line [function] message",
// then one line per detail value ("    name = value").

#include "basictools/CLog.h"

#include <initializer_list>
#include <sstream>
#include <string_view>

namespace Zentara::WrapperLib::detail {

struct LogDetail {
    const char* name;
    // Every detail value is widened to long long, so it prints as an integer.
    long long value;
};

inline std::string_view BaseName(std::string_view path)
{
    // Both separators are searched: "C:\src\Params\ParamValue.cpp" and "src/Params/ParamValue.cpp"
    // both give "ParamValue.cpp".
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

inline void LogErrorEntry(std::string_view category, const char* file, int line, const char* function,
                          std::string_view message, std::initializer_list<LogDetail> details = {})
{
    CLog* log = CLog::GetInstance();
    // A disabled category returns before any text is built.
    if (!log->IsEnabled(category, kLogError))
        return;
    std::ostringstream text;
    text << BaseName(file) << ':' << line << " [" << function << "] ";
    text << message;
    for (const LogDetail& d : details)
        text << "\n    " << d.name << " = " << d.value;
    log->Write(category, kLogError, text);
}

} // namespace Zentara::WrapperLib::detail

// ORVANEL_PARAMS_LOG_ERROR("internal", "message", {"name", value}, ...)
#define ORVANEL_PARAMS_LOG_ERROR(category, message, ...) \
    ::Zentara::WrapperLib::detail::LogErrorEntry(category, __FILE__, __LINE__, __func__, message, {__VA_ARGS__})
