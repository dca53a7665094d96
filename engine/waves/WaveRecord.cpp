/*
 * Makes, sizes and empties wave records and keeps the cache list that owns them. AddNew links each
 * new record at the front of the list and FreeAll unlinks and deletes them all. ReleaseWaveRecord
 * is where a file record loses its data. Table records keep their buffers, so FindOrTake can hand
 * them out again for another key.
 */
#include "waves/WaveRecord.h"

#include <cstdlib>
#include <new>

namespace Orvanel {

float* AllocateFloats(std::size_t count) noexcept {
    // Zero gives null rather than whatever malloc(0) returns, and the bound keeps count *
    // sizeof(float) from wrapping.
    if (count == 0 || count > SIZE_MAX / sizeof(float)) return nullptr;
    return static_cast<float*>(std::malloc(count * sizeof(float)));
}

void FreeFloats(float* data) noexcept { std::free(data); }

WaveRecord::WaveRecord() { externalRefs.exchange(0); }

WaveRecord::~WaveRecord() {
    // Unlinking first keeps the neighbours in either list from pointing into freed memory.
    if (handoutLink.IsLinked()) handoutLink.Unlink();
    if (cacheLink.IsLinked()) cacheLink.Unlink();
    FreeData();
}

void WaveRecord::SetSizeExponent(std::int32_t exponent) {
    sizeExponent = exponent;
    // An exponent of 14 gives size 16,384, mask 16,383 and sizeOver65536 0.25.
    size = std::int32_t{1} << exponent;
    sizeMask = size - 1;
    sizeFloat = static_cast<float>(size);
    inverseSize = 1.0f / sizeFloat;
    sizeOver65536 = sizeFloat / 65536.0f;
}

void WaveRecord::SetBitDepth(std::int32_t bits) {
    bitDepth = bits;
    bitDepthSteps = std::int32_t{1} << bits;
}

void WaveRecord::FreeData() {
    FreeFloats(data);
    data = nullptr;
    firstFrame = nullptr;
    frameCount = 0;
    loopEnd = 0;
    loopLength = 0;
}

void WaveRecord::ForgetFile() {
    FreeFloats(data);
    data = nullptr;
    firstFrame = nullptr;
    path.clear();
    isFile = 0;
    isStereo = 0;
}

WaveRecord* WaveRecordList::AddNew() {
    auto* record = new (std::nothrow) WaveRecord();
    if (record != nullptr) head_.InsertFront(&record->cacheLink);
    return record;
}

void WaveRecordList::FreeAll() {
    while (!head_.IsEmpty()) {
        auto* record = static_cast<WaveRecord*>(head_.next->owner);
        record->cacheLink.Unlink();
        delete record;
    }
}

std::size_t WaveRecordList::Count() const {
    std::size_t count = 0;
    for (const ListNode* n = head_.next; n != &head_; n = n->next) ++count;
    return count;
}

void ReleaseWaveRecord(WaveRecord* record) {
    if (record == nullptr) return;
    --record->users;
    // Both counts must be 0, so references held outside the worker keep a file's data alive after
    // the last worker user is gone.
    if (record->isFile != 0 && record->users == 0 && record->externalRefs.load() == 0) {
        record->ForgetFile();
    }
}

}  // namespace Orvanel
