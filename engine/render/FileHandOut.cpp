#include "render/FileHandOut.h"

#include <cstring>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr int kWaveDataRevision = 7;   // the Request entry the caller watches for new blocks

WaveRecord* HandedOut(const SamplePlayback& playback) noexcept
{
    // The record is shared; only its reference counts and hand-out link change here.
    return static_cast<WaveRecord*>(const_cast<void*>(playback.handedOutFile));
}

bool HasData(const WaveRecord* record) noexcept { return record != nullptr && record->data != nullptr; }

// Decrements a count only while it is above 0; true when it did.
bool DecrementIfPositive(std::atomic<std::int32_t>& count) noexcept
{
    std::int32_t value = count.load();
    while (value > 0) {
        if (count.compare_exchange_weak(value, value - 1))
            return true;
    }
    return false;
}

void GiveBack(WaveRecord& record) noexcept
{
    if (DecrementIfPositive(record.callerRefs))
        record.externalRefs.fetch_sub(1);
}

}  // namespace

void HandOutCarrierFile(COrvanelWorker& e, Partial& partial, const WaveSet& set) noexcept
{
    SamplePlayback& playback = partial.playback;
    WaveRecord* next = set.soundFile;
    WaveRecord* previous = HandedOut(playback);
    if (next == previous)
        return;
    if (HasData(previous))
        previous->externalRefs.fetch_sub(1);
    playback.handedOutFile = next;
    if (HasData(next)) {
        next->externalRefs.fetch_add(1);
        if (!next->handoutLink.IsLinked())
            e.handedOutRecords.InsertFront(&next->handoutLink);
        playback.handedOutData = next->firstFrame;
        playback.handedOutFrames = next->frameCount;
        playback.handedOutChannels = next->isStereo != 0 ? 2 : 0;
        playback.handedOutRate = static_cast<std::int32_t>(next->sampleRate);
    } else {
        playback.handedOutData = nullptr;
        playback.handedOutFrames = 0;
        playback.handedOutChannels = 0;
        playback.handedOutRate = 0;
    }
    playback.handOutCount += 1;
    GroupMirror<kRequestCount>& requests = e.params.requestMirror;
    const float revision = requests.values[kWaveDataRevision] + 0.001f;
    requests.values[kWaveDataRevision] = revision - static_cast<float>(static_cast<int>(revision));
    requests.dirty = 1;
    e.valueChangeFlags[0].store(1);
}

void CopyPartialWaveData(const Partial& partial, std::uint8_t (&block)[kPartialWaveDataBytes]) noexcept
{
    const SamplePlayback& p = partial.playback;
    const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(p.handedOutData);
    const std::int64_t frames = p.handedOutFrames;
    const std::int32_t words[4] = {p.handedOutChannels, p.handedOutRate, p.handOutCount, 0};
    std::memcpy(block, &pointer, 8);
    std::memcpy(block + 8, &frames, 8);
    std::memcpy(block + 16, words, 16);
}

void TakeCallerReference(Partial& partial) noexcept
{
    WaveRecord* record = HandedOut(partial.playback);
    if (partial.playback.handedOutData == nullptr || record == nullptr)
        return;
    record->externalRefs.fetch_add(1);
    record->callerRefs.fetch_add(1);
}

void GiveBackCallerReference(COrvanelWorker& e, Partial& partial, const void* firstFrame) noexcept
{
    if (firstFrame == nullptr)
        return;
    WaveRecord* own = HandedOut(partial.playback);
    if (own != nullptr && own->isFile != 0 && firstFrame == partial.playback.handedOutData) {
        GiveBack(*own);
        return;
    }
    for (ListNode* node = e.handedOutRecords.next; node != &e.handedOutRecords; node = node->next) {
        WaveRecord& record = *node->OwnerAs<WaveRecord>();
        if (record.isFile != 0 && record.firstFrame == firstFrame) {
            GiveBack(record);
            return;
        }
    }
}

void ReleaseHandedOutFile(Partial& partial, std::int32_t sampleRate) noexcept
{
    SamplePlayback& p = partial.playback;
    WaveRecord* record = HandedOut(p);
    if (HasData(record))
        record->externalRefs.fetch_sub(1);
    p.handedOutFile = nullptr;
    p.handedOutData = nullptr;
    p.handedOutFrames = 0;
    p.handedOutChannels = 1;
    p.handedOutRate = sampleRate;
}

}  // namespace Orvanel
