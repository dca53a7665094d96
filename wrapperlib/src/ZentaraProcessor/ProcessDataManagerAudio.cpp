// The audio-thread side of the per-block data manager: the host's VST3 process data
// becomes a processor record (audio pointers, transport, parameter packets, MIDI
// packets), and the audio-side producers of the output queues.

#include "ProcessDataManager.h"

#include "AudioThreadLog.h"
#include "PlugInsManager.h"

#include "Params/InstrumentParamDescArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Zentara::WrapperLib {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A relative controller at this value moves nothing; values above it raise the target and values
// below it lower the target.
constexpr float kRelativeCentre = 0.503937f;   // 64/127, the centre of a relative controller
// Two places are needed because AppendPacket can add a second value for a parameter that is shared
// with another processor parameter.
constexpr std::uint32_t kValueReserve = 2;     // the list stops taking packets with fewer places free

// A note-on needs status 0x9n and a velocity above 0.
bool IsNoteOn(const ZentaraMIDIPacket& p) { return (p.mBytes[0] & 0xF0) == 0x90 && p.mBytes[2] > 0; }
bool IsNoteOff(const ZentaraMIDIPacket& p)
{
    // Status 0x8n counts as a note-off, and so does 0x9n with velocity 0.
    return (p.mBytes[0] & 0xF0) == 0x80 || ((p.mBytes[0] & 0xF0) == 0x90 && p.mBytes[2] == 0);
}

// Truncates: 0.5 gives 63 and 1.0 gives 127; values outside 0 to 1 are clamped.
std::uint8_t Scaled7(float value) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value * 127.0f), 0, 127)); }

} // namespace

bool ProcessDataManager::SetUpZentaraProcessData(ProcessData& host, ProcessDataWithBuffers& record, std::uint32_t slot,
                                                 PlugInHandler& handler, bool main)
{
    // Only logged; the block is still set up.
    if (mSetUp.load(std::memory_order_relaxed) == 0)
        AudioThreadLog::Post("message", kLogError, "you need to call setup first");
    ZentaraProcessData& d = record.mData;
    // Every per-block count starts at zero, so nothing from the last block is sent again.
    d.mNumMidiPackets = 0;
    d.mNumMidiOut = 0;
    d.mNumValueChanges = 0;
    d.mNumOutputValues = 0;
    d.mNumOutputData = 0;
    d.mNumDataChanges = 0;
    SetUpAudio(host, record, handler);
    bool result = true;
    // Above slot 3, the audio is still set up but no parameters are read.
    if (slot > 3) {
        AudioThreadLog::Post("process", kLogError,
                             "This function be called from the audio thread, OR the audio thread ID is wrong which "
                             "means another functions has been called from the wrong thread");
    } else if (main) {
        // Only the main record takes data blocks, UI values and host changes; other records return
        // true.
        result = SetUpParams(host.inputParameterChanges, record, slot, handler, host.processMode == kOffline);
    }
    // The slot MIDI outputs are reset for every record, main or not.
    record.ResetSlotMidiOutputs();
    return result;
}

void ProcessDataManager::SetUpAudio(ProcessData& host, ProcessDataWithBuffers& record, PlugInHandler& handler)
{
    ZentaraProcessData& d = record.mData;
    // A negative sample count gives 0 frames.
    d.mNumFrames = host.numSamples > 0 ? static_cast<std::uint32_t>(host.numSamples) : 0;
    d.mOffline = host.processMode == kOffline ? 1 : 0;
    if (const ProcessContext* context = host.processContext) {
        d.mSampleRate = static_cast<float>(context->sampleRate);
        // Tempo and song position change only when the host marks them valid; otherwise the record
        // keeps its previous values.
        if (context->state & ProcessContext::kTempoValid)
            d.mTempo = static_cast<float>(context->tempo);
        d.mPlaying = (context->state & ProcessContext::kPlaying) ? 1 : 0;
        if (context->state & ProcessContext::kProjectTimeMusicValid)
            d.mTransport.mSongPosition = static_cast<float>(context->projectTimeMusic);
    }
    d.mTransport.mOffline = d.mOffline;
    d.mTransport.mSampleRate = d.mSampleRate;
    d.mTransport.mTempo = d.mTempo;
    d.mTransport.mPlaying = d.mPlaying;

    const ProcessorInfo& info = handler.GetInfo();
    const bool hasOutputs = host.numOutputs > 0 && host.outputs;
    d.mNumOutputs = hasOutputs ? host.outputs[0].numChannels : 0;
    // A processor with only aux inputs takes the host's first input bus as its aux input.
    const bool auxOnly = info.mAuxInputChannels > 0 && info.mInputChannels == 0;
    const bool hasInputs = host.numInputs > 0 && host.inputs;
    d.mNumInputs = 0;
    d.mNumAuxInputs = 0;
    if (hasInputs) {
        if (auxOnly) {
            d.mNumAuxInputs = static_cast<std::uint32_t>(std::max(host.inputs[0].numChannels, 0));
        } else {
            d.mNumInputs = host.inputs[0].numChannels;
            // Otherwise bus 0 is the main input and bus 1, when present, is the aux input; a
            // negative channel count becomes 0.
            d.mNumAuxInputs = host.numInputs > 1 ? static_cast<std::uint32_t>(std::max(host.inputs[1].numChannels, 0)) : 0;
        }
    }
    // The host's tables of the last block may be gone: nothing is kept from it.
    d.mInputs = nullptr;
    d.mAuxInputs = nullptr;
    d.mOutputs = nullptr;
    if (hasOutputs) {
        if (hasInputs && !auxOnly) {
            const AudioBusBuffers& bus = host.inputs[0];
            if (bus.numChannels > 2)
                AudioThreadLog::Post("process", kLogInfo, "nb of channels not supported: ", bus.numChannels);
            else if (bus.numChannels > 0 && bus.channelBuffers32 && bus.channelBuffers32[0])
                d.mInputs = bus.channelBuffers32;
            else
                d.mNumInputs = 0;
        }
        const AudioBusBuffers& out = host.outputs[0];
        // Only mono or stereo output is passed on; any other channel count leaves no output table.
        if (out.numChannels == 1 || out.numChannels == 2)
            d.mOutputs = out.channelBuffers32;
        else
            AudioThreadLog::Post("process", kLogInfo, "nb of channels not supported: ", out.numChannels);
        if (!d.mOutputs)
            d.mNumOutputs = 0;   // no table to write into
        // The aux bus is bus 0 for an aux-only processor and bus 1 otherwise.
        const std::int32_t auxBus = auxOnly ? 0 : 1;
        if (hasInputs && auxBus < host.numInputs) {
            const AudioBusBuffers& aux = host.inputs[auxBus];
            if (aux.numChannels > 2)
                AudioThreadLog::Post("process", kLogInfo, "nb of aux channels not supported: ", aux.numChannels);
            else if (aux.numChannels > 0 && aux.channelBuffers32 && aux.channelBuffers32[0])
                d.mAuxInputs = aux.channelBuffers32;
        }
        if (!d.mAuxInputs)
            d.mNumAuxInputs = 0;
    } else {
        AudioThreadLog::Post("process", kLogInfo, "no output bus ...");
    }
    // The feedback stream buffers are taken from the handler on every block.
    d.mFeedbackStreams = handler.GetFeedbackBuffers();
    d.mNumFeedbackStreams = handler.GetFeedbackCount();
}

bool ProcessDataManager::AppendPacket(ProcessDataWithBuffers& record, const ParamDescriptor& descriptor,
                                      const ParameterPacket& packet)
{
    // When the value list is full, the packet is dropped, and so is the shared second packet.
    if (!record.AppendValue(packet)) {
        AudioThreadLog::Post("process", kLogError, "too many param messages in input, overflow, param ",
                             AudioLogText{descriptor.mName}, " ignored");
        return false;
    }
    // A parameter shared with a second processor parameter drives both.
    if (descriptor.mTransmission == Transmission::kBoth && descriptor.mPreProcessorParamIndex)
        record.AppendValue(ParameterPacket{*descriptor.mPreProcessorParamIndex, packet.mSampleOffset, packet.mValue});
    return true;
}

bool ProcessDataManager::SetUpParams(IParameterChanges* changes, ProcessDataWithBuffers& record, std::uint32_t slot,
                                     PlugInHandler& handler, bool offline)
{
    // With no host, or with a slot out of range, there is nothing to read, and this counts as
    // success.
    if (slot >= kSlots || !mHost)
        return true;
    SlotQueues& queues = (*mQueues)[slot];
    ZentaraProcessData& d = record.mData;

    DataPacket data{};
    // UI data blocks go first, up to kMaxDataPackets per block; the rest stay queued for later
    // blocks.
    while (d.mNumDataChanges < kMaxDataPackets && queues.mMessageInputQueue.pop(data))
        record.AppendData(data);

    const auto instrument = static_cast<std::int32_t>(mHost->GetSlotInstrumentId(slot));
    ParamInputEntry input{};
    // UI values, and then values sent from other slots, are taken while at least kValueReserve
    // places are free; the rest wait in their queues for the next block.
    while (record.FreeValueSlots() >= kValueReserve && queues.mParamInputQueue.pop(input)) {
        // An entry stamped with another instrument was pushed before the slot changed instrument,
        // and it is dropped.
        if (input.mInstrumentId != instrument) {
            AudioThreadLog::Post("message", kLogError, " GUI pushed an internal parameter for the wrong instrument");
            continue;
        }
        const ParamDescriptor& descriptor = mHost->GetParamDescriptor(static_cast<ParamId>(input.mParamId));
        ParameterPacket packet{};
        if (handler.CreateParameterPacket(descriptor, input.mValue, &packet))
            AppendPacket(record, descriptor, packet);
    }
    InternalParamEntry internal{};
    while (record.FreeValueSlots() >= kValueReserve && queues.mInternalParamQueue.pop(internal)) {
        const ParamDescriptor& descriptor = mHost->GetParamDescriptor(static_cast<ParamId>(internal.mParamId));
        ParameterPacket packet{};
        if (handler.CreateParameterPacket(descriptor, internal.mValue, &packet)) {
            // A value from another slot keeps the sample offset it was given there.
            packet.mSampleOffset = internal.mSampleOffset;
            AppendPacket(record, descriptor, packet);
        }
    }

    bool result = true;
    if (changes) {
        const int32 count = changes->getParameterCount();
        // The call comes before `&& result`, so every host queue is handled even after one fails;
        // the result is false if any queue failed.
        for (int32 i = 0; i < count; ++i)
            if (IParamValueQueue* queue = changes->getParameterData(i))
                result = HandleHostChange(*queue, record, slot, handler, offline) && result;
    }
    return result;
}

bool ProcessDataManager::HandleHostChange(IParamValueQueue& queue, ProcessDataWithBuffers& record, std::uint32_t slot,
                                          PlugInHandler& handler, bool offline)
{
    // The host's id may be a MIDI controller helper parameter, which is routed through the
    // assignment table to another target.
    const ParamId h = queue.getParameterId();
    const std::uint32_t instrument = mHost->GetSlotInstrumentId(slot);
    const InstrumentParamDesc* table = instrument != 0
                                           ? InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrument)
                                           : nullptr;
    MidiAssignment assignment;
    bool assigned = false;
    const std::uint32_t firstHelper = table ? table->GetFirstMIDICCHelperVstIndex() : kMidiHelperUnset;
    if (firstHelper != kMidiHelperUnset && IsMIDICCHelperParam(firstHelper, h)) {
        // Helper ids are grouped by channel: with first helper F, the id F + 2 *
        // kMidiHelperControllers + 7 means channel 2, controller 7.
        const std::uint32_t channel = (h - firstHelper) / kMidiHelperControllers;
        const std::uint32_t controller = (h - firstHelper) % kMidiHelperControllers;
        // An unassigned controller is ignored without error, and so is any controller while MIDI
        // learn is active.
        if (!mHost->GetMidiAssignment(channel, controller, assignment) || assignment.mTarget == kInvalidParamId ||
            mHost->IsMidiLearnActive())
            return true;   // an unassigned controller moves nothing
        // Offline, takeover modes 1 and 2 are turned off, so every value is applied.
        if (offline && (assignment.mTakeover == 1 || assignment.mTakeover == 2))
            assignment.mTakeover = 0;
        assigned = true;
    } else {
        // A plain host parameter targets itself over the full 0 to 1 range.
        assignment = MidiAssignment{h, 0.0f, 1.0f, false, 0};
    }
    const ParamId target = assignment.mTarget;
    const ParamDescriptor& descriptor = mHost->GetParamDescriptor(target);
    // An empty descriptor name marks an unknown id, and the change is refused.
    if (descriptor.mName.empty()) {
        AudioThreadLog::PostAt(__FILE__, __LINE__, __func__, "process", kLogError, "error paramid unknown");
        return false;
    }
    if (descriptor.IsTransmitted()) {
        // A transmitted target must belong to this slot, except that slot 0 may reach every slot.
        if (GetSlotFromParamId(target) != slot && !(slot == 0 && GetSlotFromParamId(target) < kSlots))
            return true;
        if (descriptor.mProcessorParamIndex < 0) {
            AudioThreadLog::Post("process", kLogError, "can't forward parameter ", AudioLogText{descriptor.mName},
                                 " as it was not connected to a processor param");
            return false;
        }
    } else if (slot != 0 && instrument == 0) {
        // A non-transmitted change on an empty slot other than slot 0 is ignored.
        return true;
    }

    // All-notes-off and all-sounds-off on slot 0 are sent as a pulse: first 1, then the point's
    // value replaced by 0, both at the same offset.
    const bool allOff = slot == 0 && ((mAllNotesOff[0].found && target == mAllNotesOff[0].id) ||
                                      (mAllSoundsOff[0].found && target == mAllSoundsOff[0].id));
    // Transmitted reserved MIDI controllers are queued only on slot 0.
    const bool queueIt = !descriptor.mIsReservedMidiController || !descriptor.IsTransmitted() || slot == 0;
    const int32 points = queue.getPointCount();
    for (int32 p = 0; p < points; ++p) {
        int32 offset = 0;
        Steinberg::Vst::ParamValue hostValue = 0.0;
        if (queue.getPoint(p, offset, hostValue) != kResultOk) {
            AudioThreadLog::Post("process", kLogError, "error when reading event");
            continue;
        }
        auto value = static_cast<float>(hostValue);
        if (assigned) {
            // Absolute mode gives low + range * value, so low 0.2, high 0.6 and value 0.5 give
            // 0.4. Relative mode moves the mirrored value by the distance from the centre times
            // the range, clamped between the two ends, whichever is larger. For example, a current
            // value of 0.4 and an incoming value of 1.0 give about 0.598.
            const float range = assignment.mHigh - assignment.mLow;
            const float current = GetMirroredValue(target);
            if (assignment.mRelative) {
                value = std::clamp(current + (value - kRelativeCentre) * range, std::min(assignment.mLow, assignment.mHigh),
                                   std::max(assignment.mLow, assignment.mHigh));
            } else {
                value = assignment.mLow + range * value;
                if (assignment.mTakeover != 0 && !mHost->ApplyTakeover(assignment, current, value))
                    continue;   // not picked up yet
            }
        }
        if (allOff) {
            AddParameterPacketOnAudioEngineQueue(record, target, 1.0f, offset, slot, handler);
            value = 0.0f;
        }
        if (queueIt) {
            AddParameterPacketOnAudioEngineQueue(record, target, value, offset, slot, handler);
            // The mirror follows each queued value, so the next relative move and the next
            // takeover start from it.
            UpdateMirror(target, value);
        }
    }
    return true;
}

bool ProcessDataManager::AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& record, ParamId globalId,
                                                              float value, std::int32_t sampleOffset,
                                                              std::uint32_t slot, PlugInHandler& handler)
{
    if (!mSlots || !mHost)
        return false;
    const ParamDescriptor& descriptor = mHost->GetParamDescriptor(globalId);
    // A value that is not sent to the processor is forwarded, inverted, to a linked parameter, so
    // 0.3 becomes 0.7. Without a link, it goes to the UI output queue when the engine listens to
    // that parameter.
    if (!descriptor.IsTransmitted()) {
        if (descriptor.mLinkedParamId >= 0)
            return AddParameterPacketOnAudioEngineQueue(record, static_cast<ParamId>(descriptor.mLinkedParamId),
                                                        1.0f - value, sampleOffset, slot, handler);
        if (!descriptor.mEngineListener)
            return false;
        return AddParameterPacketOnOutputQueue(ParameterPacket{globalId, 0, value}, slot);
    }
    const std::uint32_t target = GetSlotFromParamId(globalId);
    // A transmitted target on another slot goes to that slot's internal queue, where that slot's
    // SetUpParams reads it.
    if (target != slot && target < kSlots) {
        (*mQueues)[target].mInternalParamQueue.push(
            InternalParamEntry{static_cast<std::int32_t>(globalId), value, sampleOffset});
        return true;
    }
    ParameterPacket packet{};
    if (!handler.CreateParameterPacket(descriptor, value, &packet)) {
        AudioThreadLog::Post("parameters", kLogError, "Failed to CreateParameterPacket for param : ",
                             AudioLogText{descriptor.mName});
        return false;
    }
    // The host point's sample offset replaces the one the packet was created with.
    packet.mSampleOffset = sampleOffset;
    return AppendPacket(record, descriptor, packet);
}

void ProcessDataManager::SetUpMidi(IEventList* events, ProcessDataWithBuffers& record, std::uint32_t slot,
                                   PlugInHandler& handler, std::int32_t& code)
{
    if (slot >= kSlots)
        return;
    SlotQueues& queues = (*mQueues)[slot];
    ZentaraMIDIPacket packet{};
    // Held notes come before UI notes, so earlier notes keep their order. Both loops stop once a
    // held note-on switches the code to kHolding.
    while (code != MidiCode::kHolding && queues.mHeldNoteQueue.pop(packet))
        AddMidiPacket(slot, handler, record, packet, code);
    while (code != MidiCode::kHolding && queues.mUiMidiQueue.pop(packet))
        AddMidiPacket(slot, handler, record, packet, code);
    if (!events)
        return;

    const std::uint32_t held = record.mData.mNumMidiPackets;
    // Host events fill only the room the queued packets left; if those packets already fill the
    // list, no host event is read.
    const std::uint32_t room = held >= kMaxMidiEvents ? 0 : kMaxMidiEvents - held;
    std::uint32_t count = static_cast<std::uint32_t>(std::max(events->getEventCount(), 0));
    if (count > room) {
        AudioThreadLog::Post("process", kLogError, "too many midi messages in input, overflow, some message are ignored");
        count = room;
    }
    std::int32_t selected = 0;
    // The channel parameter times 16 picks a channel. A result of 0 takes every channel, and 1,
    // from a parameter value of 0.0625, takes only MIDI channel 0 (low status nibble 0).
    if (mMidiChannel.found && mHost)
        selected = static_cast<std::int32_t>(mHost->GetParamFloat(mMidiChannel.id) * 16.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        Event event{};
        if (events->getEvent(static_cast<int32>(i), event) != kResultOk) {
            AudioThreadLog::Post("process", kLogError, "error when reading event");
            continue;
        }
        if (!SteinbergToZentaraMIDIPacket(event, packet))
            continue;
        const std::int32_t channel = packet.mBytes[0] & 0x0F;
        // A trace per event, written later by the message thread when "midi" is at info.
        AudioThreadLog::Post("midi", kLogInfo, "Note on channel ", channel, " - selected channel = ", selected);
        if (selected == 0 || selected == channel + 1)
            AddMidiPacket(slot, handler, record, packet, code);
    }
}

void ProcessDataManager::AddMidiPacket(std::uint32_t slot, PlugInHandler& /*handler*/, ProcessDataWithBuffers& record,
                                       const ZentaraMIDIPacket& packet, std::int32_t& code)
{
    if (slot >= kSlots)
        return;
    SlotQueues& queues = (*mQueues)[slot];
    // While holding, every packet is kept at offset 0 for the next block instead of going into
    // this one.
    if (code == MidiCode::kHolding) {
        ZentaraMIDIPacket later = packet;
        later.mSampleOffset = 0;
        queues.mHeldNoteQueue.push(later);
        return;
    }
    // Notes update the held set before any other check; other events must pass FilterMidiEvent.
    const std::uint8_t kind = packet.mBytes[0] & 0xF0;
    if (kind == 0x80 || kind == 0x90) {
        // Held notes are a 128-bit set, in which note 70 is bit 6 of word 1. The count changes
        // only when a bit changes, so a repeated note-on, or a note-off for a note that is not
        // held, leaves the count as it is.
        HeldNotes& notes = mHeldNotes[slot];
        const std::uint8_t note = packet.mBytes[1] & 0x7F;
        const std::uint64_t bit = 1ull << (note & 63);
        std::uint64_t& word = notes.bits[note >> 6];
        if (IsNoteOn(packet)) {
            if (!(word & bit))
                ++notes.count;
            word |= bit;
        } else if (word & bit) {
            word &= ~bit;
            --notes.count;
        }
    } else if (!FilterMidiEvent(packet)) {
        return;
    }
    // A slot above 0 without an instrument gets no MIDI unless a slot manager exists and reports a
    // transition.
    if (slot > 0 && mHost && mHost->GetSlotInstrumentId(slot) == 0 && (!mSlots || mSlots->GetTransitionKind() == 0))
        return;
    // kOnlyNoteOffs lets only note-offs through, and kHoldFirstNoteOn withholds note-ons.
    const bool withheld = (code == MidiCode::kOnlyNoteOffs && !IsNoteOff(packet)) ||
                          ((code == MidiCode::kHoldFirstNoteOn || code == MidiCode::kOnlyNoteOffs) && IsNoteOn(packet));
    if (!withheld)
        record.AppendMidi(packet);
    // Under kHoldFirstNoteOn, the first note-on is kept for the next block and the code becomes
    // kHolding, so the rest of this block's events are kept as well.
    if (code == MidiCode::kHoldFirstNoteOn && IsNoteOn(packet)) {
        ZentaraMIDIPacket later = packet;
        later.mSampleOffset = 0;
        queues.mHeldNoteQueue.push(later);
        code = MidiCode::kHolding;
    }
}

bool ProcessDataManager::SteinbergToZentaraMIDIPacket(const Event& event, ZentaraMIDIPacket& packet)
{
    // Note-on, note-off and poly pressure become three-byte packets at the host's sample offset,
    // with velocity or pressure scaled to 0 to 127.
    packet = ZentaraMIDIPacket{{0, 0, 0, 0}, event.sampleOffset, 0};
    switch (event.type) {
    case Event::kNoteOnEvent:
        packet.mBytes[0] = static_cast<std::uint8_t>(0x90 | (event.noteOn.channel & 0x0F));
        packet.mBytes[1] = static_cast<std::uint8_t>(event.noteOn.pitch & 0x7F);
        packet.mBytes[2] = Scaled7(event.noteOn.velocity);
        packet.mByteCount = 3;
        return true;
    case Event::kNoteOffEvent:
        packet.mBytes[0] = static_cast<std::uint8_t>(0x80 | (event.noteOff.channel & 0x0F));
        packet.mBytes[1] = static_cast<std::uint8_t>(event.noteOff.pitch & 0x7F);
        packet.mBytes[2] = Scaled7(event.noteOff.velocity);
        packet.mByteCount = 3;
        return true;
    case Event::kPolyPressureEvent:
        packet.mBytes[0] = static_cast<std::uint8_t>(0xA0 | (event.polyPressure.channel & 0x0F));
        packet.mBytes[1] = static_cast<std::uint8_t>(event.polyPressure.pitch & 0x7F);
        packet.mBytes[2] = Scaled7(event.polyPressure.pressure);
        packet.mByteCount = 3;
        return true;
    case Event::kDataEvent: {
        const std::uint8_t status = event.data.bytes && event.data.size > 0 ? event.data.bytes[0] : 0;
        // SysEx is recognised by its status byte or by the data event's type. Its size is
        // recorded, but the message is refused, as are the channel messages below.
        if (status == 0xF0 || event.data.type == DataEvent::kMidiSysEx) {
            packet.mBytes[0] = 0xF0;
            packet.mByteCount = event.data.size;
            AudioThreadLog::Post("midi", kLogNotice, "Receive Sysex Data : ignored");
            return false;
        }
        switch (status & 0xF0) {
        case 0xA0: AudioThreadLog::Post("midi", kLogNotice, "Receive Polyphonic aftertouch event : ignored"); return false;
        case 0xB0: AudioThreadLog::Post("midi", kLogNotice, "Receive CC event : ignored"); return false;
        case 0xC0:
            AudioThreadLog::Post("midi", kLogNotice, "Receive Program change event : already processed in processor");
            return false;
        case 0xD0: AudioThreadLog::Post("midi", kLogNotice, "Receive Channel Aftertouch event : ignored"); return false;
        case 0xE0: AudioThreadLog::Post("midi", kLogNotice, "Receive Pitchbend event : ignored"); return false;
        default: packet = ZentaraMIDIPacket{{0, 0, 0, 0}, 0, 0}; return true;
        }
    }
    default:
        AudioThreadLog::Post("midi", kLogNotice, "This case is not handled here, steinberg event type is ", event.type);
        return false;
    }
}

bool ProcessDataManager::AddParameterPacketOnOutputQueue(const ParameterPacket& packet, std::uint32_t slot)
{
    if (slot >= kSlots)
        return false;
    if (!(*mQueues)[slot].mParamOutputQueue.push(packet)) {
        AudioThreadLog::Post("parameters", kLogError, "No more space available in the parameter output queue");
        // The flag stays set until the next TimerCallback clears it.
        mOutputOverflow[slot].store(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool ProcessDataManager::AddDataMessageOnOutputQueue(std::uint32_t slot, ParamId globalId, const void* data,
                                                     std::uint64_t size, bool allowHeap)
{
    if (slot >= kSlots || !data)
        return false;
    SlotQueues& queues = (*mQueues)[slot];
    // With no room in the queue, nothing is taken from the arena or the heap.
    if (queues.mMessageOutputQueue.write_available() == 0)
        return false;
    std::uint8_t* place = nullptr;
    bool inArena = false;
    // The arena is a ring, written at mArenaWrite and released at mArenaRead, and an `at` of
    // kArenaBytes means there is no room. Empty messages and messages larger than
    // kArenaMessageLimit go to the heap.
    if (size > 0 && size <= kArenaMessageLimit) {
        const std::uint64_t w = queues.mArenaWrite.load(std::memory_order_relaxed);
        const std::uint64_t r = queues.mArenaRead.load(std::memory_order_acquire);
        std::uint64_t at = kArenaBytes;
        // Write behind read means the writer has wrapped; the message fits only if it ends
        // strictly before the read offset.
        if (w < r) {
            if (w <= kArenaWrapLimit && w + size < r)
                at = w;
        } else if (w <= kArenaWrapLimit) {
            // With write at or ahead of read, writing continues at the write offset until that
            // offset passes kArenaWrapLimit.
            at = w;
        } else if (size < r) {
            // Past the limit, the writer wraps to 0 when the message ends before the read offset:
            // a read offset of 100 and a 60-byte message give place 0 and a write offset of 60.
            at = 0;
        }
        if (at != kArenaBytes) {
            place = queues.mArena.data() + at;
            // The message thread learns of the block only through the queue entry pushed below.
            queues.mArenaWrite.store(at + size, std::memory_order_relaxed);
            inArena = true;
        }
    }
    if (!place) {
        if (!allowHeap)
            return false;
        // A zero-size message still gets a one-byte block.
        place = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
        if (!place)
            return false;
    }
    std::memcpy(place, data, size);
    // The arena flag tells ReleaseMessage whether to free the block or move the read offset.
    return queues.mMessageOutputQueue.push(DataMessage{globalId, inArena ? 1u : 0u, size, place});
}

void ProcessDataManager::ReleaseConsumedData(ProcessDataWithBuffers& record, std::uint32_t slot)
{
    if (slot >= kSlots)
        return;
    SlotQueues& queues = (*mQueues)[slot];
    ZentaraProcessData& d = record.mData;
    // Each consumed block goes back to the message thread, which frees it in FreeReleaseQueue.
    for (std::uint32_t i = 0; i < d.mNumDataChanges; ++i) {
        const DataPacket& p = d.mDataChanges[i];
        // Never full: the message thread keeps at most kReleaseCapacity blocks in flight.
        queues.mReleaseQueue.push(ReleaseEntry{p.mIndex, 0, p.mSize, p.mData});
    }
    // Reset so the same blocks are not released twice.
    d.mNumDataChanges = 0;
}

} // namespace Zentara::WrapperLib
