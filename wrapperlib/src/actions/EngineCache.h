#pragma once
// The `engine_cache` settings record: how many ready processor instances the
// processor host may keep per processor and overall, and how a preset change moves
// from the old processor to the new one. It reacts to no parameter.

#include "actions/ActionXml.h"
#include "actions/IActionController.h"
#include "actions/IParamAction.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace Zentara::WrapperLib {

// Values of EngineCache::GetTransitionKind.
namespace PresetTransition {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kSwitchAtFirstNote = 1;
inline constexpr std::int32_t kPlayBoth = 2;
inline constexpr std::int32_t kAutomatic = 3;
} // namespace PresetTransition

class EngineCache : public IParamAction {
public:
    struct Limits {
        std::uint32_t mMinCount = 0;
        std::uint32_t mMaxCount = 4;
        bool operator==(const Limits&) const = default;
    };
    using LimitsByProcessor = std::unordered_map<std::int32_t, Limits>;

    // Raises CException with the messages of the element's errors. Instrument names are
    // looked up among the registered processor descriptors.
    static std::unique_ptr<EngineCache> Create(const XmlNode& node, IActionController* controller,
                                               const ActionConstants& constants);

    void ParamChangedNotification(ParamId, const ParamValue&, std::int32_t) override {}

    const LimitsByProcessor& GetLimits() const { return mLimits; }
    std::uint32_t GetMaxCount() const { return mMaxCount; }
    std::int32_t GetTransitionKind() const { return mTransitionKind; }
    bool GetWaitForAsyncLoad() const { return mWaitForAsyncLoad; }

private:
    EngineCache(LimitsByProcessor limits, std::uint32_t maxCount)
        : mLimits(std::move(limits)), mMaxCount(maxCount)
    {
    }

    LimitsByProcessor mLimits;
    std::uint32_t mMaxCount;
    std::int32_t mTransitionKind = PresetTransition::kNone;
    bool mWaitForAsyncLoad = false;
};

} // namespace Zentara::WrapperLib
