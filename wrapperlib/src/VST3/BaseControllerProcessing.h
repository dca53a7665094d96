#pragma once
// The processing side that the plug-in object owns: the processor host (slot manager,
// per-block data manager, slot mixer), the supported sample-rate range, the scratch
// channels for in-place hosts, the flags shared with the audio thread, the reserved
// id tables of both slot sets and the message-thread timers of the processing road.

#include "ReservedParameters.h"
#include "SlotMixer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class PlugInsManager;
class ProcessDataManager;

// A message-thread timer running one callback; stopped and destroyed on the message
// thread or while nothing else runs it.
class CallbackTimer {
public:
    explicit CallbackTimer(std::function<void()> callback);
    ~CallbackTimer();
    CallbackTimer(const CallbackTimer&) = delete;
    CallbackTimer& operator=(const CallbackTimer&) = delete;
    void Start(int intervalMs);
    void Stop();
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

struct ProcessingMembers {
    ProcessingMembers();
    ~ProcessingMembers();

    std::unique_ptr<PlugInsManager> manager;
    std::unique_ptr<ProcessDataManager> dataManager;
    std::unique_ptr<ISlotMixer> mixer;

    // Supported sample rates (Hz) declared by slot 0's processor.
    float minSampleRate = 44100.0f;
    float maxSampleRate = 384000.0f;
    std::atomic<bool> sampleRateSupported{true};
    std::atomic<std::int32_t> unsupportedRatePopups{0};   // popup requests made

    // Scratch copies of the first input bus for hosts whose input and output buffers
    // coincide; sized to the largest block by setupProcessing (set-up thread only).
    std::array<std::vector<float>, 2> scratch;
    std::array<float*, 2> inputPointers{};
    std::atomic<std::int32_t> maxBlockFrames{0};

    bool inBlock = false;                       // audio thread
    std::atomic<bool> processCalled{false};     // set at every process, never cleared
    std::atomic<bool> slotStateChanged{false};
    std::atomic<bool> midiEventPending{false};  // a note was seen: pulse "MidiEvent"
    std::atomic<std::int32_t> midiEventWrites{0};
    std::atomic<bool> multiCore{false};
    std::atomic<bool> presetLoading{false};         // slot 0's "MultiCore", copied into each block

    ReservedIdTables tables{0};
    ReservedIdTables alternateTables{0};
    std::array<std::atomic<std::uint8_t>, 3> guiVisible{};

    std::unique_ptr<CallbackTimer> collectorTimer;   // 10 ms while engine swaps are pending
    std::unique_ptr<CallbackTimer> dataTimer;        // 20 ms: the data manager's queues
    std::string lastPopupText;                       // message thread
};

} // namespace Zentara::WrapperLib
