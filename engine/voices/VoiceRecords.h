#pragma once
// Pool records of a played note: one note voice per note and one partial voice
// per sounding partial, the keyboard bookkeeping they link into, and the
// oscillator and frame records a partial voice carries.
//
// Note and partial voices belong to the audio thread; their `dirty` words are
// changed only by atomic OR and taken by the renderer with an exchange.

#include <atomic>
#include <cstdint>

#include "api/IntrusiveList.h"
#include "model/RelaxedValue.h"
#include "voices/EnvelopeState.h"
#include "voices/PitchRamps.h"
#include "voices/TremoloState.h"
#include "voices/VibratoState.h"
#include "voices/VoiceMath.h"

namespace Orvanel {

struct NoteVoice;
struct Partial;
struct Timbre;
struct OverallSettings;
struct KeyboardState;

inline constexpr int kVoicePartialCount = 12;
inline constexpr std::int32_t kNoKeyCache = 9999999;  // vibrato key caches: no offset yet

enum NoteState : std::int32_t { kNoteFree = 0, kNoteHeld = 1, kNoteReleased = 2 };

struct OscillatorState {
    const RelaxedValue<float>* pitchOffsetA = nullptr;  // the timbre's chorus word of this oscillator
    const RelaxedValue<float>* pitchOffsetB = nullptr;  // the partial's chorus word
    float carrierFrequency = 0.0f;     // table phase per sample before vibrato
    float modulatorFrequency = 0.0f;
    double sampleIncrement = 0.0;      // 32.32 samples per sample before vibrato
    float carrierIncrement = 0.0f;     // after vibrato
    float modulatorIncrement = 0.0f;
    float carrierPhase = 0.0f;
    float modulatorPhase = 0.0f;
    std::int32_t carrierLength = 65536;
    std::int32_t modulatorLength = 65536;
    float carrierLengthF = 65536.0f;
    float modulatorLengthF = 65536.0f;
    float carrierLengthInverse = 1.0f / 65536.0f;
    float modulatorLengthInverse = 1.0f / 65536.0f;
    float carrierGain = 1.0f;
    float modulatorGain = 1.0f;
    std::uint64_t samplePositionIncrement = 0;  // 32.32; only the low 48 bits are used
    std::uint64_t samplePosition = 0;
    std::uint64_t sampleEnd = 0;
    std::uint64_t samplePosition2 = 0;
    std::uint64_t sampleEnd2 = 0;
    const void* interpolationTable = nullptr;
    const float* sampleData = nullptr;
    const float* sampleData2 = nullptr;
    std::uint8_t looping = 0;
    std::uint8_t inLoopCrossfade = 0;
    std::uint8_t looping2 = 0;
    std::uint8_t inLoopCrossfade2 = 0;
};

// The frame walk of a partial voice: which frame sounds, the delay and splice
// to the next one and the interpolated frame gains and pitch. Lengths in
// samples; `countdown` counts down to the next AdvanceFrame.
struct FrameState {
    std::int32_t countdown = kEndlessCountdown;
    std::uint8_t active = 0;
    std::uint8_t started = 0;
    std::uint8_t carrierSampleChange = 0;    // the next frame's carrier record differs
    std::uint8_t modulatorSampleChange = 0;
    std::uint32_t state = 0;                 // 0 idle, 1 choose, 2 delay, 3 splice, 4 splice done, 5 end, 6 stopped
    float splicePosition = 0.0f;             // 0..1
    float spliceRate = 0.0f;                 // per sample; 0 while waiting or frozen
    float newWeight = 0.0f;
    float oldWeight = 1.0f;
    float previousNewWeight = 0.0f;          // at the start of the running block segment
    float previousOldWeight = 1.0f;
    float delayFraction = 0.0f;              // display shares of the frame period
    float delayRatePerSample = 0.0f;
    float spliceFraction = 1.0f;
    float carrierGain = 1.0f;
    float carrierGainStart = 1.0f;
    float carrierGainTarget = 1.0f;
    float modulatorGain = 1.0f;
    float modulatorGainStart = 1.0f;
    float modulatorGainTarget = 1.0f;
    float pitch = 0.0f;                      // pitch units added to the voice's pitch
    float pitchStart = 0.0f;
    float pitchTarget = 0.0f;
    float sampleRemainder = 0.0f;            // fractional samples carried between beat-locked frames
    float delaySamplesF = 0.0f;
    float spliceSamplesF = 0.0f;
    std::int32_t delaySamples = 0;
    std::int32_t spliceSamples = 44;
    std::uint32_t controlInterval = 44;      // 5 ms for splices of 0.05 s or more, else 1 ms
    std::uint8_t sCurve = 0;
    std::uint8_t frozen = 0;
    std::uint8_t inDelay = 0;
    std::uint8_t stopped = 0;
};

struct PartialVoice {
    ListNode link{this};             // in freePartials, or in a note's voices / idleVoices
    NoteVoice* note = nullptr;
    const OverallSettings* settings = nullptr;
    const Timbre* timbre = nullptr;
    Partial* partial = nullptr;
    std::int32_t partialIndex = 0;
    std::uint8_t capture = 0;
    // Sources 0..5 of this voice: key zone, crossfade, vibrato, tremolo, volume and index envelope.
    float sourceOutputs[6] = {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f};
    std::atomic<std::uint32_t> dirty{0};
    float decayKeyAdjust = 0.0f;
    float decayKeyFactor = 1.0f;     // multiplies both envelopes' decay times
    float indexKeyAdjust = 0.0f;
    float indexKeyFactor = 1.0f;     // multiplies the FM index
    GainRamp leftRamp, rightRamp, indexRamp;
    GlideState glide;                // the voice's pitch
    EnvelopeState volumeEnvState;
    EnvelopeState indexEnvState;
    VibratoState vibrato;
    TremoloState tremolo;
    FrameState frames;
    std::uint8_t quickRelease = 0;
    std::uint8_t anyRampActive = 0;
    std::uint8_t startPending = 0;   // a fade-and-restart is scheduled at startTime
    std::uint8_t releasePending = 0; // a delayed start or release is scheduled at releaseTime
    std::uint8_t needsStart = 1;
    std::int32_t startTime = 0;      // note-clock samples
    std::int32_t releaseTime = 0;
    std::int32_t vibratoCarrierKeyCache = kNoKeyCache;
    std::int32_t vibratoModulatorKeyCache = kNoKeyCache;
    std::int32_t frameIndex = 0, nextFrameIndex = 0, loopFrame = 0;
    std::uint8_t loopReverse = 0;
    std::int32_t oscillatorCount = 0;   // 1, 2 or 4 while allocated
    float oscillatorGain = 1.0f;
    float sampleIncrementScale = 0.0f;
    float sampleFmScale = 0.0f;
    float sampleGain = 1.0f;
    float sampleGainIncrement = 0.0f;
    std::uint8_t fileIncrementChanged = 0, sampleGainRamping = 0, waveSetFade = 0, blendPath = 0;
    std::uint8_t loopOn = 0, loopFlag2 = 0, loopCrossfade = 0;
    std::uint64_t loopEnd = 0;       // 32.32
    std::uint64_t loopLength = 0;
    OscillatorState* oscillators[4] = {};
    OscillatorState oscillatorStates[4];

    PartialVoice() noexcept { volumeEnvState.floorHeight = kVolumeEnvelopeFloor; indexEnvState.floorHeight = kIndexEnvelopeFloor; }
    PartialVoice(const PartialVoice&) = delete;
    PartialVoice& operator=(const PartialVoice&) = delete;
};

struct NoteVoice {
    ListNode link{this};             // in freeNotes or activeNotes
    // Per-note sources by number 0..10; slots 6..9 hold key, velocity, release, poly pressure.
    float sourceSlots[11] = {};
    float& keySource() { return sourceSlots[6]; }
    float& velocitySource() { return sourceSlots[7]; }
    float& releaseSource() { return sourceSlots[8]; }
    float& polyPressure() { return sourceSlots[9]; }
    std::atomic<std::uint32_t> dirty{0};
    std::int32_t state = kNoteFree;
    std::int32_t alternationPhase = 0;
    std::uint8_t alternationUsed = 0;
    std::uint8_t monoNote = 0;
    std::uint8_t legatoNote = 0;
    std::uint8_t midiOutSent = 0;
    std::int32_t key = 0;
    std::int32_t velocity = 0;
    std::uint64_t oscillatorLayout = 0;
    GlideState glide;
    std::uint8_t orphaned = 0;
    std::uint8_t isMostRecent = 0;
    std::uint8_t capture = 0;
    std::uint8_t needsControl = 0;
    std::uint8_t repeatActive = 0;
    std::uint8_t restrikeFadePending = 0;
    std::uint8_t restrikeDelayPending = 0;
    std::int32_t noteClock = 0;
    std::int32_t arpeggioStamp = 0;
    double repeatRate = 0.0;
    double repeatPeriod = 1.0;
    double repeatPhase = 0.0;
    double repeatCountdown = 0.0;
    ListNode voices;                 // partial voices that sound
    ListNode idleVoices;             // partial voices allocated but silent
    Timbre* timbre = nullptr;
    KeyboardState* keyboard = nullptr;
    PartialVoice* partialVoices[kVoicePartialCount] = {};
    ListNode allNode{this}, heldNode{this}, keyNode{this};

    NoteVoice() noexcept
    {
        voices.MakeHead();
        idleVoices.MakeHead();
        glide.coefficient = kGlideCoefficientAt5MsTicks;
    }
    NoteVoice(const NoteVoice&) = delete;
    NoteVoice& operator=(const NoteVoice&) = delete;
};

// A note-off deferred by sustain; one per key.
struct PendingRelease {
    ListNode link{this};
    std::int32_t key = 0;
    std::int32_t velocity = 0;
    std::int32_t part = 0;
};

// Keyboard bookkeeping of one part (notes link into its lists).
struct KeyboardState {
    ListNode allNotes;               // every note of the part, newest first (allNode)
    ListNode heldNotes;              // notes whose key is held, newest first (heldNode)
    ListNode keyNotes[128];          // per key (keyNode)
    ListNode pendingReleases;
    PendingRelease pendingRelease[128];
    std::int32_t randomSeed = 0;
    std::int32_t heldCount = 0;
    NoteVoice* leaderNote = nullptr;
    std::uint8_t arpeggioRunning = 0;
    std::uint8_t arpeggioRepeat = 0;
    std::uint8_t arpeggioDescending = 0;
    double repeatRate = 0.0;
    double repeatPeriod = 1.0;
    double repeatPhase = 0.0;
    double arpeggioCountdown = 0.0;
    std::int32_t arpeggioCounter = 0;
    NoteVoice* currentNote = nullptr;
    NoteVoice* midiOutNote = nullptr;
    std::int32_t timbreSlot = 0;
    float lastPitch = 4864.0f;       // pitch units; a new note glides from here
    std::int32_t alternation = 1;

    KeyboardState() noexcept;
    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;
};

}  // namespace Orvanel
