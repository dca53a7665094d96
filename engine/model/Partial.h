#pragma once
// One partial of the timbre: its 78 stored values, 100 frames, wave path, the
// derived values the renderer works with, the engine-change marks read by change
// reporting and the sample-playback block that wave-set exchange fills.

#include <atomic>
#include <cstdint>

#include "model/Frame.h"
#include "model/ModelIndices.h"
#include "model/RelaxedValue.h"

namespace Orvanel {

struct WaveSet;  // a partial's carrier or modulator tables, built by the wave-table job

// Envelope segments of the derived envelopes: seconds, except peak and sustain (levels 0..1).
enum EnvelopeSegment : int { EnvDelay = 0, EnvAttack, EnvInitialDecay, EnvPeak, EnvSustain, EnvFinalDecay };
// Break points of a key zone, in keys 0..127.
enum ZonePoint : int { ZoneStart = 0, ZoneIn, ZoneOut, ZoneEnd };

inline constexpr std::size_t kTextBytes = 1025;   // wave paths, descriptions: 1024 + NUL
inline constexpr int kJunctionSamples = 396;

// The partial's wave sets and sound file as the voices play them. The model only
// constructs it and computes fileIncrement; the fields are filled and read by the
// wave-table job (worker thread), wave-set exchange and the renderer (audio thread).
struct SamplePlayback {
    std::atomic<std::uint8_t> newWaveSetReady{0};
    std::uint8_t newWaveSetIsCarrier = 0;
    std::uint8_t newWaveSetIsModulator = 0;
    float waveSetFade = 0.0f;
    std::atomic<WaveSet*> newWaveSet{nullptr};
    std::atomic<WaveSet*> retiredWaveSet{nullptr};
    WaveSet* carrierWaveSet = nullptr;
    WaveSet* modulatorWaveSet = nullptr;
    std::uint8_t tableLinear = 0;
    std::uint8_t carrierIsFile = 0;
    std::int32_t carrierTableSize = 65536;
    std::int32_t modulatorTableSize = 65536;
    std::uint8_t loopFlags[4] = {};
    std::uint64_t loopPositions[4] = {};
    float appliedFilePlay[6] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    float junctionSamples[kJunctionSamples] = {};
    float* junctionBuffer = nullptr;                  // junctionSamples while a crossfade loop is installed
    std::int32_t junctionFrames = 0;                  // its crossfade length, samples per millisecond
    float carrierSizeF = 65536.0f;
    float modulatorSizeF = 65536.0f;
    float carrierInverseSize = 1.0f / 65536.0f;
    float modulatorInverseSize = 1.0f / 65536.0f;
    RelaxedValue<float> carrierSampleRate = 44100.0f;     // Hz; read by the pitch update
    float carrierSizeOver65536 = 1.0f;
    float modulatorSizeOver65536 = 1.0f;
    double carrierRateRatio = 44100.0 / 440.0;
    float carrierTableIncrement = 256000.0f;
    RelaxedValue<float> fileIncrement = 0.0f;             // fileRatioPerHz · carrierSampleRate · 3.90625
    std::uint32_t modulatorTrough = 0;
    // The hand-out: rewritten by the audio thread's exchange (and the detach
    // clean-up), read by the caller's parameter thread. The sequence is odd
    // while a writer rewrites the fields; readers retry until it holds still.
    std::atomic<std::uint32_t> handOutSequence{0};
    RelaxedValue<const void*> handedOutFile = nullptr;   // WaveRecord
    RelaxedValue<const void*> handedOutData = nullptr;
    RelaxedValue<std::int64_t> handedOutFrames = 0;
    RelaxedValue<std::int32_t> handedOutChannels = 1;
    RelaxedValue<std::int32_t> handedOutRate = 44100;
    RelaxedValue<std::int32_t> handOutCount = 0;
};

struct Partial {
    // ---- change words and engine-change marks --------------------------------
    std::atomic<std::uint32_t> changeFlags{0};
    std::uint32_t blockChangeFlags = 0;                   // audio thread: bits taken this block
    std::atomic<std::uint32_t> revision{0};
    std::atomic<std::uint64_t> changedValues[2] = {};     // bit k: value k changed by the engine
    std::atomic<std::uint64_t> changedCarrierCoefficients{0};  // bit h: harmonic h + 1 of frame 0
    std::atomic<std::uint64_t> changedCarrierPhases{0};
    std::atomic<std::uint64_t> changedModulatorCoefficients{0};
    std::atomic<std::uint64_t> changedModulatorPhases{0};
    std::atomic<std::uint8_t> wavePathChanged{0};
    std::atomic<std::uint8_t> anyFrameChanged{0};
    std::atomic<std::uint8_t> frameChanged[kFrameCount] = {};
    RelaxedValue<std::uint8_t> valuesReportPending;
    RelaxedValue<std::uint8_t> framesReportPending;
    RelaxedValue<std::uint8_t> vibratoLinkCountdown;
    RelaxedValue<std::uint8_t> analysedTuningPending;
    RelaxedValue<float> analysedFileTune;
    RelaxedValue<float> analysedFileKey;
    // Catalogue indices of this partial's own parameters (set by the engine constructor).
    std::int32_t firstValueIndex = 0;
    std::int32_t wavePathIndex = 0;
    std::int32_t firstCarrierCoefficientIndex = 0;
    std::int32_t firstCarrierPhaseIndex = 0;
    std::int32_t firstModulatorCoefficientIndex = 0;
    std::int32_t firstModulatorPhaseIndex = 0;
    std::int32_t firstFrameDataIndex = 0;

    // ---- stored values ------------------------------------------------------
    RelaxedValue<float> values[PartialIndex::Count];      // normalised, by index in group
    Frame frames[kFrameCount];
    char wavePath[kTextBytes] = {};
    RelaxedValue<std::uint8_t> wavePathBusy;

    // ---- render-configuration views (pointed into the installed snapshot) -----
    RelaxedValue<const std::uint8_t*> configSlices[2];    // rows: routed, routedOffset (31 bytes each)
    RelaxedValue<std::int32_t> configFlags;
    RelaxedValue<const void*> configBlock;                // row of partial route lists
    // The routedOffset byte of Chorus, copied at each install: read on the
    // parameter thread, which must not follow configSlices into a snapshot.
    RelaxedValue<std::uint8_t> chorusRoutedOffset;

    // ---- derived values -----------------------------------------------------
    RelaxedValue<float> volumeGain;                       // linear
    RelaxedValue<float> fileGain;                         // linear
    RelaxedValue<std::uint8_t> soloOn, muteOn;
    RelaxedValue<std::uint8_t> audible;
    RelaxedValue<float> soloMuteGain = 1.0f;              // 1 or 0, written by solo/mute handling
    RelaxedValue<float> panOffset;                        // −0.5..0.5
    RelaxedValue<float> modulationDepth;                  // 0..2.5
    RelaxedValue<float> pitchOffset;                      // pitch units
    RelaxedValue<float> fileRatio;
    RelaxedValue<float> fileRatioPerHz;
    RelaxedValue<float> chorusPitch;                      // pitch units
    RelaxedValue<float> secondChorusPitch;                // held at 0; first oscillator's offset
    RelaxedValue<float> fmRatioPitch;                     // pitch units
    RelaxedValue<float> volumeEnvelopeAdjust;             // log2 of the key adjust / 12
    RelaxedValue<float> indexEnvelopeAdjust;
    RelaxedValue<float> volumeEnvelope[6];                // by EnvelopeSegment
    RelaxedValue<std::uint8_t> volumeDecayLinear;
    RelaxedValue<float> indexEnvelope[6];
    RelaxedValue<std::uint8_t> indexDecayLinear;
    RelaxedValue<std::int32_t> vibratoWave;               // 0..5
    RelaxedValue<float> vibratoAttack;                    // s
    RelaxedValue<float> vibratoRateHz;
    RelaxedValue<float> vibratoBeats;
    RelaxedValue<float> vibratoRate;                      // beats when BPM-synced, else Hz
    RelaxedValue<float> vibratoCarrierDepth;              // pitch units
    RelaxedValue<float> vibratoModulatorDepth;            // pitch units
    RelaxedValue<std::uint8_t> vibratoInvert, vibratoQuantize, vibratoBias, vibratoCurve, vibratoBpmSync;
    RelaxedValue<std::int32_t> tremoloWave;               // 0..2
    RelaxedValue<float> tremoloAttack;                    // s
    RelaxedValue<float> tremoloRateHz;
    RelaxedValue<float> tremoloBeats;
    RelaxedValue<float> tremoloRate;
    RelaxedValue<float> tremoloDepth;                     // 0..1
    RelaxedValue<float> tremoloPhase;                     // fraction of a cycle
    RelaxedValue<std::uint8_t> tremoloInvert, tremoloSync, tremoloAlternate, tremoloCurve, tremoloBpmSync;
    double retainedVoiceValue = 0.0;                      // voice code's per-partial value; kRetainedUnset = not set
    RelaxedValue<std::int32_t> keyboardZone[4];           // by ZonePoint
    RelaxedValue<float> keyboardZoneSteps[2];             // rise, fall
    RelaxedValue<std::int32_t> crossfadeZone[4];
    RelaxedValue<float> crossfadeZoneSteps[2];
    SamplePlayback playback;
    RelaxedValue<std::uint8_t> firstFrameEnabled;
    RelaxedValue<std::uint8_t> frameSoloOn;
    RelaxedValue<std::uint8_t> frameLoopOn;
    RelaxedValue<std::uint8_t> frameLoopMode2;
    RelaxedValue<std::int32_t> frameSoloIndex;
    RelaxedValue<std::int32_t> frameLoopStart, frameLoopEnd;

    std::atomic<std::uint64_t>& ChangedHarmonics(HarmonicArray a)
    {
        switch (a) {
        case CarrierCoefficients: return changedCarrierCoefficients;
        case CarrierPhases: return changedCarrierPhases;
        case ModulatorCoefficients: return changedModulatorCoefficients;
        default: return changedModulatorPhases;
        }
    }
};

// The single-precision float nearest 1.9e20, widened: "no retained value".
inline const double kRetainedUnset = static_cast<double>(1.9e20f);

void ConstructPartial(Partial& partial) noexcept;
void ResetPartialValues(Partial& partial) noexcept;
void UpdatePartialGains(Partial& partial) noexcept;           // bits 0x80
void UpdatePartialSoloMute(Partial& partial) noexcept;        // no bits
void UpdatePartialModulation(Partial& partial) noexcept;      // 0x100
void UpdatePartialPitch(Partial& partial) noexcept;           // 0x200
void UpdatePartialVolumeEnvelope(Partial& partial) noexcept;  // 0x400
void UpdatePartialIndexEnvelope(Partial& partial) noexcept;   // 0x800
void UpdatePartialVibrato(Partial& partial) noexcept;         // 0x1000
void UpdatePartialTremolo(Partial& partial) noexcept;         // 0x2000
void UpdatePartialKeyZones(Partial& partial) noexcept;        // 0x4000
void UpdatePartialFrameLoop(Partial& partial) noexcept;       // 0x18000
void MarkPartialFramesChanged(Partial& partial) noexcept;     // 0x18000
void UpdatePartial(Partial& partial) noexcept;                // every update above, revision + 1
void BumpPartialRevision(Partial& partial) noexcept;

// Whether the partial can sound: (peak or sustain above 0) and volume above 0.
bool PartialAudible(const Partial& partial) noexcept;

}  // namespace Orvanel
