#pragma once
// The process-wide logger: filters by category and level, formats one line per
// message (column or CSV form) and writes it to its own output file or to the
// console stream, and hands each line to one optional listener.
//
// Threads: IsEnabled and Write may be called from any thread, the audio thread
// included. IsEnabled never locks or allocates; callers test it first and build a
// message only when it will be written. The live settings are an immutable snapshot
// replaced as a whole (copy-on-write) by Init, SetCategoryLevel and SetOutput; a
// replaced snapshot stays readable until the logger itself goes away, and its file
// is closed only once no Write uses it any more.

#include "basictools/CSingleton.h"
#include "basictools/LogConfig.h"
#include "basictools/stlutils/StringHelpers.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara {

enum LogLevel : int {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogNotice = 2,
    kLogWarning = 3,   // threshold of a category that was never configured
    kLogError = 4,
    kLogExcept = 5,
    kLogAssert = 6,
};

class CLog : public CSingleton<CLog> {
public:
    // Receives every written line (with its end-of-line). Not owned by the logger;
    // owners remove themselves with SetOutput(nullptr) before they are destroyed.
    class Output {
    public:
        virtual void Receive(const std::string& line) = 0;
        virtual ~Output() = default;
    };

    ~CLog() override;

    bool IsEnabled(std::string_view category, int level) const noexcept;

    // Formats the text as one line and outputs it. Call only after IsEnabled answered true.
    void Write(std::string_view category, int level, std::string_view text);
    void Write(std::string_view category, int level, const std::ostringstream& stream)
    {
        Write(category, level, stream.view());
    }

    // Tests IsEnabled, then streams the values one after another with default formatting.
    template <class... Values>
    void Log(std::string_view category, int level, const Values&... values)
    {
        if (!IsEnabled(category, level))
            return;
        std::ostringstream s;
        (s << ... << values);
        Write(category, level, s);
    }

    // Error-entry form: "file:line [function] " then the values.
    template <class... Values>
    void LogAt(const char* file, int line, const char* function, std::string_view category, int level,
               const Values&... values)
    {
        if (!IsEnabled(category, level))
            return;
        std::ostringstream s;
        s << GetFileNameFromPath(file, "/\\") << ':' << line << " [" << ShortFunctionName(function) << "] ";
        (s << ... << values);
        Write(category, level, s);
    }

    // Installs the listener (replacing any other), or removes it when given null.
    // On return the previous listener receives nothing more.
    void SetOutput(Output* listener);

    void SetCategoryLevel(std::string_view category, int level);

    // (Re)configures from a log.conf, then opens the output. Takes the logger's mutex
    // itself: callers must not hold it.
    void Init(const std::string& configurationPath, const std::string& outputFileOverride, bool reportMissing);

    // Exact, case-sensitive; an unknown word is reported on standard output and gives kLogError.
    static int LevelFromString(std::string_view word);
    static const char* LevelWord(int level) noexcept;   // "debug" ... "assert"
    static std::string_view ShortFunctionName(std::string_view qualified) noexcept;

    // The final output file name (after Desktop placement, rotation or time stamp),
    // empty when no file is open.
    std::string GetOutputFileName() const;
    // A copy of the live settings.
    LogConfig GetConfig() const;
    // Console output goes to this stream (standard error by default); never redirected
    // into the log file and never redirecting the process's standard output.
    void SetConsoleStream(std::FILE* stream) noexcept { console_.store(stream, std::memory_order_release); }

    // Back to the freshly created, unconfigured state (no file, no console, no
    // listener, new start time). CSingleton<CLog>::Destroy calls this instead of
    // deleting, so threads that still hold the logger stay safe.
    void OnSingletonDestroy();

    std::mutex& GetMutex() noexcept { return mutex_; }

    std::uint8_t categoryColumnWidth = 11;

private:
    friend class CSingleton<CLog>;
    CLog();

    struct State;
    State* Pin() noexcept;
    static void Unpin(State* state) noexcept;
    // Publishes `next` and retires the current snapshot. Caller holds mutex_.
    void Publish(std::unique_ptr<State> next);
    std::unique_ptr<State> CopyCurrent() const;
    void OpenOutputFile(State& state, const std::string& name, bool extended, int rotation);

    std::atomic<State*> current_{nullptr};
    std::vector<std::unique_ptr<State>> states_;   // every snapshot ever published; guarded by mutex_
    std::atomic<std::FILE*> console_;
    mutable std::mutex mutex_;
};

// The name the output file gets: Desktop placement of a bare name, then the rotation
// index (reading and advancing the counter file) or the start-time stamp.
std::string MakeLogFileName(const std::string& name, bool extended, int rotation, std::int64_t startTime100ns);

// Writes `message` at kLogError under the category.
void LogError(std::string_view category, std::string_view message);

}  // namespace Zentara

// Logs the values under the category at the level; nothing is built when disabled.
#define ZLOG(category, level, ...) ::Zentara::CLog::GetInstance()->Log((category), (level), __VA_ARGS__)
// The same, prefixed with "file:line [function] ".
#define ZLOG_HERE(category, level, ...) \
    ::Zentara::CLog::GetInstance()->LogAt(__FILE__, __LINE__, __func__, (category), (level), __VA_ARGS__)
