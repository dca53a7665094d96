#pragma once
// Base of loaders that read a file at most once per process. The result of the first
// read of a path (success, failure, or 2 when the read threw) is kept, and every later
// Load of that path, from any loader object and any thread, waits for a read in
// progress and then returns the kept result without reading again. Different paths
// load in parallel.

#include <functional>
#include <string>

namespace Zentara {

class MultiThreadLoaderBase {
public:
    static constexpr int kNotRead = 0;
    static constexpr int kReadThrew = 2;

    virtual ~MultiThreadLoaderBase() = default;

    const std::string& GetCurrentFile() const { return currentFile_; }

protected:
    // Runs `read` under the path's entry unless the path already has a result. With
    // `retryFailed`, a kept failure (kReadThrew) does not count as a result: the file
    // is read again, so a file fixed after a failed load is picked up.
    int LoadOnce(const std::string& path, const std::function<int()>& read, bool retryFailed = false);

    std::string currentFile_;   // the path being read
};

template <class Argument>
class MultiThreadLoader : public MultiThreadLoaderBase {
public:
    // Reads the file named by GetCurrentFile(); the result is kept per path.
    virtual int ReadContent(Argument argument) = 0;

    int Load(const std::string& path, Argument argument)
    {
        return LoadOnce(path, [&]() -> int { return ReadContent(std::forward<Argument>(argument)); });
    }
    // Like Load, but a path whose earlier read failed is read again.
    int LoadRetryingFailure(const std::string& path, Argument argument)
    {
        return LoadOnce(path, [&]() -> int { return ReadContent(std::forward<Argument>(argument)); }, true);
    }
};

}  // namespace Zentara
