/*
 * Holds an effect module's normalised parameter values. set() writes a value directly and raises a
 * pending flag, while bind() attaches a processor-owned float to a key. update() pulls each bound
 * float into the stored values once per block and merges those changes with the pending flag.
 * Every value, set or bound, passes through the same 0..1 clamp.
 */
#include "dsp/ModuleParameters.h"

#include <algorithm>

namespace Zentara::dsp {

ModuleParameters::ModuleParameters(std::span<const char* const> keys)
    : keys_(keys), values_(keys.size(), 0.0f), bindings_(keys.size())
{
}

const char* ModuleParameters::key(int index) const noexcept
{
    // An index outside the key list gives nullptr rather than a read past its end.
    return index >= 0 && index < count() ? keys_[static_cast<unsigned>(index)] : nullptr;
}

int ModuleParameters::indexOf(std::string_view key) const noexcept
{
    // This is a linear search; if a key appears twice, the first index wins.
    for (int i = 0; i < count(); ++i)
        if (key == keys_[static_cast<unsigned>(i)])
            return i;
    return -1;
}

namespace {

// The host may send any float; the modules turn values into indices and lengths, so they
// only ever see the normalised range.
float Normalised(float value) noexcept
{
    if (!(value > 0.0f))   // also NaN
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

}  // namespace

void ModuleParameters::set(int index, float value) noexcept
{
    if (index < 0 || index >= count())
        return;
    value = Normalised(value);
    float& stored = values_[static_cast<unsigned>(index)];
    // Only a real change raises the flag, so setting the same value again triggers no re-derive.
    if (stored != value) {
        stored = value;
        pending_ = true;
    }
}

bool ModuleParameters::bind(int index, const float* source, std::int32_t offset) noexcept
{
    if (index < 0 || index >= count())
        return false;
    bindings_[static_cast<unsigned>(index)] = Binding{source, offset};
    return true;
}

void ModuleParameters::clear() noexcept
{
    std::fill(values_.begin(), values_.end(), 0.0f);
    std::fill(bindings_.begin(), bindings_.end(), Binding{});
    pending_ = true;
}

bool ModuleParameters::update() noexcept
{
    // The flag is cleared before the loop, so a set() change is reported by one update() only.
    bool changed = pending_;
    pending_ = false;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const float* source = bindings_[i].source;
        if (source == nullptr)
            continue;
        // The source is normalised before comparing, so a bound float stuck at 1.7 matches a
        // stored 1 and reports no change.
        const float value = Normalised(*source);
        if (value != values_[i]) {
            values_[i] = value;
            changed = true;
        }
    }
    return changed;
}

}  // namespace Zentara::dsp
