#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Zentara::dsp {

// The parameter form every effect module shares: one float per key of the module's fixed key
// list, in list order, and per key an optional binding to a float owned by the processor
// (with the processor's parameter offset). Values are normalised 0..1; each module interprets
// them. Everything here runs on the one thread that both sets parameters and processes.
class ModuleParameters {
public:
    struct Binding {
        const float* source = nullptr;
        std::int32_t offset = -1;
    };

    // keys must outlive the object (string literals of the module).
    explicit ModuleParameters(std::span<const char* const> keys);

    int count() const noexcept { return static_cast<int>(keys_.size()); }
    const char* key(int index) const noexcept;
    // -1 when the module has no such key (exact text comparison).
    int indexOf(std::string_view key) const noexcept;

    float value(int index) const noexcept { return values_[static_cast<unsigned>(index)]; }
    // Stores the value within 0..1 (NaN as 0); the next update() reports the change.
    void set(int index, float value) noexcept;
    bool bind(int index, const float* source, std::int32_t offset) noexcept;
    const Binding& binding(int index) const noexcept { return bindings_[static_cast<unsigned>(index)]; }

    // Values to 0, bindings cleared; reported as a change.
    void clear() noexcept;

    // Called at the start of each block: copies every bound value (within 0..1, as set() does)
    // that differs from the stored one, and reports whether anything changed since the last
    // call (copied or set()).
    bool update() noexcept;

private:
    std::span<const char* const> keys_;
    std::vector<float> values_;
    std::vector<Binding> bindings_;
    bool pending_ = true;
};

}  // namespace Zentara::dsp
