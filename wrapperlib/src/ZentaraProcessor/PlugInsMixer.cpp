// The slot mixer's block: which records run, their set-up, MIDI, run and tear-down,
// the part sums, fades, the CPU load and the statistics.

#include "PlugInsMixer.h"

#include "AudioThreadLog.h"
#include "PlugInHandler.h"
#include "PlugInsManager.h"
#include "ProcessDataManager.h"

#include "processor/IProcessor.h"

#include <algorithm>
#include <cstring>

namespace Zentara::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::uint32_t kCubase = 4;   // HostApplicationCode of the Cubase versions

std::atomic<bool> sStatisticsFullLogged{false};   // once per process

// A MIDI note-off is status 0x8n, or a note-on 0x9n with velocity zero. The channel nibble is
// masked off before the comparison.
bool IsNoteOff(const ZentaraMIDIPacket& p)
{
    return (p.mBytes[0] & 0xF0) == 0x80 || ((p.mBytes[0] & 0xF0) == 0x90 && p.mBytes[2] == 0);
}

} // namespace

MixerSlotRecord::MixerSlotRecord()
    : mMutex(std::make_shared<std::mutex>()), mData(std::make_unique<ProcessDataWithBuffers>())
{
}

PlugInsMixer::PlugInsMixer(PlugInsManager& slots, ProcessDataManager& data)
    : mSpare(std::make_unique<ProcessDataWithBuffers>()),
      mData(data),
      mSlots(slots),
      mScratch(std::make_unique<Scratch>()),
      mMeasure("process", {"slot0", "slot1", "slot2", "slot0'", "slot1'", "slot2'", "audio wait", "callback",
                           "slot1 wait", "slot2 wait", "slot1 sleep", "slot2 sleep"})
{
    // The scratch block is zeroed once, so the pair buffers and the silent buffer start at zero.
    // This needs Scratch to stay a plain block that memset may fill.
    std::memset(mScratch.get(), 0, sizeof(Scratch));
    // Records 1 to kRecords-1 write into scratch pair r-1. Record 0 gets no pair here.
    for (std::uint32_t r = 1; r < kRecords; ++r)
        mRecords[r].mOutputs = {mScratch->pairs[r - 1][0], mScratch->pairs[r - 1][1]};
    mStop.store(0);
}

// From no ramp, a fast fade starts at full gain. A slow ramp is switched to fast and keeps its
// current gain. A fast ramp is left as it is. Slots at or beyond kMixerSlots are ignored.
void PlugInsMixer::StartFastFade(SlotTransitionState& state, std::uint32_t slot)
{
    if (slot >= kMixerSlots)
        return;
    if (state.rampKinds[slot] == RampKind::kNone) {
        state.rampKinds[slot] = RampKind::kFast;
        state.slotGains[slot] = 1.0f;
    } else if (state.rampKinds[slot] == RampKind::kSlow) {
        state.rampKinds[slot] = RampKind::kFast;
    }
}

// For each host block: refresh the measurement periods when the size changes, refuse oversized
// blocks, track the transport for takeover, count toward read-backs, run the slots, release the
// locks, then update and report the load and push statistics.
bool PlugInsMixer::Process(ProcessData& host, SlotTransitionState& state)
{
    const std::uint32_t frames = host.numSamples > 0 ? static_cast<std::uint32_t>(host.numSamples) : 0;
    if (frames != mLastFrames) {
        // The reference period is in nanoseconds. For example, 512 frames at 48000 Hz give 10666
        // µs after truncation, and multiplying by 1000 gives 10666000.
        const auto period =
            static_cast<std::int64_t>(static_cast<double>(frames) * 1.0e6 / static_cast<double>(mSampleRate)) * 1000;
        for (std::size_t c = kColumnProcess; c <= kColumnAudioWait; ++c)
            mMeasure.SetReferencePeriod(c, period);
        mLastFrames = frames;
    }
    // Stopping and then restarting the callback column measures the time from the start of one
    // block to the start of the next.
    mMeasure.Stop(kColumnCallback);
    mMeasure.Start(kColumnCallback);
    mMeasure.Start(kColumnProcess);

    if (frames > kMaxFrames) {
        AudioThreadLog::Post("process", kLogError, "PlugInsMixer : the requested buffer period is too high : ", frames);
        return false;
    }

    const bool offline = host.processMode == kOffline;
    // The takeover tables are reset once when the transport starts, which is when it plays or on
    // any offline block. Stopping online clears the started flag, so the next start resets the
    // tables again.
    if (const ProcessContext* context = host.processContext; context && mTakeover) {
        const bool playing = (context->state & ProcessContext::kPlaying) != 0;
        if (!mTakeover->IsTransportStarted() && (offline || playing)) {
            mTakeover->ResetTakeoverTables();
            mTakeover->SetTransportStarted(true);
        } else if (!offline && !playing) {
            mTakeover->SetTransportStarted(false);
        }
    }

    // Read-back counting is skipped when the interval is zero or less, and in offline rendering
    // unless the host is kCubase. Once the counter passes the interval, every slot is flagged and
    // the counter is brought down to the interval or below. With an interval of 1000, a counter of
    // 2300 ends at 300.
    if (!(offline && static_cast<std::uint32_t>(state.hostKind) != kCubase) && mReadBackInterval > 0) {
        mReadBackCounter += static_cast<std::int32_t>(frames);
        if (mReadBackCounter > mReadBackInterval) {
            mReadBack.fill(1);
            while (mReadBackCounter > mReadBackInterval)
                mReadBackCounter -= mReadBackInterval;
        }
    }

    // Cleared so that only a worker load measured in this block counts.
    mWorkerLoad = 0.0f;
    const bool result = RunSlots(host, state, frames);
    ReleaseLocks();
    const std::int64_t elapsed = mMeasure.Stop(kColumnProcess);

    if (frames > 0) {
        // The load is the elapsed time over the block's duration. For example, 5 ms spent on 480
        // frames at 48000 Hz (10 ms of audio) gives 0.5. The worker's load is used if it is
        // higher, and the result is smoothed with weight 0.1 on the new value.
        const float load = std::max(
            static_cast<float>(static_cast<double>(elapsed) * 1.0e-9 * mSampleRate / static_cast<double>(frames)),
            mWorkerLoad);
        mSmoothedLoad = load * 0.1f + mSmoothedLoad * 0.9f;
    }
    mReportFrames += static_cast<float>(frames);
    // The smoothed load goes out on the output queue once every kReportSeconds of audio, counted
    // in frames.
    if (mReportFrames >= mSampleRate * kReportSeconds) {
        mReportFrames = 0.0f;
        mLoadPacket.mValue = mSmoothedLoad;
        mData.AddParameterPacketOnOutputQueue(mLoadPacket, 0);
    }

    if (mStatistics && mStatistics->IsEnabled()) {
        MixerStatistics s{};
        s.mProcessingMs = static_cast<float>(static_cast<double>(elapsed) * 1.0e-6);
        for (std::uint32_t r = 0; r < kRecords; ++r)
            s.mCost[r] = mRecords[r].mActive ? static_cast<float>(mRecords[r].mCost) * 0.001f : 0.0f;
        s.mFrames = static_cast<std::uint16_t>(frames);
        s.mInputBuses = static_cast<std::uint16_t>(std::max(host.numInputs, 0));
        s.mSampleRate = mSampleRate;
        if (!mStatistics->PushStatistics(s) && !sStatisticsFullLogged.exchange(true))
            AudioThreadLog::Post("process", kLogWarning, "PlugInsMixer: Statistics queue is full.");
    }
    return result;
}

void PlugInsMixer::ReleaseLocks()
{
    // The parts (1, 2, 3) are unlocked first and record 0 last. mLocked keeps a record that was
    // never locked, or was already released in Acquire, from being unlocked twice.
    for (std::uint32_t r : {1u, 2u, 3u, 0u}) {
        MixerSlotRecord& record = mRecords[r];
        if (record.mLocked) {
            mSlots.UnlockSlotForAudio(record.mSlot, record.mAlternate);
            record.mLocked = false;
        }
    }
}

// True in mode 0. Otherwise, every slot below kMixerSlots must have run this block and slot 0 must
// have a main handler. A slot count of zero is logged and gives false.
bool PlugInsMixer::AllSlotsRan(const SlotTransitionState& state) const
{
    if (state.mode == 0)
        return true;
    const std::uint32_t count = mSlots.GetSlotCount();
    if (count == 0) {
        AudioThreadLog::Post("process", kLogError, "invalid processor slot id");
        return false;
    }
    for (std::uint32_t s = 0; s < std::min(count, kMixerSlots); ++s)
        if (state.ran[s] == 0)
            return false;
    return mSlots.GetEntry(PlugInsManager::Entry::Main, 0).mHandler != nullptr;
}

// Returns false when slot 0's main cannot run while only the main should play, or when neither
// record 0 nor record 3 is active. Otherwise the block prepares slots, sets up records 0 and 3 and
// the part records 1 and 2, runs the parts, sums shared pairs, runs records 0 and 3, reads back
// snapshots, and finally decides on fades.
bool PlugInsMixer::RunSlots(ProcessData& host, SlotTransitionState& state, std::uint32_t frames)
{
    const std::uint32_t count = std::min(mSlots.GetSlotCount(), kMixerSlots);
    if (count == 0) {
        AudioThreadLog::Post("process", kLogError, "invalid processor slot id");
        return false;
    }
    // Only the pairs of the parts are cleared. With three slots those are pairs 0 and 1.
    for (std::uint32_t p = 0; p + 1 < count; ++p)
        for (float* channel : mScratch->pairs[p])
            std::fill_n(channel, frames, 0.0f);

    MixerSlotRecord& r0 = mRecords[0];
    MixerSlotRecord& r3 = mRecords[3];
    const auto& states = state.slotStates;

    // When slot 0 plays only its alternate, record 0 is made inactive and the main entry only goes
    // through PrepareSlot. An inactive main also goes through PrepareSlot, so its parameters and
    // loading are still handled. An active one just counts as ran.
    if (states[0] == SlotPlayState::kAlternate) {
        r0.mActive = false;
        PrepareSlot(0, host, state);
    } else if (!r0.mActive) {
        PrepareSlot(0, host, state);
    } else {
        state.ran[0] = 1;
    }
    // Parts count as ran unless PrepareSlot, which is called only for the kAlternate state, says
    // otherwise.
    for (std::uint32_t s = 1; s < count; ++s) {
        state.ran[s] = 1;
        if (states[s] == SlotPlayState::kAlternate)
            PrepareSlot(s, host, state);
    }

    if (states[0] != SlotPlayState::kAlternate && Acquire(r0, 0, false, state))
        SetUpRecordMidi(0, SetUpRecord(0, host, state), host, state);
    else if (states[0] == SlotPlayState::kAlternate)
        r0.mActive = false;

    // When slot 0's alternate cannot be locked, any pending transition request ends and a fast
    // fade of slot 0 starts.
    if (states[0] != SlotPlayState::kMain) {
        if (Acquire(r3, 0, true, state)) {
            SetUpRecordMidi(3, SetUpRecord(3, host, state), host, state);
        } else {
            state.transitionRequest = 0;
            StartFastFade(state, 0);
        }
    } else {
        r3.mActive = false;
    }

    // With main-only play, a main that cannot run deactivates every record and the block returns
    // false.
    if (states[0] == SlotPlayState::kMain && !r0.mActive) {
        mRecords[1].mActive = mRecords[2].mActive = r3.mActive = false;
        return false;
    }
    if (!r0.mActive && !r3.mActive)
        return false;

    MixerSlotRecord& r1 = mRecords[1];
    MixerSlotRecord& r2 = mRecords[2];
    r1.mActive = r2.mActive = false;
    if (count > 1) {
        // A part in kBoth takes both records, its main in one and its alternate in the other, so
        // the other part gets no record this block. Otherwise each part gets one record: its
        // alternate entry unless its state is kMain.
        if (states[1] == SlotPlayState::kBoth) {
            mCodes[1] = AcquirePart(2, 1, false, host, state);
            mCodes[1] = AcquirePart(1, 1, true, host, state);
        } else if (count > 2 && states[2] == SlotPlayState::kBoth) {
            mCodes[2] = AcquirePart(1, 2, false, host, state);
            mCodes[2] = AcquirePart(2, 2, true, host, state);
        } else {
            mCodes[1] = AcquirePart(1, 1, states[1] != SlotPlayState::kMain, host, state);
            if (count > 2)
                mCodes[2] = AcquirePart(2, 2, states[2] != SlotPlayState::kMain, host, state);
        }
    }

    // The worker serves record 2 only after record 1 has finished, so no two
    // processors ever run at once.
    const bool parallel = state.parallelRequested && r1.mActive && r2.mActive && IsParallelProcessing() &&
                          mWorker.joinable();
    // Record 1 always runs on this thread. Record 2 is posted to the worker and waited for only
    // when `parallel` holds; otherwise it also runs here. The worker's load is kept for the block
    // load in Process.
    for (std::uint32_t r : {1u, 2u}) {
        MixerSlotRecord& record = mRecords[r];
        if (!record.mActive)
            continue;
        SetUpRecordMidi(r, mCodes[record.mSlot], host, state);
        if (r == kWorkerRecord && parallel) {
            PostRecord(record);
            WaitForRecord(record);
            TearDownRecord(record, host, state);
            mWorkerLoad = std::max(mWorkerLoad, record.mLoad);
        } else {
            RunRecord(record);
            TearDownRecord(record, host, state);
        }
    }

    // When a part plays both entries and slot 0 does not, the part's two outputs are summed into
    // one pair: pair 1 into pair 0 for slot 1, and pair 0 into pair 1 for slot 2.
    if (states[0] != SlotPlayState::kBoth && count > 1) {
        if (states[1] == SlotPlayState::kBoth) {
            for (std::uint32_t c = 0; c < 2; ++c)
                AddInto(mScratch->pairs[0][c], mScratch->pairs[1][c], frames);
        } else if (count > 2 && states[2] == SlotPlayState::kBoth) {
            for (std::uint32_t c = 0; c < 2; ++c)
                AddInto(mScratch->pairs[1][c], mScratch->pairs[0][c], frames);
        }
    }

    // Record 0 runs after the parts because RouteInputs may have pointed its inputs at their
    // pairs.
    if (r0.mActive) {
        RunRecord(r0);
        TearDownRecord(r0, host, state);
    }
    if (r3.mActive) {
        RunRecord(r3);
        TearDownRecord(r3, host, state);
        // When slot 0 plays both entries, record 3 wrote into scratch pair 2. That pair is added
        // onto the host's first output bus, for at most two channels and only where a channel
        // buffer exists.
        if (states[0] == SlotPlayState::kBoth && host.numOutputs > 0 && host.outputs) {
            const AudioBusBuffers& bus = host.outputs[0];
            for (std::int32_t c = 0; c < std::min(bus.numChannels, 2); ++c)
                if (bus.channelBuffers32 && bus.channelBuffers32[c])
                    AddInto(bus.channelBuffers32[c], mScratch->pairs[2][c], frames);
        }
    }

    // Read-backs are done only for active main entries whose slot is flagged. A failed attempt
    // leaves the flag set, so the next block retries.
    for (const MixerSlotRecord& record : mRecords) {
        if (!record.mActive || record.mAlternate || record.mSlot >= kMixerSlots || mReadBack[record.mSlot] == 0)
            continue;
        if (mSlots.ReadBackParameterSnapshot(record.mSlot))
            mReadBack[record.mSlot] = 0;
    }

    // The flag set in SetUpRecordMidi turns every kAlternate slot into kBoth once the block's
    // records have run.
    if (state.modeTwoNoteFlag) {
        for (auto& s : state.slotStates)
            if (s == SlotPlayState::kAlternate)
                s = SlotPlayState::kBoth;
        state.modeTwoNoteFlag = 0;
    }

    // A pending request is acted on only after every slot has run. Slot 0 fades when it is not
    // main-only; otherwise each part that is not in kMain fades.
    if (state.transitionRequest == 1 && AllSlotsRan(state)) {
        state.transitionRequest = 0;
        if (states[0] != SlotPlayState::kMain) {
            StartFastFade(state, 0);
        } else {
            for (std::uint32_t s = 1; s < count; ++s)
                if (states[s] != SlotPlayState::kMain)
                    StartFastFade(state, s);
        }
    }
    return true;
}

// Locks the main entry only long enough to deliver host parameter changes and check async loading.
// A failed lock marks the slot as not run and not loading. With waitForLoading set, a loading slot
// counts as not run.
void PlugInsMixer::PrepareSlot(std::uint32_t slot, ProcessData& host, SlotTransitionState& state)
{
    if (!mSlots.TryLockSlotForAudio(slot, false)) {
        state.ran[slot] = 0;
        state.loading[slot] = 0;
        return;
    }
    bool loading = false;
    if (slot < mSlots.GetSlotCount()) {
        PlugInHandler* handler = mSlots.GetEntry(PlugInsManager::Entry::Main, slot).mHandler.get();
        if (handler && handler->IsInitialised()) {
            if (host.inputParameterChanges && host.inputParameterChanges->getParameterCount() > 0) {
                const std::int32_t delivered =
                    DeliverHostParameters(host.inputParameterChanges, slot, *handler, host.processMode == kOffline);
                // A request already at 1 is kept. Otherwise it takes the delivered result, which
                // is 1 when any value packet was applied.
                if (state.transitionRequest != 1)
                    state.transitionRequest = delivered;
            }
            if (handler->CheckAsyncLoading()) {
                // WhileLoading is called only at interface version 7 or later, through the version
                // 7 interface.
                if (handler->GetInfo().mInterfaceVersion >= 7)
                    static_cast<Processor::IProcessor_V7*>(handler->GetProcessor())->WhileLoading();
                loading = true;
            }
        }
    } else {
        AudioThreadLog::Post("process", kLogError, "invalid processor slot id");
    }
    state.loading[slot] = loading ? 1 : 0;
    state.ran[slot] = state.waitForLoading && loading ? 0 : 1;
    mSlots.UnlockSlotForAudio(slot, false);
}

std::int32_t PlugInsMixer::DeliverHostParameters(IParameterChanges* changes, std::uint32_t slot,
                                                 PlugInHandler& handler, bool offline)
{
    // Slot 0 uses record 0's data, and every other slot uses the one spare buffer.
    ProcessDataWithBuffers& record = slot == 0 ? *mRecords[0].mData : *mSpare;
    ZentaraProcessData& d = record.mData;
    // The counts are cleared so that SetUpParams fills from zero.
    d.mNumMidiPackets = 0;
    d.mNumValueChanges = 0;
    d.mNumDataChanges = 0;
    d.mNumOutputValues = 0;
    d.mNumOutputData = 0;
    d.mNumMidiOut = 0;
    mData.SetUpParams(changes, record, slot, handler, offline);
    std::int32_t result = 0;
    for (std::uint32_t i = 0; i < d.mNumValueChanges; ++i)
        if (handler.ApplyParameterPacket(d.mValueChanges[i]))
            result = 1;
    for (std::uint32_t i = 0; i < d.mNumDataChanges; ++i) {
        const DataPacket& packet = d.mDataChanges[i];
        auto size = static_cast<std::int32_t>(packet.mSize);
        handler.SetProcessorParameterData(packet.mIndex, packet.mData, &size);
    }
    // The consumed blocks go back to the message thread to be freed.
    mData.ReleaseConsumedData(record, slot);
    d.mNumValueChanges = 0;
    return result;
}

// Locks the slot's main or alternate entry for this block and takes its handler. For
// the main entry `state` learns whether the slot ran and whether it is loading.
bool PlugInsMixer::Acquire(MixerSlotRecord& record, std::uint32_t slot, bool alternate, SlotTransitionState& state)
{
    const bool acquired = mSlots.TryLockSlotForAudio(slot, alternate);
    record.mActive = acquired;
    record.mLocked = acquired;
    record.mHandler = nullptr;
    record.mSlot = slot;
    record.mAlternate = alternate;
    const bool reports = !alternate && slot < kMixerSlots;
    if (reports) {
        state.ran[slot] = acquired ? 1 : 0;
        state.loading[slot] = 0;
    }
    if (!acquired)
        return false;
    if (slot < mSlots.GetSlotCount()) {
        const auto entry = alternate ? PlugInsManager::Entry::Alternate : PlugInsManager::Entry::Main;
        PlugInHandler* handler = mSlots.GetEntry(entry, slot).mHandler.get();
        record.mHandler = handler;
        record.mActive = handler && handler->IsInitialised();
        if (record.mActive && reports)
            state.loading[slot] = handler->CheckAsyncLoading() ? 1 : 0;
    } else {
        AudioThreadLog::Post("process", kLogError, "invalid processor slot id");
        record.mActive = false;
    }
    // A locked entry that has no initialised handler is unlocked at once, so only active records
    // stay locked until ReleaseLocks.
    if (!record.mActive) {
        mSlots.UnlockSlotForAudio(slot, alternate);
        record.mLocked = false;
    }
    return record.mActive;
}

// Returns the code from SetUpRecord, or 0 when the entry cannot be locked. An alternate that
// cannot be locked after every slot has run sets its slot's gain to 0 with a fast ramp, which
// silences it in TearDownRecord.
std::int32_t PlugInsMixer::AcquirePart(std::uint32_t index, std::uint32_t slot, bool alternate, ProcessData& host,
                                       SlotTransitionState& state)
{
    MixerSlotRecord& record = mRecords[index];
    if (alternate) {
        if (!Acquire(record, slot, true, state)) {
            if (AllSlotsRan(state) && slot < kMixerSlots) {
                state.rampKinds[slot] = RampKind::kFast;   // the fade is over
                state.slotGains[slot] = 0.0f;
            }
            return 0;
        }
    } else {
        if (!Acquire(record, slot, false, state))
            return 0;
    }
    return SetUpRecord(index, host, state);
}

// Returns 3 for an inactive record. Main entries, mode 0, and kAlternate slots while not all slots
// have run give 0. In mode 1 an alternate gives 1 when neither slot 0 nor its own slot is ramping,
// and 2 otherwise. In mode 2 it gives 1 for a kAlternate slot and 3 otherwise. For example, mode 1
// with every slot run and both ramps kNone gives 1.
std::int32_t PlugInsMixer::SetUpRecord(std::uint32_t index, ProcessData& host, SlotTransitionState& state)
{
    MixerSlotRecord& record = mRecords[index];
    if (!record.mActive || !record.mHandler)
        return 3;
    PlugInHandler& handler = *record.mHandler;
    const ProcessorInfo& info = handler.GetInfo();
    ZentaraProcessData& d = record.mData->mData;
    const std::int32_t version = info.mInterfaceVersion;
    if (version >= 5)
        d.mNumSlotMidiOutputs = static_cast<std::uint32_t>(std::max(info.mMidiOutputSlots, 0));

    const bool all = AllSlotsRan(state);
    const std::int32_t slotState = state.slotStates[record.mSlot];
    std::int32_t code = 0;
    if (state.mode == 0 || !record.mAlternate || (slotState == SlotPlayState::kAlternate && !all))
        code = 0;
    else if (state.mode == 1)
        code = all ? (state.rampKinds[0] == RampKind::kNone && state.rampKinds[record.mSlot] == RampKind::kNone ? 1 : 2)
                   : 0;
    else
        code = slotState == SlotPlayState::kAlternate ? 1 : 3;

    // An alternate whose slot plays both entries only gets its audio set up. Its MIDI is later
    // filled from record 0's note-offs in SetUpRecordMidi.
    if (record.mAlternate && slotState == SlotPlayState::kBoth) {
        d.mNumMidiPackets = 0;
        d.mNumValueChanges = 0;
        d.mNumDataChanges = 0;
        d.mNumOutputValues = 0;
        d.mNumOutputData = 0;
        d.mNumMidiOut = 0;
        mData.SetUpAudio(host, *record.mData, handler);
        record.mData->ResetSlotMidiOutputs();
    } else {
        mData.SetUpZentaraProcessData(host, *record.mData, record.mSlot, handler, !record.mAlternate);
    }

    // Song position in quarter notes for version 3 and later.
    if (const ProcessContext* context = host.processContext; context && version >= 3) {
        const bool playing = (context->state & ProcessContext::kPlaying) != 0;
        const bool musicValid = (context->state & ProcessContext::kTempoValid) &&
                                (context->state & ProcessContext::kProjectTimeMusicValid);
        const double tempo = (context->state & ProcessContext::kTempoValid) ? context->tempo : 120.0;
        // When the transport is stopped or the musical time is valid, projectTimeMusic is used.
        // Otherwise quarter notes are computed from samples: 96000 samples at 48000 Hz and 120 BPM
        // give 96000 × 120 / 60 / 48000 = 4.
        d.mTransport.mSongPosition =
            !playing || musicValid
                ? static_cast<float>(context->projectTimeMusic)
                : static_cast<float>((1.0 / 60.0) / context->sampleRate *
                                     (static_cast<double>(context->projectTimeSamples) * tempo));
        if (!(context->state & ProcessContext::kTempoValid))
            d.mTempo = d.mTransport.mTempo = 120.0f;
    }

    // The parts, and record 3 when slot 0 plays both entries, write into scratch pair index-1,
    // with at most two output channels.
    if (index == 1 || index == 2 || (index == 3 && state.slotStates[0] == SlotPlayState::kBoth)) {
        auto& pair = mScratch->pairs[index - 1];
        record.mOutputs = {pair[0], pair[1]};
        d.mOutputs = record.mOutputs.data();
        d.mNumOutputs = std::min(info.mOutputChannels, 2);
    }
    // Only records of slot 0 take inputs from the parts' pairs, and only when parts exist.
    if (record.mSlot == 0 && mSlots.GetSlotCount() > 1)
        RouteInputs(index, state);
    return code;
}

// Gives a slot 0 record up to four input channels: two from the first source and two from the
// second, each either a part's pair or silence. By default these are pairs 0 and 1, with silence
// in place of pair 1 when there are only two slots.
void PlugInsMixer::RouteInputs(std::uint32_t index, const SlotTransitionState& state)
{
    MixerSlotRecord& record = mRecords[index];
    const ProcessorInfo& info = record.mHandler->GetInfo();
    float* const silent = mScratch->silent;
    auto pair = [this](std::uint32_t p) { return std::array<float*, 2>{mScratch->pairs[p][0], mScratch->pairs[p][1]}; };
    const std::array<float*, 2> none{silent, silent};
    const std::uint32_t count = std::min(mSlots.GetSlotCount(), kMixerSlots);

    std::array<float*, 2> first = pair(0);
    std::array<float*, 2> second = count > 2 ? pair(1) : none;
    const auto& s = state.slotStates;
    const bool any = s[1] == SlotPlayState::kBoth || (count > 2 && s[2] == SlotPlayState::kBoth);
    if (state.mode != 0 && (s[0] == SlotPlayState::kBoth || any)) {
        const bool main = index == 0;
        const bool s1Both = s[1] == SlotPlayState::kBoth;
        const bool s2Both = count > 2 && s[2] == SlotPlayState::kBoth;
        // The pair holding each part's output is chosen per record. For example, with slot 0 and
        // slot 1 both in kBoth, record 0 reads pair 1, record 3 reads pair 0, and both get silence
        // as the second source.
        if (s[0] == SlotPlayState::kBoth) {
            if (s1Both) {
                first = main ? pair(1) : pair(0);
                second = none;
            } else if (s2Both) {
                first = none;
                second = main ? pair(0) : pair(1);
            } else if (s[1] == SlotPlayState::kAlternate) {
                first = main ? none : pair(0);
                second = main ? pair(1) : none;
            } else {
                first = main ? pair(0) : none;
                second = main ? none : pair(1);
            }
        } else if (s1Both) {
            first = pair(0);
            second = none;
        } else if (s2Both) {
            first = none;
            second = pair(1);
        }
    }
    record.mInputs = {first[0], first[1], second[0], second[1]};
    ZentaraProcessData& d = record.mData->mData;
    d.mInputs = record.mInputs.data();
    // The input count is capped at two per part: at most 2 with two slots and at most 4 with
    // three.
    d.mNumInputs = std::clamp(info.mInputChannels, 0, static_cast<std::int32_t>(2 * (count - 1)));
}

// Fills the record's MIDI, then updates the transition state from `code` and from `after`, which
// is passed to SetUpMidi and compared below.
void PlugInsMixer::SetUpRecordMidi(std::uint32_t index, std::int32_t code, ProcessData& host,
                                   SlotTransitionState& state)
{
    MixerSlotRecord& record = mRecords[index];
    if (!record.mActive || !record.mHandler)
        return;
    ZentaraProcessData& d = record.mData->mData;
    const std::int32_t slotState = state.slotStates[record.mSlot];
    const bool audioOnly = record.mAlternate && slotState == SlotPlayState::kBoth;
    std::int32_t after = code;
    bool served = true;
    if (audioOnly) {
        d.mNumMidiPackets = 0;
        const MixerSlotRecord& r0 = mRecords[0];
        if (record.mSlot == 0 && r0.mActive) {
            // The fading processor only hears the releases of its held notes.
            const ZentaraProcessData& main = r0.mData->mData;
            for (std::uint32_t i = 0; i < main.mNumMidiPackets; ++i) {
                const ZentaraMIDIPacket& p = main.mMidiPackets[i];
                if (!IsNoteOff(p))
                    continue;
                record.mData->AppendMidi(p);
                // Held notes form a 128-bit set in two 64-bit words; note 70, for example, is bit
                // 6 of word 1. A note-off clears its bit and lowers the count only if the bit was
                // set, so a repeated note-off does not count twice.
                const std::uint8_t note = p.mBytes[1] & 0x7F;
                std::uint64_t& word = state.heldNotes[note >> 6];
                const std::uint64_t bit = 1ull << (note & 63);
                if (word & bit) {
                    word &= ~bit;
                    --state.heldNoteCount;
                }
            }
        }
    } else {
        mData.SetUpMidi(host.inputEvents, *record.mData, record.mSlot, *record.mHandler, after);
        // A part in kMain does not count as served for the mode 1 fade below.
        served = record.mSlot == 0 || slotState != SlotPlayState::kMain;
    }

    // If code 1 becomes 2 during MIDI set-up, mode 1 starts a fast fade, of slot 0 unless it is
    // main-only and otherwise of this slot. Mode 2 instead sets the flag that RunSlots turns into
    // kBoth.
    if (code == 1 && after == 2) {
        if (state.mode == 1 && served) {
            state.transitionRequest = 0;
            StartFastFade(state, state.slotStates[0] != SlotPlayState::kMain ? 0 : record.mSlot);
        } else if (state.mode == 2) {
            state.modeTwoNoteFlag = 1;
        }
    } else if (state.mode == 2 && code == 3) {
        const std::int64_t held =
            audioOnly ? state.heldNoteCount : static_cast<std::int64_t>(mData.GetHeldNoteCount(record.mSlot));
        if (held == 0 && !(record.mSlot != 0 && state.slotStates[0] == SlotPlayState::kBoth)) {
            state.transitionRequest = 0;
            if (state.rampKinds[record.mSlot] == RampKind::kNone) {
                state.slotGains[record.mSlot] = 1.0f;
                state.rampKinds[record.mSlot] = RampKind::kSlow;
            }
        }
    }
}

// Times the run in the slot's main or alternate column. mCost is the time per processed frame,
// that is, divided by the pieces run times the block size, and 0 when either is zero. The returned
// value is the elapsed time divided by 1000.
std::int64_t PlugInsMixer::RunRecord(MixerSlotRecord& record)
{
    const std::size_t column = record.mSlot + (record.mAlternate ? kColumnSlot0Alternate : kColumnSlot0);
    mMeasure.Start(column);
    record.mHandler->Process(record.mData->mData);
    const std::int64_t elapsed = mMeasure.Stop(column);
    const std::uint32_t pieces = record.mHandler->GetRebufferizer().GetPiecesRun();
    const std::int32_t block = record.mHandler->GetInfo().mBlockSize;
    record.mCost = pieces > 0 && block > 0 ? elapsed / (static_cast<std::int64_t>(pieces) * block) : 0;
    return elapsed / 1000;
}

// Tears down the data and then applies any fade: in mode 0 to every record, otherwise only to
// alternates. The gain falls from the slot's current gain by the fast or slow step per sample.
void PlugInsMixer::TearDownRecord(MixerSlotRecord& record, ProcessData& host, const SlotTransitionState& state)
{
    if (record.mHandler)
        mData.TearDownZentaraProcessData(*record.mData, host, record.mSlot, *record.mHandler, !record.mAlternate);
    if (state.mode != 0 && !record.mAlternate)
        return;
    if (record.mSlot >= kMixerSlots)
        return;
    const std::int32_t kind = state.rampKinds[record.mSlot];
    if (kind == RampKind::kNone)
        return;
    const auto step = static_cast<float>(kind == RampKind::kFast ? state.fastFadeStep : state.slowFadeStep);
    const ZentaraProcessData& d = record.mData->mData;
    if (!d.mOutputs)
        return;
    for (std::int32_t c = 0; c < d.mNumOutputs; ++c)
        if (d.mOutputs[c])
            Fade(d.mOutputs[c], d.mNumFrames, state.slotGains[record.mSlot], step);
}

// A gain of 0 or below silences the buffer. Otherwise sample i is scaled by gain - i × step,
// clamped to 0..1. Gain 1 with step 0.01 gives 1, 0.99 and so on, and zero from sample 100 on.
void PlugInsMixer::Fade(float* samples, std::uint32_t frames, float gain, float step)
{
    if (gain <= 0.0f) {
        std::fill_n(samples, frames, 0.0f);
        return;
    }
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] *= std::clamp(gain - static_cast<float>(i) * step, 0.0f, 1.0f);
}

void PlugInsMixer::AddInto(float* destination, const float* source, std::uint32_t frames)
{
    for (std::uint32_t i = 0; i < frames; ++i)
        destination[i] += source[i];
}

} // namespace Zentara::WrapperLib
