#include "ModuleEntry.h"

#include <atomic>
#include <chrono>

namespace Zentara::WrapperLib {

namespace {

// Taken by the module's static initialisation, that is when the module is loaded.
const auto gModuleLoadTime = std::chrono::steady_clock::now();
std::atomic<int> gEntryCount{0};

}  // namespace

bool EnterModule()
{
    ++gEntryCount;
    return true;
}

bool ExitModule()
{
    int count = gEntryCount.load();
    while (count > 0)
        if (gEntryCount.compare_exchange_weak(count, count - 1))
            return true;
    return false;
}

int GetModuleEntryCount()
{
    return gEntryCount.load();
}

double GetSecondsSinceModuleLoad()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - gModuleLoadTime).count();
}

}  // namespace Zentara::WrapperLib
