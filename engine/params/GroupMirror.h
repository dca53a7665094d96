#pragma once
// The caller-facing view of one parameter group's selected instance. `values`
// is what slot 4 returns for the selected-instance records, `reported` what was
// last exchanged with the caller; the change list reports entries where the two
// differ under the index the caller last used (`lastIndex`, 0 = never).
// Written by the parameter slots, read and reconciled by the change list, which
// may run on another thread: every field is a relaxed atomic.

#include <cstdint>

#include "model/RelaxedValue.h"

namespace Orvanel {

template <int N>
struct GroupMirror {
    static constexpr int kEntries = N;
    RelaxedValue<float> values[N];
    RelaxedValue<float> reported[N];
    RelaxedValue<std::int32_t> lastIndex[N];
    RelaxedValue<std::uint8_t> dirty;

    void Fill(int k, float v)
    {
        values[k] = v;
        reported[k] = v;
    }
};

// The partial mirror also tracks entries changed by a link rule.
struct PartialGroupMirror : GroupMirror<78> {
    RelaxedValue<std::uint8_t> linkedDirty;
};

}  // namespace Orvanel
