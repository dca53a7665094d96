#pragma once
// Per-block translation between the host's VST3 process data and the processor
// records, and the queues that carry values, data blocks and MIDI between the
// user-interface (message) thread and the audio thread.
//
// Threads: the constructor, SetUp, RefreshSlot, PushParamDataToProcessorFromUIThread,
// TimerCallback and ClearSlotQueues run on the message thread; the SetUp* operations,
// AddMidiPacket, AddParameterPacketOn*Queue, AddDataMessageOnOutputQueue and
// ReleaseConsumedData on the audio thread (or the part worker for part record 2),
// where nothing allocates, locks or writes the log directly (log lines go through
// the deferred audio-thread log, written by TimerCallback).

#include "FeedbackStream.h"
#include "IAudioMidiOutput.h"
#include "IProcessDataHost.h"
#include "PlugInHandler.h"
#include "ProcessDataQueues.h"
#include "ZentaraProcessData.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Zentara::WrapperLib {

class PlugInsManager;
class InstrumentParamDesc;

// Set-up codes of SetUpMidi and AddMidiPacket.
namespace MidiCode {
inline constexpr std::int32_t kNormal = 0;
inline constexpr std::int32_t kHoldFirstNoteOn = 1;   // the first note-on is held back
inline constexpr std::int32_t kHolding = 2;           // a note-on is held back: everything waits
inline constexpr std::int32_t kOnlyNoteOffs = 4;      // only note-offs pass
} // namespace MidiCode

class ProcessDataManager {
public:
    static constexpr std::uint32_t kSlots = 4;
    static constexpr std::uint32_t kValueSlots = 3;      // slots with value mirrors
    static constexpr std::uint32_t kTimerIntervalMs = 20;
    static constexpr std::uint32_t kReleasesPerTick = 4098;
    static constexpr std::uint32_t kMessagesPerTick = 514;

    ProcessDataManager();
    virtual ~ProcessDataManager();
    ProcessDataManager(const ProcessDataManager&) = delete;
    ProcessDataManager& operator=(const ProcessDataManager&) = delete;

    // The plug-in object drives this every kTimerIntervalMs on the message thread.
    virtual void TimerCallback();
    // Keeps every event other than notes.
    virtual bool FilterMidiEvent(const ZentaraMIDIPacket& /*packet*/) { return true; }

    void SetUp(IProcessDataHost* host, PlugInsManager* slots);
    // Re-reads the slot's value mirrors and reserved ids from its instrument. The mirrors
    // are resized, so only while no block of the slot runs (the audio thread reads them).
    void RefreshSlot(std::uint32_t slot);

    // ---- Audio thread ----
    bool SetUpZentaraProcessData(Steinberg::Vst::ProcessData& host, ProcessDataWithBuffers& record,
                                 std::uint32_t slot, PlugInHandler& handler, bool main);
    void SetUpAudio(Steinberg::Vst::ProcessData& host, ProcessDataWithBuffers& record, PlugInHandler& handler);
    bool SetUpParams(Steinberg::Vst::IParameterChanges* changes, ProcessDataWithBuffers& record, std::uint32_t slot,
                     PlugInHandler& handler, bool offline = false);
    bool AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& record, ParamId globalId, float value,
                                              std::int32_t sampleOffset, std::uint32_t slot, PlugInHandler& handler);
    void SetUpMidi(Steinberg::Vst::IEventList* events, ProcessDataWithBuffers& record, std::uint32_t slot,
                   PlugInHandler& handler, std::int32_t& code);
    void AddMidiPacket(std::uint32_t slot, PlugInHandler& handler, ProcessDataWithBuffers& record,
                       const ZentaraMIDIPacket& packet, std::int32_t& code);
    bool SteinbergToZentaraMIDIPacket(const Steinberg::Vst::Event& event, ZentaraMIDIPacket& packet);
    bool AddParameterPacketOnOutputQueue(const ParameterPacket& packet, std::uint32_t slot);
    // A processor's data block for the user-interface thread: copied into the slot's
    // arena (up to 8,192 bytes when there is room), else into a heap block unless
    // `allowHeap` is false, in which case it is dropped.
    bool AddDataMessageOnOutputQueue(std::uint32_t slot, ParamId globalId, const void* data, std::uint64_t size,
                                     bool allowHeap);
    // After a block: hands the record's consumed input data blocks to the release queue.
    void ReleaseConsumedData(ProcessDataWithBuffers& record, std::uint32_t slot);
    // After a record ran: output data and values to the user-interface queues, consumed
    // data to the release queue, feedback streams to their FIFOs, MIDI out to the host's
    // output events, the block's notes to the "KeyboardNote" parameters. False after a
    // refusal (slot above 3, instrument without descriptors); the record's lists are
    // emptied either way.
    bool TearDownZentaraProcessData(ProcessDataWithBuffers& record, Steinberg::Vst::ProcessData& host,
                                    std::uint32_t slot, PlugInHandler& handler, bool main);

    // ---- Message thread ----
    // Resizes the slot's stream FIFO list to `count` (removed FIFOs are drained and
    // freed, new ones start empty) and sets every FIFO's sample rate. Only while no
    // block of the slot is torn down.
    void SetFeedbackStreamCount(std::uint32_t slot, std::uint32_t count, float sampleRate);
    // The FIFO whose address a stream parameter holds; null when out of range.
    AudioStreamFifo* GetFeedbackFifo(std::uint32_t slot, std::uint32_t index);
    std::uint32_t GetFeedbackFifoCount(std::uint32_t slot) const;
    // The hardware-controller MIDI output fed by the tear-down (not owned; may be null).
    void SetAudioMidiOutput(IAudioMidiOutput* output) { mMidiOutput = output; }
    bool PushParamDataToProcessorFromUIThread(ParamId globalId, const void* value, std::size_t size);
    void ClearSlotQueues(std::uint32_t slot, bool withMidi);

    // Held notes of a slot (a bit per note) and their count.
    std::uint32_t GetHeldNoteCount(std::uint32_t slot) const { return mHeldNotes[slot].count; }
    std::array<std::uint64_t, 2> GetHeldNoteBits(std::uint32_t slot) const
    {
        return {mHeldNotes[slot].bits[0], mHeldNotes[slot].bits[1]};
    }
    SlotQueues& GetQueues(std::uint32_t slot) { return (*mQueues)[slot]; }
    float GetMirroredValue(ParamId globalId) const;

private:
    struct HeldNotes {
        std::uint64_t bits[2] = {0, 0};
        std::uint32_t count = 0;
    };
    struct Reserved {
        ParamId id = kInvalidParamId;
        bool found = false;
    };

    float* Mirror(ParamId globalId);
    void UpdateMirror(ParamId globalId, float value);
    bool AppendPacket(ProcessDataWithBuffers& record, const ParamDescriptor& descriptor, const ParameterPacket& packet);
    bool HandleHostChange(Steinberg::Vst::IParamValueQueue& queue, ProcessDataWithBuffers& record,
                          std::uint32_t slot, PlugInHandler& handler, bool offline);
    bool ReleaseMessage(SlotQueues& queues, const DataMessage& message);
    void FreeReleaseQueue(std::uint32_t slot, std::uint32_t limit);

    IProcessDataHost* mHost = nullptr;
    PlugInsManager* mSlots = nullptr;
    std::atomic<std::uint8_t> mSetUp{0};
    std::unique_ptr<QueueBlock> mQueues;
    std::array<std::atomic<std::uint8_t>, kSlots> mOutputOverflow{};
    // Data blocks pushed to a slot and not yet freed (message thread only).
    std::array<std::size_t, kSlots> mInFlight{};

    std::array<Reserved, kSlots> mAllSoundsOff{};
    std::array<Reserved, kSlots> mAllNotesOff{};
    Reserved mMidiChannel;
    std::array<Reserved, kSlots> mFirstKeyboardNote{};
    // Current values of each slot's host and internal parameters, by local index.
    std::array<std::vector<float>, kValueSlots> mHostValues;
    std::array<std::vector<float>, kValueSlots> mInternalValues;
    std::array<HeldNotes, kSlots> mHeldNotes{};

    // The notes of the block being torn down, mirrored into the "KeyboardNote" parameters.
    struct NoteEntry {
        std::int32_t mParamId = -1;   // global id; -1 when unused this block
        float mValue = 0.0f;          // velocity / 127, 0 for a note-off
        std::int32_t mChannel = 0;
    };
    std::array<NoteEntry, 128> mNoteTable{};
    std::array<Reserved, kSlots> mPolyPressure{};   // the parameter mapped to controller 131
    std::array<std::vector<std::unique_ptr<AudioStreamFifo>>, kSlots> mFeedbackFifos;
    IAudioMidiOutput* mMidiOutput = nullptr;

    void MirrorNotes(ProcessDataWithBuffers& record, std::uint32_t slot, const InstrumentParamDesc& table);
};

} // namespace Zentara::WrapperLib
