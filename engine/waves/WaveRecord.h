#pragma once
// Playable wave data (a sound file or a computed single-cycle table)
// and the engine's cache of them. Records are made, reused and released on the
// worker thread only; the audio thread reads published records and changes only
// `externalRefs` and `handoutLink`.

#include <atomic>
#include <cstdint>
#include <string>

#include "api/IntrusiveList.h"
#include "model/ModelIndices.h"

namespace Orvanel {

struct WaveRecord {
    WaveRecord();
    ~WaveRecord();
    WaveRecord(const WaveRecord&) = delete;
    WaveRecord& operator=(const WaveRecord&) = delete;

    ListNode cacheLink{this};     // in the engine's wave record list
    ListNode handoutLink{this};   // in the list of records handed out as PartialWaveData
    std::uint8_t isFile = 0;
    std::uint8_t isStereo = 0;
    std::int32_t users = 0;                    // worker thread only
    std::atomic<std::int32_t> externalRefs{0};  // any thread, atomic increments only
    // The share of externalRefs held by the caller's PartialWaveData blocks: a
    // give-back is honoured only while this is above 0.
    std::atomic<std::int32_t> callerRefs{0};
    std::int32_t bitDepth = 16;
    std::int32_t bitDepthSteps = 65536;
    std::int32_t sizeExponent = 16;
    std::int32_t size = 65536;
    std::int32_t sizeMask = 65535;
    float sizeFloat = 65536.0f;
    float inverseSize = 1.0f / 65536.0f;
    float sizeOver65536 = 1.0f;
    float offset = 0.0f;
    float peak = 1.0f;
    float signature = 0.0f;
    float amplitudes[kHarmonicCount] = {};
    float phases[kHarmonicCount] = {};   // turns, 0..1
    std::int32_t troughIndex = 0;
    std::string path;                    // UTF-8, byte for byte as requested; empty for tables
    float sampleRate = 44100.0f;         // Hz
    std::int64_t endPosition = 0;        // 32.32 fixed point, (frameCount + 1) << 32 for files
    float* data = nullptr;               // owning; see SoundFileReader / WaveTable for layouts
    float* firstFrame = nullptr;         // files: data + one frame
    std::int64_t frameCount = 0;
    std::int64_t loopEnd = 0;            // frames, 0 = no loop
    std::int64_t loopLength = 0;         // frames, never greater than loopEnd

    // Sets the table geometry fields from a size exponent.
    void SetSizeExponent(std::int32_t exponent);
    void SetBitDepth(std::int32_t bits);
    // Frees the data buffer and clears the pointers and counts that describe it.
    void FreeData();
    // Empties a file record whose references are all gone: data freed, path emptied,
    // isFile and isStereo cleared.
    void ForgetFile();
    bool IsUnreferenced() const { return users == 0 && externalRefs.load() == 0; }
};

// The engine's wave record cache: a list with a sentinel, new records at the front.
class WaveRecordList {
public:
    WaveRecordList() = default;
    ~WaveRecordList() { FreeAll(); }
    WaveRecordList(const WaveRecordList&) = delete;
    WaveRecordList& operator=(const WaveRecordList&) = delete;

    ListNode& Head() { return head_; }
    // Makes a new record and links it at the front. Returns null when memory is short.
    WaveRecord* AddNew();
    // Unlinks and frees every record with its data (engine tear-down on the worker).
    void FreeAll();
    std::size_t Count() const;

    template <typename Visit> WaveRecord* Find(Visit&& visit) {
        for (ListNode* n = head_.next; n != &head_; n = n->next) {
            auto* record = static_cast<WaveRecord*>(n->owner);
            if (visit(*record)) return record;
        }
        return nullptr;
    }

    // The record `matches` accepts, with one more user (found = true); else a
    // record to fill: the first unreferenced one, or a new one (null when memory
    // is short).
    template <typename Matches> WaveRecord* FindOrTake(Matches&& matches, bool& found) {
        WaveRecord* reusable = nullptr;
        WaveRecord* match = Find([&](WaveRecord& record) {
            if (record.data != nullptr && matches(record)) return true;
            if (reusable == nullptr && record.IsUnreferenced()) reusable = &record;
            return false;
        });
        found = match != nullptr;
        if (found) {
            ++match->users;
            return match;
        }
        return reusable != nullptr ? reusable : AddNew();
    }

private:
    ListNode head_{&head_};
};

// Allocates `count` floats without throwing; null when memory is short.
float* AllocateFloats(std::size_t count) noexcept;
void FreeFloats(float* data) noexcept;

// Gives back one `users` reference. A file record whose `users` and `externalRefs`
// are then both 0 loses its data; a table keeps its data for later reuse.
void ReleaseWaveRecord(WaveRecord* record);

}  // namespace Orvanel
