// Replaces the global allocation functions of the test program so that a test can prove a code
// path allocates nothing: allocations are counted only on a thread that holds an
// AllocationCounter, everything else passes straight to malloc.
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// There is one flag and one count per thread, not per counter. Allocations on other threads never
// count, and a second counter on the same thread shares and resets this count.
thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

// Size 0 asks malloc for one byte so a distinct non-null pointer comes back; a failed malloc
// throws bad_alloc as plain new must.
void* allocate(std::size_t size)
{
    if (tCounting)
        ++tCount;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (tCounting)
        ++tCount;
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes at 32 become 64,
    // and 0 becomes one alignment unit.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

}  // namespace

namespace Zentara::test {

AllocationCounter::AllocationCounter() noexcept
{
    // Resets the count before arming, so count() covers only this counter's lifetime.
    tCount = 0;
    tCounting = true;
}

AllocationCounter::~AllocationCounter()
{
    tCounting = false;
}

std::size_t AllocationCounter::count() const noexcept
{
    return tCount;
}

}  // namespace Zentara::test

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// The nothrow forms share the counting path and turn bad_alloc into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
// Memory from both malloc and aligned_alloc is released with free, whichever delete form is used.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
