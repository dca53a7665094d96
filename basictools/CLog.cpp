/*
 * Formats log lines and routes each one to the output file or the console stream, and to the
 * listener. The settings live in State snapshots. Each mutator holds mutex_, copies the live
 * snapshot with CopyCurrent, changes the copy and hands it to Publish. Publish swaps current_,
 * waits until no Write still pins the old snapshot, then drops that snapshot's file reference.
 * Write pins the snapshot for the whole call, while IsEnabled only reads current_. Every snapshot
 * stays in states_ for the logger's lifetime, so a pointer read from current_ never dangles.
 */
#include "basictools/CLog.h"

#include "basictools/PathHelpers.h"

#include "platform/Platform.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

namespace Zentara {

namespace {

// Indexed by LogLevel value 0 to 6; LevelFromString and LevelWord both rely on exactly these seven
// entries in this order.
constexpr const char* kLevelWords[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
// For example, an elapsed 25,000 ticks becomes 2 ms after the integer division in Write.
constexpr std::int64_t kTicksPerMillisecond = 10'000;   // 100-ns ticks

// Goes to standard output, not to the logger's console stream, and is flushed so that it appears
// before any later output.
void PrintLine(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Deleter for the shared file handle; the last snapshot that still holds the handle closes it.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept
    {
        if (f)
            std::fclose(f);
    }
};

// Pads on the right with spaces up to the width and never truncates. A width of 0 adds no padding,
// which is how the CSV form uses it.
void AppendPadded(std::string& line, std::string_view value, std::size_t width)
{
    line.append(value);
    if (value.size() < width)
        line.append(width - value.size(), ' ');
}

void AppendPadded(std::string& line, std::uint64_t value, std::size_t width)
{
    char buffer[24];
    // Twenty digits are enough for any 64-bit value, so the 24-byte buffer always holds the
    // result.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    AppendPadded(line, std::string_view(buffer, static_cast<std::size_t>(end - buffer)), width);
}

std::size_t ExtensionPosition(const std::string& name)
{
    // A dot followed by a slash or backslash lies in a directory name, so the suffix then goes at
    // the end. For example, "out.log" gives 3, while "logs.d/out" gives its full length.
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos)
        return name.size();
    return dot;
}

// Reads the counter file, writes the next index into it and answers that index.
int NextRotationIndex(const std::string& counterFile, int rotation)
{
    // A missing or unreadable counter file starts the rotation at index 0.
    int index = 0;
    {
        std::ifstream in(counterFile);
        long long previous = 0;
        if (in && (in >> previous)) {
            // This normalises a negative stored value before stepping. With rotation 3, a stored 1
            // gives 2, a stored 2 wraps to 0, and a stored -1 becomes 2 and then 0.
            long long r = previous % rotation;
            if (r < 0)
                r += rotation;
            index = static_cast<int>((r + 1) % rotation);
        }
    }
    // Never left half-written; a counter that cannot be written only repeats an index.
    WriteFileAtomically(counterFile, std::to_string(index));
    return index;
}

// The start time as year, then "_Mon_DD_HH-MM-SS" in local time.
std::string TimeStamp(std::int64_t startTime100ns)
{
    // 10,000,000 ticks of 100 ns make one second.
    std::time_t seconds = static_cast<std::time_t>(startTime100ns / 10'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y_%b_%d_%H-%M-%S", &local);
    return buffer;
}

}  // namespace

// One immutable snapshot of the live settings. Only `file` changes after publication:
// it is released once the snapshot is retired and no Write uses it.
struct CLog::State {
    LogConfig config;                      // categoryLevels and flags; outputFileOpen says file != null
    std::shared_ptr<std::FILE> file;       // shared by successive snapshots of one Init
    std::string fileName;
    Output* listener = nullptr;
    std::int64_t startTime = 0;            // 100-ns ticks since 1970
    std::atomic<int> users{0};             // Writes in progress on this snapshot
};

// The first snapshot holds the default config and the start time, and states_ keeps it alive, so
// current_ is never null once construction ends.
CLog::CLog()
    : console_(stderr)
{
    // Resets any error flags on std::cout so that later output to it is not silently dropped.
    std::cout.clear();
    auto state = std::make_unique<State>();
    state->startTime = Platform::WallClock100ns();
    current_.store(state.get(), std::memory_order_release);
    states_.push_back(std::move(state));
}

CLog::~CLog() = default;

bool CLog::IsEnabled(std::string_view category, int level) const noexcept
{
    const State* s = current_.load(std::memory_order_acquire);
    // With the default config this answers false for every message: nothing is written, and the
    // listener gets nothing either.
    if (!s->config.logInRelease && !s->config.outputFileOpen)
        return false;
    // Unknown categories answer against the default threshold without being added,
    // so this never allocates or locks.
    auto it = s->config.categoryLevels.find(category);
    // For example, a category that was never configured, logged at kLogNotice (2), is below
    // threshold 3 and is refused.
    int threshold = it != s->config.categoryLevels.end() ? it->second : kLogWarning;
    return level >= threshold;
}

// Increments the snapshot's user count, then checks that it is still current. If so, any later
// Publish exchanges the pointer after the increment and its wait will see the count. If the
// snapshot was replaced in between, the increment is undone and the loop retries on the new one.
CLog::State* CLog::Pin() noexcept
{
    for (;;) {
        State* s = current_.load(std::memory_order_seq_cst);
        s->users.fetch_add(1, std::memory_order_seq_cst);
        if (current_.load(std::memory_order_seq_cst) == s)
            return s;
        s->users.fetch_sub(1, std::memory_order_release);   // replaced meanwhile: use the new one
    }
}

void CLog::Unpin(State* state) noexcept
{
    // Release ordering makes this Write's use of the file and listener happen before Publish's
    // acquire load sees the count reach zero.
    state->users.fetch_sub(1, std::memory_order_release);
}

void CLog::Write(std::string_view category, int level, std::string_view text)
{
    State* s = Pin();
    const LogConfig& c = s->config;

    // Milliseconds since the snapshot's start time, clamped to 0 if the wall clock has stepped
    // back.
    std::int64_t elapsed = (Platform::WallClock100ns() - s->startTime) / kTicksPerMillisecond;
    std::uint64_t ms = elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
    std::uint64_t thread = Platform::CurrentThreadId();
    const char* word = LevelWord(level);

    std::string line;
    line.reserve(text.size() + 64);
    // CSV form is ms,thread,category,level,"text", with embedded quotes doubled. For example, the
    // text x"y is written as "x""y".
    if (c.csvFormat) {
        AppendPadded(line, ms, 0);
        line += ',';
        AppendPadded(line, thread, 0);
        line += ',';
        line.append(category);
        line += ',';
        line += word;
        line += ",\"";
        for (char ch : text) {
            if (ch == '"')
                line += '"';
            line += ch;
        }
        line += "\"\n";
    } else {
        // Column form pads ms to 9, the thread to 5, the category to categoryColumnWidth and the
        // level word to 7; values that are longer simply widen their column.
        line += "| ";
        AppendPadded(line, ms, 9);
        line += " | T";
        AppendPadded(line, thread, 5);
        line += " | ";
        AppendPadded(line, category, categoryColumnWidth);
        line += " | ";
        AppendPadded(line, std::string_view(word), 7);
        line += " | ";
        line.append(text);
        line += '\n';
    }

    // One fwrite per line: stdio serialises writers, so lines never interleave.
    if (std::FILE* f = s->file.get()) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    } else if (c.logInRelease) {
        if (std::FILE* out = console_.load(std::memory_order_acquire)) {
            std::string coloured;
            const std::string* toWrite = &line;
            // Only warning and error get a colour prefix, but every coloured-mode line ends with
            // the reset sequence.
            if (c.outputColors) {
                if (level == kLogWarning)
                    coloured = "\033[1;33m";
                else if (level == kLogError)
                    coloured = "\033[1;31m";
                coloured += line;
                coloured += "\033[0m";
                toWrite = &coloured;
            }
            std::fwrite(toWrite->data(), 1, toWrite->size(), out);
            std::fflush(out);
        }
    }
    // The listener gets the uncoloured line while the snapshot is still pinned. Publish waits for
    // that, which is why a listener removed by SetOutput receives nothing after SetOutput returns.
    if (s->listener)
        s->listener->Receive(line);
    Unpin(s);
}

// Copies every field except users, which starts at 0. The file handle becomes shared between the
// old and the new snapshot.
std::unique_ptr<CLog::State> CLog::CopyCurrent() const
{
    const State* s = current_.load(std::memory_order_acquire);
    auto next = std::make_unique<State>();
    next->config = s->config;
    next->file = s->file;
    next->fileName = s->fileName;
    next->listener = s->listener;
    next->startTime = s->startTime;
    return next;
}

void CLog::Publish(std::unique_ptr<State> next)
{
    // The retired snapshot stays in states_, so readers that loaded the old pointer keep valid
    // memory.
    State* old = current_.exchange(next.get(), std::memory_order_seq_cst);
    states_.push_back(std::move(next));
    // Writes that pinned the old snapshot finish before its file may be closed.
    while (old->users.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    // Drops only this snapshot's reference; the file closes once no snapshot holds the handle.
    old->file.reset();
}

void CLog::SetOutput(Output* listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = CopyCurrent();
    next->listener = listener;
    Publish(std::move(next));
}

void CLog::SetCategoryLevel(std::string_view category, int level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PrintLine("[LOG] Setting category " + std::string(category) + " to level " + LevelWord(level));
    auto next = CopyCurrent();
    // Overwrites an existing threshold, unlike LogConfig::Read, where the first line for a
    // category wins.
    next->config.categoryLevels.insert_or_assign(std::string(category), level);
    Publish(std::move(next));
}

// An empty or missing configuration path keeps the current settings. A readable one replaces the
// whole config, including thresholds that were set earlier through SetCategoryLevel.
void CLog::Init(const std::string& configurationPath, const std::string& outputFileOverride, bool reportMissing)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = CopyCurrent();
    if (configurationPath.empty()) {
        PrintLine("#### Log conf file empty.");
    } else if (!std::ifstream(configurationPath)) {
        if (reportMissing)
            PrintLine("Conf file " + configurationPath + " not found.");
    } else {
        LogConfig read = LogConfig::Read(configurationPath);
        read.outputFileOpen = false;
        next->config = std::move(read);
    }
    // The current file is closed before a new one is opened: the new name may be the
    // same file, and a late write through the old handle would land in the new one.
    next->file.reset();
    next->fileName.clear();
    next->config.outputFileOpen = false;
    // An interim snapshot without a file is published first, so Publish waits out writers and
    // drops the last reference to the old handle. Lines written before the final Publish go only
    // to the console or the listener.
    if (current_.load(std::memory_order_acquire)->file) {
        auto closing = CopyCurrent();
        closing->file.reset();
        closing->fileName.clear();
        closing->config.outputFileOpen = false;
        Publish(std::move(closing));
    }
    // The override takes precedence over the conf's OutputFile; when both are empty, no file is
    // opened.
    std::string name = outputFileOverride.empty() ? next->config.outputFile : outputFileOverride;
    if (!name.empty())
        OpenOutputFile(*next, name, next->config.extendedFileName, next->config.logRotation);
    Publish(std::move(next));
}

// For example, "out.log" with rotation 3 becomes "<Desktop>/out.log". Its counter file is
// "<Desktop>/out_N.log"; if that holds 1, the result is "<Desktop>/out_2.log". Rotation takes
// precedence over the time stamp, which is appended after any extension.
std::string MakeLogFileName(const std::string& name, bool extended, int rotation, std::int64_t startTime100ns)
{
    std::string result = name;
    if (result.find_first_of("/\\") == std::string::npos) {
        std::string desktop;
        GetKnownFolderPath(Platform::KnownFolder::Desktop, desktop);
        result = desktop + "/" + result;
    }
    if (rotation > 0) {
        std::size_t ext = ExtensionPosition(result);
        std::string counterFile = result;
        counterFile.insert(ext, "_N");
        int index = NextRotationIndex(counterFile, rotation);
        result.insert(ext, "_" + std::to_string(index));
    } else if (extended) {
        result += "_" + TimeStamp(startTime100ns);
    }
    return result;
}

void CLog::OpenOutputFile(State& state, const std::string& name, bool extended, int rotation)
{
    std::string fileName = MakeLogFileName(name, extended, rotation, state.startTime);
    // "w" truncates an existing file; the glibc "e" flag sets close-on-exec.
    std::FILE* f = std::fopen(fileName.c_str(), "we");
    // On failure the snapshot simply has no file and nothing is reported, so output falls back to
    // the console when logInRelease is set.
    if (!f) {
        state.file.reset();
        state.config.outputFileOpen = false;
        state.fileName.clear();
        return;
    }
    state.file = std::shared_ptr<std::FILE>(f, FileCloser());
    state.fileName = fileName;
    state.config.outputFileOpen = true;
    // The header goes both to standard output and, as the first line, into the file.
    std::string header = "#### Log output to file " + fileName;
    PrintLine(header);
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), f);
    std::fflush(f);
}

void CLog::OnSingletonDestroy()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The default config turns console output off and the fresh snapshot has no listener; the
    // console_ stream pointer itself stays as it was.
    auto fresh = std::make_unique<State>();
    fresh->startTime = Platform::WallClock100ns();
    Publish(std::move(fresh));
    std::cout.clear();
}

int CLog::LevelFromString(std::string_view word)
{
    // Exact match, so "notice" gives 2, while "Notice" is reported and gives kLogError.
    for (int i = 0; i < 7; ++i)
        if (word == kLevelWords[i])
            return i;
    PrintLine("Log level " + std::string(word) + " not existing.");
    return kLogError;
}

const char* CLog::LevelWord(int level) noexcept
{
    return level >= 0 && level < 7 ? kLevelWords[level] : "?";
}

std::string_view CLog::ShortFunctionName(std::string_view qualified) noexcept
{
    // For example, "ns::Cls::run" gives "run", and a name without a colon is returned unchanged.
    std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string CLog::GetOutputFileName() const
{
    // Taking the mutex keeps this read from interleaving with a mutator that is publishing a new
    // snapshot.
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.load(std::memory_order_acquire)->fileName;
}

LogConfig CLog::GetConfig() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.load(std::memory_order_acquire)->config;
}

void LogError(std::string_view category, std::string_view message)
{
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, kLogError))
        log->Write(category, kLogError, message);
}

}  // namespace Zentara
