#include "basictools/MultiThreadLoader.h"

#include "basictools/CLog.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace Zentara {

namespace {

struct Entry {
    std::mutex mutex;
    int result = MultiThreadLoaderBase::kNotRead;
    bool read = false;   // also set when a read answered 0
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

int MultiThreadLoaderBase::LoadOnce(const std::string& path, const std::function<int()>& read, bool retryFailed)
{
    Registry& registry = GetRegistry();
    Entry* found = nullptr;
    {
        std::lock_guard<std::mutex> registryLock(registry.mutex);
        std::unique_ptr<Entry>& slot = registry.entries[path];
        if (!slot)
            slot = std::make_unique<Entry>();
        found = slot.get();   // entries are never removed
    }
    // Waited for without the registry lock: a waiter must not stop other paths, nor a
    // read in progress that loads another path.
    Entry& entry = *found;
    std::lock_guard<std::mutex> entryLock(entry.mutex);

    if (!entry.read || (retryFailed && entry.result == kReadThrew)) {
        entry.read = true;
        currentFile_ = path;
        try {
            entry.result = read();
        } catch (const std::exception& e) {
            ZLOG("description", kLogError, "[XML] Error on parse file ", path, " : ", e.what());
            entry.result = kReadThrew;
        } catch (...) {
            ZLOG("description", kLogError, "[XML] Error on parse file ", path);
            entry.result = kReadThrew;
        }
    }
    return entry.result;
}

}  // namespace Zentara
