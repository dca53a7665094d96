#pragma once
// The slot mixer: plays one host block through the processor slots. Slot 0 is the
// main processor and writes the host's outputs; slots 1 and 2 are part processors
// whose stereo outputs feed slot 0's inputs. Each slot has a main and an alternate
// processor entry; both play while a slot changes engines, with fade ramps. Part
// record 2 may run on a worker thread ("Slot B"). The mixer measures its time and
// reports a smoothed CPU load to the user interface about every half second.
//
// Threads: Process and everything under it run on the host's audio thread (part
// record 2 on the worker when parallel processing is on); nothing there allocates,
// and the only waits are the worker handshake, which spins on the audio side.
// SetSampleRate and SetParallelProcessing run on the host's set-up thread while
// processing is stopped.

#include "IPerformanceManager.h"
#include "PerfMeasure.h"
#include "SlotTransitionState.h"
#include "ZentaraProcessData.h"

#include "VST3/SlotMixer.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Zentara::WrapperLib {

class PlugInHandler;
class PlugInsManager;
class ProcessDataManager;

// The MIDI-assignment manager's takeover state as the mixer resets it when the host
// transport starts. Audio thread; answers at once.
class IMidiTakeoverState {
public:
    virtual ~IMidiTakeoverState() = default;
    virtual bool IsTransportStarted() const = 0;
    virtual void SetTransportStarted(bool started) = 0;
    // Every entry of both tables of 2,080 controllers becomes {-1.0, -1.0, 0}.
    virtual void ResetTakeoverTables() = 0;
};

// One processor the mixer may run this block.
struct MixerSlotRecord {
    MixerSlotRecord();

    std::uint32_t mSlot = 0;
    bool mAlternate = false;                       // runs the slot's alternate entry (and lock)
    // Worker handshake: 1 idle/done, 0 work posted. Stored with release after the work.
    std::atomic<std::int32_t> mIdle{1};
    std::shared_ptr<std::mutex> mMutex;
    std::condition_variable mCondition;
    std::atomic<std::int32_t> mSpin{0};            // guards mIdle together with the mutex
    bool mActive = false;                          // holds its slot lock and runs this block
    bool mLocked = false;                          // its slot lock is held with value 1
    std::unique_ptr<ProcessDataWithBuffers> mData;
    PlugInHandler* mHandler = nullptr;             // not owned
    std::int64_t mCost = 0;                        // nanoseconds per processed frame of the last run
    float mLoad = 0.0f;                            // the worker's load of the last run
    std::array<float*, 2> mOutputs{};
    std::array<float*, 4> mInputs{};
};

class PlugInsMixer : public ISlotMixer {
public:
    static constexpr std::uint32_t kMaxFrames = 4096;   // longest accepted host block
    static constexpr std::uint32_t kRecords = 4;
    static constexpr std::uint32_t kWorkerRecord = 2;
    static constexpr float kReportSeconds = 0.5f;
    static constexpr float kReadBackSeconds = 0.03f;
    // Columns of the "process" measure; 0 is the measure's own total.
    enum Column : std::size_t {
        kColumnProcess = 0, kColumnSlot0 = 1, kColumnSlot0Alternate = 4, kColumnAudioWait = 7, kColumnCallback = 8,
        kColumnSlot1Wait = 9, kColumnSlot2Wait = 10, kColumnSlot1Sleep = 11, kColumnSlot2Sleep = 12
    };

    PlugInsMixer(PlugInsManager& slots, ProcessDataManager& data);
    ~PlugInsMixer() override;
    PlugInsMixer(const PlugInsMixer&) = delete;
    PlugInsMixer& operator=(const PlugInsMixer&) = delete;

    // Stores the rate (Hz) in the mixer and the slot manager, sets up every processor
    // of the slot lists, renames the measure "process@<rate>" and sets the read-back
    // interval to int(rate x 0.03) frames.
    void SetSampleRate(float sampleRate, std::optional<std::uint32_t> maxBlockSize = std::nullopt) override;
    // On with activation, off with deactivation and destruction. Starts or stops the
    // worker of part record 2 when there is more than one slot.
    void SetParallelProcessing(bool on) override;
    // One host block. False when nothing ran or the block was refused (over 4,096
    // frames); the caller then fills the outputs itself.
    bool Process(Steinberg::Vst::ProcessData& host, SlotTransitionState& state) override;
    // Host parameter changes straight to a slot that does not process audio. 1 when a
    // packet starts an engine transition, else the last packet's answer (0 without packets).
    std::int32_t DeliverHostParameters(Steinberg::Vst::IParameterChanges* changes, std::uint32_t slot,
                                       PlugInHandler& handler) override
    {
        return DeliverHostParameters(changes, slot, handler, false);
    }
    std::int32_t DeliverHostParameters(Steinberg::Vst::IParameterChanges* changes, std::uint32_t slot,
                                       PlugInHandler& handler, bool offline);
    bool AllSlotsRan(const SlotTransitionState& state) const;

    void SetPerformanceManager(IPerformanceManager* sink) override { mStatistics = sink; }
    // The parameter the load report names; without one the report carries 0xFFFFFFFF.
    void SetCpuParamId(std::optional<ParamId> id) override { mLoadPacket.mId = id ? *id : kNoParameterId; }
    void SetMidiTakeover(IMidiTakeoverState* takeover) { mTakeover = takeover; }

    float GetSampleRate() const { return mSampleRate; }
    float GetSmoothedLoad() const { return mSmoothedLoad; }
    float GetReportAccumulator() const { return mReportFrames; }
    std::int32_t GetReadBackInterval() const { return mReadBackInterval; }
    std::int32_t GetReadBackCounter() const { return mReadBackCounter; }
    bool GetReadBackRequest(std::uint32_t slot) const { return slot < kMixerSlots && mReadBack[slot] != 0; }
    bool IsParallelProcessing() const { return mParallel.load(std::memory_order_acquire) != 0; }
    bool HasWorker() const { return mWorker.joinable(); }
    const MixerSlotRecord& GetRecord(std::uint32_t index) const { return mRecords[index]; }
    const PerfMeasure& GetMeasure() const { return mMeasure; }

    // The fade ramp: with gain > 0 the samples are scaled by gain, gain - step, ...
    // each clamped to [0, 1]; with gain <= 0 they are zeroed.
    static void Fade(float* samples, std::uint32_t frames, float gain, float step);
    static void AddInto(float* destination, const float* source, std::uint32_t frames);

private:
    bool RunSlots(Steinberg::Vst::ProcessData& host, SlotTransitionState& state, std::uint32_t frames);
    void ReleaseLocks();
    void PrepareSlot(std::uint32_t slot, Steinberg::Vst::ProcessData& host, SlotTransitionState& state);
    bool Acquire(MixerSlotRecord& record, std::uint32_t slot, bool alternate, SlotTransitionState& state);
    std::int32_t AcquirePart(std::uint32_t index, std::uint32_t slot, bool alternate,
                             Steinberg::Vst::ProcessData& host, SlotTransitionState& state);
    std::int32_t SetUpRecord(std::uint32_t index, Steinberg::Vst::ProcessData& host, SlotTransitionState& state);
    void RouteInputs(std::uint32_t index, const SlotTransitionState& state);
    void SetUpRecordMidi(std::uint32_t index, std::int32_t code, Steinberg::Vst::ProcessData& host,
                         SlotTransitionState& state);
    std::int64_t RunRecord(MixerSlotRecord& record);   // microseconds
    void TearDownRecord(MixerSlotRecord& record, Steinberg::Vst::ProcessData& host, const SlotTransitionState& state);
    static void StartFastFade(SlotTransitionState& state, std::uint32_t slot);

    void StartWorker();
    void StopWorker();
    void WorkerLoop();
    void PostRecord(MixerSlotRecord& record);
    void WaitForRecord(MixerSlotRecord& record);

    std::unique_ptr<ProcessDataWithBuffers> mSpare;
    ProcessDataManager& mData;
    PlugInsManager& mSlots;

    // Three stereo pairs (part record 1, part record 2, slot 0's alternate record) and
    // a silent channel that is never written.
    struct Scratch {
        alignas(64) float pairs[3][2][kMaxFrames];
        alignas(64) float silent[kMaxFrames];
    };
    std::unique_ptr<Scratch> mScratch;

    float mSmoothedLoad = 0.0f;
    float mReportFrames = 0.0f;     // frames since the last load report
    float mWorkerLoad = 0.0f;
    PerfMeasure mMeasure;
    IPerformanceManager* mStatistics = nullptr;
    IMidiTakeoverState* mTakeover = nullptr;
    float mSampleRate = 44100.0f;
    ParameterPacket mLoadPacket{kNoParameterId, 0, 0.0f};
    std::int32_t mReadBackInterval = 1320;
    std::int32_t mReadBackCounter = 0;
    std::array<std::uint8_t, kMixerSlots> mReadBack{};
    std::uint32_t mLastFrames = 0;   // frames of the previous block (column reference periods)
    std::array<std::int32_t, kMixerSlots> mCodes{};
    std::atomic<std::uint8_t> mParallel{0};
    std::atomic<std::uint8_t> mStop{0};
    std::thread mWorker;
    std::array<MixerSlotRecord, kRecords> mRecords;
};

} // namespace Zentara::WrapperLib
