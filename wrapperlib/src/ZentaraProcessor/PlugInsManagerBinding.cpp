// Binding of a slot's parameters to its processor, the sending of current values,
// and the per-slot snapshots of the processor's own values.

#include "PlugInsManager.h"

#include "Params/InstrumentParamDescArray.h"
#include "basictools/CLog.h"

#include <algorithm>
#include <thread>

namespace Zentara::WrapperLib {

namespace {

// Used by InitBindingParamId: an internal parameter that the processor does not know is tolerated
// when its index is at least the internal count minus this value. With 100 internal parameters,
// indices 37 to 99 are tolerated and index 36 fails.
constexpr std::int64_t kToleratedInternalTail = 63;   // internal parameters the description adds itself
// The host-side counterpart. The limit is the first MIDI CC helper index, or the host count when
// that is unset, minus this value. With the first helper at 200, any unmatched host index of 106
// or more is tolerated.
constexpr std::int64_t kToleratedHostTail = 94;       // host parameters before the MIDI helpers

// Picks the internal or host span from the kind of the id, then indexes it with the id's index. An
// index past the end of the span yields nullptr instead of reading out of range, and every caller
// skips a null object.
SlotParameter* ParameterObject(const SlotParameterSet& parameters, ParamId localId)
{
    const std::uint32_t index = GetParamIndex(localId);
    std::span<SlotParameter> objects = IsInternalParamId(localId) ? parameters.mInternal : parameters.mHost;
    return index < objects.size() ? &objects[index] : nullptr;
}

std::string Quoted(const std::string& text) { return "`" + text + "`"; }

} // namespace

// Returns true with nothing done when the slot has no handler, and false when the instrument has
// no description table. Otherwise the order is: raise the loading role, pulse all-sounds-off, bind
// the descriptors, rebuild the snapshot if the processor changed, send every value, lower the
// loading role, reset processing, and prime with one offline block. The result combines only the
// pulse binding and the descriptor binding. A failed value send does not change it.
bool PlugInsManager::BindVstToEngineParameters(PluginSlot& entry, bool selector, const SlotParameterSet& parameters,
                                               const NotificationHook& hook)
{
    if (!entry.mHandler)
        return true;
    PlugInHandler& handler = *entry.mHandler;
    const std::uint32_t slot = parameters.mSlot;
    InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(parameters.mInstrumentId);
    if (!table) {
        ZLOG("parameters", kLogError, "[XML] Binding between vst3 and engine parameters FAILED for slot ", slot);
        return false;
    }

    // The instance is held in its loading state while it is bound and receives its values.
    std::optional<ParamDescriptor> loading;
    // The loading role exists only for slots 0 to 2, and the controller is needed to turn it into
    // a global id. The descriptor is copied into `loading`, so the indices found here are filled
    // in without touching the table.
    if (slot < 3 && mController) {
        const ParamId id = mController->GetSlotRoleParamId(slot, kRolePresetLoading);
        if (id != kInvalidParamId) {
            const ParamDescriptor& d = table->GetDescriptor(GetLocalParamId(id));
            const auto processorIndex = handler.FindParameterId(d.mProcessorParamName);
            const auto preIndex = handler.FindPreProcessorParameterId(d.mProcessorParamName);
            if (processorIndex || preIndex) {
                loading = d;
                loading->mProcessorParamIndex = processorIndex ? static_cast<std::int32_t>(*processorIndex) : -1;
                loading->mPreProcessorParamIndex = preIndex;
                // Both indices found gives kBoth, only the processor index gives kProcessor, and
                // only the pre-processor index gives kPreProcessor. A missing processor index is
                // stored as -1.
                loading->mTransmission = processorIndex && preIndex ? Transmission::kBoth
                                         : processorIndex           ? Transmission::kProcessor
                                                                    : Transmission::kPreProcessor;
                // The matching 0.0 is sent only after SendAllParametersToProcessor, so every value
                // reaches the instance while this role is at 1.
                handler.SendParameterValue(*loading, 1.0f);
            }
        }
    }

    bool pulseBound = true;
    // All-sounds-off is pulsed 1 then 0 before any value is sent. The table's binding is written
    // only when the descriptor lacks a processor index or a pre-processor index. If that write
    // fails, the result becomes false, but the later steps still run.
    if (const auto local = table->FindParameterId("VST3_CtrlAllSoundsOff")) {
        const ParamDescriptor& d = table->GetDescriptor(*local);
        if (const auto processorIndex = handler.FindParameterId(d.mProcessorParamName)) {
            if (d.mProcessorParamIndex < 0 || !d.mPreProcessorParamIndex)
                pulseBound = table->SetDescriptorPlugInsBinding(
                    *local, handler.FindPreProcessorParameterId(d.mProcessorParamName), *processorIndex);
            // Fetched again after the binding may have been written, so the pulse goes out with
            // the indices now stored in the table.
            const ParamDescriptor& bound = table->GetDescriptor(*local);
            handler.SendParameterValue(bound, 1.0f);
            handler.SendParameterValue(bound, 0.0f);
        }
    }

    // Runs before the snapshot rebuild and the value send, because both of those read the
    // processor indices that the binding stores in the descriptors.
    const bool bound = BindSlotParameters(entry, parameters);
    const bool result = pulseBound && bound;
    // The snapshot is rebuilt only when the processor id recorded for the slot's message snapshot
    // differs from the entry's. Slots beyond the snapshot array are skipped.
    if (slot < mMessageSnapshots.size() && entry.mProcessorId != mMessageSnapshots[slot].mProcessorId)
        RebuildParameterSnapshot(parameters, entry.mProcessorId, handler);
    SendAllParametersToProcessor(parameters, handler, selector, hook);
    if (loading)
        handler.SendParameterValue(*loading, 0.0f);
    // Reset after all values are in, so processing restarts from the bound state.
    handler.ResetProcessing();
    if (result)
        ZLOG("parameters", kLogNotice, "[XML] Binding between vst3 and engine parameters OK");
    else
        ZLOG("parameters", kLogError, "[XML] Binding between vst3 and engine parameters FAILED for slot ", slot);

    // One silent, offline call primes the newly bound instance.
    if (handler.IsInitialised() && handler.GetProcessor()) {
        const ProcessorInfo& info = handler.GetInfo();
        // A negative block size becomes zero frames. The buffers are zero-filled, so the priming
        // call processes silence.
        const auto frames = static_cast<std::size_t>(std::max(info.mBlockSize, 0));
        // Resizes a group to `count` channels of `frames` samples each (a negative count becomes
        // zero) and points each entry of `pointers` at its channel. The groups are members, so the
        // pointers stay valid through Process and the buffers are reused on the next bind.
        auto size = [frames](auto& group, auto& pointers, std::int32_t count) {
            group.resize(static_cast<std::size_t>(std::max(count, 0)));
            pointers.resize(group.size());
            for (std::size_t i = 0; i < group.size(); ++i) {
                group[i].resize(frames, 0.0f);
                pointers[i] = group[i].data();
            }
        };
        size(mPrimingInputs, mPrimingInputPointers, info.mInputChannels);
        size(mPrimingOutputs, mPrimingOutputPointers, info.mOutputChannels);
        size(mPrimingFeedback, mPrimingFeedbackPointers, info.mFeedbackChannels);
        ZentaraProcessData record;
        record.mOffline = 1;
        record.mSampleRate = mSampleRate;
        record.mTempo = 120.0f;
        record.mPlaying = 0;
        record.mTransport = ZentaraTransport{1, mSampleRate, 120.0f, 0, 0.0f};
        // Empty groups pass nullptr rather than the data pointer of an empty vector.
        record.mOutputs = mPrimingOutputPointers.empty() ? nullptr : mPrimingOutputPointers.data();
        record.mNumOutputs = info.mOutputChannels;
        record.mInputs = mPrimingInputPointers.empty() ? nullptr : mPrimingInputPointers.data();
        record.mNumInputs = info.mInputChannels;
        record.mFeedbackStreams = mPrimingFeedbackPointers.empty() ? nullptr : mPrimingFeedbackPointers.data();
        record.mNumFeedbackStreams = static_cast<std::uint32_t>(mPrimingFeedbackPointers.size());
        record.mNumFrames = static_cast<std::uint32_t>(frames);
        // The record is passed through a reinterpret_cast, so ZentaraProcessData has to keep the
        // layout that the version 1 struct expects.
        handler.GetProcessor()->Process(reinterpret_cast<Processor::ZentaraProcessData_V1*>(&record));
    }
    return result;
}

// Binds at most once per pending flag. The flag is cleared before the table lookup, so a missing
// table returns false and is not retried. Internal descriptors are bound first, then host
// descriptors. Because `&& all` sits on the right, every call runs even after a failure, and the
// result is true only if each one succeeded.
bool PlugInsManager::BindSlotParameters(PluginSlot& entry, const SlotParameterSet& parameters)
{
    if (!entry.mBindingPending)
        return true;
    entry.mBindingPending = false;
    InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(parameters.mInstrumentId);
    if (!table)
        return false;
    const std::uint32_t slot = parameters.mSlot;
    bool all = true;
    for (std::size_t k = 0; k < table->GetInternalParamCount(); ++k) {
        const ParamId local = MakeInternalParamId(static_cast<std::uint32_t>(k));
        all = InitBindingParamId(entry, MakeGlobalParamId(slot, local), slot, local,
                                 table->GetInternalParamDescriptors()[k], *table, parameters) &&
              all;
    }
    for (std::size_t k = 0; k < table->GetVstParamCount(); ++k) {
        const auto local = static_cast<ParamId>(k);
        all = InitBindingParamId(entry, MakeGlobalParamId(slot, local), slot, local,
                                 table->GetVstParamDescriptors()[k], *table, parameters) &&
              all;
    }
    return all;
}

// Returns true with nothing done for parameters of another processor and for untransmitted ones. A
// missing processor name and the PresetLoading name also count as success; PresetLoading is only
// marked to be sent to the engine. Once bound, the parameter's value is sent: data through
// SetProcessorParameterData, and floats through a packet built from the descriptor.
bool PlugInsManager::InitBindingParamId(PluginSlot& entry, ParamId paramId, std::uint32_t slot, ParamId localIndex,
                                        const ParamDescriptor& descriptor, InstrumentParamDesc& table,
                                        const SlotParameterSet& /*parameters*/)
{
    if (slot >= GetSlotCount()) {
        ZLOG("parameters", kLogError, "InitBindingParamId: slot id out of range: ", slot);
        return false;
    }
    if (!entry.mHandler || descriptor.mProcessorId != entry.mProcessorId ||
        descriptor.mTransmission == Transmission::kNone)
        return true;
    PlugInHandler& handler = *entry.mHandler;
    const std::string name = descriptor.mProcessorParamName;   // the descriptor may change below
    const std::string paramName = descriptor.mName;
    const std::int32_t kind = descriptor.mTransmission;
    if (name.empty()) {
        ZLOG("parameters", kLogError, "the parameter ", paramName,
             " did not provide processor_paramname informations and can't be connected");
        return true;
    }
    if (name == "PresetLoading") {
        table.SetShouldBeSentToEngine(localIndex);
        return true;
    }
    if (kind == Transmission::kPreProcessor) {
        // Pre-processor parameters need the shared pre-processor handler, which this host does not make.
        ZLOG("internal", kLogError, "could not set bindinginfo of the descriptor ");
        return false;
    }
    const std::optional<std::uint32_t> processorIndex = handler.FindParameterId(name);
    const std::optional<std::uint32_t> preIndex;   // no shared pre-processor handler
    if (!processorIndex) {
        // A kBoth parameter that is missing from the processor fails outright, unless its
        // descriptor already holds a pre-processor index and a processor index other than -1. In
        // that case it falls through to the tail tolerance check.
        if (kind == Transmission::kBoth && (!descriptor.mPreProcessorParamIndex || descriptor.mProcessorParamIndex == -1)) {
            ZLOG("parameters", kLogError, "param ", Quoted(name), " with flag ", Quoted("SharedByPreAndProcessor"),
                 " not found in the engine ", Quoted(handler.GetName()), ". PreProcessorParamId is: ",
                 Quoted(descriptor.mPreProcessorParamIndex ? std::to_string(*descriptor.mPreProcessorParamIndex)
                                                           : std::string("nullop")),
                 ". ProcessorParamId is: ", Quoted(std::to_string(descriptor.mProcessorParamIndex)));
            return false;
        }
        // An unmatched parameter near the end of its table is tolerated and marked to be sent to
        // the engine. For example, with 120 host parameters and no MIDI helpers the limit is 26,
        // so index 30 is tolerated and index 20 fails. For an internal table of fewer than 63
        // entries the limit is negative, so every index is tolerated.
        const auto index = static_cast<std::int64_t>(GetParamIndex(localIndex));
        bool tolerated;
        if (IsInternalParamId(localIndex)) {
            tolerated = index >= static_cast<std::int64_t>(table.GetInternalParamCount()) - kToleratedInternalTail;
        } else {
            const std::uint32_t first = table.GetFirstMIDICCHelperVstIndex();
            const std::int64_t limit = first != kMidiHelperUnset ? static_cast<std::int64_t>(first) - kToleratedHostTail
                                                                 : static_cast<std::int64_t>(table.GetVstParamCount()) - kToleratedHostTail;
            tolerated = index >= limit;
        }
        if (tolerated) {
            table.SetShouldBeSentToEngine(localIndex);
            return true;
        }
        ZLOG("parameters", kLogError, "param ", Quoted(name), " not found in the engine ", Quoted(handler.GetName()),
             ". Meaning VST not recognized");
        return false;
    }
    // Writes the found indices into the table's descriptor. `bound` is read back afterwards, so
    // the flags and indices below come from the stored entry, not from the caller's reference.
    if (!table.SetDescriptorPlugInsBinding(localIndex, preIndex, *processorIndex)) {
        ZLOG("internal", kLogError, "could not set bindinginfo of the descriptor ");
        return false;
    }
    const ParamDescriptor& bound = table.GetDescriptor(localIndex);
    if (bound.mSendToPreproDuringTransition)
        handler.AddAlwaysForwardedParameter(preIndex ? *preIndex : *processorIndex);
    if (bound.mTriggerTransition) {
        handler.AddTransitionTriggerParameter(*processorIndex);
        if (preIndex)
            handler.AddTransitionTriggerParameter(*preIndex);
    }

    // Parameters flagged to be ignored on preset load stay bound but get no value here.
    if (bound.HasFlag(ParamFlag::kIgnoredOnPresetLoad))
        return true;
    if (bound.IsData()) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        // The data comes from the controller when it holds some for this global id, and otherwise
        // from the descriptor's default.
        if (!mController || !mController->GetParamDataValue(paramId, data, size))
            bound.mDefaultValue.GetData(data, size);
        auto count = static_cast<std::int32_t>(size);
        bool sent = handler.SetProcessorParameterData(*processorIndex, data, &count);
        if (sent && bound.mPreProcessorParamIndex) {
            // `count` is passed by pointer, so the call may change it. It is reset to the full
            // size before the copy to the pre-processor index.
            count = static_cast<std::int32_t>(size);
            sent = handler.SetProcessorParameterData(*bound.mPreProcessorParamIndex, data, &count);
        }
        if (!sent) {
            ZLOG("parameters", kLogWarning, "set parameter data failed for param ", paramName, " param id ", paramId);
            return false;
        }
        return true;
    }
    // Without a controller the descriptor's default is sent. With a controller, a missing value
    // fails the parameter.
    const std::optional<float> value =
        mController ? mController->GetParamFloatValue(paramId) : std::optional<float>(bound.mDefaultValue.GetFloat());
    if (!value)
        return false;
    ParameterPacket packet{};
    // The packet converts the value, and its mValue is what reaches the processor. A failure in
    // either step fails the parameter.
    if (!handler.CreateParameterPacket(bound, *value, &packet) || !handler.SendParameterValue(bound, packet.mValue)) {
        ZLOG("parameters", kLogWarning, "set parameter failed for param ", paramName, " param id ", paramId);
        return false;
    }
    return true;
}

// Gathers every send first and sends afterwards. The hook sees step 0 before gathering, 1 between
// gathering and sending, and 2 at the end. A missing table returns after step 0, so the hook then
// never sees steps 1 and 2. All data blocks are sent before any float value.
void PlugInsManager::SendAllParametersToProcessor(const SlotParameterSet& parameters, PlugInHandler& handler,
                                                  bool selector, const NotificationHook& hook)
{
    auto notify = [&hook](int step) {
        if (hook.mEnabled && hook.mFunction)
            hook.mFunction(step);
    };
    notify(0);
    InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(parameters.mInstrumentId);
    if (!table)
        return;
    // A true selector takes the preset send lists and a false one takes the state lists, for every
    // kind of list below.
    auto pick = [selector](const InstrumentParamDesc::SendLists& lists) -> const std::vector<ParamId>& {
        return selector ? lists.mPreset : lists.mState;
    };
    struct ValueSend {
        const ParamDescriptor* descriptor;
        float value;
    };
    struct DataSend {
        std::int32_t size;
        const std::uint8_t* data;
        std::uint32_t index;
    };
    std::vector<ValueSend> values;
    std::vector<DataSend> blocks;

    // The processor's value of a normalized parameter value; none when it cannot be mapped.
    auto convert = [&handler](const ParamDescriptor& d, float v) -> std::optional<float> {
        if (!d.mHasItemList)
            return v;
        float out = v;
        const std::int32_t steps = handler.GetParameterSteps(static_cast<std::uint32_t>(d.mProcessorParamIndex));
        // Item-list parameters are rescaled with the processor's step count for their index. A
        // failed scaling drops the value instead of sending the raw one.
        if (!PlugInHandler::ScaleParamValueToIProcessor(d, v, steps, &out))
            return std::nullopt;
        return out;
    };
    // A negative processor index means the parameter is unbound, so only transmitted parameters
    // with an index of zero or more are sent.
    auto sendable = [](const ParamDescriptor& d) {
        return d.mTransmission != Transmission::kNone && d.mProcessorParamIndex >= 0;
    };
    // Internal value lists come before host lists, so internal values are sent first.
    for (const std::vector<ParamId>* list : {&pick(table->GetInternalValueSendLists()), &pick(table->GetVstSendLists())}) {
        for (const ParamId local : *list) {
            const ParamDescriptor& d = table->GetDescriptor(local);
            const SlotParameter* object = ParameterObject(parameters, local);
            // Stored values that are not floats are skipped here. Data values go through the
            // internal data lists instead.
            if (!object || !sendable(d) || !object->mValue.IsFloat())
                continue;
            // Optimized-load parameters that have not changed are skipped, but only while
            // mTransitionKind is 0.
            if (d.HasFlag(ParamFlag::kOptimizedLoad) && !object->mChanged && mTransitionKind == 0)
                continue;
            if (const auto v = convert(d, object->mValue.GetFloat()))
                values.push_back(ValueSend{&d, *v});
        }
    }
    for (const ParamId local : pick(table->GetInternalDataSendLists())) {
        const ParamDescriptor& d = table->GetDescriptor(local);
        const SlotParameter* object = ParameterObject(parameters, local);
        if (!object || !sendable(d))
            continue;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        // Only a pointer into the stored value is kept. The parameter set therefore has to stay
        // unchanged until the send loop below has run.
        object->mValue.GetData(data, size);
        blocks.push_back(DataSend{static_cast<std::int32_t>(size), data, static_cast<std::uint32_t>(d.mProcessorParamIndex)});
    }
    if (mController) {
        // Values the controller holds for restoring are appended after the stored ones. For a
        // parameter found in both, the restored value arrives last.
        if (const RestoredValues* restored = mController->GetValuesToRestore(parameters.mSlot)) {
            for (const RestoredValue& r : *restored) {
                if (!r.mPresent)
                    continue;
                const ParamDescriptor& d = table->GetDescriptor(GetLocalParamId(r.mParamId));
                if (!sendable(d))
                    continue;
                if (const auto v = convert(d, r.mValue))
                    values.push_back(ValueSend{&d, *v});
            }
        }
    }
    notify(1);
    for (const DataSend& b : blocks) {
        std::int32_t size = b.size;
        // `size` is a local copy because the call takes it by pointer and may change it.
        handler.SetProcessorParameterData(b.index, b.data, &size);
    }
    for (const ValueSend& v : values)
        handler.SendParameterValue(*v.descriptor, v.value);
    notify(2);
}

// ---- Snapshots ----------------------------------------------------------------------------

void PlugInsManager::RebuildParameterSnapshot(const SlotParameterSet& parameters, std::int32_t processorId,
                                              PlugInHandler& handler)
{
    // Takes the lock of every slot (0 means free), spinning with yield until each one frees. A
    // read-back on the audio thread that meets a held lock returns at once, so none runs during
    // the rebuild.
    for (auto& lock : mSnapshotLocks) {
        std::int32_t expected = 0;
        while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            expected = 0;
            std::this_thread::yield();
        }
    }
    const std::uint32_t slot = parameters.mSlot;
    InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindInstrumentParamDesc(parameters.mInstrumentId);
    // Both records of the slot are cleared and stamped with the processor id. The audio record is
    // built, and its lists are copied into the message record, so the two tables match after the
    // rebuild. A missing table leaves both lists empty.
    if (slot < mAudioSnapshots.size()) {
        SnapshotRecord& record = mAudioSnapshots[slot];
        record = SnapshotRecord{};
        record.mProcessorId = processorId;
        mMessageSnapshots[slot] = SnapshotRecord{};
        mMessageSnapshots[slot].mProcessorId = processorId;
        const auto& processorDescriptors = handler.GetProcessorParameterDescriptors(0);
        auto add = [&](const ParamDescriptor& d, ParamId local) {
            // Unnamed parameters and those with a processor index of 0 or below are left out of
            // the snapshot.
            if (d.mProcessorParamName.empty() || d.mProcessorParamIndex <= 0)
                return;
            const SlotParameter* object = ParameterObject(parameters, local);
            ParameterSnapshotEntry e;
            e.mParamId = static_cast<std::int32_t>(MakeGlobalParamId(slot, local));
            e.mProcessorIndex = d.mProcessorParamIndex;
            e.mSteps = handler.GetParameterSteps(static_cast<std::uint32_t>(d.mProcessorParamIndex));
            if (object)
                e.mValue = object->mValue;
            // A value counts as data when the descriptor says so or when the stored value already
            // holds data.
            e.mIsData = d.IsData() || (object && object->mValue.IsData());
            if (e.mIsData) {
                // Room for what the processor may answer, read into on the audio thread.
                std::size_t room = std::max<std::size_t>(ParamValue::kInlineCapacity, e.mValue.GetSize());
                // The buffer takes the largest of the inline capacity, the current value's size
                // and the processor's declared maximum for the index. The current bytes are copied
                // to its front, and mDataSize records how many there are.
                const auto it = processorDescriptors.find(static_cast<std::uint32_t>(d.mProcessorParamIndex));
                if (it != processorDescriptors.end())
                    room = std::max<std::size_t>(room, it->second.mMaxDataSize);
                e.mData.assign(room, 0);
                const auto bytes = e.mValue.GetBytes();
                std::copy(bytes.begin(), bytes.end(), e.mData.begin());
                e.mDataSize = static_cast<std::int32_t>(bytes.size());
            }
            // Parameters saved in state, preset or preferences go to list A, which every read-back
            // reads. The others go to list B, which is read only when the controller asks for it.
            const bool listA = d.HasFlag(ParamFlag::kSavedInState) || d.HasFlag(ParamFlag::kSavedInPreset) ||
                               d.HasFlag(ParamFlag::kSavedInPreferences);
            (listA ? record.mListA : record.mListB).push_back(std::move(e));
        };
        if (table) {
            for (std::size_t k = 0; k < table->GetInternalParamCount(); ++k)
                add(table->GetInternalParamDescriptors()[k], MakeInternalParamId(static_cast<std::uint32_t>(k)));
            for (std::size_t k = 0; k < table->GetVstParamCount(); ++k)
                add(table->GetVstParamDescriptors()[k], static_cast<ParamId>(k));
        }
        mMessageSnapshots[slot].mListA = record.mListA;
        mMessageSnapshots[slot].mListB = record.mListB;
    }
    for (auto& lock : mSnapshotLocks)
        lock.store(0, std::memory_order_release);
}

// Called from the mixer's block for a slot that is due a read-back. It tries the slot lock once
// and returns false when the lock is taken, so the caller keeps its request and retries on the
// next block. Values are read into the audio-side record, and mSnapshotUpdated tells
// ExchangeSnapshotTables that a swap is due.
bool PlugInsManager::ReadBackParameterSnapshot(std::uint32_t slot)
{
    if (slot >= mMainEntries.size() || slot >= mSnapshotLocks.size() || !mMainEntries[slot].mHandler)
        return false;
    std::int32_t expected = 0;
    if (!mSnapshotLocks[slot].compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return false;
    PlugInHandler& handler = *mMainEntries[slot].mHandler;
    auto read = [&handler](std::vector<ParameterSnapshotEntry>& list) {
        for (ParameterSnapshotEntry& e : list) {
            const auto index = static_cast<std::uint32_t>(e.mProcessorIndex);
            if (!e.mIsData) {
                float value = 0.0f;
                // A float keeps its previous value when the processor read fails.
                if (handler.GetProcessorParameter(index, &value))
                    e.mValue.SetFloat(value);
            } else {
                // `size` starts at the buffer's full length, so the processor is told how much
                // room it has.
                const auto room = static_cast<std::int32_t>(e.mData.size());
                auto size = room;
                // The answered size is what the reader copies: never past the buffer.
                if (handler.GetProcessorParameterData(index, e.mData.data(), &size))
                    e.mDataSize = std::clamp(size, 0, room);
            }
        }
    };
    SnapshotRecord& record = mAudioSnapshots[slot];
    read(record.mListA);
    if (mController && mController->GetSnapshotReadBack(slot))
        read(record.mListB);
    mSnapshotUpdated.exchange(1, std::memory_order_acq_rel);
    mSnapshotLocks[slot].store(0, std::memory_order_release);
    return true;
}

// Takes every slot lock with the value 2 instead of 1. In this code the value only matters as
// non-zero, because every taker waits for 0.
void PlugInsManager::LockSnapshotTables()
{
    for (auto& lock : mSnapshotLocks) {
        std::int32_t expected = 0;
        while (!lock.compare_exchange_weak(expected, 2, std::memory_order_acquire)) {
            expected = 0;
            std::this_thread::yield();
        }
    }
}

void PlugInsManager::UnlockSnapshotTables()
{
    for (auto& lock : mSnapshotLocks)
        lock.store(0, std::memory_order_release);
}

// Returns false without locking when nothing has been read back since the last swap. The flag is
// cleared while the locks are held. A read-back sets the flag under its slot lock, so it cannot
// land between the swap and the clear. The freshly read audio record becomes the message side, and
// the old message record becomes the target of the next reads.
bool PlugInsManager::ExchangeSnapshotTables()
{
    if (mSnapshotUpdated.load(std::memory_order_acquire) == 0)
        return false;
    LockSnapshotTables();
    std::swap(mAudioSnapshots, mMessageSnapshots);
    mSnapshotUpdated.store(0, std::memory_order_release);
    UnlockSnapshotTables();
    return true;
}

} // namespace Zentara::WrapperLib
