#pragma once
// Resource files are written on a machine whose file system ignores letter case and
// read here, where it does not: in the resource check mode every path a manager
// loads is compared with the disk once, and a mismatch is logged.

#include <mutex>
#include <set>
#include <string>

namespace Zentara::JuceZentaraLib {

class CaseChecker {
public:
    void SetCaseCheckEnabled(bool enabled) { mEnabled = enabled; }
    bool IsCaseCheckEnabled() const { return mEnabled; }
    // Checks `path` once (later calls for it do nothing); false when a part of the
    // path exists on disk only with another letter case (logged under "gui").
    bool CheckOnce(const std::string& path);

private:
    bool mEnabled = false;
    std::mutex mMutex;
    std::set<std::string> mChecked;
};

} // namespace Zentara::JuceZentaraLib
