/*
 * Adapts one engine object to the processor interface and runs its output through the FxProcessor
 * effect chain. Indices below the engine's count go to the engine, though a few engine parameters,
 * looked up by name at construction, get special handling; higher indices map to the 150 own
 * parameters by subtracting that count. The constructor binds the engine, InitParameters names the
 * own parameters and binds effect modules to mOwnValues, and Process renders the engine into the
 * chain's input buffers block by block. The output-list calls hand out pointers into member arrays
 * that the next call of the same kind overwrites. Without an engine, reading or writing parameters
 * fails and Process writes silence.
 */
#include "Orvanel2Processor.h"

#include "COrvanel.h"
#include "EngineLibrary.h"
#include "ProcessorLog.h"
#include "basictools/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace Zentara::Orvanel {

using namespace Processor;

namespace {

// Engine record fields passed through these tables; values outside them are bounded.
constexpr std::int32_t kTypeTable[] = {0, 1, 2, 3};
// Indexed by the record's kind. For example, kind 1 (data) gives mIsNumeric 0, and a kind outside
// 0..2 falls back to 1.
constexpr std::int32_t kNumericFlagTable[] = {1, 0, 1};   // by kind: none, data, numeric

// The order must match the Special enum, because mSpecial[i] is filled from kSpecialNames[i]; the
// static_assert in LookUpSpecialParameters checks only the count.
constexpr const char* kSpecialNames[] = {
    "OrvanelPanic", "OrvanelModWheel", "OrvanelPitchBend", "OrvanelSustainOnOff", "OrvanelChanPressure",
    "OrvanelModPedal", "OrvanelAllSoundsOff", "TuneRequest", "AnalyzeCarrier", "AnalyzeModulator",
    "AnalyzePartialCarriers", "AnalyzePartialModulators", "ReplacePartialCarriers", "ReplacePartialModulators",
    "WaveDataRevision",
};

// The whole field is zeroed first, so the result is always NUL-terminated and holds no bytes from
// an earlier name. A null name gives an empty string, and a 300-character name keeps its first
// 255.
void CopyName(char (&field)[256], const char* name)
{
    std::memset(field, 0, sizeof field);
    if (name)
        std::memcpy(field, name, strnlen(name, sizeof field - 1));   // cut to 255, NUL kept
}

// Defaults for every own parameter: a 0..1 range, continuous (0 steps), numeric and with no data.
// InitParameters later sets the names and overrides the fields that differ.
void ResetDescriptor(ParameterDescriptor& d)
{
    CopyName(d.mName, "");
    d.mMin = 0.0f;
    d.mMax = 1.0f;
    d.mSteps = 0;
    d.mType = 0;
    d.mIsNumeric = 1;
    d.mMaxDataSize = 0;
}

// n steps: the whole number n * value rounded toward zero, within 0..n-1.
float Quantise(float value, std::int32_t steps)
{
    // Zero steps means continuous: the value passes unchanged, even NaN or a value outside 0..1.
    if (steps == 0)
        return value;
    const float scaled = static_cast<float>(steps) * value;
    // With 7 steps, 0.5 scales to 3.5 and truncates to 3, while 1.0 scales to 7 and is capped at
    // 6. NaN fails the comparison and gives 0.
    if (!(scaled >= 0.0f))   // negative or NaN
        return 0.0f;
    if (scaled >= static_cast<float>(steps - 1))
        return static_cast<float>(steps - 1);
    return std::trunc(scaled);
}

// The offset of one of the processor's own parameters, which follow the engine's.
bool OwnOffset(std::uint32_t index, std::int32_t engineParameterCount, std::uint32_t& offset)
{
    // The subtraction is unsigned, so an engine index wraps to a huge offset; the first test
    // rejects it before the offset matters. With E = 100, index 249 gives offset 149 ("HostBPM"),
    // and index 250 gives offset 150, which is rejected.
    offset = index - static_cast<std::uint32_t>(engineParameterCount);
    return index >= static_cast<std::uint32_t>(engineParameterCount) &&
           offset < static_cast<std::uint32_t>(kOwnParameterCount);
}

}  // namespace

Orvanel2Processor::Orvanel2Processor() : IProcessor_V9(new Info_V6(kInterfaceVersion))
{
    // Zeroed so that the report arrays hold defined entries before the engine has filled any.
    std::memset(mValueChanges, 0, sizeof mValueChanges);
    std::memset(mDataChanges, 0, sizeof mDataChanges);
    std::memset(mMidiOut, 0, sizeof mMidiOut);
    for (auto& d : mOwnDescriptors)
        ResetDescriptor(d);
    // -1 marks a missing engine parameter. It never equals a valid index, so with no engine every
    // special case is skipped.
    std::fill(std::begin(mSpecial), std::end(mSpecial), -1);

    EngineLibrary& library = EngineLibrary::Instance();
    // A null engine is accepted here: the effects are still built, and the processor then reports
    // zero parameters.
    mEngine = library.Acquire();   // throws only when nothing was counted
    try {
        if (mEngine) {
            // A negative count from the engine is clamped to 0, so the unsigned index comparisons
            // below stay meaningful.
            mEngineParameterCount = std::max<std::int32_t>(mEngine->GetParameterCount(), 0);
            mParameterCount = mEngineParameterCount + kOwnParameterCount;
        }
        mFx = std::make_unique<FxProcessor>();
        if (mEngine)
            LookUpSpecialParameters();
    } catch (...) {
        library.Release(mEngine);
        mEngine = nullptr;
        throw;
    }
    // Set only once construction has succeeded, so the destructor's Release matches the one
    // Acquire, even when that Acquire returned null.
    mEngineAcquired = true;
    if (!mEngine)
        LogProcessorError("init", "Orvanel2Processor has no engine: it reports no parameters and plays silence");
}

Orvanel2Processor::~Orvanel2Processor()
{
    if (mEngineAcquired)
        EngineLibrary::Instance().Release(mEngine);
    mEngine = nullptr;
    // The module's logger goes back to its unconfigured state; the next log call uses it again.
    CLog::Destroy();
}

// The engine answers index 0 for a name it does not know, so the name at the index
// must be checked: a missing parameter must never alias parameter 0.
std::int32_t Orvanel2Processor::CheckedIndex(const char* name) const
{
    // The range is checked before the descriptor is fetched, so an out-of-range answer never
    // reaches GetParameterDescriptor.
    const std::int32_t index = mEngine->GetParameterIndex(name);
    if (index < 0 || index >= mEngineParameterCount)
        return -1;
    const EngineParameterDescriptor* record = mEngine->GetParameterDescriptor(index);
    if (!record || !record->name || std::strcmp(record->name, name) != 0)
        return -1;
    return index;
}

// Looked up once: the catalogue of an engine never changes, and name lookups do not
// belong on the processing path.
void Orvanel2Processor::LookUpSpecialParameters()
{
    static_assert(std::size(kSpecialNames) == kSpecialCount);
    for (std::int32_t i = 0; i < kSpecialCount; ++i) {
        mSpecial[i] = CheckedIndex(kSpecialNames[i]);
        if (mSpecial[i] < 0)
            LogProcessorError("init", std::string("engine parameter not found: ") + kSpecialNames[i]);
    }
}

// ---- Set-up -------------------------------------------------------------------------

bool Orvanel2Processor::InitParameters()
{
    try {
        // The FX processor is initialised before any Bind call below uses it.
        mFx->Initialise();
        char name[256];
        for (std::int32_t s = 0; s < kEffectSlotCount; ++s) {
            // For s = 1, base is 49: own offsets 49, 50 and 51 become "Effect2_FXTYPE",
            // "Effect2_ACTIVE" and "Effect2_DRYWET".
            const std::int32_t base = s * kParametersPerSlot;
            std::snprintf(name, sizeof name, "Effect%d_FXTYPE", static_cast<int>(s + 1));
            CopyName(mOwnDescriptors[base + kSlotFxType].mName, name);
            // Seven steps make Quantise turn the value into a type code from 0 to 6.
            mOwnDescriptors[base + kSlotFxType].mSteps = kFxTypeSteps;
            std::snprintf(name, sizeof name, "Effect%d_ACTIVE", static_cast<int>(s + 1));
            CopyName(mOwnDescriptors[base + kSlotActive].mName, name);
            std::snprintf(name, sizeof name, "Effect%d_DRYWET", static_cast<int>(s + 1));
            CopyName(mOwnDescriptors[base + kSlotDryWet].mName, name);
        }
        CopyName(mOwnDescriptors[kPresetLoadingOffset].mName, "PresetLoading");
        CopyName(mOwnDescriptors[kAllNotesOffZeroOffset].mName, "AllNotesOffZero");
        CopyName(mOwnDescriptors[kHostBpmOffset].mName, "HostBPM");
        // "HostBPM" travels as data: one float of 4 bytes, read through
        // GetOutputParameterDataChanges.
        mOwnDescriptors[kHostBpmOffset].mIsNumeric = 0;
        mOwnDescriptors[kHostBpmOffset].mMaxDataSize = sizeof(float);

        for (std::int32_t s = 0; s < kEffectSlotCount; ++s) {
            for (std::int32_t j = 0; j < kModuleParameterCount; ++j) {
                const ModuleParameter& p = kModuleParameters[j];
                // For s = 2 and j = 0, k = 98 + 3 = 101. The module gets the address of
                // mOwnValues[k], so a plain write in SetOwnParameter is what it reads.
                const std::int32_t k = s * kParametersPerSlot + kFirstModuleParameter + j;
                mFx->Bind(p.module, s, p.key, &mOwnValues[k], k);
                std::snprintf(name, sizeof name, "Effect%d_%s", static_cast<int>(s + 1), p.shortName);
                CopyName(mOwnDescriptors[k].mName, name);
            }
        }
        return true;
    } catch (const std::exception& e) {
        LogProcessorError("init", std::string("InitParameters failed: ") + e.what());
        return false;
    }
}

bool Orvanel2Processor::SetSampleRate(const float* sampleRate)
{
    if (!sampleRate)
        return false;
    const float rate = *sampleRate;
    // Null, NaN, infinite, zero and negative rates are refused before either the engine or the
    // effects see them.
    if (!std::isfinite(rate) || rate <= 0.0f)
        return false;
    if (mEngine)
        mEngine->SetSampleRate(rate);
    mFx->SetSampleRate(rate);
    return true;
}

bool Orvanel2Processor::OnTerminate()
{
    if (mEngine)
        mEngine->Detach();
    return true;
}

// ---- State ---------------------------------------------------------------------------

bool Orvanel2Processor::SetState(const void* data, std::int32_t size)
{
    if (!mEngine || !data || size <= 0)
        return false;
    return mEngine->SetState(0, data, size);
}

bool Orvanel2Processor::GetState(void* buffer, std::int64_t* size)
{
    if (!size)
        return false;
    if (!mEngine) {
        *size = 0;
        return false;
    }
    // The engine counts in 32 bits: a larger buffer is offered as its first 2 GiB.
    std::int32_t engineSize = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(*size, 0, std::numeric_limits<std::int32_t>::max()));
    // The engine writes the size it needs or used back into engineSize, and that size goes to
    // *size whether or not the call succeeded. For example, a request of 5e9 bytes is offered as
    // 2147483647.
    const bool ok = mEngine->GetState(0, buffer, &engineSize);
    *size = engineSize;
    return ok;
}

// ---- Parameters ------------------------------------------------------------------------

bool Orvanel2Processor::GetParameterDescriptor(std::uint32_t index, ParameterDescriptor* d)
{
    if (!mEngine || !d)
        return false;
    if (index < static_cast<std::uint32_t>(mEngineParameterCount)) {
        const auto engineIndex = static_cast<std::int32_t>(index);
        const EngineParameterDescriptor* record = mEngine->GetParameterDescriptor(engineIndex);
        if (!record)
            return false;
        // The panic parameter is shown to the host as "Panic"; every other name is the engine's
        // own.
        CopyName(d->mName, engineIndex == mSpecial[kPanic] ? "Panic" : record->name);
        d->mMin = record->minValue;
        d->mMax = record->maxValue;
        d->mSteps = record->steps;
        // The type comes from the record's reserved field, mapped through kTypeTable; a value
        // outside 0..3 gives 0.
        const std::int32_t type = record->reserved;
        d->mType = type >= 0 && type < static_cast<std::int32_t>(std::size(kTypeTable)) ? kTypeTable[type] : 0;
        const auto kind = static_cast<std::int32_t>(record->kind);
        d->mIsNumeric =
            kind >= 0 && kind < static_cast<std::int32_t>(std::size(kNumericFlagTable)) ? kNumericFlagTable[kind] : 1;
        // A negative byte count from the engine is reported as 0.
        d->mMaxDataSize = static_cast<std::uint64_t>(std::max<std::int32_t>(record->maxDataBytes, 0));
        return true;
    }
    std::uint32_t offset = 0;
    if (!OwnOffset(index, mEngineParameterCount, offset))
        return false;
    *d = mOwnDescriptors[offset];
    return true;
}

bool Orvanel2Processor::GetParameter(std::uint32_t index, float* value)
{
    if (!mEngine || !value)
        return false;
    if (index < static_cast<std::uint32_t>(mEngineParameterCount)) {
        const auto engineIndex = static_cast<std::int32_t>(index);
        // The request parameters, TuneRequest through WaveDataRevision, always read back as 0. A
        // missing one holds -1, so it never matches.
        for (std::int32_t i = kFirstRequest; i < kSpecialCount; ++i) {
            if (mSpecial[i] == engineIndex) {   // momentary requests read back as 0
                *value = 0.0f;
                return true;
            }
        }
        // Performance controls read back the last value given to SetParameter, starting at 0, not
        // a value asked of the engine. Panic is not among them, because the range starts at
        // kModWheel.
        for (std::int32_t i = 0; i < kPerformanceCount; ++i) {
            if (mSpecial[kFirstPerformance + i] == engineIndex) {
                *value = mPerformanceValues[i];
                return true;
            }
        }
        *value = mEngine->GetParameterValue(engineIndex);
        return true;
    }
    std::uint32_t offset = 0;
    if (!OwnOffset(index, mEngineParameterCount, offset))
        return false;
    *value = mOwnValues[offset];
    return true;
}

bool Orvanel2Processor::SetParameter(std::uint32_t index, float value)
{
    if (!mEngine)
        return false;
    if (index < static_cast<std::uint32_t>(mEngineParameterCount)) {
        const auto engineIndex = static_cast<std::int32_t>(index);
        // The engine always receives the value. A panic also clears the effect chain, so its tails
        // stop along with the voices.
        mEngine->SetParameterValue(engineIndex, value);
        if (engineIndex == mSpecial[kPanic])
            mFx->Reset();
        for (std::int32_t i = 0; i < kPerformanceCount; ++i) {
            if (mSpecial[kFirstPerformance + i] == engineIndex)
                mPerformanceValues[i] = value;
        }
        return true;
    }
    std::uint32_t offset = 0;
    if (!OwnOffset(index, mEngineParameterCount, offset))
        return false;
    return SetOwnParameter(static_cast<std::int32_t>(offset), value);
}

bool Orvanel2Processor::SetOwnParameter(std::int32_t k, float value)
{
    // The raw value is stored for the bound modules, while the slot switch below uses the
    // quantised form.
    mOwnValues[k] = value;   // modules read their bound values on their next block
    const float quantised = Quantise(value, mOwnDescriptors[k].mSteps);

    // Own offsets 0..146 belong to the slots; for example, offset 100 is slot 2, position 2
    // (DRYWET). Module parameters at positions 3..48 are only stored.
    if (k < kEffectSlotCount * kParametersPerSlot) {
        const std::int32_t slot = k / kParametersPerSlot;
        switch (k % kParametersPerSlot) {
        case kSlotFxType:
            // The type code is clamped into 0..6, with 0 for a value that is not finite, so the
            // integer cast is always defined.
            mFx->SetSlotType(slot, std::isfinite(quantised)
                                       ? static_cast<std::int32_t>(std::clamp(quantised, 0.0f, 6.0f))
                                       : 0);
            break;
        case kSlotActive:
            // ACTIVE keeps the default 0 steps, so any positive value switches the slot on.
            mFx->SetSlotActive(slot, quantised > 0.0f);
            break;
        case kSlotDryWet:
            mFx->SetSlotDryWet(slot, quantised);
            break;
        default:
            break;
        }
        return true;
    }
    switch (k) {
    // The loading value is passed on to the engine's all-sounds-off, and a value above 0.5 also
    // resets the effect chain.
    case kPresetLoadingOffset:
        SetAllSoundsOff(value);
        if (value > 0.5f)
            mFx->Reset();
        return true;
    case kAllNotesOffZeroOffset:
        // The value given is ignored: 1 is always sent.
        SetAllSoundsOff(1.0f);
        return true;
    default:   // "HostBPM" is output only
        return false;
    }
}

void Orvanel2Processor::SetAllSoundsOff(float value)
{
    // The caller must have checked mEngine; SetParameter does so before reaching here. A missing
    // engine parameter makes this a no-op.
    if (mSpecial[kAllSoundsOff] >= 0)
        mEngine->SetParameterValue(mSpecial[kAllSoundsOff], value);
}

bool Orvanel2Processor::GetParameterData(std::uint32_t index, void* buffer, std::int32_t* size)
{
    if (!size)
        return false;
    // Only engine indices are forwarded to the engine; any other own index, or a missing engine,
    // gives size 0 and false.
    if (mEngine) {
        if (index == static_cast<std::uint32_t>(mEngineParameterCount + kHostBpmOffset))
            return true;
        if (index < static_cast<std::uint32_t>(mEngineParameterCount))
            return mEngine->GetParameterData(static_cast<std::int32_t>(index), buffer, size);
    }
    *size = 0;
    return false;
}

bool Orvanel2Processor::SetParameterData(std::uint32_t index, const void* data, std::int32_t* size)
{
    if (!size)
        return false;
    if (mEngine) {
        if (index == static_cast<std::uint32_t>(mEngineParameterCount + kHostBpmOffset))
            return true;
        if (index < static_cast<std::uint32_t>(mEngineParameterCount))
            return mEngine->SetParameterData(static_cast<std::int32_t>(index), data, size);
    }
    *size = 0;
    return false;
}

// ---- Processing -----------------------------------------------------------------------

bool Orvanel2Processor::Process(ZentaraProcessData* data)
{
    if (!data)
        return false;
    if (!mEngine) {
        // Every non-null output channel is zeroed for the full frame count, and true keeps the
        // host running.
        if (data->mOutputs) {
            for (std::int32_t c = 0; c < data->mNumOutputs; ++c) {
                if (data->mOutputs[c])
                    std::fill_n(data->mOutputs[c], data->mNumFrames, 0.0f);
            }
        }
        return true;
    }

    // Every event of a block acts at its start.
    if (data->mNumMidiPackets > 0 && data->mMidiPackets) {
        for (std::uint32_t i = 0; i < data->mNumMidiPackets; ++i) {
            const ZentaraMIDIPacket& packet = data->mMidiPackets[i];
            // Packets go to the engine in array order, and their sample offsets are not passed on.
            mEngine->ProcessMidiEvent(static_cast<std::int32_t>(packet.mByteCount), packet.mBytes);
        }
    }
    // A NaN tempo means no tempo was given. Only a tempo that differs from the engine's current
    // bpm is forwarded.
    if (!std::isnan(data->mTempo) && data->mTempo != mEngine->beatsPerMinute.load(std::memory_order_relaxed))
        mEngine->SetTempo(data->mTempo);

    // Without two usable channels, MIDI and tempo are still applied but no audio is rendered.
    // Channels past the second are never written.
    if (!data->mOutputs || data->mNumOutputs < 2 || !data->mOutputs[0] || !data->mOutputs[1] ||
        data->mNumFrames == 0)
        return true;

    // The scratch buffers hold one block: a longer call is run in pieces of it.
    float* left = data->mOutputs[0];
    float* right = data->mOutputs[1];
    for (std::uint32_t done = 0; done < data->mNumFrames;) {
        // With block size B and 2.5 B frames, the pieces are B, B and 0.5 B, each written at
        // offset done.
        const auto frames = static_cast<std::int32_t>(
            std::min<std::uint32_t>(data->mNumFrames - done, static_cast<std::uint32_t>(kBlockSize)));
        RenderPiece(frames, data->mTempo, data->mSampleRate);
        std::copy_n(mFx->OutputLeft(), frames, left + done);
        std::copy_n(mFx->OutputRight(), frames, right + done);
        done += static_cast<std::uint32_t>(frames);
    }
    return true;
}

void Orvanel2Processor::RenderPiece(std::int32_t frames, float tempo, float sampleRate)
{
    // The engine must render into the chain's inputs before the chain processes; Process then
    // copies the chain's outputs.
    mEngine->Render(mFx->InputLeft(), mFx->InputRight(), frames);
    mFx->Process(FxProcessor::BlockInfo{tempo, sampleRate, frames});
}

bool Orvanel2Processor::GetOutputParameterChanges(OutputParameterChange** list, std::int32_t* count)
{
    if (!list || !count)
        return false;
    if (!mEngine) {
        *list = nullptr;
        *count = 0;
        return true;
    }
    // The flags are checked first, so GetChangedValues is called only when either flag reports a
    // change.
    if (mEngine->valueChangeFlags[0].load(std::memory_order_acquire) ||
        mEngine->valueChangeFlags[1].load(std::memory_order_acquire)) {
        const std::int32_t* indices = nullptr;
        const float* values = nullptr;
        // At most 200 changes are copied; any beyond that are not reported.
        const std::int32_t n = std::min(mEngine->GetChangedValues(&indices, &values), kMaxValueChanges);
        if (n > 0 && indices && values) {
            for (std::int32_t i = 0; i < n; ++i)
                mValueChanges[i] = OutputParameterChange{indices[i], 0, values[i]};
            *list = mValueChanges;
            *count = n;
        }
    }
    return true;
}

bool Orvanel2Processor::GetOutputParameterDataChanges(OutputParameterDataChange** list, std::int32_t* count)
{
    if (!list || !count)
        return false;
    if (!mEngine) {
        *list = nullptr;
        *count = 0;
        return true;
    }
    std::int32_t n = 0;
    if (mEngine->dataChangeFlags[0].load(std::memory_order_acquire) ||
        mEngine->dataChangeFlags[1].load(std::memory_order_acquire)) {
        const std::int32_t* indices = nullptr;
        const void* const* pointers = nullptr;
        const std::int32_t* sizes = nullptr;
        // The engine's share is capped at 200, leaving the last entry free for the tempo report.
        n = std::min(mEngine->GetChangedData(&indices, &pointers, &sizes), kMaxDataChanges - 1);
        if (n > 0 && indices && pointers && sizes) {
            for (std::int32_t i = 0; i < n; ++i) {
                mDataChanges[i] = OutputParameterDataChange{
                    indices[i], static_cast<std::uint64_t>(std::max<std::int32_t>(sizes[i], 0)), pointers[i]};
            }
        } else {
            // If any pointer from the engine is null, its changes are dropped, but the tempo
            // report below can still be added.
            n = 0;
        }
    }
    // The tempo is reported whenever it changed, whether or not the engine has data
    // changes of its own; otherwise a change could wait for the next data change.
    const float tempo = mEngine->beatsPerMinute.load(std::memory_order_relaxed);
    if (tempo != mReportedTempo && n < kMaxDataChanges) {
        mReportedTempo = tempo;
        // The entry points at mReportedTempo, which stays valid until the tempo changes again. For
        // example, starting from 0, an engine at 120 bpm is reported once at index E + 149.
        mDataChanges[n++] =
            OutputParameterDataChange{mEngineParameterCount + kHostBpmOffset, sizeof(float), &mReportedTempo};
    }
    // The list and count are written only when there is at least one entry.
    if (n > 0) {
        *list = mDataChanges;
        *count = n;
    }
    return true;
}

bool Orvanel2Processor::GetMidiOutEvents(ZentaraMIDIPacket** list, std::int32_t* count)
{
    if (!list || !count)
        return false;
    if (!mEngine) {
        *list = nullptr;
        *count = 0;
        return true;
    }
    if (mEngine->midiOutCount.load(std::memory_order_acquire) <= 0)
        return true;
    const MidiOutRecord* records = nullptr;
    // At most 1000 events are copied, each at sample offset 0, with a negative byte count reported
    // as 0.
    const std::int32_t n = std::min(mEngine->TakeMidiOutEvents(&records), kMaxMidiOut);
    if (n <= 0 || !records)
        return true;
    for (std::int32_t i = 0; i < n; ++i) {
        ZentaraMIDIPacket& packet = mMidiOut[i];
        std::memcpy(packet.mBytes, records[i].bytes, sizeof packet.mBytes);
        packet.mSampleOffset = 0;
        packet.mByteCount = static_cast<std::uint64_t>(std::max<std::int32_t>(records[i].byteCount, 0));
    }
    *list = mMidiOut;
    *count = n;
    return true;
}

}  // namespace Zentara::Orvanel
