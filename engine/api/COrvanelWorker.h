#pragma once
// The engine object: all state of one engine. Made by COrvanelFactory, used
// through the COrvanel slots, released by COrvanelDelete (Detach, then delete).
//
// Threads: the caller's audio thread (Render, ProcessMidiEvent, SetTempo,
// change lists), the caller's control threads (SetSampleRate, Detach, state
// and parameter calls) and the shared worker thread (jobs, attach/detach).
// Members that two of them touch are atomics; everything else belongs to one
// thread at a time and changes hands only through an atomic published after it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "COrvanel.h"
#include "api/IntrusiveList.h"
#include "api/SampleRateBlock.h"
#include "model/ModelIndices.h"
#include "model/OverallSettings.h"
#include "model/Timbre.h"
#include "params/ParameterState.h"
#include "render/Audition.h"
#include "render/DisplayFeeds.h"
#include "render/RenderState.h"
#include "voices/PitchRamps.h"
#include "voices/VoiceEngineState.h"
#include "worker/WorkerThread.h"
#include "waves/AnalysisResult.h"
#include "waves/WaveRecord.h"

namespace Orvanel {

inline constexpr std::int32_t kNoteVoiceCount = 1000;
inline constexpr std::int32_t kPartialVoiceBlock = 1000;
// The worker adds a block of partial voices when fewer than this many are free.
inline constexpr std::int32_t kPartialVoiceLowWater = 500;
inline constexpr std::int32_t kMaxRenderFrames = 4096;

// A job request: wanted while the two counters differ. The requester bumps
// `requested`; the worker copies it into `handled` when it takes the job.
struct JobCounters {
    std::atomic<std::int32_t> requested{0};
    std::atomic<std::int32_t> handled{0};

    bool Wanted() const { return requested.load() != handled.load(); }
    void Request() { requested.fetch_add(1); }
};

class COrvanelWorker final : public COrvanel {
public:
    // First member: starts the shared worker with the first engine, stops it with the last.
    WorkerRegistration workerRegistration;

    COrvanelWorker();
    ~COrvanelWorker() override;

    COrvanelWorker(const COrvanelWorker&) = delete;
    COrvanelWorker& operator=(const COrvanelWorker&) = delete;

    // ---- COrvanel slots ----
    std::int32_t GetParameterCount() override;
    const EngineParameterDescriptor* GetParameterDescriptor(std::int32_t index) override;
    std::int32_t GetParameterIndex(const char* name) override;
    const char* GetParameterName(std::int32_t index) override;
    float GetParameterValue(std::int32_t index) override;
    bool GetParameterData(std::int32_t index, void* buffer, std::int32_t* size) override;
    void SetParameterValue(std::int32_t index, float normalised) override;
    bool SetParameterData(std::int32_t index, const void* data, std::int32_t* size) override;
    std::int32_t GetChangedValues(const std::int32_t** indices, const float** values) override;
    std::int32_t GetChangedData(const std::int32_t** indices, const void* const** data,
                                const std::int32_t** sizes) override;
    bool GetState(std::int32_t slot, void* buffer, std::int32_t* size) override;
    bool SetState(std::int32_t slot, const void* data, std::int32_t size) override;
    void SetTempo(float beatsPerMinute) override;
    float NormalizedToDisplay(std::int32_t index, float normalised) override;
    float DisplayToNormalized(std::int32_t index, float display) override;
    void FormatDisplayValue(std::int32_t index, char* text, float display, std::int32_t width,
                            std::int32_t fractionWidth, bool padWithSpaces) override;
    void FormatDisplayValue(std::int32_t index, char* text, float display) override;
    void FormatParameterValue(std::int32_t index, char* text) override;
    std::int32_t TakeMidiOutEvents(const MidiOutRecord** records) override;
    std::int32_t SetSampleRate(float sampleRate) override;
    void Detach() override;
    void Render(float* left, float* right, std::int32_t frames) override;
    void ProcessMidiEvent(std::int32_t size, const std::uint8_t* bytes) override;

    // True when the shared worker thread could not be started for this engine;
    // the factory then discards the engine.
    bool WorkerStartFailed() const { return !workerRegistration.Started(); }

    // ---- Worker handshake (see worker/WorkerThread.h) ----
    std::atomic<std::uint8_t> attachedToWorker{0};    // worker thread only
    std::atomic<std::uint8_t> detachRequested{0};
    std::atomic<std::uint8_t> detachAcknowledged{0};

    // ---- Modulation code maps ----
    std::int32_t sourceStepOfCode[65]{};
    std::int32_t destinationStepOfCode[65]{};

    // The engine-wide settings and the one timbre.
    std::unique_ptr<OverallSettings> overallSettings = std::make_unique<OverallSettings>();
    Timbre timbre;

    // Always 0: the one timbre is addressed through it.
    std::int32_t currentTimbreSlot = 0;
    // Change bits posted for the renderer (atomic OR, taken by exchange with 0).
    std::atomic<std::uint32_t> pendingChangeBits{0};
    // Sustain holds note-offs back (audio thread).
    std::uint8_t sustainOn = 0;

    std::int32_t modulatorFirstRoutingIndex[kModulatorCount]{};
    std::int32_t modulatorFirstAmountIndex[kModulatorCount]{};

    // Mirrors, editor selection and change marks of the parameter slots.
    ParameterState params;

    // ---- Worker jobs, polled in this order ----
    JobCounters libraryLoad;
    JobCounters librarySave;
    JobCounters waveJob;
    std::int32_t appliedWaveRevision[kPartialCount]{};  // worker thread only
    WaveRecordList waveRecordList;                       // worker thread only
    ListNode freeWaveSets;                               // worker thread only
    ListNode handedOutRecords;                           // records handed out as PartialWaveData
    JobCounters renderConfig;
    std::atomic<std::uint8_t> renderConfigWaiting{0};  // a built snapshot awaits the renderer
    std::atomic<std::uint8_t> analysisBusy{0};
    std::atomic<std::int32_t> analysisWriteIndex{0};    // analysis request ring: empty when equal
    std::atomic<std::int32_t> analysisReadIndex{0};
    AnalysisResultLists analysisLists;                   // handed over through analysisBusy
    JobCounters audition;
    AuditionState auditionBlock;                         // the audition player and its file

    // ---- Handover bytes to the renderer ----
    std::atomic<std::uint8_t> renderReady{0};         // renderer sounds only while set
    std::atomic<std::uint8_t> renderAttention{0};     // renderer inspects its requests next block
    std::atomic<std::uint8_t> resetVoicesRequest{0};  // renderer frees every note
    std::atomic<std::uint8_t> releaseSlotRequest{0};
    std::atomic<std::uint8_t> partialWaveRequest{0};
    std::atomic<std::uint8_t> configReady{0};

    std::int32_t parameterCount = 0;

    // Written by SetSampleRate while no block renders; the renderer reads it
    // after it saw renderReady set (release/acquire).
    SampleRateBlock rates;
    // The rate for the worker thread's jobs, which may run at any time.
    std::atomic<float> workerSampleRate{44100.0f};
    // Left and right noise-bed gains (audio thread; SetSampleRate refreshes their timing).
    GainRamp noiseGainRamps[2];

    // ---- Voice pools ----
    ListNode freeNotes;
    ListNode activeNotes;
    ListNode freePartials;
    std::atomic<std::int32_t> freePartialCount{0};  // audio thread and Detach write, worker reads
    std::unique_ptr<NoteVoice[]> notePool;
    std::unique_ptr<PartialVoice[]> partialPool;
    std::atomic<PartialVoice*> pendingPartialPool{nullptr};  // worker sets, renderer clears
    std::vector<PartialVoice*> extraPartialPools;            // worker appends, Detach frees
    NoteVoice* mostRecentNote = nullptr;
    // Global sources, keyboard, installed routing and switches of the voice code.
    VoiceEngineState voice;

    // Modulation source state; bit words changed only by atomic OR.
    std::atomic<std::uint32_t> sourceDirty{0};

    std::int32_t audioCaptureFirstIndex = 0;
    std::int32_t envelopeDataIndex = 0;
    // Scope buffers and slice records of the display feeds (audio thread).
    DisplayFeeds displayFeeds;

    // Mix ring, block change bits, noise generators, configuration hand-over.
    RenderState render;

    // MIDI-out list (the count is the public midiOutCount).
    MidiOutRecord midiOutRecords[1000]{};

private:
    void ResolveCatalogueIndices();
    void BuildPools();
    void ReleasePools();
};

// Posts change bits for the renderer: atomic OR with full ordering.
inline void PostPendingChangeBits(COrvanelWorker& engine, std::uint32_t bits) { engine.pendingChangeBits.fetch_or(bits); }

}  // namespace Orvanel
