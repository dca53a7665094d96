#pragma once
// The plug-in's own JUCE message thread. A plug-in has no main loop of its own: until
// the host offers a run loop (with an editor), this thread dispatches JUCE's messages,
// so posted calls and timers also run in a headless host.

#include <cstdint>

namespace Zentara::WrapperLib {

class PluginMessageThread {
public:
    // Starts the thread and makes it JUCE's message thread; returns once it runs.
    PluginMessageThread();
    // Stops dispatching and joins the thread.
    ~PluginMessageThread();
    PluginMessageThread(const PluginMessageThread&) = delete;
    PluginMessageThread& operator=(const PluginMessageThread&) = delete;

    bool IsRunning() const;

private:
    class Impl;
    Impl* mImpl;
};

// The JUCE GUI layer of the module with its message thread: the first live plug-in
// object starts both, the last one stops them. Host thread only.
void AcquireGuiLayer();
void ReleaseGuiLayer();
std::int32_t GetGuiLayerUserCount();

}  // namespace Zentara::WrapperLib
