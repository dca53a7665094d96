/*
 * Sets a wave set's table geometry and gives back the record references it holds, one per non-null
 * slot, so a set can go back on the free list or be deleted.
 */
#include "waves/WaveSet.h"

namespace Orvanel {

void WaveSet::SetGeometry(std::int32_t bits, std::int32_t exponent, float tableOffset, float tablePeak) {
    bitDepth = bits;
    offset = tableOffset;
    peak = tablePeak;
    sizeExponent = exponent;
    bitDepthSteps = std::int32_t{1} << bits;
    // Bits 8 and exponent 14 give 256 steps, size 16,384 and mask 16,383.
    size = std::int32_t{1} << exponent;
    sizeMask = size - 1;
    sizeFloat = static_cast<float>(size);
    inverseSize = 1.0f / sizeFloat;
    sizeOver65536 = sizeFloat / 65536.0f;
}

void ReleaseWaveSet(WaveSet& set) {
    for (WaveRecord*& entry : set.frames) {
        if (entry != nullptr) {
            ReleaseWaveRecord(entry);
            entry = nullptr;
        }
    }
    if (set.soundFile != nullptr) {
        ReleaseWaveRecord(set.soundFile);
        set.soundFile = nullptr;
    }
}

void FreeWaveSetList(ListNode& freeList) {
    while (!freeList.IsEmpty()) {
        auto* set = freeList.next->OwnerAs<WaveSet>();
        // The set is unlinked before the delete, so the loop's next read of freeList.next finds
        // the following set.
        set->freeLink.Unlink();
        ReleaseWaveSet(*set);
        delete set;
    }
}

}  // namespace Orvanel
