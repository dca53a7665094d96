#include "render/FileHandOut.h"

#include <atomic>
#include <cstring>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {

namespace {

constexpr int kWaveDataRevision = 7;   // the Request entry the caller watches for new blocks

WaveRecord* AsRecord(const void* file) noexcept
{
    // The record is shared; only its reference counts and hand-out link change here.
    return static_cast<WaveRecord*>(const_cast<void*>(file));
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

// A record the caller still holds a block of keeps its fields: the worker
// reuses only records without external references.
bool GiveBackIfNamed(WaveRecord& record, const void* firstFrame) noexcept
{
    if (record.callerRefs.load() <= 0 || record.isFile == 0 || record.firstFrame != firstFrame)
        return false;
    GiveBack(record);
    return true;
}

// Links a node at the front of a list that another thread walks forwards: the
// node is complete before the head points to it.
void PublishAtFront(ListNode& head, ListNode& node) noexcept
{
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    std::atomic_ref<ListNode*>(head.next).store(&node, std::memory_order_release);
}

const ListNode* FirstPublished(const ListNode& head) noexcept
{
    return std::atomic_ref<ListNode*>(const_cast<ListNode*&>(head.next)).load(std::memory_order_acquire);
}

// Brackets one rewrite of the hand-out fields (one writer at a time per partial).
class HandOutWrite {
public:
    explicit HandOutWrite(SamplePlayback& playback) noexcept
        : playback_(playback), start_(playback.handOutSequence.load(std::memory_order_relaxed))
    {
        playback_.handOutSequence.store(start_ + 1);
        std::atomic_thread_fence(std::memory_order_release);   // the fields change after the odd value
    }
    ~HandOutWrite() { playback_.handOutSequence.store(start_ + 2); }
    HandOutWrite(const HandOutWrite&) = delete;
    HandOutWrite& operator=(const HandOutWrite&) = delete;

private:
    SamplePlayback& playback_;
    const std::uint32_t start_;
};

struct HandOut {
    WaveRecord* file;
    const void* data;
    std::int64_t frames;
    std::int32_t channels, rate, count;
};

HandOut LoadHandOut(const SamplePlayback& p) noexcept
{
    return HandOut{AsRecord(p.handedOutFile.Load()), p.handedOutData.Load(), p.handedOutFrames.Load(),
                   p.handedOutChannels.Load(), p.handedOutRate.Load(), p.handOutCount.Load()};
}

// The hand-out as one exchange left it. With `reference`, the file it names
// gains a caller reference while the partial still holds its own on it, so the
// worker can never have freed the data the block points to.
HandOut ReadHandOut(const SamplePlayback& p, bool reference) noexcept
{
    for (;;) {
        const std::uint32_t before = p.handOutSequence.load();
        if ((before & 1u) != 0)
            continue;
        const HandOut h = LoadHandOut(p);
        const bool referenced = reference && h.data != nullptr && h.file != nullptr;
        if (referenced) {
            h.file->externalRefs.fetch_add(1);
            h.file->callerRefs.fetch_add(1);
        }
        std::atomic_thread_fence(std::memory_order_acquire);   // the fields were read before the check
        if (p.handOutSequence.load() == before)
            return h;
        if (referenced)
            GiveBack(*h.file);
    }
}

}  // namespace

void HandOutCarrierFile(COrvanelWorker& e, Partial& partial, const WaveSet& set) noexcept
{
    SamplePlayback& playback = partial.playback;
    WaveRecord* next = set.soundFile;
    WaveRecord* previous = AsRecord(playback.handedOutFile.Load());
    if (next == previous)
        return;
    {
        const HandOutWrite write(playback);
        if (HasData(previous))
            previous->externalRefs.fetch_sub(1);
        playback.handedOutFile = next;
        if (HasData(next)) {
            next->externalRefs.fetch_add(1);
            if (!next->handoutLink.IsLinked())
                PublishAtFront(e.handedOutRecords, next->handoutLink);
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
        playback.handOutCount = playback.handOutCount + 1;
    }
    GroupMirror<kRequestCount>& requests = e.params.requestMirror;
    const float revision = requests.values[kWaveDataRevision] + 0.001f;
    requests.values[kWaveDataRevision] = revision - static_cast<float>(static_cast<int>(revision));
    requests.dirty = 1;
    e.valueChangeFlags[0].store(1);
}

void ReadPartialWaveData(Partial& partial, std::uint8_t (&block)[kPartialWaveDataBytes], bool takeReference) noexcept
{
    const HandOut h = ReadHandOut(partial.playback, takeReference);
    const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(h.data);
    const std::int32_t words[4] = {h.channels, h.rate, h.count, 0};
    std::memcpy(block, &pointer, 8);
    std::memcpy(block + 8, &h.frames, 8);
    std::memcpy(block + 16, words, 16);
}

void GiveBackCallerReference(COrvanelWorker& e, Partial& partial, const void* firstFrame) noexcept
{
    if (firstFrame == nullptr)
        return;
    const HandOut own = ReadHandOut(partial.playback, false);
    if (own.file != nullptr && own.data == firstFrame && GiveBackIfNamed(*own.file, firstFrame))
        return;
    // The audio thread publishes new entries at the front; entries stay linked
    // while the engine lives, so the walk needs no lock.
    const ListNode& head = e.handedOutRecords;
    for (const ListNode* node = FirstPublished(head); node != &head; node = node->next) {
        if (GiveBackIfNamed(*node->OwnerAs<WaveRecord>(), firstFrame))
            return;
    }
}

void ReleaseHandedOutFile(Partial& partial, std::int32_t sampleRate) noexcept
{
    SamplePlayback& p = partial.playback;
    const HandOutWrite write(p);
    WaveRecord* record = AsRecord(p.handedOutFile.Load());
    if (HasData(record))
        record->externalRefs.fetch_sub(1);
    p.handedOutFile = nullptr;
    p.handedOutData = nullptr;
    p.handedOutFrames = 0;
    p.handedOutChannels = 1;
    p.handedOutRate = sampleRate;
}

}  // namespace Orvanel
