#pragma once
// A small deterministic stand-in for the engine library, for the processor's tests.
// It has a catalogue of a few parameters, renders a fixed signal and records what
// the processor sends it. Nothing on its processing path allocates.

#include <cstdint>

namespace FakeEngine {

// Catalogue indices.
enum Index : std::int32_t {
    kNoParameter, kPanic, kModWheel, kPitchBend, kSustain, kChannelPressure, kModPedal, kAllSoundsOff,
    kTuneRequest, kAnalyzeCarrier, kTimbreName, kVolume, kOddKind, kParameterCount
};

inline constexpr std::int32_t kTimbreNameBytes = 64;
inline constexpr std::int32_t kVolumeTypeField = 7;   // outside the processor's type table
inline constexpr std::int32_t kOddKindValue = 5;      // outside the kinds the processor knows

// Environment variables read by the fake.
inline constexpr const char* kTraceVariable = "FAKE_ENGINE_TRACE";   // file: "load"/"unload" lines
inline constexpr const char* kOmitVariable = "FAKE_ENGINE_OMIT";     // a parameter name left out

// The rendered signal, as a function of the frame counter t (frames rendered since
// the engine was made) and the number of held notes.
inline float Left(std::int64_t t, std::int32_t notes)
{
    return static_cast<float>((t % 100) - 50) / 1000.0f + 0.1f * static_cast<float>(notes);
}
inline float Right(std::int64_t t, std::int32_t notes)
{
    return static_cast<float>(t % 37) / 500.0f - 0.05f * static_cast<float>(notes);
}

struct Record {
    static constexpr int kMax = 512;
    int midiCount = 0;
    std::uint8_t midi[kMax][4] = {};
    int tempoCount = 0;
    float tempos[kMax] = {};
    int setValueCount = 0;
    std::int32_t setIndices[kMax] = {};
    float setValues[kMax] = {};
    int renderCalls = 0;
    std::int64_t framesRendered = 0;
    int sampleRateCount = 0;
    float sampleRate = 0.0f;
    bool detached = false;
};

// Test-only exports (beside the three of the engine library).
using LastRecordFunction = Record* (*)();               // "FakeEngineLastRecord": the newest engine's
using SoundFilePathFunction = const char16_t* (*)();    // "FakeEngineSoundFilePath"
using LiveEnginesFunction = int (*)();                  // "FakeEngineLiveEngines"

}  // namespace FakeEngine
