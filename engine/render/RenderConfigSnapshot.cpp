/*
 * Compiles the timbre's modulation rows into a RenderConfigSnapshot: route lists per destination,
 * change masks per source code, flags per partial and a voice-stage order. BuildRenderConfig
 * reuses a pooled snapshot or allocates one, clears its old routes, compiles it and publishes it
 * as waitingConfig. InstallRenderConfig marks the changed bits, points the timbre's and partials'
 * views at the snapshot and moves the previously installed one to retiredConfig. The next build
 * returns that retired snapshot to the free list. Route entries are pooled in freeRoutes and are
 * only deleted by ReleaseRenderConfigs.
 */
#include "render/RenderConfigSnapshot.h"

#include <atomic>
#include <new>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "worker/EngineJobs.h"

namespace Orvanel {

namespace {

// Change bit of each model destination code (index = code; 0 unused).
constexpr std::uint32_t kDestinationFlags[32] = {
    0,
    0x80, 0x80,                                   // Volume, Pan
    0x100,                                        // Mod
    0x200, 0x200, 0x200,                          // Tune, Chorus, FMRatio
    0x4000, 0x10000, 0x8000,                      // Crossfade, FrameSpeed, FrameTune
    0x400, 0x400, 0x400, 0x400, 0x400, 0x400,     // volume envelope
    0x800, 0x800, 0x800, 0x800, 0x800, 0x800,     // index envelope
    0x1000, 0x1000, 0x1000,                       // vibrato
    0x2000, 0x2000, 0x2000, 0x2000,               // tremolo
    0, 0x10, 0x20,                                // PortRate, RepeatRate, Sustain
};

// Voice stages 1..5 produce source codes 2..6; each has its change bit.
constexpr std::uint32_t kStageBits[6] = {0, 0x4000, 0x1000, 0x2000, 0x400, 0x800};
// Maps source codes 2..6 to stages 1..5. Code 3 reads kStageBits[2], which is 0x1000, the vibrato
// bit.
constexpr std::uint32_t StageBitOfSourceCode(int code) noexcept { return kStageBits[code - 1]; }
// The union of the five stage bits: 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000.
constexpr std::uint32_t kStageBitMask = 0x7c00;
// The top twelve bits (20..31). CompileCrossfadeDriver copies them from the crossfade source's
// mask.
constexpr std::uint32_t kPartialBits = 0xfff00000u;

// Maps a 0..1 parameter to an index, rounding half up. For example 0.5 × 64 + 0.5 = 32.5 gives 32,
// and 0.3 × 2 + 0.5 = 1.1 gives curve 1.
constexpr int RoundIndex(float x, float scale) noexcept { return static_cast<int>(x * scale + 0.5f); }

// Takes a pooled entry first and allocates only when the pool is empty. It can return nullptr, and
// callers then drop the route.
RoutingEntry* TakeRoute(RenderState& rs) noexcept
{
    if (ListNode* node = PopListFront(rs.freeRoutes))
        return node->OwnerAs<RoutingEntry>();
    return new (std::nothrow) RoutingEntry;
}

// The stage bits reachable from `bits` through the routes compiled so far.
std::uint32_t CloseUnderStages(const RenderConfigSnapshot& s, std::uint32_t bits) noexcept
{
    // Repeats until a pass adds no bit. Bits only ever grow, so the loop ends after at most a few
    // passes over the five stages.
    for (;;) {
        const std::uint32_t before = bits;
        for (int stage = 1; stage <= 5; ++stage)
            if ((bits & kStageBits[stage]) != 0)
                bits |= s.sourceMask[stage];  // source code stage + 1, number stage
        if (bits == before)
            return bits;
    }
}

// Marks what follows the tempo: a synced repeat, and vibrato, tremolo and frame speed per partial.
// The bits go into tempoMask, so a tempo change flags them.
void CompileTempoLocks(const Timbre& t, RenderConfigSnapshot& s) noexcept
{
    if (t.repeatOrArpeggiate != 0 && t.repeatSync != 0) {
        s.globalFlags |= 0x10;
        s.tempoMask |= 0x10;
    }
    for (int p = 0; p < kPartialCount; ++p) {
        const Partial& partial = t.partials[p];
        auto lock = [&](std::uint32_t bit) {
            s.partialFlags[p] |= static_cast<std::int32_t>(bit);
            s.tempoMask |= ChangeBit::PartialBit(p) | bit;
        };
        if ((partial.vibratoCarrierDepth != 0.0f || partial.vibratoModulatorDepth != 0.0f) && partial.vibratoBpmSync != 0)
            lock(ChangeBit::kVibrato);
        if (partial.tremoloDepth != 0.0f && partial.tremoloBpmSync != 0)
            lock(ChangeBit::kTremolo);
        if (partial.values[PartialIndex::FrameSync].Load() == 1.0f)
            lock(ChangeBit::kFrameSpeed);
    }
}

// PortRate, RepeatRate, Sustain: one timbre-level route.
void CompileTimbreRoute(RenderState& rs, RenderConfigSnapshot& s, const Modulator& row, int source, int dest,
                        int lfoPartial) noexcept
{
    // Destination 31 (Sustain) accepts only source codes above 11.
    if (dest == 31 && source <= 11)
        return;
    if (source == 5 || source == 6)
        return;
    int sourcePartial = 0;
    // For codes up to 6 the source partial is the fixed LFO partial, or else the first partial
    // whose amount is off centre. It stays 0 when all amounts sit at 0.5.
    if (source <= 6) {
        if (lfoPartial != 0) {
            sourcePartial = lfoPartial - 1;
            if (source >= 3)
                s.sourcePartialUsed[sourcePartial] = 1;
        } else {
            for (int p = 0; p < kPartialCount; ++p) {
                if (row.amounts[p].Load() != 0.5f) {
                    sourcePartial = p;
                    if (source >= 3)
                        s.sourcePartialUsed[p] = 1;
                    break;
                }
            }
        }
    }
    RoutingEntry* route = TakeRoute(rs);
    if (route == nullptr)
        return;
    route->sourcePartial = sourcePartial;
    route->source = source - 1;
    // Sustain routes ignore the row's curve, style and amounts and use the full depth.
    if (dest == 31) {
        route->curve = 0;
        route->style = 1;
        route->depth = &kFullModulationDepth;
    } else {
        route->curve = RoundIndex(row.routing[RoutingIndex::Curve], 2.0f);
        route->style = RoundIndex(row.routing[RoutingIndex::Style], 2.0f);
        route->depth = &row.amounts[sourcePartial];
    }
    // Timbre routes go to globalRoutes[28..30], one list each for destinations 29..31.
    AddRoute(s.globalRoutes[dest - 1], *route);
    const std::uint32_t flag = kDestinationFlags[dest];
    s.globalFlags |= static_cast<std::int32_t>(flag);
    s.sourceMask[source - 1] |= flag;
    s.timbreRouted[dest - 1] = 1;
    s.timbreRoutedOffset[dest - 1] = route->style == 1 ? 1 : 0;
}

// Destinations 1..28: one route per partial whose amount is not zero (0.5).
void CompilePartialRoutes(RenderState& rs, RenderConfigSnapshot& s, const Modulator& row, int source, int dest,
                          int lfoPartial) noexcept
{
    const std::uint32_t flag = kDestinationFlags[dest];
    for (int p = 0; p < kPartialCount; ++p) {
        // An amount of 0.5 means no modulation.
        if (row.amounts[p].Load() == 0.5f)
            continue;
        // A voice stage must not feed itself, directly or through other stages.
        if (source >= 2 && source <= 6 && (flag & kStageBitMask) != 0 &&
            (CloseUnderStages(s, flag) & StageBitOfSourceCode(source)) != 0)
            continue;
        RoutingEntry* route = TakeRoute(rs);
        if (route == nullptr)
            continue;
        // With a fixed LFO partial, every target partial reads that one source partial.
        if (lfoPartial != 0) {
            route->sourcePartial = lfoPartial - 1;
            s.sourcePartialUsed[lfoPartial - 1] = 1;
        } else {
            route->sourcePartial = p;
        }
        route->source = source - 1;
        route->depth = &row.amounts[p];
        // Pan, Tune and Crossfade (2, 4, 7) always use curve 0 as offsets, and FrameTune (9) uses
        // curve 0, style 0. Other destinations take the row's curve and style.
        if (dest == 2 || dest == 4 || dest == 7) {
            route->curve = 0;
            route->style = 1;
        } else if (dest == 9) {
            route->curve = 0;
            route->style = 0;
        } else {
            route->curve = RoundIndex(row.routing[RoutingIndex::Curve], 2.0f);
            route->style = RoundIndex(row.routing[RoutingIndex::Style], 2.0f);
        }
        AddRoute(s.partialRoutes[p][dest - 1], *route);
        s.partialFlags[p] |= static_cast<std::int32_t>(flag);
        // A change of this source then flags the target partial and destination. It also flags the
        // fixed-partial case when an LFO partial is set.
        s.sourceMask[source - 1] |= ChangeBit::PartialBit(p) | flag | (lfoPartial != 0 ? ChangeBit::kFixedPartialSource : 0u);
        const std::uint8_t offset = route->style == 1 ? 1 : 0;
        s.routed[p][dest - 1] = 1;
        s.routedOffset[p][dest - 1] = offset;
        // The timbre-level marks are set by any partial, and the offset is that of the last route
        // compiled.
        s.timbreRouted[dest - 1] = 1;
        s.timbreRoutedOffset[dest - 1] = offset;
    }
}

// If anything uses the crossfade-zone source (code 2), the dynamic-envelope source picked by
// DynEnvSource (0 gives code 7, 1 gives code 15, anything else 8) also flags kZones for the same
// partials. timbreRouted[6] is destination 7, Crossfade.
void CompileCrossfadeDriver(const Timbre& t, RenderConfigSnapshot& s) noexcept
{
    const std::uint32_t m = s.sourceMask[1];  // code 2, the crossfade zone
    if (m == 0)
        return;
    s.timbreRouted[6] = 1;
    const float dyn = t.values[TimbreIndex::DynEnvSource];
    const int code = dyn == 0.0f ? 7 : (dyn == 1.0f ? 15 : 8);
    s.sourceMask[code - 1] |= (m & kPartialBits) | ChangeBit::kZones;
    for (int p = 0; p < kPartialCount; ++p)
        if ((m & ChangeBit::PartialBit(p)) != 0)
            s.partialFlags[p] |= static_cast<std::int32_t>(ChangeBit::kZones);
}

// A stage whose output modulates another runs before it.
void OrderStages(RenderConfigSnapshot& s) noexcept
{
    // Example: order 1,2,3,4,5 where tremolo (stage 3) modulates vibrato (stage 2). At i = 1,
    // sourceMask[3] holds 0x1000, so they swap to 1,3,2,4,5 and i is checked again.
    int i = 0;
    // The loop guard keeps the stage graph acyclic; the bound is a backstop.
    int swaps = 0;
    while (i < 4 && swaps < 32) {
        const std::uint32_t bitOfI = kStageBits[s.stageOrder[i]];
        int found = -1;
        for (int j = i + 1; j <= 4; ++j) {
            if ((s.sourceMask[s.stageOrder[j]] & bitOfI) != 0) {  // code stageOrder[j] + 1
                found = j;
                break;
            }
        }
        if (found < 0) {
            ++i;
            continue;
        }
        std::swap(s.stageOrder[i], s.stageOrder[found]);
        ++swaps;
    }
}

// Each row gives a source code (1..55) and a destination (1..31). Rows with a zero source or
// destination are skipped. LFO partials 1..12 apply only to source codes 3..6.
void Compile(COrvanelWorker& e, RenderConfigSnapshot& s) noexcept
{
    const Timbre& t = e.timbre;
    CompileTempoLocks(t, s);
    for (const Modulator& row : t.modulators) {
        const float sv = row.routing[RoutingIndex::Source];
        const float dv = row.routing[RoutingIndex::Destination];
        if (sv == 0.0f || dv == 0.0f)
            continue;
        const int source = RoundIndex(sv, 64.0f);
        const int dest = RoundIndex(dv, 64.0f);
        if (source < 1 || source > 55 || dest < 1 || dest > 31)
            continue;
        int lfoPartial = 0;
        if (source >= 3 && source <= 6) {
            const int n = RoundIndex(row.routing[RoutingIndex::Lfo], 12.0f);
            if (n >= 1 && n <= 12)
                lfoPartial = n;
        }
        if (dest >= 29)
            CompileTimbreRoute(e.render, s, row, source, dest, lfoPartial);
        else
            CompilePartialRoutes(e.render, s, row, source, dest, lfoPartial);
    }
    CompileCrossfadeDriver(t, s);
    // Indices 2..5 are source codes 3..6: vibrato, tremolo and the two envelope stages.
    s.anyStageModulated = (s.sourceMask[2] | s.sourceMask[3] | s.sourceMask[4] | s.sourceMask[5]) != 0 ? 1 : 0;
    if (s.anyStageModulated != 0)
        OrderStages(s);
    s.vibratoFeedsTremolo = (s.sourceMask[2] & ChangeBit::kTremolo) != 0;
    s.vibratoFeedsCrossfade = (s.sourceMask[2] & ChangeBit::kZones) != 0;
    s.tremoloFeedsVibrato = (s.sourceMask[3] & ChangeBit::kVibrato) != 0;
    s.tremoloFeedsCrossfade = (s.sourceMask[3] & ChangeBit::kZones) != 0;
    s.crossfadeFeedsVibrato = (s.sourceMask[1] & ChangeBit::kVibrato) != 0;
    s.crossfadeFeedsTremolo = (s.sourceMask[1] & ChangeBit::kTremolo) != 0;
    s.stageCrossModulated = (s.vibratoFeedsCrossfade | s.tremoloFeedsVibrato | s.tremoloFeedsCrossfade) != 0 ? 1 : 0;
    std::uint32_t voiceSources = 0;
    for (int n = 0; n < 6; ++n)
        voiceSources |= s.sourceMask[n];
    // noteMask keeps only bits 0x08 and 0x10 of everything the six voice-stage source codes drive.
    s.noteMask = voiceSources & 0x18u;
}

}  // namespace

std::uint32_t DestinationFlag(int code) noexcept
{
    // Codes outside 1..31 give 0.
    return code >= 1 && code <= 31 ? kDestinationFlags[code] : 0u;
}

ListNode* PopListFront(ListNode& list) noexcept
{
    if (list.IsEmpty())
        return nullptr;
    ListNode* node = list.next;
    node->Unlink();
    return node;
}

// Setting link.owner lets OwnerAs recover the snapshot from its node on the free list.
void InitRenderConfig(RenderConfigSnapshot& s) noexcept
{
    s.link.MakeHead();
    s.link.owner = &s;
    for (ListNode& head : s.globalRoutes)
        head.MakeHead();
    for (auto& row : s.partialRoutes)
        for (ListNode& head : row)
            head.MakeHead();
    // Must run after the heads are made, since RecycleRoutes and Compile walk those lists.
    ResetRenderConfig(s);
}

void ResetRenderConfig(RenderConfigSnapshot& s) noexcept
{
    s.globalFlags = 0;
    for (int p = 0; p < kPartialCount; ++p) {
        s.partialFlags[p] = 0;
        s.sourcePartialUsed[p] = 0;
        for (int d = 0; d < kModulationDestinationCount; ++d) {
            s.routed[p][d] = 0;
            s.routedOffset[p][d] = 0;
        }
    }
    for (std::uint32_t& m : s.sourceMask)
        m = 0;
    s.tempoMask = 0;
    s.noteMask = 0;
    for (int i = 0; i < 5; ++i)
        s.stageOrder[i] = i + 1;
    for (int d = 0; d < kModulationDestinationCount; ++d) {
        s.timbreRouted[d] = 0;
        s.timbreRoutedOffset[d] = 0;
    }
    s.stageCrossModulated = s.anyStageModulated = 0;
    s.vibratoFeedsTremolo = s.vibratoFeedsCrossfade = 0;
    s.tremoloFeedsVibrato = s.tremoloFeedsCrossfade = 0;
    s.crossfadeFeedsVibrato = s.crossfadeFeedsTremolo = 0;
}

void RecycleRoutes(COrvanelWorker& e, RenderConfigSnapshot& s) noexcept
{
    // Only moves entries back to the pool and never frees them, so later compiles reuse them.
    ListNode& freeRoutes = e.render.freeRoutes;
    for (ListNode& head : s.globalRoutes)
        while (ListNode* node = PopListFront(head))
            freeRoutes.InsertFront(node);
    for (auto& row : s.partialRoutes)
        for (ListNode& head : row)
            while (ListNode* node = PopListFront(head))
                freeRoutes.InsertFront(node);
}

bool BuildRenderConfig(COrvanelWorker& e)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Marks the current request handled before compiling, so a request made during compilation
    // leaves requested ahead of handled.
    e.renderConfig.handled.store(e.renderConfig.requested.load());
    RenderState& rs = e.render;
    // A snapshot that InstallRenderConfig retired comes back to the pool only here or in
    // ReleaseRenderConfigs.
    if (RenderConfigSnapshot* retired = rs.retiredConfig.exchange(nullptr))
        rs.freeSnapshots.InsertFront(&retired->link);
    RenderConfigSnapshot* s = nullptr;
    if (ListNode* node = PopListFront(rs.freeSnapshots)) {
        s = node->OwnerAs<RenderConfigSnapshot>();
    } else {
        s = new (std::nothrow) RenderConfigSnapshot;
        // Returning true still counts the request as handled, with no new configuration.
        if (s == nullptr)
            return true;  // the installed configuration stays
        InitRenderConfig(*s);
    }
    // A reused snapshot still holds its last routes, which go back to the pool before the reset.
    RecycleRoutes(e, *s);
    ResetRenderConfig(*s);
    Compile(e, *s);

    // The snapshot is stored before the flags are raised, with a full fence between each step.
    rs.waitingConfig.store(s);
    e.renderConfigWaiting.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    e.configReady.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    e.renderAttention.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void PointRenderConfigViews(COrvanelWorker& e, const RenderConfigSnapshot& s) noexcept
{
    Timbre& t = e.timbre;
    t.configSlices[0] = static_cast<const void*>(s.timbreRouted);
    t.configSlices[1] = static_cast<const void*>(s.timbreRoutedOffset);
    t.configSlices[2] = static_cast<const void*>(s.globalRoutes);
    for (int p = 0; p < kPartialCount; ++p) {
        Partial& partial = t.partials[p];
        partial.configSlices[0] = s.routed[p];
        partial.configSlices[1] = s.routedOffset[p];
        partial.configFlags = s.partialFlags[p];
        partial.configBlock = static_cast<const void*>(s.partialRoutes[p]);
        partial.chorusRoutedOffset = s.routedOffset[p][ModDest::kChorus];
    }
    for (int n = 0; n < ModSource::kCount; ++n)
        e.params.sourceUpdateMasks[n] = s.sourceMask[n];
    e.params.tempoUpdateMask = s.tempoMask;
    e.voice.config = &s;
}

void InstallRenderConfig(COrvanelWorker& e) noexcept
{
    RenderState& rs = e.render;
    RenderConfigSnapshot* next = rs.waitingConfig.load();
    if (next == nullptr)
        return;
    const RenderConfigSnapshot& old = *e.voice.config;
    // Bits from both the old and the new configuration are marked, so destinations that lose their
    // routing are refreshed as well as new ones.
    e.pendingChangeBits.fetch_or(static_cast<std::uint32_t>(old.globalFlags | next->globalFlags) & 0x6007fu);
    for (int p = 0; p < kPartialCount; ++p) {
        const auto bits = static_cast<std::uint32_t>(old.partialFlags[p] | next->partialFlags[p]) & 0x1ff80u;
        if (bits != 0)
            e.timbre.partials[p].changeFlags.fetch_or(bits);
    }
    PointRenderConfigViews(e, *next);
    // The empty construction-time configuration is static: it is never handed back.
    rs.retiredConfig.store(rs.installedConfig);
    rs.installedConfig = next;
    rs.waitingConfig.store(nullptr);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    e.renderConfigWaiting.store(0);
}

void ReleaseRenderConfigs(COrvanelWorker& e) noexcept
{
    RenderState& rs = e.render;
    // Views are pointed at the empty configuration first, so nothing points into the snapshots
    // deleted below.
    PointRenderConfigViews(e, EmptyRenderConfig());
    auto release = [&](RenderConfigSnapshot* s) {
        if (s == nullptr)
            return;
        // Routes go back to the pool before the snapshot is deleted. The pool is emptied last, so
        // it frees them too.
        RecycleRoutes(e, *s);
        s->link.Unlink();
        delete s;
    };
    release(rs.retiredConfig.exchange(nullptr));
    release(rs.waitingConfig.exchange(nullptr));
    release(rs.installedConfig);
    rs.installedConfig = nullptr;
    e.configReady.store(0);
    e.renderConfigWaiting.store(0);
    while (ListNode* node = PopListFront(rs.freeSnapshots))
        release(node->OwnerAs<RenderConfigSnapshot>());
    while (ListNode* node = PopListFront(rs.freeRoutes))
        delete node->OwnerAs<RoutingEntry>();
}

}  // namespace Orvanel
