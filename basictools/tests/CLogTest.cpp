/*
 * Tests CLog, the category and level logger, together with LogConfig::Read, which parses the
 * log.conf text, and CException's message form. LineCollector registers as CLog's Output to
 * capture each formatted line. CLogTest makes every test begin and end with the CLog singleton
 * destroyed, writes configurations into a TempFolder and passes them to Init. The tests cover the
 * parsing rules, output file naming (rotation, time suffix, desktop placement, override),
 * byte-exact column and CSV lines, console colouring, and logging from many threads while
 * categories, listeners and the file change.
 */
#include "basictools/CLog.h"

#include "basictools/CException.h"
#include "basictools/LogInit.h"
#include "basictools/Resources.h"

#include "TestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace Zentara {
namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::TempFolder;

// The mutex is needed because the concurrency test delivers lines from several threads at once.
// Lines returns a copy, so callers read it outside the lock.
class LineCollector : public CLog::Output {
public:
    void Receive(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Right-pads with blanks up to width and returns a longer value whole, matching how the log leaves
// an over-long category uncut.
std::string Pad(const std::string& value, std::size_t width)
{
    return value.size() < width ? value + std::string(width - value.size(), ' ') : value;
}

// Every test starts and ends with an unconfigured logger.
class CLogTest : public ::testing::Test {
protected:
    // Destroy comes first so that categories or an open file from an earlier test cannot change
    // this one.
    void SetUp() override { CSingleton<CLog>::Destroy(); }
    void TearDown() override
    {
        // The console goes back to stderr before Destroy, since several tests point it at
        // temporary files that they close themselves.
        CLog::GetInstance()->SetConsoleStream(stderr);
        CSingleton<CLog>::Destroy();
    }

    // Writes conf as log.conf and initialises the singleton from it with no override file.
    CLog* Configure(const std::string& conf)
    {
        std::string path = folder.Write("log.conf", conf);
        CLog* log = CLog::GetInstance();
        log->Init(path, "", true);
        return log;
    }

    TempFolder folder;
};

TEST(CExceptionTest, TextIsMessageThenSourceAndLine)
{
    // The text is the message followed directly by "(source:line)", with no blank between them.
    EXPECT_STREQ(CException("m", "s", 7).what(), "m(s:7)");
    try {
        ZENTARA_THROW("Attribute (x) required not defined");
    } catch (const CException& e) {
        std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Attribute (x) required not defined(")) << text;
        // The expected line is computed as __LINE__ - 4 relative to the throw, so the lines
        // between the throw and this check must not move.
        EXPECT_TRUE(text.ends_with(":" + std::to_string(__LINE__ - 4) + ")")) << text;
        CException copy = e;
        EXPECT_EQ(copy.GetText(), text);
    }
}

TEST_F(CLogTest, WithoutConfigurationNothingIsEnabledOrWritten)
{
    CLog* log = CLog::GetInstance();
    LineCollector listener;
    log->SetOutput(&listener);
    // Before any Init, no category is enabled at any level, not even kLogAssert, so the listener
    // receives nothing.
    for (int level = kLogDebug; level <= kLogAssert; ++level) {
        EXPECT_FALSE(log->IsEnabled("init", level));
        EXPECT_FALSE(log->IsEnabled("never-seen", level));
    }
    log->Log("init", kLogAssert, "not written");
    LogError("init", "not written either");
    EXPECT_TRUE(listener.Lines().empty());
    log->SetOutput(nullptr);
}

TEST_F(CLogTest, InitLoggingWithoutLogConfLeavesLoggingOff)
{
    // The test executable's folders hold no log.conf, nor does the working directory.
    std::string found;
    // InitLogging finds log.conf through Resources. With none found, logging stays off and no file
    // name is kept.
    Resources::GetInstance()->EnsureInitialised();
    ASSERT_FALSE(Resources::GetInstance()->FindFile("log.conf", found, false));
    InitLogging();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("init", kLogAssert));
    EXPECT_TRUE(CLog::GetInstance()->GetOutputFileName().empty());
    ExitLogging();
}

TEST_F(CLogTest, ReadParsesTheExampleFile)
{
    // Read echoes OutputFile and LogRotate on stdout as "## Key : value". "PERF_LOGGER 1" adds no
    // category, and LogRotate leaves extendedFileName false.
    std::string path = folder.Write("log.conf",
                                    "OutputFile mylog.txt\nLogRotate 3\n# a comment line\ninit notice\nPERF_LOGGER 1\n");
    ::testing::internal::CaptureStdout();
    LogConfig c = LogConfig::Read(path);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.outputFile, "mylog.txt");
    EXPECT_EQ(c.logRotation, 3);
    EXPECT_FALSE(c.extendedFileName);
    ASSERT_EQ(c.categoryLevels.size(), 1u);
    EXPECT_EQ(c.categoryLevels.at("init"), kLogNotice);
    EXPECT_EQ(printed, "## OutputFile : mylog.txt\n## LogRotate : 3\n");
}

TEST_F(CLogTest, ReadRules)
{
    struct Case {
        const char* name;
        const char* conf;
        std::map<std::string, int, std::less<>> levels;
        bool extended;
        const char* printedContains;
    };
    // This line of over 300 characters must be reported as not well-formed without stopping the
    // read; the "midi notice" line after it still counts.
    const std::string longLine = "init " + std::string(300, 'x') + "\n";
    // Levels are numbered debug 0 up to assert 6, so {"init", 4} means error. An unknown word such
    // as "loud" falls back to 4 and prints a message. Each case gives the expected level map, the
    // resulting extendedFileName flag and a fragment that must appear in the echoed text; an empty
    // fragment always matches. The cases show that DebugAllFlag 1 affects only categories read
    // after it, and that a "#" after leading blanks is not a comment.
    const std::vector<Case> cases = {
        {"first line for a category wins", "init debug\ninit error\n", {{"init", 0}}, true, ""},
        {"DebugAllFlag applies only after it", "init error\nDebugAllFlag 1\nmidi error\n",
         {{"init", 4}, {"midi", 0}}, true, "## DebugAllFlag : 1\n"},
        {"non-numeric DebugAllFlag counts as 0", "DebugAllFlag yes\nmidi error\n", {{"midi", 4}}, true, ""},
        {"ExtendedFilename after LogRotate has no effect", "LogRotate 2\nExtendedFilename 1\n", {}, false, ""},
        {"LogRotate after ExtendedFilename turns it off", "ExtendedFilename 1\nLogRotate 2\n", {}, false, ""},
        {"unknown level word gives error", "init loud\n", {{"init", 4}}, true, "Log level loud not existing.\n"},
        {"single word is not well formed", "init\n", {}, true,
         "## WARNING : this line is ignored as not well-formed init\n"},
        {"single PERF_ word is silent", "PERF_HISTO\n", {}, true, ""},
        {"indented comment is not a comment", "  # a comment\n", {}, true,
         "## WARNING : this line is ignored as not well-formed   # a comment\n"},
        {"indented two-word comment is a category", "  # x\n", {{"#", 4}}, true, "Log level x not existing.\n"},
        {"comments and blank lines", "// c\n#c\n \t \n\r\ninit info\r\n", {{"init", 1}}, true, ""},
        {"tabs separate tokens", "init\t\tinfo\n", {{"init", 1}}, true, ""},
        {"over-long line is skipped, reading goes on", nullptr, {{"midi", 2}}, true, "not well-formed init xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string conf = c.conf ? std::string(c.conf) : longLine + "midi notice\n";
        std::string path = folder.Write("read.conf", conf);
        ::testing::internal::CaptureStdout();
        LogConfig config = LogConfig::Read(path);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(config.categoryLevels, c.levels);
        EXPECT_EQ(config.extendedFileName, c.extended);
        EXPECT_NE(printed.find(c.printedContains), std::string::npos) << printed;
    }
}

TEST_F(CLogTest, MissingFileGivesDefaults)
{
    // With no file, the defaults are: extendedFileName and outputColors true, rotation 0,
    // LogInRelease and CSV off.
    LogConfig c = LogConfig::Read(folder.Str() + "/absent.conf");
    EXPECT_TRUE(c.categoryLevels.empty());
    EXPECT_TRUE(c.outputFile.empty());
    EXPECT_EQ(c.logRotation, 0);
    EXPECT_TRUE(c.extendedFileName);
    EXPECT_FALSE(c.logInRelease);
    EXPECT_TRUE(c.outputColors);
    EXPECT_FALSE(c.csvFormat);
}

TEST_F(CLogTest, RotationCyclesThroughTheIndices)
{
    const std::string name = folder.Str() + "/logs/x.txt";
    fs::create_directories(folder.Path() / "logs");
    std::string conf = "OutputFile " + name + "\nLogRotate 3\nLogInRelease 0\n";
    // No counter file yet: index 0; then 1, 2, 0, 1.
    for (const char* expected : {"x_0.txt", "x_1.txt", "x_2.txt", "x_0.txt", "x_1.txt"}) {
        SCOPED_TRACE(expected);
        CLog* log = Configure(conf);
        EXPECT_EQ(log->GetOutputFileName(), folder.Str() + "/logs/" + expected);
        EXPECT_TRUE(fs::exists(folder.Path() / "logs" / expected));
        // Destroy between runs so that each Configure builds a new logger.
        CSingleton<CLog>::Destroy();
    }
    EXPECT_EQ(ReadFile(folder.Path() / "logs" / "x_N.txt"), "1");
}

TEST_F(CLogTest, ColumnFormIsByteExact)
{
    const std::string name = folder.Str() + "/out.txt";
    // ExtendedFilename 0 keeps the file name exactly as configured, so it can be compared with
    // name.
    CLog* log = Configure("OutputFile " + name + "\nExtendedFilename 0\ninit notice\n");
    ASSERT_EQ(log->GetOutputFileName(), name);
    ASSERT_TRUE(log->IsEnabled("init", kLogNotice));
    ASSERT_FALSE(log->IsEnabled("init", kLogInfo));
    log->Log("init", kLogNotice, "hello");
    log->Log("a-category-longer-than-eleven", kLogWarning, "not cut");

    std::string content = ReadFile(name);
    // The file starts with one header line naming itself, and log lines follow it.
    std::string header = "#### Log output to file " + name + "\n";
    ASSERT_TRUE(content.starts_with(header)) << content;
    std::string lines = content.substr(header.size());

    // The first field, a number, is pulled out only so that the exact expected line can be rebuilt
    // with Pad.
    std::regex form(R"(\| (\d+) +\| T)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines, m, form));
    std::string ms = m[1];
    EXPECT_LT(std::stoll(ms), 60'000);
    std::string tid = std::to_string(Platform::CurrentThreadId());
    // The column form is a number padded to 9, "T" and the thread id padded to 5, the category
    // padded to 11, the level padded to 7, then the message. Each field is separated by " | ".
    std::string first = "| " + Pad(ms, 9) + " | T" + Pad(tid, 5) + " | " + Pad("init", 11) + " | " +
                        Pad("notice", 7) + " | hello\n";
    ASSERT_TRUE(lines.starts_with(first)) << lines;
    std::string second = lines.substr(first.size());
    // A category longer than its 11-character column is written whole, which widens that line.
    std::regex secondForm("\\| \\d+ +\\| T" + tid + " +\\| a-category-longer-than-eleven \\| warning \\| not cut\n");
    EXPECT_TRUE(std::regex_match(second, secondForm)) << second;
}

TEST_F(CLogTest, CsvFormDoublesQuotes)
{
    const std::string name = folder.Str() + "/out.csv";
    CLog* log = Configure("OutputFile " + name + "\nExtendedFilename 0\nCsvFormat 1\nprocess info\n");
    log->Log("process", kLogInfo, "say \"hi\", twice \"\"");
    std::string content = ReadFile(name);
    std::string tid = std::to_string(Platform::CurrentThreadId());
    // The CSV form joins the fields with commas and quotes the message, doubling each inner quote:
    // say "hi" becomes "say ""hi""".
    std::regex line("\\d+," + tid + ",process,info,\"say \"\"hi\"\", twice \"\"\"\"\"\n");
    std::string afterHeader = content.substr(content.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(afterHeader, line)) << content;
}

TEST_F(CLogTest, ConsoleColoursByLevel)
{
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    CLog* log = Configure("LogInRelease 1\n");
    log->SetConsoleStream(console);
    LineCollector listener;
    log->SetOutput(&listener);

    // An unconfigured category logs from "warning" up.
    EXPECT_FALSE(log->IsEnabled("fresh", kLogNotice));
    // Only LogInRelease is configured, so "fresh" gets the default threshold of warning.
    EXPECT_TRUE(log->IsEnabled("fresh", kLogWarning));
    log->Write("fresh", kLogWarning, "w");
    log->Write("fresh", kLogError, "e");
    // The notice still reaches both outputs (the listener gets three lines), although IsEnabled
    // refused notice for this category.
    log->Write("fresh", kLogNotice, "n");
    log->SetOutput(nullptr);
    log->SetConsoleStream(stderr);

    std::fflush(console);
    std::rewind(console);
    std::string text;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
        text.append(buffer, n);
    std::fclose(console);

    std::vector<std::string> lines = listener.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Warning is wrapped in "\033[1;33m" and error in "\033[1;31m", each ending with "\033[0m".
    // The notice gets no start code but still ends with the reset. The console bytes are the
    // listener's lines with those codes added.
    EXPECT_EQ(text, "\033[1;33m" + lines[0] + "\033[0m" + "\033[1;31m" + lines[1] + "\033[0m" + lines[2] + "\033[0m");
}

TEST_F(CLogTest, ConsoleWithoutColours)
{
    std::FILE* console = std::tmpfile();
    CLog* log = Configure("LogInRelease 1\nLogOutputColors 0\n");
    log->SetConsoleStream(console);
    log->Write("x", kLogError, "plain");
    std::fflush(console);
    std::rewind(console);
    char buffer[256] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, console);
    std::fclose(console);
    std::string text(buffer, n);
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    // LogOutputColors 0 removes every escape code; the level column is still padded to seven
    // characters.
    EXPECT_TRUE(text.ends_with("| error   | plain\n")) << text;
}

TEST_F(CLogTest, BareFileNameLandsOnTheDesktop)
{
    CLog* log = Configure("OutputFile bare.txt\nExtendedFilename 0\n");
    std::string desktop = Platform::GetKnownFolder(Platform::KnownFolder::Desktop).string();
    // An OutputFile with no folder is placed on the platform desktop folder. The file is removed
    // only after Destroy.
    EXPECT_EQ(log->GetOutputFileName(), desktop + "/bare.txt");
    EXPECT_TRUE(fs::exists(desktop + "/bare.txt"));
    CSingleton<CLog>::Destroy();
    fs::remove(desktop + "/bare.txt");
}

TEST_F(CLogTest, ExtendedFileNameCarriesTheStartTime)
{
    CLog* log = Configure("OutputFile " + folder.Str() + "/app.txt\n");
    std::string name = log->GetOutputFileName();
    // With ExtendedFilename left at its default, the name gets "_" plus year, three-letter month,
    // day and time appended after the extension.
    std::regex stamped(".*/app\\.txt_20\\d\\d_[A-Z][a-z][a-z]_\\d\\d_\\d\\d-\\d\\d-\\d\\d");
    EXPECT_TRUE(std::regex_match(name, stamped)) << name;
    EXPECT_TRUE(fs::exists(name));
}

TEST_F(CLogTest, UnopenableFileLeavesFileOutputOff)
{
    // When the file cannot be created, no output name is kept and nothing is enabled.
    CLog* log = Configure("OutputFile " + folder.Str() + "/missing/dir/x.txt\nExtendedFilename 0\n");
    EXPECT_TRUE(log->GetOutputFileName().empty());
    EXPECT_FALSE(log->IsEnabled("init", kLogAssert));
}

TEST_F(CLogTest, OutputOverrideReplacesTheConfiguredFile)
{
    std::string conf = folder.Write("log.conf", "OutputFile " + folder.Str() + "/a.txt\nExtendedFilename 0\n");
    // Init's second argument replaces the configured OutputFile, and a.txt is never created.
    CLog::GetInstance()->Init(conf, folder.Str() + "/b.txt", true);
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), folder.Str() + "/b.txt");
    EXPECT_FALSE(fs::exists(folder.Path() / "a.txt"));
}

TEST_F(CLogTest, SetCategoryLevelChangesTheThreshold)
{
    CLog* log = Configure("LogInRelease 1\n");
    // A null console stream keeps the console quiet. SetCategoryLevel announces each change on
    // stdout with a "[LOG]" line.
    log->SetConsoleStream(nullptr);
    EXPECT_FALSE(log->IsEnabled("midi", kLogDebug));
    ::testing::internal::CaptureStdout();
    log->SetCategoryLevel("midi", kLogDebug);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[LOG] Setting category midi to level debug\n");
    EXPECT_TRUE(log->IsEnabled("midi", kLogDebug));
}

TEST_F(CLogTest, DestroyReturnsToTheUnconfiguredState)
{
    CLog* log = Configure("LogInRelease 1\ninit debug\n");
    EXPECT_TRUE(log->IsEnabled("init", kLogDebug));
    CSingleton<CLog>::Destroy();
    // After Destroy, GetInstance gives an unconfigured logger.
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("init", kLogAssert));
    // A pointer taken before Destroy stays usable.
    EXPECT_FALSE(log->IsEnabled("init", kLogAssert));
}

TEST_F(CLogTest, LevelWords)
{
    const char* words[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(CLog::LevelFromString(words[i]), i);
        EXPECT_STREQ(CLog::LevelWord(i), words[i]);
    }
    ::testing::internal::CaptureStdout();
    // LevelFromString matches case-sensitively: "Debug" is unknown, yields kLogError and prints a
    // message.
    EXPECT_EQ(CLog::LevelFromString("Debug"), kLogError);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Log level Debug not existing.\n");
}

TEST_F(CLogTest, ErrorEntryNamesFileLineAndFunction)
{
    CLog* log = Configure("LogInRelease 1\n");
    log->SetConsoleStream(nullptr);
    LineCollector listener;
    log->SetOutput(&listener);
    ZLOG_HERE("state", kLogError, "bad value ", 3);
    // This must stay directly after the macro. ZLOG_HERE appends the file base name, the line and
    // the short function name in brackets.
    int line = __LINE__ - 1;
    log->SetOutput(nullptr);
    ASSERT_EQ(listener.Lines().size(), 1u);
    EXPECT_TRUE(listener.Lines()[0].ends_with(
        "| CLogTest.cpp:" + std::to_string(line) + " [TestBody] bad value 3\n"))
        << listener.Lines()[0];
    // ShortFunctionName keeps what follows the last "::".
    EXPECT_EQ(CLog::ShortFunctionName("Zentara::Resources::FindFile"), "FindFile");
}

// Eight threads log while another thread adds categories, re-initialises the
// logger and swaps listeners. Run under ThreadSanitizer.
TEST_F(CLogTest, ConcurrentLoggingWhileCategoriesChange)
{
    const std::string name = folder.Str() + "/threads.txt";
    std::string conf = folder.Write("log.conf", "OutputFile " + name + "\nExtendedFilename 0\nworker debug\n");
    CLog* log = CLog::GetInstance();
    log->Init(conf, "", true);
    LineCollector listener;

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    // Each worker runs until stop is set and has done at least 200 iterations. It logs "worker"
    // after checking IsEnabled, logs to its own unconfigured category, and queries "cat0" to
    // "cat49" while the main thread adds them.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "thread" + std::to_string(t);
            for (int i = 0; !stop.load() || i < 200; ++i) {
                if (log->IsEnabled("worker", kLogDebug)) {
                    log->Log("worker", kLogDebug, "line ", i, " of ", t);
                    written.fetch_add(1);
                }
                log->Log(own, kLogDebug, "maybe");
                log->IsEnabled("cat" + std::to_string(i % 50), kLogInfo);
            }
        });
    }
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        log->SetCategoryLevel("cat" + std::to_string(i), kLogDebug);
        log->SetOutput(i % 2 ? &listener : nullptr);
        // Every 25 iterations, Init reopens threads.txt while the workers keep writing to it.
        if (i % 25 == 0)
            log->Init(conf, "", true);
    }
    stop.store(true);
    for (auto& th : threads)
        th.join();
    ::testing::internal::GetCapturedStdout();
    log->SetOutput(nullptr);

    // written > 0 shows that the enabled path was actually taken, so the file check below is not
    // vacuous.
    EXPECT_GT(written.load(), 0);
    // Every line that reached the last file is whole.
    std::string content = ReadFile(name);
    // Each line after the header must match whole, so torn or interleaved writes fail.
    std::regex whole(R"(\| \d+ +\| T\d+ +\| worker +\| debug   \| line \d+ of \d\n)");
    std::size_t start = content.find('\n') + 1;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string one = content.substr(start, end - start + 1);
        ASSERT_TRUE(std::regex_match(one, whole)) << one;
        start = end + 1;
    }
}

}  // namespace
}  // namespace Zentara
