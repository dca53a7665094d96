// The message-thread side of the per-block data manager: set-up, the user-interface
// producers, the 20 ms drain of the output queues and the clearing of a slot's queues.

#include "ProcessDataManager.h"

#include "AudioThreadLog.h"
#include "PlugInsManager.h"

#include "Params/InstrumentParamDescArray.h"
#include "basictools/CLog.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Zentara::WrapperLib {

// The queues of all slots live in one heap block, indexed by slot.
ProcessDataManager::ProcessDataManager() : mQueues(std::make_unique<QueueBlock>()) {}

ProcessDataManager::~ProcessDataManager()
{
    ZLOG("exit", kLogDebug, "In : ProcessDataManager");
    // Every slot's queues are cleared, MIDI included, so data blocks still queued are freed.
    for (std::uint32_t slot = 0; slot < kSlots; ++slot)
        ClearSlotQueues(slot, true);
    ZLOG("exit", kLogDebug, "Out : ProcessDataManager");
}

void ProcessDataManager::SetUp(IProcessDataHost* host, PlugInsManager* slots)
{
    // A second call is only logged; the host and slot manager are then replaced.
    if (mSetUp.load() != 0)
        ZLOG("internal", kLogError, "second call to this function processDataManager::SetUp should not happen");
    mHost = host;
    mSlots = slots;
    // Set even with a null host; the methods that need the host also test mHost.
    mSetUp.store(1);
    if (!mHost)
        return;
    // The MIDI channel and the first keyboard note are looked up for slot 0 here; RefreshSlot
    // fills in the keyboard note of other slots.
    if (const auto id = mHost->GetReservedParamId(ReservedParam::MidiChannel, 0))
        mMidiChannel = Reserved{*id, true};
    else
        ZLOG("internal", kLogError, "Couldn't find \"MIDI Channel\" reserved param.");
    if (const auto id = mHost->GetReservedParamId(ReservedParam::FirstKeyboardNote, 0))
        mFirstKeyboardNote[0] = Reserved{*id, true};
}

void ProcessDataManager::RefreshSlot(std::uint32_t slot)
{
    if (!mHost || slot >= kSlots)
        return;
    // Instrument id 0 means no instrument. With no descriptor table, the slot keeps its previous
    // mirrors and reserved ids.
    const std::uint32_t instrument = mHost->GetSlotInstrumentId(slot);
    const InstrumentParamDesc* table = instrument != 0
                                           ? InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrument)
                                           : nullptr;
    if (!table)
        return;
    // Only slots 0 to 2 have value mirrors; slot 3 gets only its reserved ids.
    if (slot < kValueSlots) {
        mHostValues[slot].assign(table->GetVstParamCount(), 0.0f);
        mInternalValues[slot].assign(table->GetInternalParamCount(), 0.0f);
        // Entries are read at each local index k, and the internal ones through
        // MakeInternalParamId(k).
        for (std::size_t k = 0; k < mHostValues[slot].size(); ++k)
            mHostValues[slot][k] = mHost->GetParamFloat(MakeGlobalParamId(slot, static_cast<ParamId>(k)));
        for (std::size_t k = 0; k < mInternalValues[slot].size(); ++k)
            mInternalValues[slot][k] =
                mHost->GetParamFloat(MakeGlobalParamId(slot, MakeInternalParamId(static_cast<std::uint32_t>(k))));
    }
    // A name missing from the table gives a Reserved with found false, which replaces any earlier
    // id.
    auto reserved = [&](const char* name) {
        const auto local = table->FindParameterId(name);
        return local ? Reserved{MakeGlobalParamId(slot, *local), true} : Reserved{};
    };
    mAllSoundsOff[slot] = reserved("VST3_CtrlAllSoundsOff");
    mAllNotesOff[slot] = reserved("VST3_CtrlAllNotesOff");
    if (const auto id = mHost->GetReservedParamId(ReservedParam::FirstKeyboardNote, slot))
        mFirstKeyboardNote[slot] = Reserved{*id, true};
}

float* ProcessDataManager::Mirror(ParamId globalId)
{
    // Slot 3 and above have no mirror. An index past the slot's vector also gives null, as does
    // any slot never refreshed.
    const std::uint32_t slot = GetSlotFromParamId(globalId);
    if (slot >= kValueSlots)
        return nullptr;
    const std::uint32_t index = GetParamIndex(GetLocalParamId(globalId));
    auto& values = IsInternalParamId(globalId) ? mInternalValues[slot] : mHostValues[slot];
    return index < values.size() ? &values[index] : nullptr;
}

float ProcessDataManager::GetMirroredValue(ParamId globalId) const
{
    // A missing mirror reads as 0.
    const float* mirror = const_cast<ProcessDataManager*>(this)->Mirror(globalId);
    return mirror ? *mirror : 0.0f;
}

void ProcessDataManager::UpdateMirror(ParamId globalId, float value)
{
    if (float* mirror = Mirror(globalId))
        *mirror = value;
}

bool ProcessDataManager::PushParamDataToProcessorFromUIThread(ParamId globalId, const void* value, std::size_t size)
{
    if (mSetUp.load() == 0 || !mHost) {
        ZLOG("message", kLogError, "you need to call setup first to use the base processor ptr");
        return false;
    }
    const std::uint32_t slot = GetSlotFromParamId(globalId);
    if (slot >= kSlots) {
        ZLOG("internal", kLogError, "out of range param id ", globalId, "\n[LOG] ## slot_id = ", slot);
        return false;
    }
    const ParamDescriptor& descriptor = mHost->GetParamDescriptor(globalId);
    if (descriptor.mName.empty()) {
        ZLOG("internal", kLogError, "message could not be delivered because descriptor does not exist for param ",
             globalId);
        return false;
    }
    SlotQueues& queues = (*mQueues)[slot];

    // For values that are not sent to the processor, only the 128 ids starting at the slot's first
    // keyboard-note id are handled, and each becomes a MIDI note on the UI queue.
    if (!descriptor.IsTransmitted()) {
        const Reserved& first = mFirstKeyboardNote[slot];
        if (first.found && globalId >= first.id && globalId < first.id + 128 && value && size >= sizeof(float)) {
            float v = 0.0f;
            std::memcpy(&v, value, sizeof v);
            // The value becomes a velocity by truncation: 0.5 gives 63 and a note-on, while 0
            // gives a note-off. The note number is the id's distance from the first keyboard-note
            // id, on channel 0, at offset 0.
            const auto velocity = static_cast<std::uint8_t>(static_cast<int>(v * 127.0f));
            const ZentaraMIDIPacket note{{static_cast<std::uint8_t>(velocity > 0 ? 0x90 : 0x80),
                                          static_cast<std::uint8_t>(globalId - first.id), velocity, 0},
                                         0, 3};
            // A note played on slot 0 reaches every slot's processor.
            if (slot == 0)
                for (SlotQueues& q : *mQueues)
                    q.mUiMidiQueue.push(note);
            else
                queues.mUiMidiQueue.push(note);
            return true;
        }
        ZLOG("internal", kLogInfo, "this message is not handled yet for param ", descriptor.mName);
        // Other values of this kind are accepted and dropped.
        return true;
    }

    const bool isData = descriptor.IsData();
    // A plain value must be exactly one float; data parameters take any size.
    if (!value || (!isData && size != sizeof(float))) {
        ZLOG("internal", kLogError, "message and data size are not coherent for param ", descriptor.mName);
        return false;
    }
    PlugInHandler* handler = nullptr;
    if (mSlots && slot < mSlots->GetSlotCount())
        handler = mSlots->GetEntry(PlugInsManager::Entry::Main, slot).mHandler.get();

    if (!isData) {
        float v = 0.0f;
        std::memcpy(&v, value, sizeof v);
        // While audio is not running, the value goes straight to the main processor through its
        // handler. Otherwise it is queued with the slot's instrument id, which SetUpParams
        // compares, so a value pushed for a previous instrument is dropped.
        if (!mHost->IsAudioProcessing()) {
            ParameterPacket packet{};
            if (!handler || !handler->CreateParameterPacket(descriptor, v, &packet)) {
                ZLOG("message", kLogError, " CreateParamPacket failed for param ", descriptor.mName);
                return false;
            }
            handler->ApplyParameterPacket(packet);
            return true;
        }
        const ParamInputEntry entry{static_cast<std::int32_t>(mHost->GetSlotInstrumentId(slot)),
                                    static_cast<std::int32_t>(globalId), v};
        if (!queues.mParamInputQueue.push(entry)) {
            ZLOG("message", kLogError, " Push failed in mParamInputQueue for param ", descriptor.mName);
            return false;
        }
        return true;
    }

    ZLOG("parameters", kLogInfo, "Controller::pushToProcessQueue Data (", descriptor.mName, ")");
    // Data also goes straight to the processor while audio is stopped; `count` passes the size in.
    if (!mHost->IsAudioProcessing()) {
        auto count = static_cast<std::int32_t>(size);
        return handler && handler->SetProcessorParameterData(static_cast<std::uint32_t>(descriptor.mProcessorParamIndex),
                                                             value, &count);
    }
    // Blocks the audio thread has finished with are freed first, which can make room under the
    // in-flight cap.
    FreeReleaseQueue(slot, kReleasesPerTick);
    // Every block in flight must find a place in the release queue later.
    if (mInFlight[slot] >= kReleaseCapacity) {
        ZLOG("message", kLogError, " Push failed in mMessageInputQueue for param ", descriptor.mName);
        return false;
    }
    // A zero-size block still gets one byte, so the packet carries a non-null pointer.
    void* block = std::malloc(size > 0 ? size : 1);
    if (!block)
        return false;
    std::memcpy(block, value, size);
    ZLOG("parameters", kLogDebug, " Push on message queue ", descriptor.mName, " : data ");
    const DataPacket packet{static_cast<std::uint32_t>(descriptor.mProcessorParamIndex), 0, size, block};
    // On a full queue the copy is freed at once. A block counts as in flight only after a
    // successful push, until FreeReleaseQueue frees it.
    if (!queues.mMessageInputQueue.push(packet)) {
        ZLOG("message", kLogError, " Push failed in mMessageInputQueue for param ", descriptor.mName);
        std::free(block);
        return false;
    }
    ++mInFlight[slot];
    return true;
}

void ProcessDataManager::FreeReleaseQueue(std::uint32_t slot, std::uint32_t limit)
{
    SlotQueues& queues = (*mQueues)[slot];
    ReleaseEntry entry{};
    // Frees at most `limit` released blocks per call, and the in-flight count never drops below
    // zero.
    for (std::uint32_t i = 0; i < limit && queues.mReleaseQueue.pop(entry); ++i) {
        std::free(entry.mData);
        if (mInFlight[slot] > 0)
            --mInFlight[slot];
    }
}

bool ProcessDataManager::ReleaseMessage(SlotQueues& queues, const DataMessage& message)
{
    // A null block throws; the callers catch and log the error.
    if (!message.mData)
        throw std::logic_error("invalid free");
    queues.mMessagePending = false;
    // Heap blocks are freed. Arena blocks are released in the order they were written, with the
    // read offset moving past each one.
    if (message.mInArena == 0) {
        std::free(message.mData);
        return true;
    }
    const auto start = static_cast<std::uint64_t>(message.mData - queues.mArena.data());
    const std::uint64_t read = queues.mArenaRead.load(std::memory_order_relaxed);
    // Example: a read offset of 100 and a 40-byte message at 100 leave the read offset at 140.
    // Once the read offset is past kArenaWrapLimit, the writer has started again at 0, so the
    // message must start at 0 and the read offset becomes its size.
    if (read <= kArenaWrapLimit) {
        if (start != read)
            throw std::logic_error("double free");
        queues.mArenaRead.store(read + message.mSize, std::memory_order_release);
    } else {
        if (start != 0)
            throw std::logic_error("double free");
        queues.mArenaRead.store(message.mSize, std::memory_order_release);
    }
    return true;
}

void ProcessDataManager::TimerCallback()
{
    // Flushed first, so lines posted by the audio thread since the last tick are written.
    AudioThreadLog::Get().Flush();
    if (mSetUp.load() == 0)
        ZLOG("message", kLogError, "you need to call setup first");
    ZLOG("message", kLogDebug, "run ProcessDataManager::timerCallback");
    if (!mHost)
        return;
    // Only slots 0 to 2 are drained each tick.
    for (std::uint32_t slot = 0; slot < kValueSlots; ++slot) {
        SlotQueues& queues = (*mQueues)[slot];
        try {
            FreeReleaseQueue(slot, kReleasesPerTick);

            DataMessage message{};
            std::uint32_t taken = 0;
            while (taken < kMessagesPerTick && queues.mMessageOutputQueue.pop(message)) {
                // mMessagePending marks a popped message that has not yet been released; finding
                // it set means the previous message was never released.
                if (queues.mMessagePending)
                    throw std::logic_error("forgot to free");
                queues.mMessagePending = true;
                ++taken;
                mHost->SetParamValueFromProcessor(message.mParamId, ParamValue(message.mData, message.mSize));
                ReleaseMessage(queues, message);
            }
            // Reaching the per-tick limit with messages left is logged; the rest wait for the next
            // tick.
            if (taken == kMessagesPerTick && queues.mMessageOutputQueue.read_available() > 0)
                ZLOG("message", kLogError, "Condition failed  => nb_messages_max >= 0\nin file : ",
                     "ProcessDataManager.cpp", ":", __LINE__, "\n",
                     "too many messages pushed on mMessageOutputQueue by audioengine");

            ParameterPacket packet{};
            for (std::uint32_t i = 0; i < kMessagesPerTick && queues.mParamOutputQueue.pop(packet); ++i)
                mHost->SetParamValueFromProcessor(packet.mId, ParamValue(packet.mValue));
        } catch (const std::exception& e) {
            // An error stops this slot's drain for the tick but not the drain of the other slots.
            ZLOG("message", kLogError, "ProcessDataManager::timerCallback working quit unexpectedly: ", e.what());
        }
        // The overflow flag set by AddParameterPacketOnOutputQueue is cleared every tick, even
        // after an error.
        mOutputOverflow[slot].store(0);
    }
    // Called once per tick, after every slot has been drained.
    mHost->AfterQueueDrain();
}

void ProcessDataManager::ClearSlotQueues(std::uint32_t slot, bool withMidi)
{
    if (slot >= kSlots)
        return;
    SlotQueues& queues = (*mQueues)[slot];
    DataPacket data{};
    // These data blocks never reached the audio thread, so they are freed here and leave the
    // in-flight count.
    while (queues.mMessageInputQueue.pop(data)) {
        std::free(data.mData);
        if (mInFlight[slot] > 0)
            --mInFlight[slot];
    }
    // With kReleaseCapacity as the limit, the whole release queue is freed.
    FreeReleaseQueue(slot, static_cast<std::uint32_t>(kReleaseCapacity));
    queues.mParamInputQueue.reset();
    queues.mInternalParamQueue.reset();
    // The MIDI queues, held notes included, are kept unless `withMidi` is true.
    if (withMidi) {
        queues.mUiMidiQueue.reset();
        queues.mHeldNoteQueue.reset();
    }
    DataMessage message{};
    // Each output message is released separately, so one failure is logged and the rest are still
    // released.
    while (queues.mMessageOutputQueue.pop(message)) {
        try {
            ReleaseMessage(queues, message);
        } catch (const std::exception& e) {
            ZLOG("message", kLogError, "ProcessDataManager::ClearSlotQueues: ", e.what());
        }
    }
    // Output values are discarded.
    queues.mParamOutputQueue.consume_all([](const ParameterPacket&) {});
}

} // namespace Zentara::WrapperLib
