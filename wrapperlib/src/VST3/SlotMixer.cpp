/*
 * Runs a single slot for the host. SetSampleRate forwards the rate to the plug-in manager and sets
 * up every entry of every slot again. Process runs only slot 0's main entry, under that slot's
 * audio lock. DeliverHostParameters turns host parameter changes into packets and applies them to
 * a handler directly. It reuses slot 0's process record, and a spare record for other slots.
 */
#include "SlotMixer.h"

#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"
#include "ZentaraProcessor/ZentaraProcessData.h"

#include "basictools/CLog.h"

namespace Zentara::WrapperLib {

SingleSlotMixer::SingleSlotMixer(PlugInsManager& manager, ProcessDataManager& dataManager)
    : mManager(manager),
      mDataManager(dataManager),
      mRecord(std::make_unique<ProcessDataWithBuffers>()),
      mSpare(std::make_unique<ProcessDataWithBuffers>())
{
}

SingleSlotMixer::~SingleSlotMixer() = default;

void SingleSlotMixer::SetSampleRate(float sampleRate, std::optional<std::uint32_t> maxBlockSize)
{
    ZLOG("init", kLogNotice, "PlugInsMixer : set sample rate to ", sampleRate);
    mSampleRate = sampleRate;
    mManager.SetSampleRate(sampleRate, maxBlockSize);
    // Main, alternate and prepared entries are all set up again, so each handler follows the new
    // rate.
    for (std::uint32_t slot = 0; slot < mManager.GetSlotCount(); ++slot)
        for (auto which : {PlugInsManager::Entry::Main, PlugInsManager::Entry::Alternate,
                           PlugInsManager::Entry::Prepared})
            mManager.SetUpPluginSlot(mManager.GetEntry(which, slot));
}

bool SingleSlotMixer::Process(Steinberg::Vst::ProcessData& data, SlotTransitionState& state)
{
    // A block longer than kMaxBlockFrames is refused. The message goes through the audio-thread
    // log.
    if (data.numSamples > static_cast<Steinberg::int32>(kMaxBlockFrames)) {
        AudioThreadLog::Post("process", kLogError, "PlugInsMixer : the requested buffer period is too high : ",
                             data.numSamples);
        return false;
    }
    state.ran.fill(0);
    state.loading.fill(0);
    // The lock is tried, not waited for. If slot 0 is busy the block is skipped and false tells
    // the caller to fill the outputs.
    if (mManager.GetSlotCount() == 0 || !mManager.TryLockSlotForAudio(0))
        return false;
    bool ran = false;
    PluginSlot& entry = mManager.GetEntry(PlugInsManager::Entry::Main, 0);
    // A missing or uninitialised handler still unlocks the slot, returns false and leaves ran[0]
    // at 0.
    if (PlugInHandler* handler = entry.mHandler.get(); handler && handler->IsInitialised()) {
        mDataManager.SetUpZentaraProcessData(data, *mRecord, 0, *handler, true);
        std::int32_t code = MidiCode::kNormal;
        mDataManager.SetUpMidi(data.inputEvents, *mRecord, 0, *handler, code);
        // Process data and MIDI are set up before the handler runs, and consumed data is released
        // after.
        ran = handler->Process(mRecord->mData);
        mDataManager.ReleaseConsumedData(*mRecord, 0);
        state.ran[0] = 1;
    }
    mManager.UnlockSlotForAudio(0);
    return ran;
}

std::int32_t SingleSlotMixer::DeliverHostParameters(Steinberg::Vst::IParameterChanges* changes, std::uint32_t slot,
                                                    PlugInHandler& handler)
{
    // Slot 0 shares mRecord with Process. Every other slot uses mSpare.
    ProcessDataWithBuffers& record = slot == 0 ? *mRecord : *mSpare;
    ZentaraProcessData& d = record.mData;
    // The counts are zeroed so SetUpParams fills the packet lists from empty.
    d.mNumMidiPackets = 0;
    d.mNumValueChanges = 0;
    d.mNumDataChanges = 0;
    d.mNumOutputValues = 0;
    d.mNumOutputData = 0;
    d.mNumMidiOut = 0;
    mDataManager.SetUpParams(changes, record, slot, handler);
    std::int32_t result = 0;
    for (std::uint32_t i = 0; i < d.mNumValueChanges; ++i) {
        const std::int32_t trigger = handler.ApplyParameterPacket(d.mValueChanges[i]) ? 1 : 0;
        // Once any packet returns true, the result stays 1. For example, false, true, false gives
        // 0, then 1, then 1.
        result = result == 1 ? 1 : trigger;
    }
    for (std::uint32_t i = 0; i < d.mNumDataChanges; ++i) {
        const DataPacket& p = d.mDataChanges[i];
        // The size goes through a local int32 copy, because the call takes a pointer.
        std::int32_t size = static_cast<std::int32_t>(p.mSize);
        handler.SetProcessorParameterData(p.mIndex, p.mData, &size);
    }
    mDataManager.ReleaseConsumedData(record, slot);
    d.mNumValueChanges = 0;
    d.mNumDataChanges = 0;
    return result;
}

} // namespace Zentara::WrapperLib
