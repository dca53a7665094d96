/*
 * Builds one temporary tree per process on first use and points each ZENTARA_* folder environment
 * variable at a subfolder of it. It copies the fixture description into that tree under the name
 * derived from the current module and adds its folder to the resource search paths. A global gtest
 * environment builds the tree before any test runs and deletes it after all tests finish.
 */
#include "TestEnvironment.h"

#include "VST3/BaseController.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace Zentara::Orvanel::Testing {

namespace {

class TempFolders : public ::testing::Environment {
public:
    // This runs even when no test calls TestRoot, so the variables and the description exist
    // before the first plug-in object is created.
    void SetUp() override { TestRoot(); }
    void TearDown() override
    {
        std::error_code ignored;
        // Errors are swallowed. The cached root path survives, so a TestRoot call after this
        // returns a folder that no longer exists.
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
        const std::filesystem::path description = r / "description";
        std::filesystem::create_directories(description);
        const std::string base = RemoveExtension(WrapperLib::MakeResourceBaseName(GetCurrentModulePath()));
        std::filesystem::copy_file(std::filesystem::path(ORVANEL_TEST_FIXTURES_DIR) / "Description.xml",
                                   description / (base + ".xml"), std::filesystem::copy_options::overwrite_existing);
        Resources::GetInstance()->AddNewResourcesPath(description.string());
        return r;
    }();
    return root;
}

std::filesystem::path DescriptionFolder()
{
    return TestRoot() / "description";
}

}  // namespace Zentara::Orvanel::Testing
