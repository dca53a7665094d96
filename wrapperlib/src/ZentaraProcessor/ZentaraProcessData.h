#pragma once
// The per-block record shared with processor modules, the plug-in-side owner of its
// list storage, and the handler's copy of a processor's information record.

#include "processor/IProcessor.h"

#include <cstdint>
#include <memory>

namespace Zentara::WrapperLib {

using Processor::DataPacket;
using Processor::OutputParameterChange;
using Processor::OutputParameterDataChange;
using Processor::ParameterPacket;
using Processor::SlotMidiOutputList;
using Processor::ZentaraMIDIPacket;
using Processor::ZentaraProcessData;
using Processor::ZentaraTransport;

inline constexpr std::uint32_t kMaxBlockFrames = 4096;        // longest host block, frames
inline constexpr std::uint32_t kMaxDataPackets = 4096;
inline constexpr std::uint32_t kMaxMidiEvents = 1024;
inline constexpr std::uint32_t kMaxMidiOutEvents = 1024;
inline constexpr std::uint32_t kMaxSlotMidiOutputs = 4;
inline constexpr std::uint32_t kMaxValueChanges = 16384;
inline constexpr std::uint32_t kMaxOutputValues = 4096;
inline constexpr std::uint32_t kNoParameterId = 0xFFFFFFFFu;

// What the processor host keeps of a processor's information record. Zero before
// initialisation except the two rates.
struct ProcessorInfo {
    std::int32_t mParameterNumber = 0;
    std::int32_t mOutputChannels = 0;
    std::int32_t mInputChannels = 0;
    std::int32_t mFeedbackChannels = 0;
    std::int32_t mBlockSize = 0;                 // frames per processor block
    std::int32_t mInterfaceVersion = 0;
    std::int32_t mAuxInputChannels = 0;          // version 4 and later
    bool mMidiOutputNotCollected = false;        // version 5 and later
    std::int32_t mMidiOutputSlots = 0;           // version 6 and later
    float mLowestSampleRate = 44100.0f;          // Hz, version 9
    float mHighestSampleRate = 384000.0f;        // Hz, version 9
};

// A ZentaraProcessData with the storage of every list it points to. Made once (off
// the audio thread); per block only counts and pointers change.
class ProcessDataWithBuffers {
public:
    ProcessDataWithBuffers();
    ~ProcessDataWithBuffers();
    ProcessDataWithBuffers(const ProcessDataWithBuffers&) = delete;
    ProcessDataWithBuffers& operator=(const ProcessDataWithBuffers&) = delete;

    ZentaraProcessData mData;
    // The block position where the host's song position jumped (frames into the
    // processor block) and the position after the jump (quarter notes).
    std::int32_t mPositionChangeOffset = 0;
    float mPositionChangeValue = 0.0f;

    // Sets the first min(count, 4) slot MIDI-output lists and the MIDI-out count to 0.
    // A count above 4 is reported (deferred log; audio-thread safe).
    void ResetSlotMidiOutputs();
    // Free places of the value list.
    std::uint32_t FreeValueSlots() const
    {
        return mData.mNumValueChanges >= kMaxValueChanges ? 0 : kMaxValueChanges - mData.mNumValueChanges;
    }
    bool AppendValue(const ParameterPacket& packet)
    {
        if (mData.mNumValueChanges >= kMaxValueChanges)
            return false;
        mData.mValueChanges[mData.mNumValueChanges++] = packet;
        return true;
    }
    bool AppendMidi(const ZentaraMIDIPacket& packet)
    {
        if (mData.mNumMidiPackets >= kMaxMidiEvents)
            return false;
        mData.mMidiPackets[mData.mNumMidiPackets++] = packet;
        return true;
    }
    bool AppendData(const DataPacket& packet)
    {
        if (mData.mNumDataChanges >= kMaxDataPackets)
            return false;
        mData.mDataChanges[mData.mNumDataChanges++] = packet;
        return true;
    }

    // The record's own storage (the record's pointers may be moved elsewhere per block).
    ZentaraMIDIPacket* MidiEventStorage();
    ZentaraMIDIPacket* MidiOutStorage();
    ParameterPacket* ValueStorage();
    OutputParameterChange* OutputValueStorage();
    SlotMidiOutputList* SlotList(std::uint32_t slot);

private:
    struct Storage;
    std::unique_ptr<Storage> mStorage;
};

// Clears `frames` frames of every output channel of the record (null channels skipped).
void ClearOutputs(ZentaraProcessData& data, std::uint32_t frames);

} // namespace Zentara::WrapperLib
