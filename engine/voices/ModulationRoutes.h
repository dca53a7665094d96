#pragma once
// The compiled modulation routing that the voices read: routes grouped per
// destination, presence bytes and per-source update masks. A snapshot is
// immutable while the audio thread uses it; the worker thread builds the next one.
//
// Every array here is indexed by the 0-based source number (0..54) and
// destination position (0..30).

#include <cstdint>

#include "api/IntrusiveList.h"
#include "model/RelaxedValue.h"
#include "voices/ModulationMatrix.h"

namespace Orvanel {

struct PartialVoice;
struct NoteVoice;

struct RoutingEntry {
    ListNode link{this};                          // in one destination list or the free list
    std::int32_t sourcePartial = 0;               // partial whose voice source is read (0..11)
    std::int32_t source = 0;                      // source number 0..54
    std::int32_t curve = 0;                       // ModulationCurve
    std::int32_t style = 0;                       // ModulationStyle
    const RelaxedValue<float>* depth = nullptr;   // live normalised depth, 0.5 = none

    RoutingEntry() = default;
    RoutingEntry(const RoutingEntry&) = delete;
    RoutingEntry& operator=(const RoutingEntry&) = delete;
};

// A constant depth of 1.0 for routes whose depth is fixed (Sustain).
extern const RelaxedValue<float> kFullModulationDepth;

struct RenderConfigSnapshot {
    ListNode link{this};
    std::int32_t globalFlags = 0;
    std::int32_t partialFlags[12] = {};
    std::uint8_t sourcePartialUsed[12] = {};
    std::uint32_t sourceMask[ModSource::kCount] = {};  // by source number
    std::uint32_t tempoMask = 0;
    std::uint32_t noteMask = 0;
    std::int32_t stageOrder[5] = {1, 2, 3, 4, 5};
    std::uint8_t timbreRouted[kModulationDestinationCount] = {};
    std::uint8_t timbreRoutedOffset[kModulationDestinationCount] = {};
    std::uint8_t routed[12][kModulationDestinationCount] = {};
    std::uint8_t routedOffset[12][kModulationDestinationCount] = {};
    ListNode globalRoutes[kModulationDestinationCount];
    ListNode partialRoutes[12][kModulationDestinationCount];
    std::uint8_t stageCrossModulated = 0;
    std::uint8_t anyStageModulated = 0;
    std::uint8_t vibratoFeedsTremolo = 0;
    std::uint8_t vibratoFeedsCrossfade = 0;
    std::uint8_t tremoloFeedsVibrato = 0;
    std::uint8_t tremoloFeedsCrossfade = 0;
    std::uint8_t crossfadeFeedsVibrato = 0;
    std::uint8_t crossfadeFeedsTremolo = 0;

    RenderConfigSnapshot() noexcept;
    RenderConfigSnapshot(const RenderConfigSnapshot&) = delete;
    RenderConfigSnapshot& operator=(const RenderConfigSnapshot&) = delete;
};

// An empty snapshot: nothing routed. Voices read it until a real one is installed.
const RenderConfigSnapshot& EmptyRenderConfig() noexcept;

// Links a route at the front of a list (the last compiled route is visited first).
inline void AddRoute(ListNode& list, RoutingEntry& route) noexcept { list.InsertFront(&route.link); }

// Combines `base` with every route of `list` (see ModulationAccumulator).
// `voice` and `note` may be null; `sourceValues` holds the 55 global source values.
// Voice sources (0..5) read the voice of the route's source partial: `voice`
// itself when it is that partial, else the note's voice of that partial; a
// missing voice counts as neutral (0.5 for the bipolar ones, 0 otherwise).
// Note sources (6..9) without a note skip their route. Pure: changes nothing.
float ModulationSum(const RelaxedValue<float>* sourceValues, const PartialVoice* voice, const NoteVoice* note,
                    const ListNode& list, float base, float scale, float limit, bool raw) noexcept;

}  // namespace Orvanel
