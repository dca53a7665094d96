#pragma once
// The Orvanel processor: one engine object of COrvanelWin64 behind the processor
// interface, followed by three effect slots. Its parameters are the engine's, in the
// engine's order, then 150 of its own (ProcessorParameterTable.h).
//
// Threads: constructed and destroyed on any thread (the library binding is guarded);
// everything else runs on the one thread that drives the processor at a time.
// The processing path (parameters, MIDI, Process, the output lists) never
// allocates, locks or logs.

#include "FxProcessor.h"
#include "ProcessorParameterTable.h"
#include "processor/IProcessor.h"

#include <cstdint>
#include <memory>

class COrvanel;

namespace Zentara::Orvanel {

class Orvanel2Processor final : public Processor::IProcessor_V9 {
public:
    static constexpr std::int32_t kInterfaceVersion = 9;
    static constexpr std::int32_t kBlockSize = FxProcessor::kBlockSize;
    static constexpr std::int32_t kMaxValueChanges = 200;
    static constexpr std::int32_t kMaxDataChanges = 201;   // 200 from the engine, one for "HostBPM"
    static constexpr std::int32_t kMaxMidiOut = 1000;

    // Binds the engine; throws when the sound-file library cannot be located.
    Orvanel2Processor();
    ~Orvanel2Processor() override;

    using IProcessor_V9::Process;

    bool SetSampleRate(const float* sampleRate) override;
    bool SetState(const void* data, std::int32_t size) override;
    bool GetState(void* buffer, std::int64_t* size) override;
    bool GetParameter(std::uint32_t index, float* value) override;
    bool SetParameter(std::uint32_t index, float value) override;
    bool GetParameterData(std::uint32_t index, void* buffer, std::int32_t* size) override;
    bool SetParameterData(std::uint32_t index, const void* data, std::int32_t* size) override;
    bool GetParameterDescriptor(std::uint32_t index, Processor::ParameterDescriptor* descriptor) override;
    std::int32_t GetParameterCount() override { return mParameterCount; }
    bool InitParameters() override;
    bool OnTerminate() override;
    bool GetOutputParameterChanges(Processor::OutputParameterChange** list, std::int32_t* count) override;
    bool GetOutputParameterDataChanges(Processor::OutputParameterDataChange** list, std::int32_t* count) override;
    bool GetMidiOutEvents(Processor::ZentaraMIDIPacket** list, std::int32_t* count) override;
    bool Process(Processor::ZentaraProcessData_V6*) override { return false; }
    bool Process(Processor::ZentaraProcessData* data) override;
    Processor::Info_V6* GetInfo_V6() override { return static_cast<Processor::Info_V6*>(mInfo); }

    bool HasEngine() const { return mEngine != nullptr; }
    const FxProcessor& Effects() const { return *mFx; }

private:
    // Engine parameters the processor treats specially; -1 when the engine lacks one.
    enum Special : std::int32_t {
        kPanic, kModWheel, kPitchBend, kSustain, kChannelPressure, kModPedal,   // performance controls
        kAllSoundsOff,
        kTuneRequest, kAnalyzeCarrier, kAnalyzeModulator, kAnalyzePartialCarriers,
        kAnalyzePartialModulators, kReplacePartialCarriers, kReplacePartialModulators, kWaveDataRevision,
        kSpecialCount
    };
    static constexpr std::int32_t kFirstPerformance = kModWheel;
    static constexpr std::int32_t kPerformanceCount = 5;
    static constexpr std::int32_t kFirstRequest = kTuneRequest;

    void LookUpSpecialParameters();
    std::int32_t CheckedIndex(const char* name) const;
    void RenderPiece(std::int32_t frames, float tempo, float sampleRate);
    bool SetOwnParameter(std::int32_t offset, float value);
    void SetAllSoundsOff(float value);

    COrvanel* mEngine = nullptr;
    bool mEngineAcquired = false;
    std::int32_t mEngineParameterCount = 0;   // E
    std::int32_t mParameterCount = 0;         // E + 150, or 0 without an engine
    std::int32_t mSpecial[kSpecialCount];
    float mPerformanceValues[kPerformanceCount] = {};

    Processor::ParameterDescriptor mOwnDescriptors[kOwnParameterCount];
    float mOwnValues[kOwnParameterCount] = {};

    Processor::OutputParameterChange mValueChanges[kMaxValueChanges];
    Processor::OutputParameterDataChange mDataChanges[kMaxDataChanges];
    Processor::ZentaraMIDIPacket mMidiOut[kMaxMidiOut];
    float mReportedTempo = 0.0f;   // bpm last reported through "HostBPM"

    std::unique_ptr<FxProcessor> mFx;
};

}  // namespace Zentara::Orvanel
