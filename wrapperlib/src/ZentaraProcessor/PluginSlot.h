#pragma once
// One processor instance in a slot entry, the processor cache or the collector's
// list. Moved, never copied; destroying it destroys the handler and the processor.

#include "PlugInHandler.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Zentara::WrapperLib {

struct PluginSlot {
    std::unique_ptr<PlugInHandler> mHandler;
    std::int32_t mProcessorId = -1;
    bool mBindingPending = true;                         // not yet bound to the plug-in's parameters
    float mAppliedSampleRate = 0.0f;                     // Hz; 0 when not set up
    std::optional<std::uint32_t> mAppliedFixedBlockSize; // frames

    PluginSlot() = default;
    PluginSlot(PluginSlot&& other) noexcept { *this = std::move(other); }
    PluginSlot& operator=(PluginSlot&& other) noexcept
    {
        if (this != &other) {
            mHandler = std::move(other.mHandler);
            mProcessorId = other.mProcessorId;
            mBindingPending = other.mBindingPending;
            mAppliedSampleRate = other.mAppliedSampleRate;
            mAppliedFixedBlockSize = other.mAppliedFixedBlockSize;
            other.Clear();
        }
        return *this;
    }
    PluginSlot(const PluginSlot&) = delete;
    PluginSlot& operator=(const PluginSlot&) = delete;

    // Empty: no handler (the old one is destroyed), id -1, binding pending, nothing applied.
    void Reset()
    {
        mHandler.reset();
        Clear();
    }
    static void Swap(PluginSlot& a, PluginSlot& b) noexcept
    {
        PluginSlot t(std::move(a));
        a = std::move(b);
        b = std::move(t);
    }

private:
    void Clear()
    {
        mProcessorId = -1;
        mBindingPending = true;
        mAppliedSampleRate = 0.0f;
        mAppliedFixedBlockSize.reset();
    }
};

} // namespace Zentara::WrapperLib
