#include "PluginMessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce {
// JUCE's Linux event loop step (juce_linux_Messaging.cpp); not in its public headers.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace Zentara::WrapperLib {

class PluginMessageThread::Impl : public juce::Thread {
public:
    Impl() : juce::Thread("Plugin Message Thread")
    {
        startThread(juce::Thread::Priority::high);
        // The thread must own the message manager before anything posts to it.
        started.wait(10000);
    }

    ~Impl() override
    {
        signalThreadShouldExit();
        stopThread(-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (!threadShouldExit()) {
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        }
    }

    juce::WaitableEvent started;
};

PluginMessageThread::PluginMessageThread() : mImpl(new Impl) {}

PluginMessageThread::~PluginMessageThread()
{
    delete mImpl;
}

bool PluginMessageThread::IsRunning() const
{
    return mImpl->isThreadRunning();
}

namespace {

std::int32_t gGuiLayerUsers = 0;   // host thread only
std::unique_ptr<PluginMessageThread> gMessageThread;

}  // namespace

void AcquireGuiLayer()
{
    if (gGuiLayerUsers++ > 0)
        return;
    // Not a JUCE application: without this, JUCE asks for an application object when
    // a window opens and stops the process on a fresh X server.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::initialiseJuce_GUI();
    gMessageThread = std::make_unique<PluginMessageThread>();
}

void ReleaseGuiLayer()
{
    if (gGuiLayerUsers <= 0 || --gGuiLayerUsers > 0)
        return;
    gMessageThread.reset();
    // The host thread takes the message manager back for the shut-down.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::shutdownJuce_GUI();
}

std::int32_t GetGuiLayerUserCount()
{
    return gGuiLayerUsers;
}

}  // namespace Zentara::WrapperLib
