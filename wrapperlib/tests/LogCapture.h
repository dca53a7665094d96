/*
 * Each capture destroys the CLog singleton and creates a new one. It initialises that logger from
 * a config file written to the temp directory and registers itself as the output, so each logged
 * line reaches Receive. The destructor detaches the output, restores stderr, destroys the
 * singleton again and deletes the file. Receive, Lines and Clear share one mutex around the
 * collected lines.
 */
#pragma once
// Turns the logger on for one test (console output to nowhere) and collects the
// lines it writes; the logger is back to unconfigured afterwards.

#include "basictools/CLog.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace Zentara::WrapperLib::Testing {

class LogCapture : public CLog::Output {
public:
    LogCapture()
    {
        // The process id plus a per-process counter give each capture its own config file name.
        static std::atomic<int> counter{0};
        conf_ = std::filesystem::temp_directory_path() /
                ("orvanel_wrapperlib_log_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".conf");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Init reads it.
        std::ofstream(conf_) << "LogInRelease 1\nLogOutputColors 0\n";
        // Destroying first makes Init run on a new instance, not on one configured by an earlier
        // test.
        CSingleton<CLog>::Destroy();
        CLog* log = CLog::GetInstance();
        log->Init(conf_.string(), "", true);
        log->SetConsoleStream(nullptr);
        log->SetOutput(this);
    }
    ~LogCapture() override
    {
        CLog* log = CLog::GetInstance();
        log->SetOutput(nullptr);
        log->SetConsoleStream(stderr);
        CSingleton<CLog>::Destroy();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove(conf_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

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
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    std::filesystem::path conf_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace Zentara::WrapperLib::Testing
