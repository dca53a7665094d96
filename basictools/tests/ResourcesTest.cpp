/*
 * Tests the path helpers, the known-folder overrides, DynamicLibrary and the Resources lookup.
 * ProbeModuleTest copies a probe module into a temporary tree at a/b/c/m.so and loads it. It then
 * calls the module's exported functions, so the search folders it sees come from the copy's
 * location. Known folders resolve under TestSupport::KnownFoldersRoot. The ResourcesTest cases use
 * this process's own Resources instance and clean up any program-data folders they create.
 */
#include "basictools/Resources.h"

#include "basictools/DynamicLibrary.h"
#include "basictools/PathHelpers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Zentara {
namespace {

namespace fs = std::filesystem;
using TestSupport::TempFolder;

TEST(PathHelpersTest, Table)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* fileName;
        const char* withoutExtension;
        const char* extension;
    };
    // Worked cases: for "C:\\a\\b\\", backslashes become '/' in the parent "C:/a" and the trailing
    // separator leaves an empty file name. With no extension, both RemoveExtension and
    // GetExtension return the path unchanged. A dot in a folder name, as in "a.b" or "y.d", is not
    // an extension.
    const Case cases[] = {
        {"C:/a/b/file.dll", "C:/a/b", "file.dll", "C:/a/b/file", ".dll"},
        {"C:\\a\\b\\", "C:/a", "", "C:\\a\\b\\", "C:\\a\\b\\"},
        {"file.txt", "", "file.txt", "file", ".txt"},
        {"C:\\a.b\\c", "C:/a.b", "c", "C:\\a.b\\c", "C:\\a.b\\c"},
        {"a.tar.gz", "", "a.tar.gz", "a.tar", ".gz"},
        {"/x/y.d/z", "/x/y.d", "z", "/x/y.d/z", "/x/y.d/z"},
        {"/x//", "", "", "/x//", "/x//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetParentFolder(c.path), c.parent);
        EXPECT_EQ(GetFileName(c.path), c.fileName);
        EXPECT_EQ(RemoveExtension(c.path), c.withoutExtension);
        EXPECT_EQ(GetExtension(c.path), c.extension);
    }
    std::string folder;
    // This succeeds only when the file's parent folder is named exactly "data", and it yields that
    // folder's parent. For "database" it returns false but still writes the parent folder.
    EXPECT_TRUE(GetDataParentFolder("/p/data/file.xml", folder));
    EXPECT_EQ(folder, "/p");
    EXPECT_FALSE(GetDataParentFolder("/p/database/file.xml", folder));
    EXPECT_EQ(folder, "/p/database");
    EXPECT_STREQ(GetPathSeparator(), "/");
}

TEST(PathHelpersTest, KnownFoldersFollowTheirOverrides)
{
    const fs::path& root = TestSupport::KnownFoldersRoot();
    struct Case {
        Platform::KnownFolder id;
        const char* folder;
    };
    // LocalAppData resolves to the same "appdata" folder as AppData.
    const Case cases[] = {
        {Platform::KnownFolder::ProgramData, "programdata"},
        {Platform::KnownFolder::AppData, "appdata"},
        {Platform::KnownFolder::LocalAppData, "appdata"},
        {Platform::KnownFolder::Documents, "documents"},
        {Platform::KnownFolder::Desktop, "desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string out;
        ASSERT_TRUE(GetKnownFolderPath(c.id, out));
        EXPECT_EQ(out, (root / c.folder).string());
    }
}

TEST(PathHelpersTest, ModuleAndHostPaths)
{
    std::string module = GetCurrentModulePath();
    // The current module here is the test executable itself, so the module path and the host path
    // are equal.
    EXPECT_EQ(GetFileName(module), "basictools_tests");
    EXPECT_EQ(GetHostFullPath(), module);
}

TEST(PathHelpersTest, DllNamesMatchTheirModuleFiles)
{
    TempFolder t;
    // Only lib.so exists. PathExists finds it under its ".dll" name as well, rejects the absent
    // other.dll, and also accepts a folder.
    t.Write("x64/lib.so", "");
    EXPECT_TRUE(PathExists(t.Str() + "/x64/lib.dll"));
    EXPECT_TRUE(PathExists(t.Str() + "/x64/lib.so"));
    EXPECT_FALSE(PathExists(t.Str() + "/x64/other.dll"));
    EXPECT_TRUE(PathExists(t.Str() + "/x64"));
}

// A module copied to <tree>/a/b/c/m.so derives its folders from that place.
class ProbeModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Placing the copy three levels deep gives the parent chain a/b/c, a/b and a that the
        // expected search folders are built from.
        modulePath = tree.Str() + "/a/b/c/m.so";
        fs::create_directories(tree.Path() / "a/b/c");
        fs::copy_file(PROBE_MODULE_PATH, modulePath);
        ASSERT_TRUE(library.Load(modulePath)) << library.GetLastError();
        searchFolders = library.GetFunction<int (*)(char*, std::size_t)>("ProbeSearchFolders");
        findFile = library.GetFunction<int (*)(const char*, char*, std::size_t)>("ProbeFindFile");
        addPath = library.GetFunction<void (*)(const char*)>("ProbeAddNewResourcesPath");
        // Asserting every entry point here keeps the helpers below from calling through a null
        // pointer.
        ASSERT_TRUE(searchFolders && findFile && addPath);
    }

    // The full text length returned by searchFolders is not checked; the buffer is read up to the
    // terminator written by the probe.
    std::string Folders()
    {
        char buffer[4096];
        searchFolders(buffer, sizeof buffer);
        return buffer;
    }
    std::string Find(const std::string& name)
    {
        char buffer[4096];
        findFile(name.c_str(), buffer, sizeof buffer);
        return buffer;
    }

    TempFolder tree;
    std::string modulePath;
    DynamicLibrary library;
    int (*searchFolders)(char*, std::size_t) = nullptr;
    int (*findFile)(const char*, char*, std::size_t) = nullptr;
    void (*addPath)(const char*) = nullptr;
};

TEST_F(ProbeModuleTest, SearchFoldersInOrder)
{
    const std::string t = tree.Str();
    const std::string p = (TestSupport::KnownFoldersRoot() / "programdata").string();
    // The expected order is: the module folder, its resources, the parent's resources, the parent,
    // an empty entry, the grandparent's data/resources, and then program data Zentara/m/ and its
    // resources. The "m" comes from the file name m.so.
    EXPECT_EQ(Folders(), t + "/a/b/c/\n" + t + "/a/b/c/resources/\n" + t + "/a/b/resources/\n" + t + "/a/b/\n" +
                             "\n" + t + "/a/data/resources/\n" + p + "/Zentara/m/\n" + p + "/Zentara/m/resources/\n");
}

TEST_F(ProbeModuleTest, FindFileTakesTheFirstFolderThatHoldsTheFile)
{
    const std::string t = tree.Str();
    const std::string p = (TestSupport::KnownFoldersRoot() / "programdata").string();
    // From the last search folder to the first: each newly placed copy wins.
    const std::vector<std::string> order = {
        p + "/Zentara/m/resources/", p + "/Zentara/m/", t + "/a/data/resources/", t + "/a/b/",
        t + "/a/b/resources/", t + "/a/b/c/resources/", t + "/a/b/c/",
    };
    const std::string name = "probe_lookup_file.xml";
    // None of the folders holds the file yet.
    EXPECT_EQ(Find(name), "<none>");
    // Copies are placed from the last search folder to the first. Each new copy lies earlier in
    // the order, so Find must switch to it, which shows that the first match wins.
    for (const std::string& folder : order) {
        SCOPED_TRACE(folder);
        fs::create_directories(folder);
        std::ofstream(folder + name) << "x";
        EXPECT_EQ(Find(name), folder);
    }
    // Absolute names answer an empty folder.
    EXPECT_EQ(Find(t + "/a/b/c/" + name), "");
    EXPECT_EQ(Find(t + "/nothing"), "<none>");
    // Subfolders in the name, and ".dll" names of ".so" files.
    std::ofstream(t + "/a/b/c/engine.so") << "x";
    // The ".dll" name finds the engine.so file written just above.
    EXPECT_EQ(Find("engine.dll"), t + "/a/b/c/");
    // The program-data folder lies outside the temporary tree, so it is removed here.
    fs::remove_all(p + "/Zentara");
}

TEST_F(ProbeModuleTest, AddNewResourcesPathComesFirstAndNeverTwice)
{
    const std::string t = tree.Str();
    // The first and third paths differ only by a trailing slash and count as one folder. The added
    // paths come before the derived folders, in the order they were added.
    addPath((t + "/a/b/resources").c_str());
    addPath((t + "/extra/").c_str());
    addPath((t + "/a/b/resources/").c_str());
    std::string folders = Folders();
    EXPECT_TRUE(folders.starts_with(t + "/a/b/resources/\n" + t + "/extra/\n" + t + "/a/b/c/\n" + t +
                                    "/a/b/c/resources/\n" + t + "/a/b/\n"))
        << folders;
    // The first and last positions match, so the folder appears only once.
    EXPECT_EQ(folders.find(t + "/a/b/resources/"), folders.rfind(t + "/a/b/resources/"));
    // The resources folder is tried before every search folder.
    fs::create_directories(t + "/a/b/resources");
    std::ofstream(t + "/a/b/resources/r.xml") << "x";
    std::ofstream(t + "/a/b/c/r.xml") << "x";
    EXPECT_EQ(Find("r.xml"), t + "/a/b/resources/");
}

TEST(ResourcesTest, ResourcesFolderAndAbsoluteNames)
{
    Resources* r = Resources::GetInstance();
    r->EnsureInitialised();
    TempFolder t;
    std::string file = t.Write("res/one.xml", "x");
    std::string folder = "unchanged";
    // An absolute path is found, and the folder output is set to "".
    EXPECT_TRUE(r->FindFile(file, folder, true));
    EXPECT_EQ(folder, "");
    r->SetResourcesFolder(t.Str() + "/res");
    // SetResourcesFolder appends a trailing slash.
    EXPECT_EQ(r->GetResourcesFolder(), t.Str() + "/res/");
    EXPECT_TRUE(r->FindFile("one.xml", folder, true));
    EXPECT_EQ(folder, t.Str() + "/res/");
    EXPECT_FALSE(r->FindFile("two.xml", folder, false));
    // Setting "" clears the resources folder, so later tests sharing the instance see no resources
    // folder.
    r->SetResourcesFolder("");
    EXPECT_EQ(r->GetResourcesFolder(), "");
}

TEST(ResourcesTest, SharedFolderAndSharedLibraries)
{
    // The test executable lives at <build>/basictools/tests/basictools_tests; its
    // development layout is <build>/data/Shared/.
    Resources* r = Resources::GetInstance();
    // Trace: basictools_tests, then tests, then basictools, then <build>.
    const std::string b = GetParentFolder(GetParentFolder(GetParentFolder(GetCurrentModulePath())));
    const std::string p = r->GetProgramDataPath();
    EXPECT_EQ(p, (TestSupport::KnownFoldersRoot() / "programdata").string());
    // At this point neither layout has a Shared folder, so this throws. That relies on the
    // program-data root starting without Zentara/Shared.
    EXPECT_THROW(r->GetSharedFolder(), std::runtime_error);
    // A Shared/x64 folder is enough, and the folder is returned with a trailing slash.
    fs::create_directories(p + "/Zentara/Shared/x64");
    EXPECT_EQ(r->GetSharedFolder(), p + "/Zentara/Shared/");
    try {
        r->FindSharedLibraryFolder("nolib");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR : unable to find nolib folder");
    }
    std::ofstream(p + "/Zentara/Shared/x64/libfake.so") << "x";
    // The folder comes back without a trailing slash, while GetSharedLibraryPath names the ".dll"
    // even though the file is ".so".
    EXPECT_EQ(r->FindSharedLibraryFolder("libfake"), p + "/Zentara/Shared/x64");
    EXPECT_EQ(r->GetSharedLibraryPath("libfake"), p + "/Zentara/Shared/x64/libfake.dll");

    // The development layout wins when both exist.
    fs::create_directories(b + "/data/Shared/x64");
    std::ofstream(b + "/data/Shared/x64/libfake.so") << "x";
    EXPECT_EQ(r->GetSharedFolder(), b + "/data/Shared/");
    EXPECT_EQ(r->FindSharedLibraryFolder("libfake"), b + "/data/Shared/x64");
    // The double slash comes from joining the Shared folder, which ends in '/', with a part that
    // starts with '/'.
    EXPECT_EQ(r->GetPacksImagesFolder(), b + "/data/Shared//images/mw8_images/packs");
    // Both layouts are removed so that later tests and later runs start without either one.
    fs::remove_all(b + "/data");
    fs::remove_all(p + "/Zentara");
}

TEST(DynamicLibraryTest, LoadFailureKeepsTheSystemText)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/folder/lib.dll"));
    EXPECT_FALSE(lib.IsLoaded());
    // The system error names lib.so, so the ".dll" name was mapped before the load was attempted.
    EXPECT_NE(lib.GetLastError().find("lib.so"), std::string::npos) << lib.GetLastError();
    lib.Free();
    // Free also clears the last error text.
    EXPECT_TRUE(lib.GetLastError().empty());
}

TEST(DynamicLibraryTest, LoadsByDllNameAndFindsEntryPoints)
{
    TempFolder t;
    fs::copy_file(PROBE_MODULE_PATH, t.Path() / "probe.so");
    DynamicLibrary lib;
    // Loading by "probe.dll" opens the probe.so copy.
    ASSERT_TRUE(lib.Load(t.Str() + "/probe.dll")) << lib.GetLastError();
    EXPECT_NE(lib.GetSymbol("ProbeSearchFolders"), nullptr);
    EXPECT_EQ(lib.GetSymbol("NotExported"), nullptr);
    DynamicLibrary moved = std::move(lib);
    // The moved-from holder no longer reports a loaded library.
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
}

}  // namespace
}  // namespace Zentara
