/*
 * Replaces the program's global operator new and delete so that a CountingAllocator::Scope can
 * count the heap allocations made by its thread. A Scope zeroes the thread's count and arms
 * counting, its destructor disarms it, and Count reads the total. The flag and the count are per
 * thread, not per scope.
 */
#include "support/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tArmed = false;
thread_local std::size_t tCount = 0;

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (tArmed)
        ++tCount;
    if (size == 0)
        size = 1;
    // The plain forms pass alignment 0, and malloc already covers alignments up to max_align_t.
    // Larger ones use aligned_alloc with the size rounded up, so 100 bytes at 64 become 128.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

namespace CountingAllocator {

Scope::Scope()
{
    tCount = 0;
    tArmed = true;
}

Scope::~Scope()
{
    tArmed = false;
}

std::size_t Scope::Count() const
{
    return tCount;
}

}  // namespace CountingAllocator

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Failure is turned into null here instead of an exception.
    try {
        return Allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
