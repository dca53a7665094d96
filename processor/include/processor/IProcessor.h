#pragma once
// The processor interface: the binary contract between the plug-in's processor host
// and a processor module (orvanelProcessor.so). Both sides include this header.
//
// The contract is the object layout and the order of the virtual operations, which
// is the declaration order below: each interface version only appends operations,
// each information record version only appends fields, so an older host can drive a
// newer processor through the operations it knows. Never reorder, never insert.
//
// Errors are reported by the boolean results; nothing but
// IProcessorFactory::CreateProcessor lets an exception out.

#include <cstddef>
#include <cstdint>

namespace Zentara::Processor {

// ---- Information records ------------------------------------------------------
// One record grows by version. The processor host writes the block size and the rate
// fields during set-up; the processor reads none of the fields after the first six.

// Interface-version-3 record.
struct Info {
    std::int32_t mParameterNumber = 0;   // number of processor parameters, set by Init
    std::int32_t mFirstCount = 2;
    std::int32_t mSecondCount = 0;
    std::int32_t mThirdCount = 0;
    std::int32_t mBlockSize = 32;        // frames per Process call
    std::int32_t mVersion = 3;           // interface version this record belongs to
};

// Interface-version-4 record.
struct Info_V2 : Info {
    Info_V2() { mVersion = 4; }
    std::int32_t mExtraField = 0;
};

// Interface-version-5 record.
struct Info_V3 : Info_V2 {
    Info_V3() { mVersion = 5; }
    bool mExtraFlag = false;
};

struct Info_V4 : Info_V3 {
    std::int32_t mSecondExtraField = 0;
};

// From here on the record is polymorphic: the processor owns one and the host
// reaches it through IProcessor::GetInfo_V5 / GetInfo_V6.
struct Info_V5 : Info_V4 {
    Info_V5() = default;
    explicit Info_V5(std::int32_t version) { mVersion = version; }
    virtual ~Info_V5() = default;
};

struct Info_V6 : Info_V5 {
    Info_V6() = default;
    explicit Info_V6(std::int32_t version) : Info_V5(version) {}
    float mFirstRate = 44100.0f;     // Hz
    float mSecondRate = 384000.0f;   // Hz
};

// ---- Records exchanged per call -------------------------------------------------

struct ParameterDescriptor {
    char mName[256];                 // NUL-terminated
    float mMin;
    float mMax;
    std::int32_t mSteps;             // 0 continuous, n: n discrete values
    std::int32_t mType;
    std::int32_t mIsNumeric;         // 1: holds a float value, 0: holds a data block
    std::uint64_t mMaxDataSize;      // bytes; 0 for value parameters
};

// A value the processor changed.
struct OutputParameterChange {
    std::int32_t mIndex;
    std::int32_t mReserved;          // always 0
    float mValue;
};

// A data block the processor changed. The bytes belong to the processor and stay
// valid at least until its next block.
struct OutputParameterDataChange {
    std::int32_t mIndex;
    std::uint64_t mSize;             // bytes
    const void* mData;
};

// One MIDI message, in both directions.
struct ZentaraMIDIPacket {
    std::uint8_t mBytes[4];          // status with channel, data 1, data 2, spare
    std::int32_t mSampleOffset;      // frames from the start of the block
    std::uint64_t mByteCount;        // valid MIDI bytes (3 for note and controller messages)
};

// One parameter value change: the processor's parameter index in a process record,
// the plug-in's global parameter id in the plug-in's own queues.
struct ParameterPacket {
    std::uint32_t mId;               // 0xFFFFFFFF: none
    std::int32_t mSampleOffset;      // frames from the start of the block; 0 when not timed
    float mValue;                    // processor range in a record, normalized in the queues
};

// One data-block change for the processor. The bytes belong to the plug-in.
struct DataPacket {
    std::uint32_t mIndex;            // processor parameter index
    std::uint32_t mReserved;         // 0
    std::uint64_t mSize;             // bytes
    void* mData;
};

// The MIDI output of one processor slot.
struct SlotMidiOutputList {
    std::uint64_t mCount;
    ZentaraMIDIPacket* mPackets;     // room for 1,024
};

// The transport as processors of interface version 3 and later read it.
struct ZentaraTransport {
    std::uint32_t mOffline = 0;      // 1 when the host renders offline
    float mSampleRate = 44100.0f;    // Hz
    float mTempo = 120.0f;           // beats per minute
    std::uint8_t mPlaying = 0;       // 1 while the host transport plays
    float mSongPosition = 0.0f;      // quarter notes
};

// The per-block record the processor host hands to every Process operation. The
// processor reads audio, MIDI and transport from it; the host owns every list. The
// first 16 bytes repeat the transport for processors of interface version 1 and 2.
struct ZentaraProcessData {
    std::uint32_t mOffline = 0;
    float mSampleRate = 44100.0f;    // Hz
    float mTempo = 120.0f;           // beats per minute
    std::uint8_t mPlaying = 0;
    float** mOutputs = nullptr;      // output channel pointers
    float** mInputs = nullptr;       // input channel pointers, or null
    std::int32_t mNumInputs = 0;
    std::int32_t mNumOutputs = 0;    // 1 or 2
    std::uint32_t mNumFrames = 0;    // at most 4,096
    std::uint32_t mReserved0 = 0;    // keeps the MIDI count at offset 48
    std::uint32_t mNumMidiPackets = 0;           // at most 1,024
    ZentaraMIDIPacket* mMidiPackets = nullptr;   // in arrival order
    std::uint32_t mNumValueChanges = 0;          // at most 16,384
    ParameterPacket* mValueChanges = nullptr;
    std::uint32_t mNumDataChanges = 0;           // at most 4,096
    DataPacket* mDataChanges = nullptr;
    std::uint32_t mNumOutputValues = 0;          // written after processing, at most 4,096
    OutputParameterChange* mOutputValues = nullptr;
    std::uint32_t mNumOutputData = 0;            // written after processing
    OutputParameterDataChange* mOutputData = nullptr;   // the processor's own records
    std::uint32_t mNumMidiOut = 0;               // written after processing, at most 1,024
    ZentaraMIDIPacket* mMidiOut = nullptr;
    float** mFeedbackStreams = nullptr;          // one buffer of the block's frames per stream
    std::uint32_t mNumFeedbackStreams = 0;
    std::uint32_t mReserved1 = 0;    // keeps the transport at offset 160
    ZentaraTransport mTransport;                 // interface version 3 and later
    float** mAuxInputs = nullptr;                // version 4 and later
    std::uint32_t mNumAuxInputs = 0;             // 0 to 2
    SlotMidiOutputList** mSlotMidiOutputs = nullptr;   // four lists, version 5 and later
    std::uint32_t mNumSlotMidiOutputs = 0;       // lists the processor uses, at most 4
};

// Process records of the older interface versions. This processor supports none
// of them; the types only keep each version's Process a slot of its own.
struct ZentaraProcessData_V1;
struct ZentaraProcessData_V2;
struct ZentaraProcessData_V3;
struct ZentaraProcessData_V4;
struct ZentaraProcessData_V6;

// ---- Host side ----------------------------------------------------------------------

// Implemented by the processor host and handed to IProcessor::Init; the processor keeps
// the pointer for its lifetime.
class IProcessorHandler {
public:
    virtual void Log(std::int32_t level, const char* text) = 0;
    virtual void DumpData(const char* fileName, const void* data, std::uint64_t size) = 0;
    virtual ~IProcessorHandler() = default;
};

// ---- Processor ----------------------------------------------------------------------
// Parameter indices are the processor's own (0 to mParameterNumber - 1).
// One processor is driven by one thread at a time.

class IProcessor {
public:
    // Version 1 (slots 0 to 13).
    virtual Info& GetInfo() { return mInfo ? static_cast<Info&>(*mInfo) : mInfoV3; }
    virtual bool Process(ZentaraProcessData_V1*) { return false; }
    virtual bool SetSampleRate(const float* sampleRate) = 0;
    virtual bool Init(IProcessorHandler* handler) = 0;
    virtual bool Terminate() = 0;
    virtual bool SetState(const void*, std::int32_t) { return true; }
    virtual bool GetState(void*, std::int64_t*) { return true; }
    virtual bool GetParameter(std::uint32_t index, float* value) = 0;
    virtual bool SetParameter(std::uint32_t index, float value) = 0;
    virtual bool GetParameterData(std::uint32_t, void*, std::int32_t*) { return false; }
    virtual bool SetParameterData(std::uint32_t, const void*, std::int32_t*) { return false; }
    virtual bool GetParameterDescriptor(std::uint32_t index, ParameterDescriptor* descriptor) = 0;
    // Writes the index as the id when a descriptor exists; leaves the id untouched otherwise.
    virtual bool GetParameterDescriptorAndId(std::uint32_t index, std::int32_t* id, ParameterDescriptor* descriptor)
    {
        if (!GetParameterDescriptor(index, descriptor))
            return false;
        if (id)
            *id = static_cast<std::int32_t>(index);
        return true;
    }
    virtual ~IProcessor() { delete mInfo; }

    IProcessor(const IProcessor&) = delete;
    IProcessor& operator=(const IProcessor&) = delete;

    // Records the host reads and writes directly: their order is part of the contract.
    Info mInfoV3;                           // version 3 in mVersion
    IProcessorHandler* mHandler = nullptr;  // from Init
    Info_V2 mInfoV4;                        // version 4
    Info_V3 mInfoV5;                        // version 5
    Info_V5* mInfo = nullptr;               // owned; the derived processor's record

protected:
    // Takes ownership of `info` (may be null).
    explicit IProcessor(Info_V5* info) : mInfo(info) {}
};

class IProcessor_V2 : public IProcessor {
public:
    using IProcessor::Process;

    // Version 2 (slots 14 to 26).
    virtual std::int32_t GetVersion() { return mInfo ? mInfo->mVersion : mInfoV3.mVersion; }
    virtual std::int32_t GetParameterCount() = 0;
    virtual bool Process(ZentaraProcessData_V2*) { return false; }
    virtual bool ProcessEvent(const ZentaraMIDIPacket*) { return true; }
    virtual bool InitParameters() { return true; }
    virtual bool OnTerminate() { return true; }
    virtual bool Reserved() { return false; }
    virtual bool BeginParameterChanges() { return true; }
    virtual bool EndParameterChanges() { return true; }
    virtual bool GetOutputParameterChanges(OutputParameterChange** list, std::int32_t* count)
    {
        return EmptyList(list, count);
    }
    virtual bool GetOutputParameterDataChanges(OutputParameterDataChange** list, std::int32_t* count)
    {
        return EmptyList(list, count);
    }
    virtual bool GetMidiOutEvents(ZentaraMIDIPacket** list, std::int32_t* count) { return EmptyList(list, count); }
    virtual std::int32_t GetBufferSize(float /*sampleRate*/) { return mInfoV3.mBlockSize; }

    // Defaults of version-1 operations that rest on version-2 ones.
    bool Init(IProcessorHandler* handler) override
    {
        mHandler = handler;
        const std::int32_t count = GetParameterCount();
        mInfoV3.mParameterNumber = count;
        mInfoV4.mParameterNumber = count;
        mInfoV5.mParameterNumber = count;
        if (mInfo)
            mInfo->mParameterNumber = count;
        return InitParameters();
    }
    bool Terminate() override { return OnTerminate(); }

protected:
    using IProcessor::IProcessor;

    template <typename T>
    static bool EmptyList(T** list, std::int32_t* count)
    {
        if (list)
            *list = nullptr;
        if (count)
            *count = 0;
        return true;
    }
};

class IProcessor_V3 : public IProcessor_V2 {
public:
    using IProcessor_V2::Process;
    virtual bool Process(ZentaraProcessData_V3*) { return false; }   // slot 27

protected:
    using IProcessor_V2::IProcessor_V2;
};

class IProcessor_V4 : public IProcessor_V3 {
public:
    using IProcessor_V3::Process;
    virtual bool Process(ZentaraProcessData_V4*) { return false; }   // slot 28
    // Block size of the information record plus the additional latency, in frames.
    virtual std::int32_t GetLatencySamples()
    {
        const std::int32_t block = mInfo ? mInfo->mBlockSize : mInfoV3.mBlockSize;
        return block + GetAdditionalLatency();
    }
    virtual std::int32_t GetAdditionalLatency() { return 0; }

protected:
    using IProcessor_V3::IProcessor_V3;
};

// Version 5 added no operation.
class IProcessor_V5 : public IProcessor_V4 {
protected:
    using IProcessor_V4::IProcessor_V4;
};

class IProcessor_V6 : public IProcessor_V5 {
public:
    using IProcessor_V5::Process;
    // Version 6 (slots 31 to 34); Process has no default.
    virtual bool Process(ZentaraProcessData_V6* data) = 0;
    virtual void OnCached() {}     // the host parks an idle instance in its cache
    virtual void OnUncached() {}
    virtual Info_V5* GetInfo_V5() { return mInfo; }

protected:
    // Without a record of the derived processor, the base makes an Info_V5 of version 6.
    explicit IProcessor_V6(Info_V5* info = nullptr) : IProcessor_V5(info ? info : new Info_V5(6)) {}
};

class IProcessor_V7 : public IProcessor_V6 {
public:
    // Version 7 (slots 35, 36).
    virtual bool IsLoading() { return false; }
    virtual void WhileLoading() {}   // called on each block while IsLoading answers true

protected:
    explicit IProcessor_V7(Info_V5* info = nullptr) : IProcessor_V6(info ? info : new Info_V5(7)) {}
};

class IProcessor_V8 : public IProcessor_V7 {
public:
    using IProcessor_V7::Process;
    virtual bool Process(ZentaraProcessData* data) = 0;   // slot 37

protected:
    using IProcessor_V7::IProcessor_V7;
};

class IProcessor_V9 : public IProcessor_V8 {
public:
    // Slot 38: the full record, or null when the processor's record is older.
    virtual Info_V6* GetInfo_V6() { return dynamic_cast<Info_V6*>(mInfo); }

protected:
    using IProcessor_V8::IProcessor_V8;
};

// ---- Factory ----------------------------------------------------------------------------

class IProcessorFactory {
public:
    virtual std::int32_t GetInterfaceVersion() = 0;
    // A new processor owned by the caller; a failed construction leaves by an exception.
    virtual IProcessor* CreateProcessor() = 0;
    virtual ~IProcessorFactory() = default;

    char mVersionText[256] = {};   // NUL-terminated
    char mVendorText[256] = {};
    char mNameText[256] = {};
};

// The module's one export: a new factory, owned by the caller.
using GetProcessorFactoryFunction = IProcessorFactory* (*)();
inline constexpr const char* kGetProcessorFactoryName = "GetProcessorFactory";
// Exported by modules that also have a pre-processor; same form.
inline constexpr const char* kGetPreProcessorFactoryName = "GetPreProcessorFactory";

// ---- Layouts fixed by the contract ------------------------------------------------------

static_assert(sizeof(Info) == 24);
static_assert(sizeof(ParameterDescriptor) == 288);
static_assert(offsetof(ParameterDescriptor, mMin) == 256);
static_assert(offsetof(ParameterDescriptor, mSteps) == 264);
static_assert(offsetof(ParameterDescriptor, mIsNumeric) == 272);
static_assert(offsetof(ParameterDescriptor, mMaxDataSize) == 280);
static_assert(sizeof(OutputParameterChange) == 12);
static_assert(offsetof(OutputParameterChange, mValue) == 8);
static_assert(sizeof(OutputParameterDataChange) == 24);
static_assert(offsetof(OutputParameterDataChange, mSize) == 8);
static_assert(offsetof(OutputParameterDataChange, mData) == 16);
static_assert(sizeof(ZentaraMIDIPacket) == 16);
static_assert(offsetof(ZentaraMIDIPacket, mSampleOffset) == 4);
static_assert(offsetof(ZentaraMIDIPacket, mByteCount) == 8);
static_assert(sizeof(IProcessorFactory) == 8 + 3 * 256);
static_assert(sizeof(ParameterPacket) == 12 && offsetof(ParameterPacket, mValue) == 8);
static_assert(sizeof(DataPacket) == 24 && offsetof(DataPacket, mSize) == 8 && offsetof(DataPacket, mData) == 16);
static_assert(sizeof(SlotMidiOutputList) == 16);
static_assert(sizeof(ZentaraTransport) == 20 && offsetof(ZentaraTransport, mSongPosition) == 16);
static_assert(sizeof(ZentaraProcessData) == 216);
static_assert(offsetof(ZentaraProcessData, mSampleRate) == 4 && offsetof(ZentaraProcessData, mTempo) == 8);
static_assert(offsetof(ZentaraProcessData, mPlaying) == 12 && offsetof(ZentaraProcessData, mOutputs) == 16);
static_assert(offsetof(ZentaraProcessData, mInputs) == 24 && offsetof(ZentaraProcessData, mNumInputs) == 32);
static_assert(offsetof(ZentaraProcessData, mNumOutputs) == 36 && offsetof(ZentaraProcessData, mNumFrames) == 40);
static_assert(offsetof(ZentaraProcessData, mNumMidiPackets) == 48 && offsetof(ZentaraProcessData, mMidiPackets) == 56);
static_assert(offsetof(ZentaraProcessData, mNumValueChanges) == 64 && offsetof(ZentaraProcessData, mValueChanges) == 72);
static_assert(offsetof(ZentaraProcessData, mNumDataChanges) == 80 && offsetof(ZentaraProcessData, mDataChanges) == 88);
static_assert(offsetof(ZentaraProcessData, mNumOutputValues) == 96 && offsetof(ZentaraProcessData, mOutputValues) == 104);
static_assert(offsetof(ZentaraProcessData, mNumOutputData) == 112 && offsetof(ZentaraProcessData, mOutputData) == 120);
static_assert(offsetof(ZentaraProcessData, mNumMidiOut) == 128 && offsetof(ZentaraProcessData, mMidiOut) == 136);
static_assert(offsetof(ZentaraProcessData, mFeedbackStreams) == 144);
static_assert(offsetof(ZentaraProcessData, mNumFeedbackStreams) == 152);
static_assert(offsetof(ZentaraProcessData, mTransport) == 160);
static_assert(offsetof(ZentaraProcessData, mTransport) + offsetof(ZentaraTransport, mSongPosition) == 176);
static_assert(offsetof(ZentaraProcessData, mAuxInputs) == 184 && offsetof(ZentaraProcessData, mNumAuxInputs) == 192);
static_assert(offsetof(ZentaraProcessData, mSlotMidiOutputs) == 200);
static_assert(offsetof(ZentaraProcessData, mNumSlotMidiOutputs) == 208);

// Derived records are not standard-layout, so offsetof on them is conditionally
// supported; g++ gives the Itanium layout, which is what the contract pins.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Info_V2) == 28 && offsetof(Info_V2, mExtraField) == 24);
static_assert(sizeof(Info_V3) == 32 && offsetof(Info_V3, mExtraFlag) == 28);
static_assert(sizeof(Info_V4) == 36 && offsetof(Info_V4, mSecondExtraField) == 32);
static_assert(offsetof(Info_V5, mParameterNumber) == 8 && offsetof(Info_V5, mSecondExtraField) == 40);
static_assert(offsetof(Info_V6, mFirstRate) == 44 && offsetof(Info_V6, mSecondRate) == 48);
static_assert(offsetof(IProcessor, mInfoV3) == 8);
static_assert(offsetof(IProcessor, mHandler) == 32);
static_assert(offsetof(IProcessor, mInfoV4) == 40);
static_assert(offsetof(IProcessor, mInfoV5) == 68);
static_assert(offsetof(IProcessor, mInfo) == 104);
static_assert(offsetof(IProcessorFactory, mVersionText) == 8);
#pragma GCC diagnostic pop

}  // namespace Zentara::Processor
