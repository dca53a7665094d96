/*
 * Gives a ZentaraProcessData fixed-capacity storage for each list it points to, allocated once in
 * one heap block so processing never allocates. The constructor points each list pointer in mData,
 * and each slot MIDI list, at that storage. ResetSlotMidiOutputs empties the MIDI output lists
 * between uses, and the accessors return the raw arrays.
 */
#include "ZentaraProcessData.h"

#include "AudioThreadLog.h"

#include <algorithm>

namespace Zentara::WrapperLib {

// Each array sits at its maximum capacity. slotPackets backs slotLists, and slotListPointers is
// the pointer table that mData exposes.
struct ProcessDataWithBuffers::Storage {
    DataPacket dataPackets[kMaxDataPackets];
    ZentaraMIDIPacket midiEvents[kMaxMidiEvents];
    ZentaraMIDIPacket midiOut[kMaxMidiOutEvents];
    ZentaraMIDIPacket slotPackets[kMaxSlotMidiOutputs][kMaxMidiOutEvents];
    SlotMidiOutputList slotLists[kMaxSlotMidiOutputs];
    SlotMidiOutputList* slotListPointers[kMaxSlotMidiOutputs];
    ParameterPacket values[kMaxValueChanges];
    OutputParameterChange outputValues[kMaxOutputValues];
};

// Each slot list starts empty over its own row of slotPackets.
ProcessDataWithBuffers::ProcessDataWithBuffers() : mStorage(std::make_unique<Storage>())
{
    Storage& s = *mStorage;
    for (std::uint32_t i = 0; i < kMaxSlotMidiOutputs; ++i) {
        s.slotLists[i] = SlotMidiOutputList{0, s.slotPackets[i]};
        s.slotListPointers[i] = &s.slotLists[i];
    }
    mData.mMidiPackets = s.midiEvents;
    mData.mValueChanges = s.values;
    mData.mDataChanges = s.dataPackets;
    mData.mOutputValues = s.outputValues;
    mData.mMidiOut = s.midiOut;
    mData.mSlotMidiOutputs = s.slotListPointers;
}

ProcessDataWithBuffers::~ProcessDataWithBuffers() = default;

// Logs when the requested slot count exceeds storage, then clears only the slots that exist; the
// plain MIDI output count is cleared too.
void ProcessDataWithBuffers::ResetSlotMidiOutputs()
{
    if (mData.mNumSlotMidiOutputs > kMaxSlotMidiOutputs)
        AudioThreadLog::Post("midi", kLogError, "The engine requires ", mData.mNumSlotMidiOutputs,
                             " slot midi outputs, but ProcessDataWithBuffers supports a maximum of ",
                             kMaxSlotMidiOutputs);
    const std::uint32_t n = std::min(mData.mNumSlotMidiOutputs, kMaxSlotMidiOutputs);
    for (std::uint32_t i = 0; i < n; ++i)
        mStorage->slotLists[i].mCount = 0;
    mData.mNumMidiOut = 0;
}

ZentaraMIDIPacket* ProcessDataWithBuffers::MidiEventStorage() { return mStorage->midiEvents; }
ZentaraMIDIPacket* ProcessDataWithBuffers::MidiOutStorage() { return mStorage->midiOut; }
ParameterPacket* ProcessDataWithBuffers::ValueStorage() { return mStorage->values; }
OutputParameterChange* ProcessDataWithBuffers::OutputValueStorage() { return mStorage->outputValues; }
// Out-of-range slots return nullptr.
SlotMidiOutputList* ProcessDataWithBuffers::SlotList(std::uint32_t slot)
{
    return slot < kMaxSlotMidiOutputs ? &mStorage->slotLists[slot] : nullptr;
}

// Zeroes frames samples in each non-null output channel; a null table does nothing.
void ClearOutputs(ZentaraProcessData& data, std::uint32_t frames)
{
    if (!data.mOutputs)
        return;
    for (std::int32_t c = 0; c < data.mNumOutputs; ++c)
        if (data.mOutputs[c])
            std::fill_n(data.mOutputs[c], frames, 0.0f);
}

} // namespace Zentara::WrapperLib
