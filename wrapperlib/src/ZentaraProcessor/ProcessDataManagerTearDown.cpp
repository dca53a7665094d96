// The block tear-down of the per-block data manager: what a processor produced goes
// back to the user interface, the host and the displays. Runs on the audio thread (or
// the part worker for part record 2): no lock, no wait; log lines are deferred.

#include "ProcessDataManager.h"

#include "AudioThreadLog.h"
#include "HostMidiOutput.h"

#include "Params/InstrumentParamDescArray.h"

#include <algorithm>

namespace Zentara::WrapperLib {

namespace {

constexpr std::int32_t kPolyPressureController = 131;

} // namespace

// Returns false only when the slot or the instrument's parameter table is invalid. Either way the
// output counts are zeroed before returning, so the next block never sees this block's outputs
// again.
bool ProcessDataManager::TearDownZentaraProcessData(ProcessDataWithBuffers& record, Steinberg::Vst::ProcessData& host,
                                                    std::uint32_t slot, PlugInHandler& handler, bool main)
{
    ZentaraProcessData& d = record.mData;
    auto emptyLists = [&] {
        d.mNumOutputData = 0;
        d.mNumOutputValues = 0;
    };
    if (slot >= kSlots) {
        AudioThreadLog::Post("process", kLogError, "Wrong slot id in TearDownZentaraProcessData: ", slot);
        // Consumed data blocks cannot be released through a slot queue that does not
        // exist; the counts still restart so that nothing is handed over twice.
        d.mNumDataChanges = 0;
        emptyLists();
        return false;
    }
    // The instrument's parameter table maps processor parameter indices to local ids. Output data,
    // output values and the note mirror all need it, so without it nothing can be routed.
    const InstrumentParamDesc* table =
        InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(static_cast<std::uint32_t>(handler.GetInstrumentId()));
    if (!table) {
        AudioThreadLog::Post("process", kLogError, "Wrong InstrumentId in TearDownZentaraProcessData: ",
                             AudioLogText{handler.GetName()});
        // The consumed blocks still go back to be freed: dropping them would leak.
        ReleaseConsumedData(record, slot);
        emptyLists();
        return false;
    }
    SlotQueues& queues = (*mQueues)[slot];

    // Maps a processor index to a global id for this slot through the table. When the index is
    // unknown it logs and returns false, and the caller skips just that change.
    auto globalIdOf = [&](std::int32_t processorIndex, ParamId& globalId) {
        const auto local = table->FindParamForProcessorParam(static_cast<std::uint32_t>(processorIndex));
        if (!local) {
            AudioThreadLog::Post("parameters", kLogError,
                                 "Audio Engine parameter not found on processor (ProcessorParamId =", processorIndex, ")");
            return false;
        }
        globalId = MakeGlobalParamId(slot, *local);
        return true;
    };

    // Output data.
    if (main && d.mOutputData && mHost) {
        // The block's messages are cut to the free room of the message queue. For example, 600
        // messages with 512 places free sends the first 512 and drops the rest with one log line.
        const std::size_t room = queues.mMessageOutputQueue.write_available();
        std::size_t count = d.mNumOutputData;
        if (count > room) {
            AudioThreadLog::Post("process", kLogError, "overflow too many output messages");
            count = room;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const OutputParameterDataChange& change = d.mOutputData[i];
            ParamId id = kInvalidParamId;
            if (!globalIdOf(change.mIndex, id))
                continue;
            const ParamDescriptor& descriptor = mHost->GetParamDescriptor(id);
            // The last argument is true when the descriptor does not allow this processor message
            // to be lost.
            AddDataMessageOnOutputQueue(slot, id, change.mData, change.mSize, !descriptor.mCanLoseMessageFromProcessor);
        }
    }
    d.mNumOutputData = 0;

    // Output values.
    if (main && d.mOutputValues && mHost && mOutputOverflow[slot].load(std::memory_order_relaxed) == 0) {
        for (std::uint32_t i = 0; i < d.mNumOutputValues; ++i) {
            const OutputParameterChange& change = d.mOutputValues[i];
            ParamId id = kInvalidParamId;
            if (!globalIdOf(change.mIndex, id))
                continue;
            const ParamDescriptor& descriptor = mHost->GetParamDescriptor(id);
            // Each value is scaled from the processor's range into the parameter's normalized
            // form, using that parameter's step count, before it is queued.
            const auto value = static_cast<float>(PlugInHandler::ScaleIProcessorValueToParam(
                descriptor, change.mValue, handler.GetParameterSteps(static_cast<std::uint32_t>(change.mIndex))));
            if (!AddParameterPacketOnOutputQueue(ParameterPacket{id, 0, value}, slot))
                break;   // the overflow flag drops the rest until the next drain
            if (mMidiOutput && descriptor.HasFlag(ParamFlag::kRealtimeMidi))
                mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue(MidiOutputValue{id, value, 0});
        }
    }
    d.mNumOutputValues = 0;

    ReleaseConsumedData(record, slot);

    // Feedback streams: the FIFO list is only resized while this slot is not torn down.
    if (main && d.mNumFeedbackStreams > 0 && d.mFeedbackStreams) {
        const auto& fifos = mFeedbackFifos[slot];
        // When the slot has fewer FIFOs than the engine reports streams, no stream is pushed at
        // all this block, not even the ones that would fit.
        if (fifos.size() < d.mNumFeedbackStreams) {
            AudioThreadLog::Post("param", kLogError, "Too many feedback streams in the engine");
        } else {
            for (std::uint32_t i = 0; i < d.mNumFeedbackStreams; ++i)
                if (FeedbackStream* stream = fifos[i]->GetStream(); stream && d.mFeedbackStreams[i])
                    stream->Push(d.mFeedbackStreams[i], d.mNumFrames);
        }
    }

    // MIDI out to the host.
    if (host.outputEvents && d.mMidiOut) {
        // One event is reused for every packet. ConvertToHostEvent fills it, and packets it
        // rejects are not added.
        Steinberg::Vst::Event event{};
        for (std::uint32_t i = 0; i < d.mNumMidiOut; ++i)
            if (ConvertToHostEvent(d.mMidiOut[i], event))
                host.outputEvents->addEvent(event);
    }

    // A non-main call mirrors notes only for slot 0. Both this slot's and slot 0's first-note ids
    // must be known, since slots above 0 also write into slot 0's range.
    if ((main || slot == 0) && mFirstKeyboardNote[slot].found && mFirstKeyboardNote[0].found)
        MirrorNotes(record, slot, *table);

    // The sender is woken once per block, after everything above has been queued, rather than once
    // per packet.
    if (mMidiOutput && mMidiOutput->HasAudioEvents())
        mMidiOutput->WakeSender();
    return true;
}

void ProcessDataManager::MirrorNotes(ProcessDataWithBuffers& record, std::uint32_t slot,
                                     const InstrumentParamDesc& table)
{
    // Taken by reference, so a found pressure id stays cached for the slot. The controller lookup
    // repeats only until it succeeds.
    Reserved& pressure = mPolyPressure[slot];
    if (!pressure.found) {
        const auto& controllers = table.GetReservedControllers();
        if (const auto it = controllers.find(kPolyPressureController); it != controllers.end() && !it->second.empty())
            pressure = Reserved{MakeGlobalParamId(slot, it->second.front()), true};
    }
    // Every entry is marked unused first, so only notes seen in this block are sent below.
    for (NoteEntry& entry : mNoteTable)
        entry.mParamId = -1;

    const bool midiOut = mMidiOutput && mMidiOutput->IsEnabled();
    const auto first = static_cast<std::int32_t>(mFirstKeyboardNote[slot].id);
    auto scan = [&](const ZentaraMIDIPacket* packets, std::uint32_t count) {
        if (!packets)
            return;
        for (std::uint32_t i = 0; i < count; ++i) {
            const ZentaraMIDIPacket& p = packets[i];
            // The high nibble of the status byte selects the message kind, and the low nibble is
            // the channel.
            const std::uint8_t kind = p.mBytes[0] & 0xF0;
            const auto channel = static_cast<std::uint8_t>(p.mBytes[0] & 0x0F);
            const std::uint8_t note = p.mBytes[1] & 0x7F;
            if (kind == 0x80 || kind == 0x90) {
                // Note-on velocity becomes a value in 0 to 1, for example 127 gives 1.0. Note-off,
                // and note-on with velocity 0, give 0.
                const float value = kind == 0x90 ? static_cast<float>(p.mBytes[2] & 0x7F) / 127.0f : 0.0f;
                NoteEntry& entry = mNoteTable[note];
                // The note's parameter id is first plus note, for example 1000 + 60 = 1060. A
                // later packet for the same note overwrites the entry, so only the last event per
                // note is sent.
                entry = NoteEntry{first + note, value, channel};
                if (midiOut) {
                    mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue(
                        MidiOutputValue{static_cast<ParamId>(entry.mParamId), value, 0});
                    if (mMidiOutput->GetMode() == 1)
                        mMidiOutput->AddMidiNoteOnAudioMidiOutputQueue(
                            note, static_cast<std::uint8_t>(static_cast<int>(value * 127.0f)), value > 0.0f, slot,
                            channel);
                }
            } else if (kind == 0xA0 && midiOut && pressure.found) {
                // Pressure goes to the single reserved pressure parameter, with the note number
                // carried in the third field.
                mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue(
                    MidiOutputValue{pressure.id, static_cast<float>(p.mBytes[2] & 0x7F) / 127.0f, note});
            }
        }
    };
    const ZentaraProcessData& d = record.mData;
    scan(d.mMidiOut, d.mNumMidiOut);
    // Input packets are scanned after the processor's MIDI output, so for the same note the input
    // event wins.
    scan(d.mMidiPackets, d.mNumMidiPackets);

    const ParamId firstOfSlot0 = mFirstKeyboardNote[0].id;
    for (std::uint32_t note = 0; note < mNoteTable.size(); ++note) {
        const NoteEntry& entry = mNoteTable[note];
        if (entry.mParamId == -1)   // internal ids have bit 31 set: only -1 means unused
            continue;
        AddParameterPacketOnOutputQueue(ParameterPacket{static_cast<std::uint32_t>(entry.mParamId), 0, entry.mValue},
                                        slot);
        if (slot > 0)
            AddParameterPacketOnOutputQueue(ParameterPacket{firstOfSlot0 + note, 0, entry.mValue}, 0);
    }
}

void ProcessDataManager::SetFeedbackStreamCount(std::uint32_t slot, std::uint32_t count, float sampleRate)
{
    if (slot >= kSlots)
        return;
    auto& fifos = mFeedbackFifos[slot];
    // Removed FIFOs drain and free their queues in their destructors.
    while (fifos.size() > count)
        fifos.pop_back();
    while (fifos.size() < count)
        fifos.push_back(std::make_unique<AudioStreamFifo>());
    // Every FIFO, kept or new, gets the new sample rate.
    for (auto& fifo : fifos)
        fifo->SetSampleRate(sampleRate);
}

AudioStreamFifo* ProcessDataManager::GetFeedbackFifo(std::uint32_t slot, std::uint32_t index)
{
    // Returns null for a bad slot or an index past the FIFO list, so callers must check the
    // result.
    if (slot >= kSlots || index >= mFeedbackFifos[slot].size())
        return nullptr;
    return mFeedbackFifos[slot][index].get();
}

std::uint32_t ProcessDataManager::GetFeedbackFifoCount(std::uint32_t slot) const
{
    // A bad slot counts as having no FIFOs instead of failing.
    return slot < kSlots ? static_cast<std::uint32_t>(mFeedbackFifos[slot].size()) : 0;
}

} // namespace Zentara::WrapperLib
