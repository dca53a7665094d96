/*
 * Delivers, on the JUCE message thread, the control messages posted for one controller and its
 * periodic timer jobs. A recursive mutex guards the controller pointer, so Detach can null it
 * while waiting for a running handler, and a handler may re-enter. Real-time threads push into a
 * ring that the drain timer empties every 10 ms.
 */
#include "BaseControllerMessageListener.h"

#include "BaseController.h"

#include "basictools/CLog.h"

namespace Zentara::WrapperLib {

BaseControllerMessageListener::BaseControllerMessageListener(BaseController* object) : mObject(object)
{
    // The constructor starts only the drain timer.
    startTimer(MessageTimer::kRealtimeDrain, MessageTimer::kRealtimeDrainIntervalMs);
}

BaseControllerMessageListener::~BaseControllerMessageListener()
{
    Detach();
}

void BaseControllerMessageListener::Detach()
{
    // All six timer ids are stopped before taking the lock. The lock then waits for any handler in
    // progress, so no callback reaches the object after Detach returns.
    for (int id = 0; id <= MessageTimer::kRealtimeDrain; ++id)
        stopTimer(id);
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    mObject = nullptr;
}

void BaseControllerMessageListener::handleMessage(const juce::Message& message)
{
    // Messages of any other type are ignored.
    const auto* posted = dynamic_cast<const PostMessageToMessageQueue*>(&message);
    if (posted == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    if (mObject != nullptr)
        mObject->HandleControlMessage(posted->kind, posted->arg, posted->id, posted->value);
}

void BaseControllerMessageListener::DrainRealtimeMessages()
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    if (mObject == nullptr)
        return;
    RealtimeControlMessage message;
    // Pops until the ring is empty. The dropped count is then taken and reset, so each loss is
    // logged once.
    while (mRing.Pop(message))
        mObject->HandleControlMessage(message.kind, message.arg, message.id, ParamValue(message.value));
    if (const std::uint64_t dropped = mRing.TakeDroppedCount(); dropped > 0)
        ZLOG("internal", kLogError, "Real-time control queue full: ", dropped, " messages lost");
}

void BaseControllerMessageListener::timerCallback(int timerId)
{
    if (timerId == MessageTimer::kRealtimeDrain) {
        DrainRealtimeMessages();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    if (mObject == nullptr)
        return;
    switch (timerId) {
    case MessageTimer::kProcessorStateCheck:
        mObject->CheckProcessorStates();
        break;
    case MessageTimer::kHardwareSelection:
        mObject->LoadHardwareSelection();
        break;
    case MessageTimer::kEditorFocus:
        // The editor-focus and preview-cleanup timers stop themselves once their job reports
        // success.
        if (mObject->GiveEditorFocus())
            stopTimer(MessageTimer::kEditorFocus);
        break;
    case MessageTimer::kHardwareBrowse:
        // Runs once per listener lifetime, although the timer keeps firing.
        if (!mHardwareBrowseDone) {
            mHardwareBrowseDone = true;
            mObject->ShowHardwareBrowsing();
        }
        break;
    case MessageTimer::kPreviewCleanup:
        if (mObject->CleanUpPreviewStreams())
            stopTimer(MessageTimer::kPreviewCleanup);
        break;
    default:
        break;
    }
}

} // namespace Zentara::WrapperLib
