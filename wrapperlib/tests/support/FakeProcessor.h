/*
 * A FakeFactory makes FakeProcessors from a FakeConfig, which sets the reported channel counts,
 * block size, parameters and how many MIDI packets and output changes are answered. SetParameter
 * and ProcessEvent calls collect in mCurrent until a Process call of version 2 or later adds the
 * piece's frames, transport and the two values behind the record, moves it to mPieces and renders.
 * A version 1 call renders without a record. sLive and sLastDestroyThread are static, so tests can
 * see from outside how many processors live and which thread destroyed the last.
 */
#pragma once
// A small deterministic processor for the processor-host tests, used in process and
// built into the fake processor module. Output channel c of frame i is input
// channel c of that frame plus `mOutputOffset` (inputs absent: the running frame
// count since the last reset), so delays and piece boundaries can be read back.

#include "processor/IProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace Zentara::WrapperLib::Testing {

// Reported through GetParameterDescriptorAndId; id need not equal the parameter's index.
struct FakeParameter {
    std::string name;
    std::int32_t id;
    std::int32_t steps = 0;
    bool numeric = true;
};

struct FakeConfig {
    // Passed to Info_V6 and copied into mInfoV3.
    std::int32_t version = 9;
    std::int32_t blockSize = 32;
    std::int32_t outputs = 2;
    std::int32_t inputs = 0;
    std::int32_t feedback = 0;
    std::int32_t midiOutCount = 0;           // MIDI-out packets answered per block
    std::int32_t outputChangeCount = 0;      // output value changes answered per piece
    // Three parameters by default, Mode with 4 steps.
    std::vector<FakeParameter> parameters{{"Gain", 0}, {"Mode", 1, 4}, {"PresetLoading", 2}};
    bool initResult = true;
    bool record = true;                      // keep every piece (allocates; off for allocation tests)
};

// What one piece brought.
struct FakePiece {
    // These hold the index passed to SetParameter, not the FakeParameter id.
    std::vector<Processor::ParameterPacket> values;   // ids as the processor saw them
    std::vector<Processor::ZentaraMIDIPacket> midi;
    std::uint32_t frames = 0;
    float tempo = 0.0f;
    float position = 0.0f;
    bool playing = false;
    // The position-change fields the host keeps right behind the record.
    std::int32_t jumpOffset = 0;
    float jumpValue = 0.0f;
};

class FakeProcessor : public Processor::IProcessor_V9 {
public:
    explicit FakeProcessor(FakeConfig config = {})
        : IProcessor_V9(new Processor::Info_V6(config.version)), mConfig(std::move(config))
    {
        // The same counts go into the Info_V5 part of the info object and into mInfoV3, so a host
        // reading either sees one configuration.
        Processor::Info_V5& info = *mInfo;
        info.mFirstCount = mConfig.outputs;
        info.mSecondCount = mConfig.inputs;
        info.mThirdCount = mConfig.feedback;
        info.mBlockSize = mConfig.blockSize;
        mInfoV3.mVersion = mConfig.version;
        mInfoV3.mFirstCount = mConfig.outputs;
        mInfoV3.mSecondCount = mConfig.inputs;
        mInfoV3.mThirdCount = mConfig.feedback;
        mInfoV3.mBlockSize = mConfig.blockSize;
        // Eight spare slots past the declared parameters: with three parameters, SetParameter and
        // GetParameter accept indexes 0 to 10.
        mValues.assign(mConfig.parameters.size() + 8, 0.0f);
        mMidiOut.resize(static_cast<std::size_t>(std::max(mConfig.midiOutCount, 0)));
        // Packet i differs from the others by its second byte, i & 0x7F, and by the next field,
        // which cycles through 0 to 31.
        for (std::size_t i = 0; i < mMidiOut.size(); ++i)
            mMidiOut[i] = Processor::ZentaraMIDIPacket{{0x90, static_cast<std::uint8_t>(i & 0x7F), 1, 0},
                                                       static_cast<std::int32_t>(i % 32), 3};
        mChanges.resize(static_cast<std::size_t>(std::max(mConfig.outputChangeCount, 0)));
        if (mConfig.record)
            mPieces.reserve(256);
        ++sLive;
    }
    ~FakeProcessor() override
    {
        // Zero-filled so the name stays terminated even if pthread_getname_np fails.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard<std::mutex> lock(sNameMutex);
            // The whole buffer is copied under the mutex, so a reader holding sNameMutex never
            // sees half a name.
            std::memcpy(sLastDestroyThread, name, sizeof name);
        }
        --sLive;
    }

    bool SetSampleRate(const float* rate) override
    {
        mSampleRate = *rate;
        return true;
    }
    bool GetParameter(std::uint32_t index, float* value) override
    {
        if (index >= mValues.size())
            return false;
        *value = mValues[index];
        return true;
    }
    bool SetParameter(std::uint32_t index, float value) override
    {
        if (index >= mValues.size())
            return false;
        mValues[index] = value;
        // Only with recording on does the value join the current piece and mSetLog; mSetCount
        // counts every accepted call.
        if (mConfig.record) {
            mCurrent.values.push_back(Processor::ParameterPacket{index, 0, value});
            mSetLog.push_back(Processor::ParameterPacket{index, 0, value});
        }
        ++mSetCount;
        return true;
    }
    bool GetParameterData(std::uint32_t index, void* data, std::int32_t* size) override
    {
        // Only the index last given to SetParameterData answers, and only if *size is at least the
        // stored length, which *size then becomes: with 6 bytes stored, a *size of 4 returns
        // false.
        if (index != mDataIndex || !size || *size < static_cast<std::int32_t>(mData.size()))
            return false;
        std::memcpy(data, mData.data(), mData.size());
        *size = static_cast<std::int32_t>(mData.size());
        return true;
    }
    bool SetParameterData(std::uint32_t index, const void* data, std::int32_t* size) override
    {
        // One block is kept at a time: each call replaces both the bytes and the index.
        if (!size || *size < 0)
            return false;
        mDataIndex = index;
        mData.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + *size);
        return true;
    }
    bool GetParameterDescriptor(std::uint32_t index, Processor::ParameterDescriptor* d) override
    {
        if (index >= mConfig.parameters.size())
            return false;
        const FakeParameter& p = mConfig.parameters[index];
        // Zero-fills the name and copies at most its size minus one, so a long name is cut but
        // stays terminated.
        std::memset(d->mName, 0, sizeof d->mName);
        std::strncpy(d->mName, p.name.c_str(), sizeof d->mName - 1);
        d->mSteps = p.steps;
        d->mIsNumeric = p.numeric ? 1 : 0;
        return true;
    }
    bool GetParameterDescriptorAndId(std::uint32_t index, std::int32_t* id, Processor::ParameterDescriptor* d) override
    {
        if (!GetParameterDescriptor(index, d))
            return false;
        *id = mConfig.parameters[index].id;
        return true;
    }
    std::int32_t GetParameterCount() override { return static_cast<std::int32_t>(mConfig.parameters.size()); }
    bool InitParameters() override { return mConfig.initResult; }
    bool OnTerminate() override
    {
        ++mTerminated;
        return true;
    }
    bool ProcessEvent(const Processor::ZentaraMIDIPacket* packet) override
    {
        if (mConfig.record)
            mCurrent.midi.push_back(*packet);
        return true;
    }
    std::int32_t GetBufferSize(float) override { return mConfig.blockSize; }

    bool Process(Processor::ZentaraProcessData_V1* data) override
    {
        ++mVersionOneCalls;
        // The version 1 record is read through the current record type, and Render runs with no
        // piece recorded and mPieceCount unchanged.
        return Render(*reinterpret_cast<Processor::ZentaraProcessData*>(data), true);
    }
    bool Process(Processor::ZentaraProcessData_V2* data) override { return Piece(data); }
    bool Process(Processor::ZentaraProcessData_V3* data) override { return Piece(data); }
    bool Process(Processor::ZentaraProcessData_V4* data) override { return Piece(data); }
    bool Process(Processor::ZentaraProcessData_V6* data) override { return Piece(data); }
    bool Process(Processor::ZentaraProcessData* data) override { return Piece(data); }

    bool GetOutputParameterChanges(Processor::OutputParameterChange** list, std::int32_t* count) override
    {
        for (std::size_t i = 0; i < mChanges.size(); ++i)
            mChanges[i] = Processor::OutputParameterChange{static_cast<std::int32_t>(i % 3), 0, mPieceCount * 1.0f};
        *list = mChanges.empty() ? nullptr : mChanges.data();
        *count = static_cast<std::int32_t>(mChanges.size());
        return true;
    }
    bool GetMidiOutEvents(Processor::ZentaraMIDIPacket** list, std::int32_t* count) override
    {
        *list = mMidiOut.empty() ? nullptr : mMidiOut.data();
        *count = static_cast<std::int32_t>(mMidiOut.size());
        return true;
    }
    // Atomic so a test can flip loading from another thread while the host polls.
    bool IsLoading() override { return mLoading.load(); }

    // Piece records as the processor received them, in order.
    std::vector<FakePiece> mPieces;
    // Every SetParameter call, in order.
    std::vector<Processor::ParameterPacket> mSetLog;
    std::vector<float> mValues;
    std::atomic<bool> mLoading{false};
    float mSampleRate = 0.0f;
    float mOutputOffset = 0.0f;
    int mSetCount = 0;
    int mTerminated = 0;
    int mVersionOneCalls = 0;
    std::int32_t mPieceCount = 0;
    // No index matches until SetParameterData stores one, so GetParameterData fails before then.
    std::uint32_t mDataIndex = 0xFFFFFFFFu;
    std::vector<std::uint8_t> mData;
    // Feeds outputs that lack an input; Render advances it once per call by the frame count, so
    // every channel of a call sees the same numbers.
    std::uint32_t mFramesRendered = 0;

    static inline std::atomic<int> sLive{0};
    // The name of the thread that destroyed the last processor.
    static inline char sLastDestroyThread[32] = {};   // guarded by sNameMutex
    static inline std::mutex sNameMutex;

private:
    template <class Record>
    bool Piece(Record* record)
    {
        // Every record version is read through ZentaraProcessData's layout; the fields below and
        // Render rely on the versions sharing it.
        auto& data = *reinterpret_cast<Processor::ZentaraProcessData*>(record);
        ++mPieceCount;
        if (mConfig.record) {
            mCurrent.frames = data.mNumFrames;
            mCurrent.tempo = data.mTempo;
            mCurrent.position = data.mTransport.mSongPosition;
            mCurrent.playing = data.mPlaying != 0;
            // The 8 bytes right after the record are read as an int32 and then a float, through
            // memcpy so no alignment is assumed.
            const auto* behind = reinterpret_cast<const unsigned char*>(&data) + sizeof(Processor::ZentaraProcessData);
            std::memcpy(&mCurrent.jumpOffset, behind, 4);
            std::memcpy(&mCurrent.jumpValue, behind + 4, 4);
            mPieces.push_back(std::move(mCurrent));
            // mCurrent starts empty, so later parameter and MIDI calls belong to the next piece.
            mCurrent = FakePiece{};
        }
        return Render(data, false);
    }
    bool Render(Processor::ZentaraProcessData& data, bool)
    {
        for (std::int32_t c = 0; c < data.mNumOutputs; ++c) {
            float* out = data.mOutputs[c];
            for (std::uint32_t i = 0; i < data.mNumFrames; ++i) {
                // A channel uses its input only when its index is below mNumInputs and both the
                // input array and that channel's pointer are set. Example: after 64 rendered
                // frames with no inputs and mOutputOffset 0.5, frame 0 of every output is 64.5.
                const float in = c < data.mNumInputs && data.mInputs && data.mInputs[c]
                                     ? data.mInputs[c][i]
                                     : static_cast<float>(mFramesRendered + i);
                out[i] = in + mOutputOffset;
            }
        }
        mFramesRendered += data.mNumFrames;
        return true;
    }

    FakeConfig mConfig;
    FakePiece mCurrent;
    std::vector<Processor::ZentaraMIDIPacket> mMidiOut;
    std::vector<Processor::OutputParameterChange> mChanges;
};

class FakeFactory : public Processor::IProcessorFactory {
public:
    explicit FakeFactory(FakeConfig config = {}, const char* name = "FakeProcessor") : mConfig(std::move(config))
    {
        // Each copy leaves room for a terminator, so a long name is cut.
        std::strncpy(mVersionText, "1.0.0", sizeof mVersionText - 1);
        std::strncpy(mVendorText, "Orvanel tests", sizeof mVendorText - 1);
        std::strncpy(mNameText, name, sizeof mNameText - 1);
    }
    std::int32_t GetInterfaceVersion() override { return 9; }
    Processor::IProcessor* CreateProcessor() override
    {
        ++mCreated;
        // Each processor gets its own copy of the config; mLast points only at the newest, which
        // the caller owns.
        auto* p = new FakeProcessor(mConfig);
        mLast = p;
        return p;
    }
    FakeConfig mConfig;
    std::atomic<int> mCreated{0};
    FakeProcessor* mLast = nullptr;
};

} // namespace Zentara::WrapperLib::Testing
