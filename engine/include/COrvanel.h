#pragma once
// The engine interface of COrvanelWin64, shared by the engine library and its
// caller (the processor module). Both sides are built by one compiler, so the
// declaration order of the virtual functions below is the slot order: never
// reorder, insert or remove a virtual function here.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(ORVANEL_ENGINE_BUILDING_LIBRARY)
#define ORVANEL_ENGINE_API __attribute__((visibility("default")))
#else
#define ORVANEL_ENGINE_API
#endif

// The only interface version the factory accepts.
inline constexpr std::int32_t kEngineInterfaceVersion = 50;

// ---- Parameter catalogue record ---------------------------------------------

enum class EngineParameterKind : std::int32_t {
    None = 0,     // terminator record only
    Data = 1,     // byte block, read and written through slots 5 and 7
    Numeric = 2,  // float normalised to 0..1, read and written through slots 4 and 6
};

enum class EngineParameterGroup : std::int32_t {
    None = 0,
    Request = 1,
    Preference = 2,
    Overall = 3,
    FileAudition = 4,
    Timbre = 5,
    TimbreText = 6,
    Partial = 7,
    PartialWavePath = 8,
    CarrierCoefficient = 9,
    CarrierPhase = 10,
    ModulatorCoefficient = 11,
    ModulatorPhase = 12,
    Frame = 13,
    ModulationRouting = 14,
    ModulationPartial = 15,
    Selection = 16,
    PartialEdit = 17,
    Library = 18,
    Performance = 19,
    AudioCapture = 20,
    EnvelopeData = 21,
    FrameData = 22,
    PartialWaveData = 23,
};

// One catalogue record. The caller reads records in place, so field order and
// widths are fixed.
struct EngineParameterDescriptor {
    const char* name;             // unique; null only in the terminator
    float minValue;               // display range, informational for the caller
    float maxValue;
    std::int32_t steps;           // distinct values from min to max; 0 = continuous (and every data record)
    std::int32_t maxDataBytes;    // size limit of a data record's block; 0 for numeric records
    std::int32_t reserved;        // always 0; the caller passes it on as a type code
    EngineParameterKind kind;
    EngineParameterGroup group;
    std::int32_t partial;         // instance selector, meaning by group
    std::int32_t indexInGroup;
    std::int32_t frame;           // 0..99 for the explicit-frame records, 0 elsewhere
};
static_assert(sizeof(EngineParameterDescriptor) == 48);
static_assert(offsetof(EngineParameterDescriptor, minValue) == 8);
static_assert(offsetof(EngineParameterDescriptor, steps) == 16);
static_assert(offsetof(EngineParameterDescriptor, kind) == 28);
static_assert(offsetof(EngineParameterDescriptor, frame) == 44);

// One MIDI-out record: byte count (always 3) and status, data 1, data 2, 0.
struct MidiOutRecord {
    std::int32_t byteCount;
    std::uint8_t bytes[4];
};
static_assert(sizeof(MidiOutRecord) == 8);

// ---- Public fields ------------------------------------------------------------

// The fields that follow the engine's table pointer and that the caller reads
// directly between calls. Atomic because the engine's worker thread may write
// the change flags; each has the width of a plain value of its type.
struct COrvanelPublicFields {
    // Byte 0: values changed; byte 1: a blink timer runs. Either set: call slot 8.
    std::atomic<std::uint8_t> valueChangeFlags[2];
    // Byte 0: data changed; byte 1: display feeds are on. Either set: call slot 9.
    std::atomic<std::uint8_t> dataChangeFlags[2];
    // Records in the MIDI-out list (0..1000); above 0: call slot 18.
    std::atomic<std::int32_t> midiOutCount;
    std::atomic<float> beatsPerMinute;   // as given to SetTempo; 120 at construction
    std::atomic<float> beatsPerSecond;   // beatsPerMinute * 0.016666668f
    std::atomic<float> secondsPerBeat;   // 60 / beatsPerMinute, 1 for 0
};
static_assert(sizeof(std::atomic<float>) == 4 && sizeof(std::atomic<std::uint8_t>) == 1);
static_assert(offsetof(COrvanelPublicFields, dataChangeFlags) == 2);
static_assert(offsetof(COrvanelPublicFields, midiOutCount) == 4);
static_assert(offsetof(COrvanelPublicFields, beatsPerMinute) == 8);
static_assert(offsetof(COrvanelPublicFields, secondsPerBeat) == 16);
static_assert(sizeof(COrvanelPublicFields) == 20);

// ---- Engine interface ---------------------------------------------------------

// Abstract engine: 23 operations and a virtual destructor (slot 23). The public
// fields sit right after the table pointer (offset 8).
class COrvanel : public COrvanelPublicFields {
public:
    // Catalogue.
    virtual std::int32_t GetParameterCount() = 0;                                              // 0
    virtual const EngineParameterDescriptor* GetParameterDescriptor(std::int32_t index) = 0;  // 1: no range check
    virtual std::int32_t GetParameterIndex(const char* name) = 0;                              // 2: 0 when unknown
    virtual const char* GetParameterName(std::int32_t index) = 0;                              // 3: null when >= count

    // Values and data. `size` is in/out in bytes.
    virtual float GetParameterValue(std::int32_t index) = 0;                                   // 4
    virtual bool GetParameterData(std::int32_t index, void* buffer, std::int32_t* size) = 0;   // 5
    virtual void SetParameterValue(std::int32_t index, float normalised) = 0;                  // 6
    virtual bool SetParameterData(std::int32_t index, const void* data, std::int32_t* size) = 0;  // 7

    // Change lists; the arrays live inside the engine until the next call.
    virtual std::int32_t GetChangedValues(const std::int32_t** indices, const float** values) = 0;  // 8
    virtual std::int32_t GetChangedData(const std::int32_t** indices, const void* const** data,
                                        const std::int32_t** sizes) = 0;                       // 9

    // State: timbre text (no terminating NUL); only slot 0 exists.
    virtual bool GetState(std::int32_t slot, void* buffer, std::int32_t* size) = 0;            // 10
    virtual bool SetState(std::int32_t slot, const void* data, std::int32_t size) = 0;         // 11

    virtual void SetTempo(float beatsPerMinute) = 0;                                            // 12

    // Display conversions and value text (32-byte buffers).
    virtual float NormalizedToDisplay(std::int32_t index, float normalised) = 0;              // 13
    virtual float DisplayToNormalized(std::int32_t index, float display) = 0;                 // 14
    virtual void FormatDisplayValue(std::int32_t index, char* text, float display, std::int32_t width,
                                    std::int32_t fractionWidth, bool padWithSpaces) = 0;       // 15
    virtual void FormatDisplayValue(std::int32_t index, char* text, float display) = 0;       // 16
    virtual void FormatParameterValue(std::int32_t index, char* text) = 0;                    // 17

    virtual std::int32_t TakeMidiOutEvents(const MidiOutRecord** records) = 0;                // 18
    // Returns samples per millisecond.
    virtual std::int32_t SetSampleRate(float sampleRate) = 0;                                  // 19
    virtual void Detach() = 0;                                                                  // 20
    // 1..4096 frames; other counts, or before the first SetSampleRate, write zeros.
    virtual void Render(float* left, float* right, std::int32_t frames) = 0;                  // 21
    // One channel message with its status byte; `size` is not read.
    virtual void ProcessMidiEvent(std::int32_t size, const std::uint8_t* bytes) = 0;          // 22

    virtual ~COrvanel() = default;                                                              // 23

    // The exports, also reachable as static members.
    ORVANEL_ENGINE_API static const char* COrvanelBuildId();
    ORVANEL_ENGINE_API static COrvanel* COrvanelFactory(std::int32_t version);
    ORVANEL_ENGINE_API static void COrvanelDelete(COrvanel* engine);
    ORVANEL_ENGINE_API static void COrvanelSetLibSndFilePath(const char16_t* path);
    ORVANEL_ENGINE_API static void COrvanelInitialize();
    ORVANEL_ENGINE_API static void COrvanelFinalize();
};

// ---- Exported functions (C linkage, resolved by name) ---------------------------

extern "C" {
ORVANEL_ENGINE_API const char* COrvanelBuildId();
// Null unless version is kEngineInterfaceVersion or when the engine cannot start.
ORVANEL_ENGINE_API COrvanel* COrvanelFactory(std::int32_t version);
// Null and objects not made by the factory are ignored.
ORVANEL_ENGINE_API void COrvanelDelete(COrvanel* engine);
// NUL-terminated UTF-16 path of the sound-file library; used by the next first engine.
ORVANEL_ENGINE_API void COrvanelSetLibSndFilePath(const char16_t* path);
ORVANEL_ENGINE_API void COrvanelInitialize();
ORVANEL_ENGINE_API void COrvanelFinalize();
}

using COrvanelBuildIdFunction = const char* (*)();
using COrvanelFactoryFunction = COrvanel* (*)(std::int32_t);
using COrvanelDeleteFunction = void (*)(COrvanel*);
using COrvanelSetLibSndFilePathFunction = void (*)(const char16_t*);
using COrvanelInitializeFunction = void (*)();
using COrvanelFinalizeFunction = void (*)();
