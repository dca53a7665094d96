/*
 * Builds an EngineCache from an `engine_cache` element: a required overall max_count,
 * per-processor min/max limits from `instrument` children, an optional preset transition kind and
 * an async-load wait flag. The controller argument is not used.
 */
#include "actions/EngineCache.h"

#include "Params/ProcessorDescriptors.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLUtils.h"

#include <limits>

namespace Zentara::WrapperLib {

namespace {

constexpr std::uint32_t kNoMaximum = std::numeric_limits<std::uint32_t>::max();

} // namespace

std::unique_ptr<EngineCache> EngineCache::Create(const XmlNode& node, IActionController* /*controller*/,
                                                 const ActionConstants& constants)
{
    // An absent max_count is reported here with the element's name, before any default could
    // apply.
    if (XMLUtils::GetAttribute("max_count", &node) == nullptr)
        ZENTARA_THROW(std::string("engine_cache") + ": " + "Attribute (" + "max_count" + ") required not defined");
    const std::uint32_t maxCount =
        XMLUtils::GetUIntAttribute("max_count", &node, nullptr, 0, constants.mNumeric, kNoMaximum);

    // Limits are keyed by processor id, not by instrument name. Two names linked to the same
    // processor share one entry: the later element overrides, and its absent attributes keep the
    // values already there. A new entry starts at min 0 and max 4.
    LimitsByProcessor limits;
    const ProcessorDescriptors* processors = ProcessorDescriptors::GetInstance();
    ForEachActionChild(&node, [&](const XmlNode& child) {
        // Children other than `instrument` are silently ignored.
        if (NodeName(child) != "instrument")
            return;
        const std::string name = ReadActionString(child, "name", constants, "engine_cache");
        if (!processors->Contains(name))
            ZENTARA_THROW("Instrument name '" + name + "' not linked to an audio processor.");
        Limits& entry = limits[processors->GetDescriptor(name).mProcessorId];
        entry.mMinCount =
            XMLUtils::GetUIntAttribute("min_count", &child, nullptr, entry.mMinCount, constants.mNumeric, kNoMaximum);
        entry.mMaxCount =
            XMLUtils::GetUIntAttribute("max_count", &child, nullptr, entry.mMaxCount, constants.mNumeric, kNoMaximum);
    });

    std::unique_ptr<EngineCache> cache(new EngineCache(std::move(limits), maxCount));
    // transition_kind is read only when smooth_transition is true. Otherwise the kind stays kNone
    // even if transition_kind is given. An absent kind means "auto", which maps to kAutomatic.
    if (ReadActionBool(node, "smooth_transition", constants, false)) {
        const std::string kind = ReadActionString(node, "transition_kind", constants, "engine_cache", "auto");
        if (kind == "auto")
            cache->mTransitionKind = PresetTransition::kAutomatic;
        else if (kind == "switch_at_first_note")
            cache->mTransitionKind = PresetTransition::kSwitchAtFirstNote;
        else if (kind == "play_both")
            cache->mTransitionKind = PresetTransition::kPlayBoth;
        else
            ZENTARA_THROW("EngineCache: unknown preset transition kind: \"" + kind + "\"");
    }
    cache->mWaitForAsyncLoad = ReadActionBool(node, "wait_for_async_load", constants, false);
    return cache;
}

} // namespace Zentara::WrapperLib
