#include "voices/VoicePools.h"

#include <new>

#include "api/COrvanelWorker.h"

namespace Orvanel {

PartialVoice* MakePartialVoiceBlock()
{
    auto* block = new (std::nothrow) PartialVoice[kPartialVoiceBlock];
    if (block == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        ResetPartialVoice(block[i]);
    return block;
}

void ResetPartialVoice(PartialVoice& voice)
{
    voice.note = nullptr;
    voice.partialIndex = 0;
}

namespace {

void FreeVoicesOf(COrvanelWorker& engine, ListNode& list)
{
    while (!list.IsEmpty()) {
        ListNode* node = list.next;
        node->Unlink();
        ResetPartialVoice(*node->OwnerAs<PartialVoice>());
        engine.freePartials.InsertFront(node);
        engine.freePartialCount.fetch_add(1);
    }
}

}  // namespace

void FreeNoteVoice(COrvanelWorker& engine, NoteVoice& note)
{
    FreeVoicesOf(engine, note.voices);
    FreeVoicesOf(engine, note.idleVoices);
    note.state = 0;
    if (engine.mostRecentNote == &note)
        engine.mostRecentNote = nullptr;
    note.link.Unlink();
    engine.freeNotes.InsertFront(&note.link);
}

void LinkPartialVoiceBlock(COrvanelWorker& engine, PartialVoice* block)
{
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        engine.freePartials.InsertFront(&block[i].link);
    engine.freePartialCount.fetch_add(kPartialVoiceBlock);
}

}  // namespace Orvanel
