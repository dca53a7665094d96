/*
 * Gives the foundation tests throwaway folders and files and, once per process, a temporary tree
 * that the four ZENTARA_* folder variables point into. A global gtest environment builds that tree
 * before the first test and deletes it after the last. TempFolder makes its own folder on
 * construction and deletes it on destruction.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace Zentara::TestSupport {

namespace fs = std::filesystem;

namespace {

// Each name joins a random_device draw with a process-wide counter. For example, prefix
// orvanel_test_, draw 123 and counter 0 give orvanel_test_123_0. The counter keeps names distinct
// within one run, and failures to create the folder throw filesystem_error.
fs::path UniqueFolder(const char* prefix)
{
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    fs::path p = fs::temp_directory_path() /
                 (std::string(prefix) + std::to_string(device()) + "_" + std::to_string(counter++));
    fs::create_directories(p);
    return p;
}

// Points every known folder into a temporary tree before any test runs.
class KnownFoldersEnvironment : public ::testing::Environment {
public:
    void SetUp() override { KnownFoldersRoot(); }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload stops a failed delete from throwing at the end of the run.
        fs::remove_all(KnownFoldersRoot(), ec);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new KnownFoldersEnvironment);

}  // namespace

const fs::path& KnownFoldersRoot()
{
    static const fs::path root = [] {
        fs::path r = UniqueFolder("orvanel_known_");
        for (const char* name : {"programdata", "appdata", "documents", "desktop"})
            fs::create_directories(r / name);
        setenv("ZENTARA_PROGRAMDATA", (r / "programdata").c_str(), 1);
        setenv("ZENTARA_APPDATA", (r / "appdata").c_str(), 1);
        setenv("ZENTARA_DOCUMENTS", (r / "documents").c_str(), 1);
        setenv("ZENTARA_DESKTOP", (r / "desktop").c_str(), 1);
        return r;
    }();
    return root;
}

TempFolder::TempFolder()
    : path_(UniqueFolder("orvanel_test_"))
{
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& relative, const std::string& content) const
{
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace Zentara::TestSupport
