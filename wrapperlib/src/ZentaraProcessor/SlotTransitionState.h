#pragma once
// What the plug-in object and the slot mixer share about engine transitions. The
// plug-in object fills it before each block and reads it back after; the mixer reads
// every field and writes the ones marked "mixer".

#include <array>
#include <cstdint>

namespace Zentara::WrapperLib {

inline constexpr std::uint32_t kMixerSlots = 3;   // slots that take part in mixing

// Per-slot play state.
namespace SlotPlayState {
inline constexpr std::int32_t kMain = 0;        // the main processor plays
inline constexpr std::int32_t kAlternate = 1;   // the alternate one plays; the main one only receives parameters
inline constexpr std::int32_t kBoth = 2;        // both play (transition in progress)
} // namespace SlotPlayState

// Fade ramp of a slot.
namespace RampKind {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kFast = 1;
inline constexpr std::int32_t kSlow = 2;
} // namespace RampKind

struct SlotTransitionState {
    std::int32_t mode = 0;   // 0 none; 1 and 2: the two transition policies
    std::array<std::int32_t, kMixerSlots> slotStates{};
    std::array<std::uint8_t, kMixerSlots> swapMarkers{};   // plug-in object only
    std::uint8_t swapMarker = 0;                           // plug-in object only
    // Fade gain per slot, 1.0 when a fade starts. The mixer ramps the block's samples
    // from it; the plug-in object lowers it by frames x step after the block.
    std::array<float, kMixerSlots> slotGains{};
    std::array<std::int32_t, kMixerSlots> rampKinds{};
    // Gain decrement per sample, the same at every sample rate.
    double fastFadeStep = 200.0 / 44100.0;
    double slowFadeStep = 0.5 / 44100.0;
    bool parallelRequested = false;   // run part record 2 on the worker thread
    bool mode2NoteFlag = false;       // mixer
    bool waitForLoading = false;      // from the slot manager
    std::array<std::uint8_t, kMixerSlots> ran{};       // mixer: the slot was served this block
    std::array<std::uint8_t, kMixerSlots> loading{};   // mixer: the slot's processor loads content
    std::array<std::uint64_t, 2> heldNotes{};          // a bit per MIDI note 0-127
    std::int32_t heldCount = 0;
    std::int32_t transitionRequest = 0;   // 1: start fast fades once every slot ran; mixer writes it too
    std::int32_t hostKind = 0;            // HostApplicationCode, written before each block (4: Cubase)
};

} // namespace Zentara::WrapperLib
