// The audio-processor side of the plug-in object: buses and processor host at
// initialisation, the host's processing set-up, the audio block with the output soft
// clipper, and the processor host's view of the plug-in object.

#include "BaseController.h"

#include "Params/ParamChangeOrigin.h"

#include "SoftClipper.h"

#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/PlugInsMixer.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"
#include "ZentaraProcessor/ZentaraProcessData.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"

#include "pluginterfaces/vst/ivstevents.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <unordered_set>

using namespace Steinberg;

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kInit = "init";
constexpr std::uint32_t kLargestBlock = kMaxBlockFrames;   // 4,096 frames
constexpr const char* kUnsupportedRateTitle = "Unsupported Sample Rate";

// FNV-1a over the four bytes of a stream index.
struct StreamIndexHash {
    std::size_t operator()(std::int32_t index) const noexcept
    {
        std::uint32_t hash = 2166136261u;
        const auto value = static_cast<std::uint32_t>(index);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (value >> shift) & 0xFFu;
            hash *= 16777619u;
        }
        return hash;
    }
};

std::string FailureText(const char* what, int line)
{
    std::ostringstream s;
    s << what << GetFileName(__FILE__) << ":" << line << " [ Zentara::WrapperLib::BaseController::InitProcessing ] ";
    return s.str();
}

bool HasTwoSpeakers(Vst::SpeakerArrangement arrangement)
{
    return Vst::SpeakerArr::getChannelCount(arrangement) == 2;
}

// Zeros in every channel the host gave (either sample size). Audio thread.
void WriteSilence(Vst::ProcessData& data)
{
    if (data.numSamples <= 0 || data.outputs == nullptr)
        return;
    const auto frames = static_cast<std::size_t>(data.numSamples);
    for (int32 bus = 0; bus < data.numOutputs; ++bus) {
        Vst::AudioBusBuffers& out = data.outputs[bus];
        for (int32 ch = 0; ch < out.numChannels; ++ch) {
            if (data.symbolicSampleSize == Vst::kSample64) {
                if (out.channelBuffers64 && out.channelBuffers64[ch])
                    std::memset(out.channelBuffers64[ch], 0, sizeof(double) * frames);
            } else if (out.channelBuffers32 && out.channelBuffers32[ch]) {
                std::memset(out.channelBuffers32[ch], 0, sizeof(float) * frames);
            }
        }
        out.silenceFlags = out.numChannels >= 64 ? ~uint64(0) : ((uint64(1) << out.numChannels) - 1);
    }
}

} // namespace

// ---- CallbackTimer ------------------------------------------------------------------

struct CallbackTimer::Impl : juce::Timer {
    std::function<void()> callback;
    // Held while the callback runs; Shutdown waits for a running callback and stops
    // later ones. Recursive: the callback may stop its own timer.
    std::recursive_mutex mutex;
    bool dead = false;

    void timerCallback() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!dead && callback)
            callback();
    }
};

CallbackTimer::CallbackTimer(std::function<void()> callback) : mImpl(std::make_unique<Impl>())
{
    mImpl->callback = std::move(callback);
}

CallbackTimer::~CallbackTimer()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mImpl->mutex);
        mImpl->dead = true;
        mImpl->stopTimer();
    }
}

// Start, Stop and IsRunning come from host threads too while the callback may stop its
// own timer on the message thread: the callback's mutex orders them.
void CallbackTimer::Start(int intervalMs)
{
    std::lock_guard<std::recursive_mutex> lock(mImpl->mutex);
    if (!mImpl->isTimerRunning())
        mImpl->startTimer(intervalMs);
}

void CallbackTimer::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(mImpl->mutex);
    mImpl->stopTimer();
}

bool CallbackTimer::IsRunning() const
{
    std::lock_guard<std::recursive_mutex> lock(mImpl->mutex);
    return mImpl->isTimerRunning();
}

ProcessingMembers::ProcessingMembers() = default;

ProcessingMembers::~ProcessingMembers()
{
    // Timers first (they reach the data manager), then the mixer, which refers to the
    // data manager and the slot manager.
    collectorTimer.reset();
    dataTimer.reset();
    mixer.reset();
    dataManager.reset();
    manager.reset();
}

// ---- Set-up -------------------------------------------------------------------------

ProcessDataManager* BaseController::CreateProcessDataManager()
{
    return new ProcessDataManager();
}

std::unique_ptr<ISlotMixer> BaseController::CreateSlotMixer()
{
    return std::make_unique<PlugInsMixer>(*mProc.manager, *mProc.dataManager);
}

bool BaseController::InitProcessing()
{
    addAudioOutput(STR16("Stereo Out"), Vst::SpeakerArr::kStereo, Vst::kMain, Vst::BusInfo::kDefaultActive);
    addEventInput(STR16("Midi In"), 16, Vst::kMain, Vst::BusInfo::kDefaultActive);

    // The timers and the mixer are dropped before the managers are replaced, because they hold on
    // to the old data manager and slot manager; replacing the manager first would leave them
    // referring to a destroyed object.
    mProc.collectorTimer.reset();
    mProc.dataTimer.reset();
    mProc.mixer.reset();
    mProc.manager = std::make_unique<PlugInsManager>();
    mProc.dataManager.reset(CreateProcessDataManager());
    mProc.mixer = CreateSlotMixer();
    if (mProc.mixer)
        mProc.mixer->SetPerformanceManager(mPerformanceManager.get());

    if (mSlots[0].mPolyLimiter)
        mSlots[0].mPolyLimiter->SetPolyphony(15, false);

    // Failures only clear this flag. Every later step still runs, and the caller learns of the
    // failure from the return value alone.
    bool result = true;
    if (!mProc.manager->Init(this, mPerformanceManager.get())) {
        result = false;
        ZLOG(kInit, kLogError, FailureText("mPlugInsManager->Init(this) failed: ", __LINE__));
    }
    // Only the factory load is timed. Nanoseconds are turned into milliseconds: for example,
    // 2,500,000 ns is reported as 2.5 ms.
    const auto start = std::chrono::steady_clock::now();
    if (!mProc.manager->LoadPlugInsFactories()) {
        result = false;
        ZLOG(kInit, kLogError, FailureText("mPlugInsManager->LoadPlugInsFactories() failed: ", __LINE__));
    } else if (mPerformanceManager) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        mPerformanceManager->AddMeasure("Audio Engine Creation", static_cast<float>(ns.count()) / 1000000.0f, "ms");
    }

    if (const EngineCache* cache = mSlots[0].mEngineCache.get()) {
        // The cache limits are copied into a map keyed by the same id, with the source map's
        // maximum load factor.
        std::unordered_map<std::int32_t, EngineCacheEntry> entries;
        entries.max_load_factor(cache->GetLimits().max_load_factor());
        for (const auto& [id, limits] : cache->GetLimits())
            entries.emplace(id, EngineCacheEntry{id, limits.mMinCount, limits.mMaxCount});
        mProc.manager->SetEngineCacheSettings(std::move(entries), cache->GetMaxCount(),
                                              static_cast<std::uint32_t>(cache->GetTransitionKind()),
                                              cache->GetWaitForAsyncLoad());
        mProc.manager->InitEngineCache();
    }

    // SetUp needs both the controller and the slot manager, so it runs only after the manager has
    // loaded its factories.
    if (mProc.dataManager)
        mProc.dataManager->SetUp(this, mProc.manager.get());

    // The parameters are known here: resolve slot 0's reserved names before the mixer
    // asks for the "CPU" parameter.
    FillReservedIds(mSlots[0].mInstrumentId, 0);
    if (mProc.mixer)
        mProc.mixer->SetCpuParamId(GetReservedInternalId(ReservedRow::kCpuInternal, 0));

    // Slot 0 stays locked while its handler's info is read and its parameters are bound. It is
    // unlocked at the end of this block whether or not a handler exists.
    const bool hasSlot = mProc.manager->GetSlotCount() > 0;
    if (hasSlot)
        mProc.manager->LockProcessorSlot(true, 0);

    // No preview player in this instrument (UsesPreviewPlayer answers false).

    if (hasSlot) {
        PluginSlot& entry = mProc.manager->GetEntry(PlugInsManager::Entry::Main, 0);
        if (const PlugInHandler* handler = entry.mHandler.get()) {
            const ProcessorInfo& info = handler->GetInfo();
            // These limits are what setupProcessing clamps the host's rate to. Without a handler
            // they keep whatever values they already held.
            mProc.minSampleRate = info.mLowestSampleRate;
            mProc.maxSampleRate = info.mHighestSampleRate;
            mHighestSampleRate = info.mHighestSampleRate;
            const bool mainInput = info.mInputChannels > 0;
            if (mainInput)
                addAudioInput(STR16("Stereo In"), Vst::SpeakerArr::kStereo, Vst::kMain);
            if (info.mAuxInputChannels > 0) {
                // The sidechain becomes a main bus only for the host named "VST2 Wrapper", or for
                // a standalone host when there is no main input. Otherwise it is an aux bus. It is
                // mono only under the AAX bridge.
                const bool main = mHostName == "VST2 Wrapper" || (IsStandaloneHost() && !mainInput);
                addAudioInput(STR16("Sidechain"), IsAAXBridge() ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo,
                              main ? Vst::kMain : Vst::kAux);
            }
            if (info.mMidiOutputSlots > 0)
                addEventOutput(STR16("Midi Out"), 0, Vst::kMain);
            // Without the binding no host parameter reaches the processor.
            if (!BindSlotToProcessor(0, entry))
                ZLOG(kInit, kLogError, FailureText("Binding of slot 0 to its processor failed: ", __LINE__));
        }
        mProc.manager->LockProcessorSlot(false, 0);
    }

    // The collector timer is created here but not started; setActive starts it when the plug-in is
    // deactivated. The data timer starts at once, at the data manager's interval.
    mProc.collectorTimer = std::make_unique<CallbackTimer>([this] { CollectSwappedEngines(); });
    mProc.dataTimer = std::make_unique<CallbackTimer>([this] {
        if (mProc.dataManager)
            mProc.dataManager->TimerCallback();
        // exchange(false) consumes the flag that process sets. However many blocks saw a note
        // between two ticks, the MIDI-event parameter is set to 1.0 once.
        if (mProc.midiEventPending.exchange(false))
            if (const auto id = GetReservedId(ReservedRow::kMidiEvent, 0))
                SetParamValue(ParamChangeOrigin::kMidiAssignment, *id, ParamValue(1.0f));
    });
    mProc.dataTimer->Start(static_cast<int>(ProcessDataManager::kTimerIntervalMs));
    return result;
}

void BaseController::ShutdownProcessing()
{
    // The timers go first so that no callback reaches the data manager while the stream parameters
    // are being zeroed.
    mProc.collectorTimer.reset();
    mProc.dataTimer.reset();
    ClearStreamParameters(mSlots[0].mInstrumentId, 0);
}

tresult PLUGIN_API BaseController::setComponentHandler(Vst::IComponentHandler* handler)
{
    // Posted edits read the handler on the plug-in's own message thread (a host without
    // a run loop calls from another thread): it changes only while that thread waits.
    const juce::MessageManagerLock lock;
    return SingleComponentEffect::setComponentHandler(handler);
}

tresult PLUGIN_API BaseController::setActive(TBool state)
{
    if (mProc.mixer) {
        // Activation only switches parallel processing on or off. The per-slot reset below runs
        // only on deactivation.
        mProc.mixer->SetParallelProcessing(state != 0);
        if (state == 0 && mProc.manager) {
            // The count is capped at kSlotCount because the transition arrays and mSlots are
            // indexed by it.
            const std::uint32_t count = std::min(mProc.manager->GetSlotCount(), kSlotCount);
            for (std::uint32_t slot = 0; slot < count; ++slot) {
                mTransitionState.slotStates[slot] = 0;
                mTransitionState.rampKinds[slot] = 0;
                mSlots[slot].mTransition.store(SlotTransition::kRunning);
                mSlots[slot].mSwap.store(SlotSwap::kFinished);
            }
            // Start leaves an already running timer alone, so repeated deactivations keep the
            // first 10 ms schedule.
            if (count > 0 && mProc.collectorTimer)
                mProc.collectorTimer->Start(10);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API BaseController::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                      Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // Only the first arrangement on each side is checked, and it must have exactly two channels.
    // For example, one mono input gives kResultFalse. With no inputs and no outputs the answer is
    // kResultOk.
    if (numIns > 0 && (inputs == nullptr || !HasTwoSpeakers(inputs[0])))
        return kResultFalse;
    if (numOuts > 0)
        return outputs != nullptr && HasTwoSpeakers(outputs[0]) ? kResultOk : kResultFalse;
    return kResultOk;
}

uint32 PLUGIN_API BaseController::getLatencySamples()
{
    if (!mProc.manager || mProc.manager->GetSlotCount() == 0)
        return 0;
    const PlugInHandler* handler = mProc.manager->GetEntry(PlugInsManager::Entry::Main, 0).mHandler.get();
    if (handler == nullptr)
        return 0;
    const ProcessorInfo& info = handler->GetInfo();
    // Processors of interface version 4 or later report their own latency. Older ones fall back to
    // the block size in their info. A negative value from either source is reported as 0, so -5
    // becomes 0.
    if (info.mInterfaceVersion >= 4 && handler->GetProcessor() != nullptr) {
        auto* processor = static_cast<Processor::IProcessor_V4*>(handler->GetProcessor());
        return static_cast<uint32>(std::max(processor->GetLatencySamples(), 0));
    }
    return static_cast<uint32>(std::max(info.mBlockSize, 0));
}

tresult PLUGIN_API BaseController::setupProcessing(Vst::ProcessSetup& setup)
{
    ZLOG(kInit, kLogNotice, "BaseController::setupProcessing");
    tresult result = kResultOk;
    // An unsupported sample size leaves processSetup unchanged and makes the result kResultFalse.
    // The rate, mixer and buffer set-up below still run.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk) {
        result = kResultFalse;
        ZLOG(kInit, kLogError, "AudioEffect::setupProcessing failed ");
    } else {
        processSetup = setup;
    }

    const auto rate = static_cast<float>(setup.sampleRate);
    const float minimum = mProc.minSampleRate;
    const float maximum = mProc.maxSampleRate;
    if (minimum <= rate && rate <= maximum) {
        // exchange returns the previous state, so the popup is hidden only when the rate goes from
        // unsupported to supported. It is shown only on the opposite change, so repeated calls
        // with the same bad rate post a single popup.
        if (!mProc.sampleRateSupported.exchange(true))
            PostToMessageThread([this] { HideMessagePopup(kUnsupportedRateTitle); });
    } else if (mProc.sampleRateSupported.exchange(false)) {
        mProc.unsupportedRatePopups.fetch_add(1);
        std::ostringstream text;
        text << "This sample rate is not supported. Please select a sample rate between " << minimum << " Hz and "
             << maximum << " Hz.";
        PostToMessageThread([this, message = text.str()] { ShowMessagePopup(kUnsupportedRateTitle, message); });
    }

    // The mixer always gets a rate inside the processor's range. For example, with a range of
    // 44,100 to 96,000 Hz, a host rate of 192,000 Hz works at 96,000 Hz while the popup asks for a
    // change.
    const float working = std::clamp(rate, minimum, maximum);
    mSampleRate = working;
    if (mProc.mixer) {
        const int32 block = setup.maxSamplesPerBlock;
        std::optional<std::uint32_t> fixed;
        // Only a standalone host with a block of 1 to 4,095 frames gets a fixed block size. For
        // example, 512 gives a fixed 512, while 4,096 or 0 gives none.
        if (IsStandaloneHost() && block >= 1 && block <= 4095)
            fixed = static_cast<std::uint32_t>(block);
        mProc.mixer->SetSampleRate(working, fixed);
    } else {
        ZLOG(kInit, kLogError, "No plugin mixer at this stage ");
    }

    // A std::exception thrown while publishing, such as the one for duplicate stream ids, is
    // logged and makes the result kResultFalse instead of leaving the call.
    if (mProc.dataManager) {
        try {
            PublishStreamBuffers(mSlots[0].mInstrumentId, 0);
            // Slots from 1 upward are published only when they hold an instrument (a nonzero id).
            // Slot 0 is always attempted.
            for (std::uint32_t slot = 1; mProc.manager && slot < std::min(mProc.manager->GetSlotCount(), kSlotCount);
                 ++slot)
                if (mSlots[slot].mInstrumentId != 0)
                    PublishStreamBuffers(mSlots[slot].mInstrumentId, slot);
        } catch (const std::exception& e) {
            ZLOG(kInit, kLogError, "setupProcessing: ", e.what());
            result = kResultFalse;
        }
    }

    // The scratch buffers cover the largest block the host announced, capped at kLargestBlock. A
    // negative size becomes 0 and 8,192 becomes 4,096. process later refuses longer blocks and
    // uses these buffers for in-place input.
    const auto frames = static_cast<std::size_t>(std::clamp<int32>(setup.maxSamplesPerBlock, 0, kLargestBlock));
    for (std::vector<float>& channel : mProc.scratch)
        channel.assign(frames, 0.0f);
    mProc.maxBlockFrames.store(static_cast<std::int32_t>(frames));

    // Fade steps are per sample at the working rate. At 48,000 Hz the fast step is about 0.00417
    // and the slow step about 0.0000104.
    mTransitionState.fastFadeStep = 200.0f / working;
    mTransitionState.slowFadeStep = 0.5f / working;
    return result;
}

tresult PLUGIN_API BaseController::setProcessing(TBool)
{
    return kResultOk;
}

bool BaseController::BindSlotToProcessor(std::uint32_t slot, PluginSlot& entry)
{
    if (!mProc.manager || slot >= kSlotCount)
        return false;
    // Binding needs the slot's parameter table. A slot whose instrument id has no table reports
    // failure without touching the manager.
    const std::uint32_t instrumentId = mSlots[slot].mInstrumentId;
    const InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(instrumentId);
    if (table == nullptr)
        return false;
    // The binding reads values by local index; copies of the parameter objects' values.
    auto collect = [&](std::size_t count, bool internal) {
        std::vector<SlotParameter> values(count);
        for (std::size_t k = 0; k < count; ++k) {
            const auto index = static_cast<std::uint32_t>(k);
            const ParamId local = internal ? MakeInternalParamId(index) : static_cast<ParamId>(index);
            if (const BaseParameter* param = FindParamInterface(MakeGlobalParamId(slot, local)))
                values[k] = SlotParameter{param->GetValue(), param->IsChanged()};
        }
        return values;
    };
    std::vector<SlotParameter> internal = collect(table->GetInternalParamCount(), true);
    std::vector<SlotParameter> host = collect(table->GetVstParamCount(), false);
    const SlotParameterSet set{instrumentId, slot, internal, host};
    // The selector is false while the host's state is being restored, so the manager can tell a
    // restore-time binding from a normal one.
    const bool selector = !mRestoringHostState.load(std::memory_order_relaxed);
    return mProc.manager->BindVstToEngineParameters(entry, selector, set, NotificationHook{});
}

void BaseController::PublishStreamBuffers(std::uint32_t processorId, std::uint32_t slot)
{
    // No table means the processor has no stream parameters to publish.
    const InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(processorId);
    if (table == nullptr)
        return;
    // The first pass checks every stream parameter before any FIFO is created. One index out of
    // range stops publishing for the whole slot, and two parameters with the same stream id throw.
    std::unordered_set<std::int32_t, StreamIndexHash> seen;
    for (const ParamId local : table->GetStreamParams()) {
        const bool internal = IsInternalParamId(local);
        if (!table->IsIndexInRange(GetParamIndex(local), !internal)) {
            ZLOG("parameters", kLogError, "Can't send engine value to controller: param ", local,
                 " doesn't exist in slot ", slot);
            return;
        }
        // The hash set keeps the ids already seen, so the second use of an id makes insert report
        // false.
        const std::int32_t index = table->GetDescriptor(local).mStreamId;
        if (!seen.insert(index).second)
            throw CException("Multiple streams define the same id for their \"stream\" attribute.", __FILE__,
                             __LINE__);
    }
    if (!mProc.dataManager || !mProc.manager || slot >= mProc.manager->GetSlotCount())
        return;
    // One FIFO per feedback stream of the slot's processor; each stream parameter's
    // 8-byte value is the address of its FIFO.
    const PlugInHandler* handler = mProc.manager->GetEntry(PlugInsManager::Entry::Main, slot).mHandler.get();
    const std::uint32_t count = handler != nullptr ? handler->GetFeedbackCount() : 0;
    // The data manager is sized to the handler's feedback count before any FIFO is fetched. A slot
    // without a handler gets zero streams, and every parameter below is then skipped.
    mProc.dataManager->SetFeedbackStreamCount(slot, count, mSampleRate);
    for (const ParamId local : table->GetStreamParams()) {
        const std::int32_t index = table->GetDescriptor(local).mStreamId;
        AudioStreamFifo* fifo =
            index >= 0 ? mProc.dataManager->GetFeedbackFifo(slot, static_cast<std::uint32_t>(index)) : nullptr;
        if (fifo == nullptr)
            continue;
        // The FIFO's address is stored as 8 raw bytes of a data value. ClearStreamParameters
        // writes zero in the same format.
        const auto address = reinterpret_cast<std::uint64_t>(fifo);
        ParamValue value;
        value.SetData(&address, sizeof(address));
        SetParamValueFromProcessor(MakeGlobalParamId(slot, local), value);
    }
}

void BaseController::ClearStreamParameters(std::uint32_t processorId, std::uint32_t slot)
{
    const InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(processorId);
    if (table == nullptr)
        return;
    for (const ParamId local : table->GetStreamParams()) {
        // Unlike publishing, an out-of-range parameter is simply skipped here, so the remaining
        // ones are still cleared.
        if (!table->IsIndexInRange(GetParamIndex(local), !IsInternalParamId(local)))
            continue;
        const std::uint64_t none = 0;
        ParamValue value;
        value.SetData(&none, sizeof(none));
        SetParamValueFromProcessor(MakeGlobalParamId(slot, local), value);
    }
}

void BaseController::ShowMessagePopup(const std::string& title, const std::string& text)
{
    // The popup is only logged and its text kept in lastPopupText; hiding clears that text. Both
    // are reached through PostToMessageThread.
    ZLOG("gui", kLogNotice, "[", title, "] ", text);
    mProc.lastPopupText = text;
}

void BaseController::HideMessagePopup(const std::string&)
{
    mProc.lastPopupText.clear();
}

// ---- The audio block ----------------------------------------------------------------

void BaseController::SoftClip(Vst::ProcessData& data)
{
    WrapperLib::SoftClip(data);
}

tresult PLUGIN_API BaseController::process(Vst::ProcessData& data)
{
    const ScopedRealtimeThread realtime;   // edits made from here take the preallocated path
    // Marks that the host has delivered at least one block.
    mProc.processCalled.exchange(true);
    Vst::AudioBusBuffers* replacedBus = nullptr;
    float** hostPointers = nullptr;
    // Runs on the success path and on the failure path alike. It puts back the host's channel
    // pointer array if it was swapped below, and clears the pointer copies so no stale scratch
    // address remains.
    auto restore = [&] {
        if (replacedBus != nullptr)
            replacedBus->channelBuffers32 = hostPointers;
        mProc.inputPointers.fill(nullptr);
    };

    try {
        const std::int32_t setUpFrames = mProc.maxBlockFrames.load(std::memory_order_relaxed);
        // For example, after a set-up of 512 frames a 1,024-frame block is refused. When the
        // set-up size is 0, only the 4,096-frame cap applies. Every block that is not 32-bit is
        // refused too.
        const bool tooLong = data.numSamples > static_cast<int32>(kLargestBlock) ||
                             (setUpFrames > 0 && data.numSamples > setUpFrames);
        if (data.symbolicSampleSize != Vst::kSample32 || tooLong) {
            AudioThreadLog::Post("process", kLogError, "BaseController process: block refused, frames ",
                                 data.numSamples, " sample size ", data.symbolicSampleSize);
            WriteSilence(data);
            return kResultFalse;
        }

        // Inputs that share their buffers with the outputs are copied before the
        // processors write the outputs (at most two channels).
        if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels <= 2 && data.numOutputs > 0 &&
            data.outputs != nullptr && data.inputs[0].channelBuffers32 != nullptr && data.numSamples > 0) {
            Vst::AudioBusBuffers& in = data.inputs[0];
            const Vst::AudioBusBuffers& out = data.outputs[0];
            // A channel is copied only when its input pointer is the same as the output pointer
            // for that channel. Other inputs are passed through unchanged.
            const int32 channels = std::min(in.numChannels, out.numChannels);
            bool copied = false;
            for (int32 c = 0; c < channels; ++c) {
                float* input = in.channelBuffers32[c];
                if (out.channelBuffers32 != nullptr && input != nullptr && input == out.channelBuffers32[c]) {
                    std::vector<float>& scratch = mProc.scratch[static_cast<std::size_t>(c)];
                    // The scratch buffers are empty until setupProcessing has sized them, so an
                    // in-place block before set-up, or one longer than announced, is silenced and
                    // refused.
                    if (scratch.size() < static_cast<std::size_t>(data.numSamples)) {
                        AudioThreadLog::Post("process", kLogError,
                                             "BaseController process: in-place block longer than set up: ",
                                             data.numSamples);
                        WriteSilence(data);
                        return kResultFalse;
                    }
                    std::memcpy(scratch.data(), input, sizeof(float) * static_cast<std::size_t>(data.numSamples));
                    mProc.inputPointers[static_cast<std::size_t>(c)] = scratch.data();
                    copied = true;
                } else {
                    mProc.inputPointers[static_cast<std::size_t>(c)] = input;
                }
            }
            // The host's array of pointers is swapped for the copies only when at least one
            // channel was copied. restore puts it back.
            if (copied) {
                replacedBus = &in;
                hostPointers = in.channelBuffers32;
                in.channelBuffers32 = mProc.inputPointers.data();
            }
        }

        // A block with no frames or no outputs still hands the host's parameter changes to each
        // slot that can be locked for audio. A slot busy elsewhere misses them for this block.
        if (data.numSamples >= 1 && data.numOutputs > 0 && data.outputs != nullptr) {
            ProcessBlock(data);
        } else if (data.inputParameterChanges != nullptr && mProc.mixer && mProc.manager) {
            // No audio: the host's parameter changes still reach every free slot.
            const std::uint32_t count = mProc.manager->GetSlotCount();
            for (std::uint32_t slot = 0; slot < count; ++slot) {
                if (!mProc.manager->TryLockSlotForAudio(slot))
                    continue;
                PlugInHandler* handler = mProc.manager->GetEntry(PlugInsManager::Entry::Main, slot).mHandler.get();
                if (handler != nullptr && handler->IsInitialised())
                    mProc.mixer->DeliverHostParameters(data.inputParameterChanges, slot, *handler);
                mProc.manager->UnlockSlotForAudio(slot);
            }
        }

        // Only the first note-on or note-off matters: the loop stops there, so the write counter
        // grows by at most one per block. The data timer turns the flag into a parameter change.
        if (data.inputEvents != nullptr) {
            const int32 count = data.inputEvents->getEventCount();
            for (int32 i = 0; i < count; ++i) {
                Vst::Event event{};
                if (data.inputEvents->getEvent(i, event) != kResultOk)
                    continue;
                if (event.type == Vst::Event::kNoteOnEvent || event.type == Vst::Event::kNoteOffEvent) {
                    mProc.midiEventPending.store(true);
                    mProc.midiEventWrites.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
            }
        }

        // Clipping runs on the host's output buffers before the input pointers are restored.
        SoftClip(data);
        restore();
        return kResultOk;
    } catch (const std::exception& e) {
        try {
            AudioThreadLog::Post("internal", kLogError, "Error in BaseController process : ", AudioLogText{e.what()});
        } catch (...) {
        }
    } catch (...) {
        try {
            AudioThreadLog::Post("internal", kLogError, "Unknown error in BaseController process");
        } catch (...) {
        }
    }
    // A block that failed half-way leaves the outputs undefined: silence them.
    mProc.inBlock = false;
    WriteSilence(data);
    SoftClip(data);
    restore();
    return kResultFalse;
}

void BaseController::ProcessBlock(Vst::ProcessData& data)
{
    // The restore flag is read once, so the whole block follows one decision even if a restore
    // starts during it.
    const bool restoring = mRestoringHostState.load(std::memory_order_relaxed);
    bool mixed = false;
    if (mProc.mixer && mProc.manager) {
        mProc.inBlock = true;
        if (!restoring) {
            SlotControl& control = mTransitionState;
            control.hostKind = mHostApplicationCode;
            control.parallelRequested = mProc.multiCore.load(std::memory_order_relaxed) ? 1 : 0;
            control.waitForLoading = mProc.manager->GetWaitForAsyncLoad() ? 1 : 0;
            // A transition kind of 0 means no engine swaps this block. Any other kind prepares
            // them before pending slots are paused and the mixer runs.
            const std::uint32_t kind = mProc.manager->GetTransitionKind();
            if (kind == 0)
                control.mode = 0;
            else
                PrepareSwaps(control, static_cast<std::int32_t>(kind));
            PausePendingSlots(control);
            mixed = mProc.mixer->Process(data, control);
            // After a successful mix every output bus is marked as carrying sound, so the host
            // does not skip the buffers.
            for (int32 bus = 0; mixed && bus < data.numOutputs; ++bus)
                data.outputs[bus].silenceFlags = 0;
            AdvanceFades(control, data.numSamples);
            // slotStateChanged is true while any slot reports loading.
            const bool changed = std::any_of(control.loading.begin(), control.loading.end(),
                                             [](std::uint8_t b) { return b != 0; });
            mProc.slotStateChanged.exchange(changed);
        }
    }
    // Silence (also with no mixer, where the host's buffers would otherwise keep
    // whatever they held).
    if (restoring || !mixed || !IsInitialised() || !mProc.sampleRateSupported.load(std::memory_order_relaxed)) {
        WriteSilence(data);
        // An effect product then copies its first input over the silence channel by channel, so
        // the signal passes through unprocessed instead of dropping out.
        if (IsEffectProduct() && data.numInputs > 0 && data.inputs != nullptr && data.outputs != nullptr) {
            const Vst::AudioBusBuffers& in = data.inputs[0];
            Vst::AudioBusBuffers& out = data.outputs[0];
            for (int32 c = 0; c < std::min(in.numChannels, out.numChannels); ++c)
                if (in.channelBuffers32 && in.channelBuffers32[c] && out.channelBuffers32 && out.channelBuffers32[c])
                    std::memcpy(out.channelBuffers32[c], in.channelBuffers32[c],
                                sizeof(float) * static_cast<std::size_t>(data.numSamples));
        }
    }
    mProc.inBlock = false;
}

// ---- The processor host's view ------------------------------------------------------

std::optional<float> BaseController::GetParamFloatValue(ParamId globalId)
{
    // The plug-in's own parameter objects are asked first. A data value there yields no float.
    // Only ids without such an object fall back to the SDK parameter's normalized value.
    if (const BaseParameter* parameter = FindParamInterface(globalId)) {
        if (!parameter->GetValue().IsFloat())
            return std::nullopt;
        return parameter->GetValue().GetFloat();
    }
    if (Vst::Parameter* parameter = getParameterObject(globalId))
        return static_cast<float>(parameter->getNormalized());
    return std::nullopt;
}

bool BaseController::GetParamDataValue(ParamId globalId, const std::uint8_t*& data, std::size_t& size)
{
    const BaseParameter* parameter = FindParamInterface(globalId);
    // Only the plug-in's own parameters holding data fill data and size. A float value or an
    // unknown id returns false and leaves both untouched.
    if (parameter == nullptr || !parameter->GetValue().IsData())
        return false;
    parameter->GetValue().GetData(data, size);
    return true;
}

ParamId BaseController::GetSlotRoleParamId(std::uint32_t slot, std::uint32_t role)
{
    // The preset-loading role is the only one answered. Every other role, and a slot without that
    // reserved id, gives kInvalidParamId.
    if (role == kRolePresetLoading)
        return GetReservedId(ReservedRow::kPresetLoading, slot).value_or(kInvalidParamId);
    return kInvalidParamId;
}

const ParamDescriptor& BaseController::GetParamDescriptor(ParamId globalId)
{
    // An id whose slot is kSlotCount or higher gets this static empty descriptor. The same object
    // is passed to the lookup, which receives it as its first argument.
    static const ParamDescriptor empty;
    const std::uint32_t slot = GetSlotFromParamId(globalId);
    if (slot >= kSlotCount)
        return empty;
    return InstrumentParamDescArray::GetInstance()->GetParamDescriptor(empty, mSlots[slot].mInstrumentId,
                                                                      GetLocalParamId(globalId));
}

std::uint32_t BaseController::GetSlotInstrumentId(std::uint32_t slot)
{
    // An out-of-range slot reads as instrument id 0, the same value an empty slot holds.
    return slot < kSlotCount ? mSlots[slot].mInstrumentId : 0;
}

float BaseController::GetParamFloat(ParamId globalId)
{
    // A missing or non-float parameter reads as 0.0.
    return GetParamFloatValue(globalId).value_or(0.0f);
}

bool BaseController::GetMidiAssignment(std::uint32_t channel, std::uint32_t controller, MidiAssignment& assignment)
{
    MidiConfigAssignment found;
    // The lookup takes the controller number first and the channel second. Nothing is written to
    // assignment when it fails.
    if (!GetAssignment(controller, channel, found))
        return false;
    assignment = MidiAssignment{found.paramId, found.low, found.high, found.relative, found.takeoverMode};
    return true;
}

std::optional<ParamId> BaseController::GetReservedParamId(ReservedParam kind, std::uint32_t slot)
{
    switch (kind) {
    case ReservedParam::FirstKeyboardNote: return GetReservedId(ReservedRow::kKeyboardNote1, slot);
    case ReservedParam::MidiChannel: return GetReservedInternalId(ReservedRow::kMidiChannelInternal, slot);
    }
    // A kind not handled by the switch gives no id.
    return std::nullopt;
}

void BaseController::SetParamValueFromProcessor(ParamId globalId, const ParamValue& value)
{
    // Values the engine returned take the edit road as origin 3: undo (when the
    // descriptor allows), the preset mark (when flagged), listeners and the mapping manager.
    if (FindParamInterface(globalId) != nullptr)
        SetParamValue(ParamChangeOrigin::kEngine, globalId, value);
    else if (!value.IsData())
        setParamNormalized(globalId, value.GetFloat());   // a host parameter of the SDK's own
    // The notification is sent in every case, including a data value for an id without a parameter
    // object, which is otherwise dropped.
    ParamChangedNotification(globalId, value, ParamChangeOrigin::kEngine);
}

void BaseController::PostToMessageThread(std::function<void()> call)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread the call runs immediately, before this function returns. Any other
    // thread only queues it.
    if (manager != nullptr && manager->isThisTheMessageThread()) {
        call();
        return;
    }
    // The lambda holds its own copy of the guard, so its mutex stays valid after the controller is
    // gone. A call that arrives after alive is cleared does nothing.
    juce::MessageManager::callAsync([guard = mMessageThreadGuard, call = std::move(call)] {
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->alive)
            call();
    });
}

} // namespace Zentara::WrapperLib
