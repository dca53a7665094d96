// The stand-in engine library: the three exports of COrvanelWin64 and a few test hooks.
#include "FakeEngine.h"

#include "COrvanel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// extern "C" keeps these names unmangled and default visibility exports them, so a loader can find
// them by their plain names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace FakeEngine;

// Appends one line to the file named by kTraceVariable and closes it at once, so each line is
// flushed before the library can go away; with the variable unset nothing is written.
void Trace(const char* line)
{
    if (const char* file = std::getenv(kTraceVariable)) {
        if (FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
}

// These run when the library is mapped into or removed from the process, so the trace shows real
// loads and unloads, not extra references to a copy already loaded.
__attribute__((constructor)) void OnLoad() { Trace("load"); }
__attribute__((destructor)) void OnUnload() { Trace("unload"); }

// Guards gSoundFilePath between the exported setter and FakeEngineSoundFilePath.
std::mutex gMutex;
std::u16string gSoundFilePath;
// Points at the newest engine's record. An engine clears it only if it still points at its own
// record, so deleting an older engine leaves a newer one visible.
std::atomic<Record*> gLastRecord{nullptr};
std::atomic<int> gLiveEngines{0};

// Names in the order of the Index enum; the constructor copies them into the catalogue, where
// GetParameterIndex searches them.
const char* const kNames[kParameterCount] = {
    "No_Parameter", "OrvanelPanic", "OrvanelModWheel", "OrvanelPitchBend", "OrvanelSustainOnOff",
    "OrvanelChanPressure", "OrvanelModPedal", "OrvanelAllSoundsOff", "TuneRequest", "AnalyzeCarrier",
    "TimbreName", "Volume", "OddKind",
};

class Engine final : public COrvanel {
public:
    // Every entry starts as a numeric performance parameter over 0..1. When kOmitVariable names
    // one, it is renamed "Omitted", so a lookup by its real name yields index 0.
    Engine()
    {
        valueChangeFlags[0] = valueChangeFlags[1] = 0;
        dataChangeFlags[0] = dataChangeFlags[1] = 0;
        midiOutCount = 0;
        beatsPerMinute = 120.0f;
        beatsPerSecond = 2.0f;
        secondsPerBeat = 0.5f;
        const char* omit = std::getenv(kOmitVariable);
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            EngineParameterDescriptor& d = mCatalogue[i];
            d = EngineParameterDescriptor{};
            d.name = (omit && std::strcmp(omit, kNames[i]) == 0) ? "Omitted" : kNames[i];
            d.minValue = 0.0f;
            d.maxValue = 1.0f;
            d.kind = EngineParameterKind::Numeric;
            d.group = EngineParameterGroup::Performance;
        }
        // Exceptions to the default: the timbre name is data of up to kTimbreNameBytes bytes,
        // Volume runs 0..127 in 128 steps with an out-of-table type field, and OddKind gets an
        // unknown kind value.
        mCatalogue[kTimbreName].kind = EngineParameterKind::Data;
        mCatalogue[kTimbreName].maxDataBytes = kTimbreNameBytes;
        mCatalogue[kTimbreName].reserved = 2;
        mCatalogue[kVolume].reserved = kVolumeTypeField;
        mCatalogue[kVolume].steps = 128;
        mCatalogue[kVolume].maxValue = 127.0f;
        mCatalogue[kOddKind].kind = static_cast<EngineParameterKind>(kOddKindValue);
        std::strcpy(mState, "FAKE timbre");
        // The size excludes the terminating zero, so the initial state is 11 bytes.
        mStateSize = static_cast<std::int32_t>(std::strlen(mState));
        ++gLiveEngines;
        gLastRecord = &mRecord;
    }
    ~Engine() override
    {
        Record* expected = &mRecord;
        gLastRecord.compare_exchange_strong(expected, nullptr);
        --gLiveEngines;
    }

    std::int32_t GetParameterCount() override { return kParameterCount; }
    const EngineParameterDescriptor* GetParameterDescriptor(std::int32_t index) override
    {
        return &mCatalogue[index];
    }
    std::int32_t GetParameterIndex(const char* name) override
    {
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            if (std::strcmp(mCatalogue[i].name, name) == 0)
                return i;
        }
        // An unknown name yields 0, the index of kNoParameter.
        return 0;
    }
    const char* GetParameterName(std::int32_t index) override
    {
        return index >= 0 && index < kParameterCount ? mCatalogue[index].name : nullptr;
    }
    float GetParameterValue(std::int32_t index) override { return mValues[index]; }
    // Copies at most *size bytes but always reports the full name size, so a null buffer queries
    // it. With a 10-byte name and *size 4, four bytes are copied and *size becomes 10.
    bool GetParameterData(std::int32_t index, void* buffer, std::int32_t* size) override
    {
        if (index != kTimbreName || !size)
            return false;
        if (buffer)
            std::memcpy(buffer, mName, static_cast<size_t>(std::min(*size, mNameSize)));
        *size = mNameSize;
        return true;
    }
    // Every call changes the value, but only the first Record::kMax (512) calls are recorded. A
    // positive AllSoundsOff releases all held notes, which removes the note term from the rendered
    // signal.
    void SetParameterValue(std::int32_t index, float value) override
    {
        mValues[index] = value;
        if (mRecord.setValueCount < Record::kMax) {
            mRecord.setIndices[mRecord.setValueCount] = index;
            mRecord.setValues[mRecord.setValueCount] = value;
            ++mRecord.setValueCount;
        }
        if (index == kAllSoundsOff && value > 0.0f)
            mNotes = 0;
    }
    // Accepts only the timbre name, with 0..kTimbreNameBytes bytes, and allows null data only for
    // size 0. A success becomes the single pending data change and raises the first data-change
    // flag.
    bool SetParameterData(std::int32_t index, const void* data, std::int32_t* size) override
    {
        if (index != kTimbreName || !size || *size < 0 || *size > kTimbreNameBytes || (!data && *size > 0))
            return false;
        std::memcpy(mName, data, static_cast<size_t>(*size));
        mNameSize = *size;
        mChangedDataIndex = kTimbreName;
        mChangedDataPointer = mName;
        mChangedDataSize = mNameSize;
        dataChangeFlags[0] = 1;
        return true;
    }
    // Hands out the internal arrays and empties them; the entries read are overwritten by the next
    // change ProcessMidiEvent reports.
    std::int32_t GetChangedValues(const std::int32_t** indices, const float** values) override
    {
        valueChangeFlags[0] = 0;
        *indices = mChangedIndices;
        *values = mChangedValues;
        const std::int32_t n = mChangedCount;
        mChangedCount = 0;
        return n;
    }
    // Always reports one entry: the latest timbre-name change, or index 0 with a null pointer and
    // size 0 before any change.
    std::int32_t GetChangedData(const std::int32_t** indices, const void* const** data,
                                const std::int32_t** sizes) override
    {
        dataChangeFlags[0] = 0;
        *indices = &mChangedDataIndex;
        *data = &mChangedDataPointer;
        *sizes = &mChangedDataSize;
        return 1;
    }
    // Only slot 0 is served. A null buffer queries the size, and a buffer smaller than the state
    // fails without touching *size, e.g. *size 8 against the initial 11 bytes.
    bool GetState(std::int32_t slot, void* buffer, std::int32_t* size) override
    {
        if (slot != 0 || !size)
            return false;
        if (buffer) {
            if (*size < mStateSize)
                return false;
            std::memcpy(buffer, mState, static_cast<size_t>(mStateSize));
        }
        *size = mStateSize;
        return true;
    }
    bool SetState(std::int32_t slot, const void* data, std::int32_t size) override
    {
        if (slot != 0 || !data || size <= 0 || size >= static_cast<std::int32_t>(sizeof mState))
            return false;
        std::memcpy(mState, data, static_cast<size_t>(size));
        mStateSize = size;
        return true;
    }
    // At 0 bpm secondsPerBeat falls back to 1 instead of dividing by zero; 90 bpm gives 1.5 beats
    // per second and about 0.667 seconds per beat.
    void SetTempo(float bpm) override
    {
        beatsPerMinute = bpm;
        beatsPerSecond = bpm / 60.0f;
        secondsPerBeat = bpm == 0.0f ? 1.0f : 60.0f / bpm;
        if (mRecord.tempoCount < Record::kMax)
            mRecord.tempos[mRecord.tempoCount++] = bpm;
    }
    float NormalizedToDisplay(std::int32_t, float v) override { return v; }
    float DisplayToNormalized(std::int32_t, float v) override { return v; }
    void FormatDisplayValue(std::int32_t, char* text, float, std::int32_t, std::int32_t, bool) override
    {
        text[0] = 0;
    }
    void FormatDisplayValue(std::int32_t, char* text, float) override { text[0] = 0; }
    void FormatParameterValue(std::int32_t, char* text) override { text[0] = 0; }
    std::int32_t TakeMidiOutEvents(const MidiOutRecord** records) override
    {
        *records = mMidiOut;
        const std::int32_t n = midiOutCount;
        midiOutCount = 0;
        return n;
    }
    // Returns the rate in whole kilohertz, truncated: 44100 gives 44.
    std::int32_t SetSampleRate(float rate) override
    {
        mRecord.sampleRate = rate;
        ++mRecord.sampleRateCount;
        return static_cast<std::int32_t>(rate / 1000.0f);
    }
    void Detach() override { mRecord.detached = true; }
    void Render(float* left, float* right, std::int32_t frames) override
    {
        // Blocks outside 1..4096 frames are ignored without being counted. mTime runs on across
        // calls, so consecutive blocks continue one signal.
        if (frames < 1 || frames > 4096)
            return;
        ++mRecord.renderCalls;
        for (std::int32_t i = 0; i < frames; ++i, ++mTime) {
            left[i] = Left(mTime, mNotes);
            right[i] = Right(mTime, mNotes);
        }
        mRecord.framesRendered += frames;
    }
    // Note on (velocity > 0) holds a note and echoes it to MIDI out; note off releases
    // one; controller 1 sets the mod wheel and reports it as a value change.
    void ProcessMidiEvent(std::int32_t, const std::uint8_t* bytes) override
    {
        if (mRecord.midiCount < Record::kMax)
            std::memcpy(mRecord.midi[mRecord.midiCount++], bytes, 4);
        // The channel nibble is dropped, so events on every channel act alike.
        const std::uint8_t kind = bytes[0] & 0xF0;
        // A note on echoes its three bytes to MIDI out, up to 1000 pending events.
        if (kind == 0x90 && bytes[2] > 0) {
            ++mNotes;
            const std::int32_t n = midiOutCount;
            if (n < 1000) {
                mMidiOut[n] = MidiOutRecord{3, {bytes[0], bytes[1], bytes[2], 0}};
                midiOutCount = n + 1;
            }
        } else if ((kind == 0x80 || kind == 0x90) && mNotes > 0) {
            // A note off, or a note on with velocity 0, releases one note; the count never goes
            // below zero.
            --mNotes;
        } else if (kind == 0xB0 && bytes[1] == 1 && mChangedCount < 200) {
            // Controller 1 with value 64 gives 64/127, about 0.504; at most 200 such changes wait
            // for GetChangedValues.
            mValues[kModWheel] = static_cast<float>(bytes[2]) / 127.0f;
            mChangedIndices[mChangedCount] = kModWheel;
            mChangedValues[mChangedCount] = mValues[kModWheel];
            ++mChangedCount;
            valueChangeFlags[0] = 1;
        }
    }

private:
    EngineParameterDescriptor mCatalogue[kParameterCount];
    float mValues[kParameterCount] = {};
    Record mRecord;
    std::int64_t mTime = 0;
    // Held notes; each adds to the left signal and subtracts from the right.
    std::int32_t mNotes = 0;
    char mName[kTimbreNameBytes] = {};
    std::int32_t mNameSize = 0;
    char mState[256] = {};
    std::int32_t mStateSize = 0;
    std::int32_t mChangedIndices[200] = {};
    float mChangedValues[200] = {};
    std::int32_t mChangedCount = 0;
    std::int32_t mChangedDataIndex = 0;
    const void* mChangedDataPointer = nullptr;
    std::int32_t mChangedDataSize = 0;
    MidiOutRecord mMidiOut[1000] = {};
};

}  // namespace

FAKE_EXPORT COrvanel* COrvanelFactory(std::int32_t version)
{
    if (version != kEngineInterfaceVersion)
        return nullptr;
    return new Engine();
}

FAKE_EXPORT void COrvanelDelete(COrvanel* engine)
{
    delete engine;
}

FAKE_EXPORT void COrvanelSetLibSndFilePath(const char16_t* path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // A null path is stored as an empty string.
    gSoundFilePath = path ? path : u"";
}

FAKE_EXPORT FakeEngine::Record* FakeEngineLastRecord()
{
    return gLastRecord.load();
}

FAKE_EXPORT const char16_t* FakeEngineSoundFilePath()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Points into the stored string, which the next COrvanelSetLibSndFilePath replaces; the
    // harness copies it at once.
    return gSoundFilePath.c_str();
}

FAKE_EXPORT int FakeEngineLiveEngines()
{
    return gLiveEngines.load();
}
