/*
 * Counts the live users of logging under one mutex. The first InitLogging configures the logger
 * from the log.conf found in the resource folders, and the ExitLogging that brings the count back
 * to zero resets the logger through Destroy.
 */
#include "basictools/LogInit.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"

#include <mutex>

namespace Zentara {

namespace {

std::mutex gLoggingMutex;
int gLoggingUsers = 0;   // live plug-in objects; guarded by gLoggingMutex

}  // namespace

void InitLogging()
{
    std::lock_guard<std::mutex> lock(gLoggingMutex);
    // Only the first user reads log.conf; later users just add to the count.
    if (gLoggingUsers == 0) {
        Resources* resources = Resources::GetInstance();
        resources->EnsureInitialised();
        std::string folder;
        if (resources->FindFile("log.conf", folder, true))
            CLog::GetInstance()->Init(folder + "log.conf", "", true);
    }
    ++gLoggingUsers;
}

void ExitLogging()
{
    std::lock_guard<std::mutex> lock(gLoggingMutex);
    // At zero this does nothing, so an extra ExitLogging can neither drive the count negative nor
    // reset the logger again.
    if (gLoggingUsers > 0 && --gLoggingUsers == 0)
        CSingleton<CLog>::Destroy();
}

}  // namespace Zentara
