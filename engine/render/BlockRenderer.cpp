#include <algorithm>

#include "api/COrvanelWorker.h"
#include "voices/VoicePools.h"

namespace Orvanel {

// Requests posted since the last block: taken at its start, on the audio thread.
void COrvanelWorker::TakeRenderRequests()
{
    if (renderAttention.exchange(0) == 0)
        return;
    if (resetVoicesRequest.exchange(0) != 0) {
        while (!activeNotes.IsEmpty()) {
            ListNode* node = activeNotes.next;
            node->Unlink();
            FreeNoteVoice(*this, *node->OwnerAs<NoteVoice>());
        }
    }
    if (PartialVoice* block = pendingPartialPool.load(); block != nullptr) {
        LinkPartialVoiceBlock(*this, block);
        pendingPartialPool.store(nullptr);
    }
}

void COrvanelWorker::Render(float* left, float* right, std::int32_t frames)
{
    if (frames <= 0)
        return;
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    if (frames > kMaxRenderFrames || renderReady.load() == 0)
        return;
    TakeRenderRequests();
}

}  // namespace Orvanel
