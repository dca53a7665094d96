#pragma once
// Counts heap allocations made by the calling thread while a scope is armed; the
// global operator new of the test program does the counting, so the modules the
// tests load are counted too.

#include <cstddef>

namespace CountingAllocator {

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    std::size_t Count() const;
};

}  // namespace CountingAllocator
