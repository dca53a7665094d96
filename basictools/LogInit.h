#pragma once
// Start-up and end of logging for the plug-in object. The first live plug-in object
// configures the logger from the log.conf that the resource folders find; when the
// last one goes, the logger returns to its unconfigured state (and the next plug-in
// object reads log.conf again).

namespace Zentara {

void InitLogging();   // plug-in object's constructor
void ExitLogging();   // plug-in object's destructor

class ScopedLogging {
public:
    ScopedLogging() { InitLogging(); }
    ~ScopedLogging() { ExitLogging(); }
    ScopedLogging(const ScopedLogging&) = delete;
    ScopedLogging& operator=(const ScopedLogging&) = delete;
};

}  // namespace Zentara
