/*
 * Supplies the constant parts of the compiled routing, namely a fixed full depth and a shared
 * empty snapshot, and evaluates destination lists. `ModulationSum` walks a list, and for each
 * route `SourceValue` takes the input from the calling voice, its note or the global values. A
 * ModulationAccumulator then folds those inputs into one result.
 */
#include "voices/ModulationRoutes.h"

#include <algorithm>

#include "voices/VoiceRecords.h"

namespace Orvanel {

// Through Add, a stored depth of 1.0 maps to d = +1, the full positive depth.
const RelaxedValue<float> kFullModulationDepth{1.0f};

// Every list head is made to point at itself, so an unfilled destination list is empty and
// ModulationSum's walk ends at once.
RenderConfigSnapshot::RenderConfigSnapshot() noexcept
{
    for (ListNode& head : globalRoutes)
        head.MakeHead();
    for (auto& row : partialRoutes)
        for (ListNode& head : row)
            head.MakeHead();
}

const RenderConfigSnapshot& EmptyRenderConfig() noexcept
{
    // Function-local static built once on first call; every caller shares this one object.
    static const RenderConfigSnapshot empty;
    return empty;
}

namespace {

// The value of a route's source, or false when the route is skipped.
bool SourceValue(const RelaxedValue<float>* sourceValues, const PartialVoice* voice, const NoteVoice* note,
                 const RoutingEntry& e, float& v) noexcept
{
    const int source = e.source;
    if (source < ModSource::kVoiceSourceCount) {
        const PartialVoice* from = nullptr;
        // The calling voice is used when it is the source partial, which saves the lookup through
        // the note.
        if (voice != nullptr && voice->partialIndex == e.sourcePartial)
            from = voice;
        else if (note != nullptr && e.sourcePartial >= 0 && e.sourcePartial < kVoicePartialCount)
            from = note->partialVoices[e.sourcePartial];
        v = from != nullptr ? from->sourceOutputs[source] : (ModSource::IsBipolar(source) ? 0.5f : 0.0f);
        return true;
    }
    // Checked before the note-source range because 10 falls inside it; channel pressure 0.7 plus
    // poly pressure 0.5 gives 1.
    if (source == ModSource::kTotalPressure) {
        v = sourceValues[ModSource::kChannelPressure];
        if (note != nullptr)
            v = std::min(v + note->sourceSlots[ModSource::kPolyPressure], 1.0f);
        return true;
    }
    if (source < ModSource::kNoteSourceCount) {
        if (note == nullptr)
            return false;
        v = note->sourceSlots[source];
        return true;
    }
    if (source < ModSource::kCount) {
        v = sourceValues[source];
        return true;
    }
    // Numbers beyond 54 skip the route.
    return false;
}

}  // namespace

float ModulationSum(const RelaxedValue<float>* sourceValues, const PartialVoice* voice, const NoteVoice* note,
                    const ListNode& list, float base, float scale, float limit, bool raw) noexcept
{
    ModulationAccumulator acc;
    // The list is circular, so the walk stops on returning to the head node.
    for (const ListNode* node = list.next; node != &list; node = node->next) {
        const RoutingEntry& e = *node->OwnerAs<RoutingEntry>();
        float v = 0.0f;
        if (!SourceValue(sourceValues, voice, note, e, v))
            continue;
        // A route without a depth counts as 0.5, which Add maps to depth zero and a term of 0.
        const float depth = e.depth != nullptr ? e.depth->Load() : 0.5f;
        // Clamped so that out-of-range codes still cast to a defined curve and style.
        acc.Add(e.source, v, depth, static_cast<ModulationCurve>(std::clamp(e.curve, 0, 2)),
                static_cast<ModulationStyle>(std::clamp(e.style, 0, 2)), raw);
    }
    return acc.Result(base, scale, limit);
}

}  // namespace Orvanel
