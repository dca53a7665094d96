#pragma once
// A value that one thread writes and others read without a lock. Each load and
// store is a relaxed atomic access (a plain move on x86-64); the ordering between
// a group of such values and their reader comes from the change word that the
// writer sets afterwards with MarkChanged (full fences) and the reader takes by
// exchange. Reads and writes look like those of the plain value.

#include <atomic>

namespace Orvanel {

template <typename T>
class RelaxedValue {
public:
    constexpr RelaxedValue() noexcept : value_(T{}) {}
    constexpr RelaxedValue(T v) noexcept : value_(v) {}  // NOLINT: implicit on purpose
    RelaxedValue(const RelaxedValue& other) noexcept : value_(other.Load()) {}
    RelaxedValue& operator=(const RelaxedValue& other) noexcept { Store(other.Load()); return *this; }
    RelaxedValue& operator=(T v) noexcept { Store(v); return *this; }

    operator T() const noexcept { return Load(); }  // NOLINT: implicit on purpose
    T Load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void Store(T v) noexcept { value_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

static_assert(sizeof(RelaxedValue<float>) == 4 && std::atomic<float>::is_always_lock_free);
static_assert(sizeof(RelaxedValue<unsigned char>) == 1);

}  // namespace Orvanel
