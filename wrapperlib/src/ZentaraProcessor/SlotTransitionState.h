#pragma once
// The per-block record through which the plug-in object tells the slot mixer how the
// processor slots move from one engine to another (transition mode, per-slot swap
// stages, fade gains and kinds) and through which the mixer reports back what each
// slot did. Owned by the plug-in object, filled before each block and read after it.
//
// Thread: the audio thread (setActive resets it while processing is stopped).

#include <array>
#include <cstdint>

namespace Zentara::WrapperLib {

inline constexpr std::uint32_t kTransitionSlots = 3;
inline constexpr std::uint32_t kMixerSlots = kTransitionSlots;   // slots that take part in mixing

// Values of SlotTransitionState::slotStates.
namespace SlotPlayState {
inline constexpr std::int32_t kMain = 0;        // the main processor plays
inline constexpr std::int32_t kAlternate = 1;   // the alternate one plays; the main one only receives parameters
inline constexpr std::int32_t kBoth = 2;        // both play (transition in progress)
} // namespace SlotPlayState

// Values of SlotTransitionState::rampKinds.
namespace RampKind {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kFast = 1;
inline constexpr std::int32_t kSlow = 2;
} // namespace RampKind

struct SlotTransitionState {
    // 0 none, 1 switch at first note, 2 play both.
    std::uint32_t mode = 0;
    // Swap stage per slot: 0 the main processor plays; 1 swap started, the alternate
    // plays (set by the plug-in object); 2 both play (set by the mixer before the
    // slot fades out).
    std::array<std::int32_t, kTransitionSlots> slotStates{};
    // Set by the plug-in object when the slot's engines were exchanged in this block.
    std::array<std::uint8_t, kTransitionSlots> engineSwapped{};
    std::uint8_t allPartsSwitched = 0;
    // Fade gain per slot, 1.0 down to 0.0; lowered by the plug-in object after each
    // block by frames x step.
    std::array<float, kTransitionSlots> slotGains{1.0f, 1.0f, 1.0f};
    // Fade kind per slot: 0 none, 1 fast, 2 slow.
    std::array<std::int32_t, kTransitionSlots> rampKinds{};
    // Gain decrement per sample: 200 / rate (5 ms to silence) and 0.5 / rate (2 s).
    float fastFadeStep = 200.0f / 44100.0f;
    float slowFadeStep = 0.5f / 44100.0f;
    std::uint8_t parallelRequested = 0;   // multi-core: a second part may run on the worker
    std::uint8_t modeTwoNoteFlag = 0;     // written by the mixer
    std::uint8_t waitForLoading = 0;      // "wait_for_async_load"
    std::array<std::uint8_t, kTransitionSlots> ran{};       // written by the mixer
    std::array<std::uint8_t, kTransitionSlots> loading{};   // written by the mixer
    // Held notes (a bit per MIDI note 0-127) and their count, copied from the data
    // manager when a play-both transition starts.
    std::array<std::uint64_t, 2> heldNotes{};
    std::int32_t heldNoteCount = 0;
    // 1 asks the mixer to start fast fades once every slot ran; reset when a fade starts.
    std::int32_t transitionRequest = 0;
    std::uint32_t hostKind = 0;   // host application code
};

using SlotControl = SlotTransitionState;

} // namespace Zentara::WrapperLib
