#pragma once
// Carries work from other threads to the JUCE message thread for one plug-in object,
// and runs the object's periodic jobs there.

#include "AudioThreadMessageRing.h"

#include "Params/ParamValue.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>

namespace Zentara::WrapperLib {

class BaseController;

// What the listener does with a message, by kind.
namespace MessageKind {
inline constexpr std::int32_t kSetParamValue = 0;                // IParamManager::SetParamValue
inline constexpr std::int32_t kSetParamValueOnMessageThread = 1;
inline constexpr std::int32_t kApplyHostState = 2;
inline constexpr std::int32_t kListenerRefresh = 3;              // arg: refresh type
inline constexpr std::int32_t kUnsupportedSampleRate = 4;
inline constexpr std::int32_t kLoadMonoStereoDefault = 5;        // value: 1.0, 0.5 or 0.0
} // namespace MessageKind

// Timers of the listener (ids) and their jobs.
namespace MessageTimer {
inline constexpr int kProcessorStateCheck = 0;
inline constexpr int kHardwareSelection = 1;
inline constexpr int kEditorFocus = 2;
inline constexpr int kHardwareBrowse = 3;
inline constexpr int kPreviewCleanup = 4;
inline constexpr int kRealtimeDrain = 5;   // control messages of real-time threads
inline constexpr int kRealtimeDrainIntervalMs = 10;
} // namespace MessageTimer

struct PostMessageToMessageQueue : juce::Message {
    PostMessageToMessageQueue(std::int32_t k, std::int32_t a, std::uint32_t i, ParamValue v)
        : kind(k), arg(a), id(i), value(std::move(v))
    {
    }
    std::int32_t kind;
    std::int32_t arg;     // the edit origin for kinds 0 and 1, the refresh type for 3
    std::uint32_t id;     // parameter id for kinds 0 and 1, 0 for 3, -1 otherwise
    ParamValue value;
};

class BaseControllerMessageListener : public juce::MessageListener, public juce::MultiTimer {
public:
    explicit BaseControllerMessageListener(BaseController* object);
    ~BaseControllerMessageListener() override;

    // Message thread. Messages that are not PostMessageToMessageQueue, unknown kinds and
    // everything after Detach are ignored.
    void handleMessage(const juce::Message& message) override;
    void timerCallback(int timerId) override;

    // Any thread: the object stops receiving messages and timers (waits for one that
    // is being handled).
    void Detach();
    // Real-time threads: queues a control message without allocating; false when full.
    bool PostFromRealtimeThread(const RealtimeControlMessage& message) noexcept { return mRing.Push(message); }
    // Message thread: handles what real-time threads queued.
    void DrainRealtimeMessages();

private:
    std::recursive_mutex mObjectMutex;   // never taken on a real-time thread; a handler may re-enter
    BaseController* mObject;
    AudioThreadMessageRing mRing;
    bool mHardwareBrowseDone = false;
};

} // namespace Zentara::WrapperLib
