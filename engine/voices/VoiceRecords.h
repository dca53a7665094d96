#pragma once
// Pool records of a played note. Only the fields that the pools and the engine's
// life cycle need are here yet; note handling adds the rest.

#include <cstdint>

#include "api/IntrusiveList.h"

namespace Orvanel {

struct NoteVoice;

struct PartialVoice {
    ListNode link{this};             // in freePartials or in a note's voices / idleVoices
    NoteVoice* note = nullptr;
    std::int32_t partialIndex = 0;
};

struct NoteVoice {
    ListNode link{this};             // in freeNotes or activeNotes
    std::int32_t state = 0;          // 0 free, 1 held, 2 released
    std::int32_t key = 0;
    std::int32_t velocity = 0;
    ListNode voices;                 // partial voices that sound
    ListNode idleVoices;             // partial voices allocated but silent

    NoteVoice() { voices.MakeHead(); idleVoices.MakeHead(); }
};

}  // namespace Orvanel
