/*
 * Replaces the global new and delete operators with malloc and free, and counts per thread the
 * allocations made while a ScopedAllocationCount is alive. The scope zeroes the count and turns
 * counting on, its destructor turns it off, and Count reads the total.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// thread_local keeps other threads' allocations out of the count.
thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

void* Allocate(std::size_t size)
{
    if (tCounting)
        ++tCount;
    // malloc(0) may return null, so a zero-byte request asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms reuse Allocate and turn its bad_alloc into nullptr.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Every replaced new takes memory from malloc, so every delete form, sized or not, returns it with
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Zentara::WrapperLib::Testing {

ScopedAllocationCount::ScopedAllocationCount()
{
    tCount = 0;
    tCounting = true;
}
ScopedAllocationCount::~ScopedAllocationCount() { tCounting = false; }
std::size_t ScopedAllocationCount::Count() const { return tCount; }

} // namespace Zentara::WrapperLib::Testing
