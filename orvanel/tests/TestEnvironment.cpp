#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace Zentara::Orvanel::Testing {

namespace {

class TempFolders : public ::testing::Environment {
public:
    void SetUp() override { TestRoot(); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(TestRoot(), ignored);
    }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TempFolders);

}  // namespace

const std::filesystem::path& TestRoot()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path r = std::filesystem::temp_directory_path() /
                                  ("orvanel_tests_" + std::to_string(::getpid()));
        for (const char* name : {"ZENTARA_PROGRAMDATA", "ZENTARA_APPDATA", "ZENTARA_DOCUMENTS", "ZENTARA_DESKTOP"}) {
            const std::filesystem::path folder = r / name;
            std::filesystem::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
        return r;
    }();
    return root;
}

}  // namespace Zentara::Orvanel::Testing
