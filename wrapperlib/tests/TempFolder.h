/*
 * Each object owns one folder named from the process id and a counter shared by all instances, so
 * folders stay distinct across objects and across processes running at once. Write and Read move
 * whole files as raw bytes, and the destructor deletes the folder with all it holds.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with the object.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace Zentara::WrapperLib::Testing {

class TempFolder {
public:
    TempFolder()
    {
        // Static and atomic, so objects built on different threads still draw distinct numbers.
        static std::atomic<int> counter{0};
        mPath = std::filesystem::temp_directory_path() /
                ("orvanel_wrapperlib_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Clears any leftover folder of the same name before creating it.
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps removal failures from throwing out of the destructor.
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string Str() const { return mPath.string(); }

    // Writes `content` into the relative path (creating folders); answers the full path.
    std::string Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path file = mPath / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path mPath;
};

} // namespace Zentara::WrapperLib::Testing
