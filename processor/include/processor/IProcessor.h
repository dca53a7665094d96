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

// The per-block record the processor host fills for IProcessor_V8::Process.
// The processor writes only the output channels.
struct ZentaraProcessData {
    float** mOutputs;                // output channel pointers
    std::uint32_t mNumOutputs;
    std::uint32_t mNumFrames;        // at most the processor's block size
    std::uint32_t mNumMidiPackets;
    const ZentaraMIDIPacket* mMidiPackets;
    float mSampleRate;               // Hz
    float mTempo;                    // beats per minute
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
